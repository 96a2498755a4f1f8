#pragma once

#include "ModalAnswer.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// The event loop that serves a host's timer ending a client library: one
// that a call of the library runs (a box, a dialog), or one of the host's
// own, which the library never sees end.
enum class LoopOfTheEnd
{
    TheLibrarysCall,
    TheHostsLoop
};

// Runs the end from a timer inside the loop. For the library's, the call
// opens the modal window whose loop runs the end; the window is closed
// after the end unless the end deleted it. Answers whether the call gave
// what it should (always for the host's loop).
inline bool EndInsideALoop(LoopOfTheEnd loop, const std::function<void()>& end,
                           const std::function<bool()>& call)
{
    if (loop == LoopOfTheEnd::TheLibrarysCall) {
        ModalAnswer::Next([&end](QWidget* modal) {
            const QPointer<QWidget> left = modal;
            end();
            if (!left.isNull()) {
                left->close();
            }
        });
        return call();
    }
    QEventLoop hostsLoop;
    QTimer::singleShot(0, [&end, &hostsLoop] {
        end();
        hostsLoop.quit();
    });
    hostsLoop.exec();
    return true;
}

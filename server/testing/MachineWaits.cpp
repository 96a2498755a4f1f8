#include "MachineWaits.h"

#include "IS_StateMachineBase.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

bool MachineWaits::Eventually(const std::function<bool()>& condition, int64_t patienceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > patienceMs) {
            return false;
        }
        QThread::msleep(1);
    }
    return true;
}

bool MachineWaits::Finished(IS_StateMachineBase& machine, int64_t patienceMs)
{
    return Eventually([&machine] { return machine.CommandValue() == 0; }, patienceMs) &&
           machine.WaitForRest(static_cast<unsigned long>(patienceMs));
}

int32_t MachineWaits::ErrorStatus(const IS_StateMachineBase& machine)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\[status=(-?\\d+)\\]")).match(machine.ErrorProperty());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

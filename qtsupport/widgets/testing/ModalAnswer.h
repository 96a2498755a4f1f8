#pragma once

#include <functional>

class QWidget;

// Answers the next modal dialog or popup menu that opens: from a zero-time
// timer, polled until the dialog runs, the answer gets the widget (a
// QDialog or a QMenu) and closes it. Give the answer before the call that
// opens the dialog.
class ModalAnswer
{
public:
    static void Next(std::function<void(QWidget*)> answer);
};

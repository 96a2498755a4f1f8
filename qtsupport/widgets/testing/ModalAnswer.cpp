#include "ModalAnswer.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

void Poll(std::function<void(QWidget*)> answer)
{
    QTimer::singleShot(0, [answer = std::move(answer)]() mutable {
        QWidget* modal = QApplication::activePopupWidget();
        if (modal == nullptr) {
            modal = QApplication::activeModalWidget();
        }
        if (modal != nullptr && modal->isVisible()) {
            answer(modal);
        } else {
            Poll(std::move(answer));
        }
    });
}

} // namespace

void ModalAnswer::Next(std::function<void(QWidget*)> answer)
{
    Poll(std::move(answer));
}

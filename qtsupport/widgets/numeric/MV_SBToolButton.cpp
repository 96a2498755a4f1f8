#include "MV_SBToolButton.h"

#include "MV_NumericEditorBase.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QToolTip>

namespace {

constexpr int side = 15;

} // namespace

MV_SBToolButton::MV_SBToolButton(QWidget* parent, int repeatInterval)
    : MV_ToolButton(parent), m_repeatInterval(repeatInterval)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMinimumSize(side, side);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    QFont fixed = font();
    fixed.setFixedPitch(true);
    setFont(fixed);
}

QString MV_SBToolButton::StepToolTip() const
{
    const auto* editor = qobject_cast<const MV_NumericEditorBase*>(parent());
    return editor != nullptr ? editor->StepToolTip(objectName()) : QString();
}

QSize MV_SBToolButton::sizeHint() const
{
    return QSize(side, side);
}

bool MV_SBToolButton::event(QEvent* event)
{
    // A disabled or hidden button gets no mouse events, and neither does one
    // whose window a modal window blocks, so no release: the hold ends here,
    // as the button's own down state does when disabled.
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) || event->type() == QEvent::Hide ||
        event->type() == QEvent::WindowBlocked) {
        StopRepeat();
    }
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* editor = qobject_cast<const MV_NumericEditorBase*>(parent());
        if (editor != nullptr && editor->ToolTipEnabled()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), StepToolTip(), this);
            return true;
        }
    }
    return MV_ToolButton::event(event);
}

void MV_SBToolButton::mousePressEvent(QMouseEvent* event)
{
    // Armed before the press is told: a listener of the press may end the
    // hold (disable or hide the button, or open a modal window over it),
    // which stops the repeat, or replace the button; a repeat armed after
    // would step on with no release to come, or touch a button gone. Only
    // the left button holds the button down, as only it clicks it.
    if (m_repeatInterval != 0 && event->button() == Qt::LeftButton) {
        StopRepeat();
        m_timerId = startTimer(RepeatDelay);
    }
    MV_ToolButton::mousePressEvent(event);
}

void MV_SBToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped before the release's click is told, for the same listeners;
    // another button let go while the left one is held leaves the hold.
    if (m_repeatInterval != 0 && event->button() == Qt::LeftButton) {
        StopRepeat();
    }
    MV_ToolButton::mouseReleaseEvent(event);
}

void MV_SBToolButton::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        MV_ToolButton::timerEvent(event);
        return;
    }
    // The next step is armed before this one is told, as at the press. The
    // hold steps only while the button is down: dragged off it, the mouse
    // takes the step back, and the hold goes on should it come back.
    StopRepeat();
    m_timerId = startTimer(m_repeatInterval);
    if (isDown()) {
        emit clicked(false);
    }
}

void MV_SBToolButton::StopRepeat()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

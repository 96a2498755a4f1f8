#include "MV_SBToolButton.h"

#include "MV_NumericEditorBase.h"

#include <QHelpEvent>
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
    MV_ToolButton::mousePressEvent(event);
    if (m_repeatInterval != 0) {
        StopRepeat();
        m_timerId = startTimer(RepeatDelay);
    }
}

void MV_SBToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    MV_ToolButton::mouseReleaseEvent(event);
    if (m_repeatInterval != 0) {
        StopRepeat();
    }
}

void MV_SBToolButton::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        MV_ToolButton::timerEvent(event);
        return;
    }
    emit clicked(false);
    StopRepeat();
    m_timerId = startTimer(m_repeatInterval);
}

void MV_SBToolButton::StopRepeat()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

#pragma once

#include "MV_ToolButton.h"

// A small button of the numeric editor's spin-box form. One with a repeat
// interval clicks again 250 ms after it is pressed and then every interval
// until it is released (besides the click on release). A button without a
// tool tip of its own shows the editor's step text as its tool tip while
// the editor's tool tips are on.
class MV_SBToolButton : public MV_ToolButton
{
    Q_OBJECT

public:
    static constexpr int RepeatDelay = 250;

    MV_SBToolButton(QWidget* parent, int repeatInterval);

    int RepeatInterval() const { return m_repeatInterval; }
    // What the parent editor gives as the step of this button.
    QString StepToolTip() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void StopRepeat();

    int m_repeatInterval;
    int m_timerId = 0;
};

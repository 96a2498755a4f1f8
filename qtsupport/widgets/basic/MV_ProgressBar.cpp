#include "MV_ProgressBar.h"

#include <QPalette>

#include <limits>

MV_ProgressBar::MV_ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    SetChunksColor(QColor(78, 84, 86));
}

void MV_ProgressBar::SetBusyMode(bool busy)
{
    m_busyMode = busy;
}

// A value at the largest int has no next one; Qt refuses any value above
// the maximum anyway, except on a bar of the range [0, 0], which takes all.
void MV_ProgressBar::StepUp()
{
    if (value() < std::numeric_limits<int>::max()) {
        setValue(value() + 1);
    }
}

void MV_ProgressBar::BusyStep()
{
    if (!m_busyMode) {
        StepUp();
    } else if (!invertedAppearance()) {
        if (value() == maximum()) {
            setInvertedAppearance(true);
        } else {
            StepUp();
        }
    } else if (value() <= minimum()) {
        // A reset bar holds one below the minimum, where a step down is
        // refused: it turns there as at the minimum, or it would stand
        // still for good.
        setInvertedAppearance(false);
    } else {
        setValue(value() - 1);
    }
}

QColor MV_ProgressBar::ChunksColor() const
{
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void MV_ProgressBar::SetChunksColor(const QColor& color)
{
    QPalette colors = palette();
    colors.setBrush(QPalette::Highlight, QBrush(color));
    setPalette(colors);
}

#include "MV_SBProgress.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int stripHeight = 10;
constexpr int border = 3;

} // namespace

MV_SBProgress::MV_SBProgress(QWidget* parent, const QColor& color) : QFrame(parent), m_color(color)
{
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(0, stripHeight);
    setMaximumSize(QWIDGETSIZE_MAX, stripHeight);
    setFrameShape(QFrame::Box);
}

int MV_SBProgress::InnerWidth() const
{
    return width() - border;
}

void MV_SBProgress::SetFillColor(const QColor& color)
{
    m_color = color;
    update();
}

// A strip narrower than its border has no inner width and no fill.
int MV_SBProgress::ClampedFill(double pixels) const
{
    if (!(pixels > 0)) {
        return 0;
    }
    return static_cast<int>(std::min(std::trunc(pixels), static_cast<double>(std::max(InnerWidth(), 0))));
}

double MV_SBProgress::FilledFraction() const
{
    return InnerWidth() > 0 ? static_cast<double>(m_fill) / InnerWidth() : 0.0;
}

void MV_SBProgress::SetFillWidth(int pixels)
{
    m_fill = ClampedFill(pixels);
    update();
}

void MV_SBProgress::SetPerValue(double fraction)
{
    m_fill = ClampedFill(InnerWidth() * fraction);
    update();
}

void MV_SBProgress::SetFromMouse(int x, bool validate)
{
    if (!validate) {
        m_fill = ClampedFill(x);
        update();
    }
    emit sig_perValue(FilledFraction(), validate);
}

void MV_SBProgress::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_fill < 1) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(1, 1), QPoint(m_fill, height() - border)), m_color);
}

// The position is taken as one in the parent's coordinates, as the editor
// always gave it.
void MV_SBProgress::Drag(QMouseEvent* event)
{
    SetFromMouse(mapFromParent(event->position().toPoint()).x() - border, false);
}

void MV_SBProgress::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Drag(event);
    }
}

void MV_SBProgress::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton)) {
        Drag(event);
    }
}

void MV_SBProgress::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        SetFromMouse(m_fill, true);
    }
}

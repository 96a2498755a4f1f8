#pragma once

#include <QColor>
#include <QFrame>

// The strip of the numeric editor's spin-box form: a frame 10 pixels high
// filled from the left in its colour to show, and let the user drag, where
// the value lies in its sub-range. The inner width is the width less 3
// pixels.
class MV_SBProgress : public QFrame
{
    Q_OBJECT

public:
    MV_SBProgress(QWidget* parent, const QColor& color);

    int FillWidth() const { return m_fill; }
    int InnerWidth() const;
    const QColor& FillColor() const { return m_color; }
    void SetFillColor(const QColor& color);

    void SetFillWidth(int pixels);
    // Fills that fraction of the inner width; emits nothing.
    virtual void SetPerValue(double fraction);
    // From a pointer position: fills up to it unless validating, then tells
    // the fraction filled.
    void SetFromMouse(int x, bool validate);

signals:
    // The fraction filled (0 for a strip without inner width), final when
    // the mouse button is released.
    void sig_perValue(double value, bool validate);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ClampedFill(double pixels) const;
    double FilledFraction() const;
    void Drag(QMouseEvent* event);

    int m_fill = 0;
    QColor m_color;
};

#pragma once

#include <QColor>
#include <QFrame>

// A framed colour field: a click opens the colour dialog, and the chosen
// colour fills the field. The colour is the palette's Window colour.
class MV_ColorChooser : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor _color READ Color WRITE slot_setColor)

public:
    // White.
    explicit MV_ColorChooser(QWidget* parent = nullptr);
    // One of 17 predefined colours by index (modulo 17); a negative index
    // gives the invalid colour.
    MV_ColorChooser(int colorIndex, QWidget* parent = nullptr);

    QColor Color() const;

signals:
    void sig_colorChanged(const QColor& color);

public slots:
    // Shows the colour; emits nothing.
    void slot_setColor(const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#include "MV_ColorChooser.h"

#include <QColorDialog>
#include <QEvent>
#include <QPalette>
#include <QPointer>

#include <array>

MV_ColorChooser::MV_ColorChooser(QWidget* parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    slot_setColor(Qt::white);
    installEventFilter(this);
}

MV_ColorChooser::MV_ColorChooser(int colorIndex, QWidget* parent) : MV_ColorChooser(parent)
{
    static constexpr std::array<Qt::GlobalColor, 17> colors = {
        Qt::red,         Qt::green,      Qt::blue,     Qt::cyan,      Qt::magenta,  Qt::yellow,
        Qt::gray,        Qt::lightGray,  Qt::darkRed,  Qt::darkGreen, Qt::darkBlue, Qt::darkCyan,
        Qt::darkMagenta, Qt::darkYellow, Qt::darkGray, Qt::white,     Qt::black};
    slot_setColor(colorIndex >= 0 ? QColor(colors[static_cast<size_t>(colorIndex) % colors.size()])
                                  : QColor());
}

QColor MV_ColorChooser::Color() const
{
    return palette().color(QPalette::Window);
}

void MV_ColorChooser::slot_setColor(const QColor& color)
{
    QPalette colors = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setBrush(group, QPalette::Window, QBrush(color));
    }
    setPalette(colors);
}

bool MV_ColorChooser::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // The dialog runs the event loop, in which the chooser may be
        // deleted (with its form): the event is then taken, and the colour
        // is nobody's.
        const QPointer<MV_ColorChooser> alive(this);
        const QColor chosen = QColorDialog::getColor(Color(), nullptr);
        if (alive.isNull()) {
            return true;
        }
        if (chosen.isValid() && chosen != Color()) {
            slot_setColor(chosen);
            emit sig_colorChanged(chosen);
            return true;
        }
        break;
    }
    case QEvent::Enter:
        setCursor(Qt::PointingHandCursor);
        return true;
    case QEvent::Leave:
        setCursor(Qt::ArrowCursor);
        return true;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

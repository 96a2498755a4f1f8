#include "MV_NumericLineEditBase.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>

#include <cstdint>
#include <exception>
#include <utility>

namespace {

// An I-beam with an up-and-down arrow, black outlined in white on a
// transparent 32 x 32 picture, the hot spot in the middle: a thin arrow at
// the right for small steps, a thick one at the left for big steps.
QCursor StepCursor(bool big)
{
    constexpr int size = 32;
    const int arrow = big ? 6 : 25;
    const int arrowWidth = big ? 3 : 1;
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    for (const bool outline : {true, false}) {
        const QColor color = outline ? Qt::white : Qt::black;
        const int widen = outline ? 2 : 0;
        painter.setPen(QPen(color, 1 + widen, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(13, 6, 19, 6);
        painter.drawLine(16, 6, 16, 25);
        painter.drawLine(13, 25, 19, 25);
        painter.setPen(QPen(color, arrowWidth + widen, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(arrow, 5, arrow, 26);
        painter.drawPolyline(QPolygon({QPoint(arrow - 3, 8), QPoint(arrow, 5), QPoint(arrow + 3, 8)}));
        painter.drawPolyline(QPolygon({QPoint(arrow - 3, 23), QPoint(arrow, 26), QPoint(arrow + 3, 23)}));
    }
    painter.end();
    return QCursor(picture, size / 2, size / 2);
}

} // namespace

MV_NumericLineEditBase::MV_NumericLineEditBase(QWidget* parent)
    : QLineEdit(parent), m_smallStepCursor(StepCursor(false)), m_bigStepCursor(StepCursor(true))
{
    setAlignment(Qt::AlignHCenter);
}

MV_NumericLineEditBase::~MV_NumericLineEditBase() = default;

int MV_NumericLineEditBase::CursorBeforeUnit()
{
    const int blank = static_cast<int>(text().indexOf(QLatin1Char(' ')));
    if (blank >= 0 && blank < cursorPosition()) {
        setCursorPosition(blank);
    }
    return blank;
}

// The selection is taken before the cursor moves, which would clear it, so
// a selection that runs into the unit is cut at the blank whichever way it
// was made.
void MV_NumericLineEditBase::ClipSelection()
{
    const int start = selectionStart();
    const int length = static_cast<int>(selectedText().size());
    CursorBeforeUnit();
    if (length > 0) {
        setSelection(start, length);
    }
}

void MV_NumericLineEditBase::setText(const QString& text)
{
    QLineEdit::setText(text);
    CursorBeforeUnit();
}

void MV_NumericLineEditBase::setSelection(int start, int length)
{
    const int blank = static_cast<int>(text().indexOf(QLatin1Char(' ')));
    if (blank >= 0 && start >= blank) {
        return;
    }
    // Summed in 64 bits: a length meant as "to the end" may be the largest
    // int. A start before the text is refused by the line edit whatever the
    // length.
    if (blank >= 0 && start >= 0 && static_cast<int64_t>(start) + length > blank) {
        length = blank - start;
    }
    QLineEdit::setSelection(start, length);
}

void MV_NumericLineEditBase::selectAll()
{
    QLineEdit::selectAll();
    const int blank = static_cast<int>(text().indexOf(QLatin1Char(' ')));
    if (blank >= 0) {
        setSelection(0, blank);
    }
}

void MV_NumericLineEditBase::slot_showProperties()
{
    emit sig_showProperties();
}

bool MV_NumericLineEditBase::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTipEnabled) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ToolTipText(), this);
    }
    return QLineEdit::event(event);
}

// The halves part at the integer half of the width.
bool MV_NumericLineEditBase::OnSmallStepHalf(double x) const
{
    const int half = width() / 2;
    return x > half;
}

void MV_NumericLineEditBase::mouseMoveEvent(QMouseEvent* event)
{
    QLineEdit::mouseMoveEvent(event);
    setCursor(OnSmallStepHalf(event->position().x()) ? m_smallStepCursor : m_bigStepCursor);
}

void MV_NumericLineEditBase::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    ClipSelection();
}

void MV_NumericLineEditBase::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    ClipSelection();
}

// Vertical wheels turn y, horizontal ones x; an event without either (the
// start and end of a scroll on a touch pad) steps nothing.
void MV_NumericLineEditBase::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) {
        return;
    }
    if (OnSmallStepHalf(event->position().x())) {
        delta > 0 ? slot_smallStepUp() : slot_smallStepDown();
    } else {
        delta > 0 ? slot_bigStepUp() : slot_bigStepDown();
    }
}

void MV_NumericLineEditBase::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (key == Qt::Key_Space) {
        event->accept();
        return;
    }
    // Taken before the line edit sees them: on X11 it binds Ctrl+D to
    // deleting the character right of the cursor, which would edit the value
    // (and make the edited value the previous one) first.
    if (modifiers == Qt::ControlModifier && (key == Qt::Key_D || key == Qt::Key_P)) {
        event->accept();
        key == Qt::Key_D ? slot_defaultValue() : slot_previousValue();
        return;
    }
    // The combo box of a value list answers Enter by taking the item that
    // shows the field's text; a text that reads alike for another value (1234
    // and the item 1230 both as '1.23 kV') would make Enter on an unchanged
    // field write the item's value over its own. A listener of the key (of
    // Enter, of the edit it ends) may delete the field, as a table closes
    // its cell editor once the value is in: the flag goes back only into a
    // field still there.
    const QPointer<MV_NumericLineEditBase> alive(this);
    const bool entering = std::exchange(m_enteringShownValue,
                                        (key == Qt::Key_Return || key == Qt::Key_Enter) && ShowsHeldValue());
    QLineEdit::keyPressEvent(event);
    if (alive.isNull()) {
        return;
    }
    m_enteringShownValue = entering;
    const bool big = modifiers == Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Right:
        CursorBeforeUnit();
        break;
    // The repair that ends an edit rewrites the text without setText and
    // leaves the cursor where it stood, which in a shorter text ('59 GV'
    // repaired to '1 V') lies behind the blank: the next digit would go
    // into the unit.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CursorBeforeUnit();
        break;
    case Qt::Key_Up:
        event->accept();
        big ? slot_bigStepUp() : slot_smallStepUp();
        break;
    case Qt::Key_Down:
        event->accept();
        big ? slot_bigStepDown() : slot_smallStepDown();
        break;
    default:
        break;
    }
}

// Losing the focus ends the edit with the same repair as Enter, which
// leaves the cursor behind the unit of a shorter text: the next digit,
// once the focus is back, would go into the unit. A listener of the edit's
// end may delete the field.
void MV_NumericLineEditBase::focusOutEvent(QFocusEvent* event)
{
    const QPointer<MV_NumericLineEditBase> alive(this);
    QLineEdit::focusOutEvent(event);
    if (!alive.isNull()) {
        CursorBeforeUnit();
    }
}

void MV_NumericLineEditBase::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is the field's child: a field deleted while the menu runs (by
    // a listener of the properties entry, or by its owner from the menu's
    // event loop) takes the menu with it.
    const QPointer<QMenu> menu(createStandardContextMenu());
    if (propertiesEnabled) {
        // The menu opens from the event loop, where an exception let out
        // ends the program: one whose entry runs out of memory does not
        // open, and the next click tries again.
        try {
            menu->addSeparator();
            menu->addAction(tr("Properties..."), this, &MV_NumericLineEditBase::slot_showProperties);
        } catch (const std::exception&) {
            delete menu.data();
            return;
        }
    }
    menu->exec(event->globalPos());
    delete menu.data();
}

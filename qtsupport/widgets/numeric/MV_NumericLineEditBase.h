#pragma once

#include <QCursor>
#include <QLineEdit>

class Z_Property;

// What the numeric fields share whatever their value type: the value tool
// tip, the mouse cursors of the two halves (big steps on the left, small
// ones on the right), the step, default and previous-value keys, the wheel,
// the "Properties..." entry of the context menu, and keeping the cursor
// and the selection on the number (everything before the first blank; the
// unit follows it). No blank can be typed.
class MV_NumericLineEditBase : public QLineEdit
{
    Q_OBJECT

public:
    explicit MV_NumericLineEditBase(QWidget* parent = nullptr);
    ~MV_NumericLineEditBase() override;

    // Show the value tool tip on a tool-tip event.
    bool toolTipEnabled = false;
    // Offer "Properties..." in the context menu.
    bool propertiesEnabled = false;

    virtual void ReadProperty(const Z_Property* tree) = 0;
    virtual void WriteProperty(Z_Property& tree) const = 0;
    virtual QString ToolTipText() const = 0;
    // Whether the text is the one the field writes for its value.
    virtual bool ShowsHeldValue() const = 0;
    // True while an Enter is handled that the field took on the text it
    // wrote for its value, untouched by the user.
    bool EnteringShownValue() const { return m_enteringShownValue; }

    // Moves the cursor back to the first blank when it stands behind it;
    // gives the blank's position, or -1.
    int CursorBeforeUnit();
    void ClipSelection();

    const QCursor& SmallStepCursor() const { return m_smallStepCursor; }
    const QCursor& BigStepCursor() const { return m_bigStepCursor; }

signals:
    void sig_showProperties();

public slots:
    virtual void setText(const QString& text);
    // Never selects into the unit.
    void setSelection(int start, int length);
    void selectAll();

protected slots:
    virtual void slot_defaultValue() = 0;
    virtual void slot_previousValue() = 0;
    virtual void slot_smallStepUp() = 0;
    virtual void slot_smallStepDown() = 0;
    virtual void slot_bigStepUp() = 0;
    virtual void slot_bigStepDown() = 0;

private slots:
    void slot_showProperties();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The editors connect their step buttons to the step slots.
    friend class MV_NumericEditorBase;

    bool OnSmallStepHalf(double x) const;

    QCursor m_smallStepCursor;
    QCursor m_bigStepCursor;
    bool m_enteringShownValue = false;
};

#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <array>

class MV_ComboBox;
class MV_NumericLineEditBase;
class MV_SBProgress;
class MV_SBToolButton;
class QGridLayout;

// The complete control for one numeric value: a frame around a numeric
// line edit, in one of three forms: the plain field, an editable combo box
// that offers a list of values, or a spin box with six small buttons
// (default value, previous value, big and small steps up and down) and a
// strip that shows, and lets the user drag, the value's position in its
// sub-range. The line edit, its value and its context menu survive every
// change of form.
class MV_NumericEditorBase : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor ProgressColor READ ProgressColor WRITE SetProgressColor)
    Q_PROPERTY(WidgetType widgetType READ widgetType WRITE setWidgetType)
    Q_PROPERTY(bool fixedSizeHint MEMBER m_fixedSizeHint)

public:
    // Of a fixed type, so that any number a property write or a caller's
    // cast gives it is a value that setWidgetType can refuse.
    enum WidgetType : int
    {
        LineEdit = 0,
        ComboBox = 1,
        SpinBox = 2
    };
    Q_ENUM(WidgetType)

    // The buttons of the spin-box form, in the order they are kept.
    enum Button
    {
        SmallStepUp,
        SmallStepDown,
        BigStepUp,
        BigStepDown,
        DefaultValue,
        PreviousValue
    };
    static constexpr int ButtonCount = 6;

    MV_NumericEditorBase(QWidget* parent, WidgetType type);
    ~MV_NumericEditorBase() override;

    WidgetType widgetType() const { return m_widgetType; }
    // False for a type that is not one of the three, or the current one.
    virtual bool setWidgetType(WidgetType type) = 0;
    virtual void SetValueList(const QStringList& values) = 0;
    virtual void SetToolTipEnabled(bool on) = 0;
    bool ToolTipEnabled() const { return m_toolTipEnabled; }
    // The step a spin-box button moves the value by, as the field writes it;
    // the field's 0 for the other buttons and outside the spin-box form.
    virtual QString StepToolTip(const QString& buttonName) const = 0;
    virtual Qt::Alignment alignment() const = 0;
    virtual void setAlignment(Qt::Alignment alignment) = 0;

    QColor ProgressColor() const { return m_progressColor; }
    // Recolours the strip; without a strip nothing changes (a strip made
    // later starts orange).
    void SetProgressColor(const QColor& color);
    void SetBackgroundPixmap(const QPixmap& pixmap);

    MV_ComboBox* comboBox() const { return m_comboBox; }
    MV_SBProgress* progress() const { return m_progress; }
    MV_SBToolButton* button(Button which) const { return m_buttons[which]; }

protected slots:
    virtual void slot_setPerValue(double fraction, bool final) = 0;
    virtual void slot_updateProgressBar() = 0;

protected:
    // Rebuilds the controls of the current form; a line edit inside the
    // combo box is taken back first.
    void BuildControls();
    // Puts the line edit into the current form and keeps it.
    void SetLineEdit(MV_NumericLineEditBase* lineEdit);
    MV_NumericLineEditBase* LineEditBase() const { return m_lineEdit; }
    void StoreWidgetType(WidgetType type) { m_widgetType = type; }
    void StoreToolTipEnabled(bool on) { m_toolTipEnabled = on; }

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What QComboBox::setLineEdit changes on the line edit it takes.
    struct LineEditLook
    {
        bool frame;
        Qt::ContextMenuPolicy contextMenuPolicy;
        QPointer<QWidget> focusProxy;
    };

    void TakeBackLineEdit();
    void ConnectButtons(MV_NumericLineEditBase* lineEdit);

    QColor m_progressColor;
    bool m_fixedSizeHint = true;
    WidgetType m_widgetType;
    QGridLayout* m_layout;
    bool m_toolTipEnabled = false;
    MV_ComboBox* m_comboBox = nullptr;
    MV_SBProgress* m_progress = nullptr;
    std::array<MV_SBToolButton*, ButtonCount> m_buttons{};
    MV_NumericLineEditBase* m_lineEdit = nullptr;
    LineEditLook m_lineEditLook{true, Qt::DefaultContextMenu, nullptr};
};

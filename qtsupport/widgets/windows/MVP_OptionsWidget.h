#pragma once

#include <QMap>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QGroupBox;
class Z_Property;

// The base of an options page: the page's editors in titled group boxes,
// filled from the option store the first time the page is shown (later
// shows keep what the user typed) and written back when the dialog
// applies. Each page reads and writes its own keys and sets its own texts.
class MVP_OptionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MVP_OptionsWidget(QWidget* parent = nullptr);

    // Boxes are numbered 0, 1, 2 ... in order of creation; -1 names the last.
    QGroupBox* AddGroupBox(const QString& title);
    // A box number that names no box places nothing.
    void AddWidget(QWidget* widget, int row, int column, Qt::Alignment alignment = Qt::Alignment(),
                   int boxNumber = -1);
    void AddWidget(QWidget* widget, int row, int column, int rowSpan, int columnSpan,
                   Qt::Alignment alignment = Qt::Alignment(), int boxNumber = -1);
    void SetRowStretch(int row, int stretch, int boxNumber = -1);
    void SetColumnStretch(int column, int stretch, int boxNumber = -1);
    // Recorded widgets are numbered from 1 for slot_showHideWidget.
    void AddRowWidget(QWidget* widget);

    QGridLayout* MainLayout() const { return m_mainLayout; }
    QGroupBox* GroupBox(int boxNumber) const;
    bool ValuesLoaded() const { return m_valuesLoaded; }

    virtual void LoadValues() = 0;

signals:
    void sig_repaint();

public slots:
    virtual void slot_showHideWidget(int widget_index, bool show);
    virtual void slot_settings(Z_Property& p);
    virtual void slot_apply() = 0;

protected slots:
    virtual void slot_languageChange() = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGridLayout* BoxLayout(int boxNumber) const;

    bool m_valuesLoaded = false;
    QGridLayout* m_mainLayout;
    // The page may delete a box or a recorded widget before it goes itself:
    // the tables then hold null, and the box takes nothing, the widget's
    // number shows or hides nothing.
    QMap<int, QPointer<QGroupBox>> m_boxes;
    QMap<int, QPointer<QWidget>> m_rowWidgets;
};

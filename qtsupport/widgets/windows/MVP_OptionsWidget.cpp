#include "MVP_OptionsWidget.h"

#include <QGridLayout>
#include <QGroupBox>

namespace {
constexpr int MainMargin = 11;
constexpr int BoxRowStretch = 10;
} // namespace

MVP_OptionsWidget::MVP_OptionsWidget(QWidget* parent) : QWidget(parent), m_mainLayout(new QGridLayout(this))
{
    m_mainLayout->setContentsMargins(MainMargin, MainMargin, MainMargin, MainMargin);
}

QGroupBox* MVP_OptionsWidget::AddGroupBox(const QString& title)
{
    auto* box = new QGroupBox(title, this);
    box->setFlat(true);
    box->setAlignment(Qt::AlignHCenter);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int number = static_cast<int>(m_boxes.size());
    m_boxes.insert(number, box);
    new QGridLayout(box);
    m_mainLayout->addWidget(box, number, 0);
    m_mainLayout->setRowStretch(number + 1, BoxRowStretch);
    return box;
}

QGroupBox* MVP_OptionsWidget::GroupBox(int boxNumber) const
{
    if (boxNumber == -1 && !m_boxes.isEmpty()) {
        return m_boxes.last();
    }
    return m_boxes.value(boxNumber);
}

QGridLayout* MVP_OptionsWidget::BoxLayout(int boxNumber) const
{
    const QGroupBox* box = GroupBox(boxNumber);
    return box != nullptr ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
}

void MVP_OptionsWidget::AddWidget(QWidget* widget, int row, int column, Qt::Alignment alignment,
                                  int boxNumber)
{
    AddWidget(widget, row, column, 1, 1, alignment, boxNumber);
}

void MVP_OptionsWidget::AddWidget(QWidget* widget, int row, int column, int rowSpan, int columnSpan,
                                  Qt::Alignment alignment, int boxNumber)
{
    if (QGridLayout* layout = BoxLayout(boxNumber); layout != nullptr) {
        layout->addWidget(widget, row, column, rowSpan, columnSpan, alignment);
    }
}

void MVP_OptionsWidget::SetRowStretch(int row, int stretch, int boxNumber)
{
    if (QGridLayout* layout = BoxLayout(boxNumber); layout != nullptr) {
        layout->setRowStretch(row, stretch);
    }
}

void MVP_OptionsWidget::SetColumnStretch(int column, int stretch, int boxNumber)
{
    if (QGridLayout* layout = BoxLayout(boxNumber); layout != nullptr) {
        layout->setColumnStretch(column, stretch);
    }
}

void MVP_OptionsWidget::AddRowWidget(QWidget* widget)
{
    m_rowWidgets.insert(static_cast<int>(m_rowWidgets.size()) + 1, widget);
}

void MVP_OptionsWidget::slot_showHideWidget(int widget_index, bool show)
{
    if (QWidget* widget = m_rowWidgets.value(widget_index); widget != nullptr) {
        widget->setVisible(show);
    }
}

void MVP_OptionsWidget::slot_settings(Z_Property&) {}

void MVP_OptionsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (testAttribute(Qt::WA_WState_Visible) && !m_valuesLoaded) {
        LoadValues();
        m_valuesLoaded = true;
    }
}

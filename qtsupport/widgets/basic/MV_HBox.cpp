#include "MV_HBox.h"

#include <QHBoxLayout>

MV_HBox::MV_HBox(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {}

void MV_HBox::AddWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

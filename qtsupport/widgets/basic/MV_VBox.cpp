#include "MV_VBox.h"

#include <QVBoxLayout>

MV_VBox::MV_VBox(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {}

void MV_VBox::AddWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

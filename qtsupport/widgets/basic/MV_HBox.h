#pragma once

#include <QWidget>

class QHBoxLayout;

// A widget that lines its children up left to right.
class MV_HBox : public QWidget
{
    Q_OBJECT

public:
    explicit MV_HBox(QWidget* parent = nullptr);

    void AddWidget(QWidget* widget);

private:
    QHBoxLayout* m_layout;
};

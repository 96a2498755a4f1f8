#pragma once

#include <QWidget>

class QVBoxLayout;

// A widget that lines its children up top to bottom.
class MV_VBox : public QWidget
{
    Q_OBJECT

public:
    explicit MV_VBox(QWidget* parent = nullptr);

    void AddWidget(QWidget* widget);

private:
    QVBoxLayout* m_layout;
};

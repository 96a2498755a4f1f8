#pragma once

#include <QTabWidget>

// A tab widget that can bring a tab forward by its label.
class MV_TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit MV_TabWidget(QWidget* parent = nullptr, const char* name = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());

    // The first tab with a page whose label is the text; none: nothing.
    void SetCurrentTab(const QString& label);
};

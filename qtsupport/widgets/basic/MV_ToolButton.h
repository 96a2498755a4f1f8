#pragma once

#include <QToolButton>

// A tool button that says which it is: every click also emits its text.
class MV_ToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit MV_ToolButton(QWidget* parent = nullptr);

signals:
    void sig_clickedWithText(const QString& text);

private slots:
    void slot_emitClickedWithText();
};

#pragma once

#include <QLabel>

// A label whose size hint can follow its text (off until set).
class MV_Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool sizeHintFollowText MEMBER m_sizeHintFollowText)

public:
    explicit MV_Label(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit MV_Label(const QString& text, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());

    QSize sizeHint() const override;

private:
    bool m_sizeHintFollowText = false;
};

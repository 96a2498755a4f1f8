#pragma once

#include <QPushButton>

// A push button whose size hint can follow its text (off at construction).
class MV_PushButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool sizeHintFollowText READ SizeHintFollowText WRITE SetSizeHintFollowText)

public:
    // Without a text the button reads "OK".
    explicit MV_PushButton(QWidget* parent = nullptr);
    MV_PushButton(const QString& text, QWidget* parent = nullptr);
    MV_PushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    bool SizeHintFollowText() const { return m_sizeHintFollowText; }
    virtual void SetSizeHintFollowText(bool follow);
    QSize sizeHint() const override;

private:
    bool m_sizeHintFollowText = false;
};

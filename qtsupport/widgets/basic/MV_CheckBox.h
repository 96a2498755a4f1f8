#pragma once

#include <QCheckBox>

// A check box whose size hint follows its text (on at construction).
class MV_CheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(bool sizeHintFollowText READ SizeHintFollowText WRITE SetSizeHintFollowText)

public:
    explicit MV_CheckBox(QWidget* parent = nullptr);
    explicit MV_CheckBox(const QString& text, QWidget* parent = nullptr);

    bool SizeHintFollowText() const { return m_sizeHintFollowText; }
    virtual void SetSizeHintFollowText(bool follow);
    QSize sizeHint() const override;

private:
    bool m_sizeHintFollowText = true;
};

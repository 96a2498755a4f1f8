#pragma once

#include <QColor>
#include <QProgressBar>

// A progress bar with its own chunk colour and, in busy mode, a bar that
// fills, flips to fill from the other side, empties and flips back, one
// step per call of BusyStep.
class MV_ProgressBar : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(QColor chunksColor READ ChunksColor WRITE SetChunksColor)

public:
    explicit MV_ProgressBar(QWidget* parent = nullptr);

    void SetBusyMode(bool busy);
    bool BusyMode() const { return m_busyMode; }
    void BusyStep();

    QColor ChunksColor() const;
    void SetChunksColor(const QColor& color);

private:
    void StepUp();

    bool m_busyMode = false;
};

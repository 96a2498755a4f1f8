#pragma once

#include <QFont>
#include <QPalette>
#include <QStatusBar>

class MV_Label;
class MV_ProgressBar;
class QTimer;

// The status line under a window of the GUI client library: the messages,
// status texts, progress and information texts of a status emitter or
// collector, a log line with warning (bold) or error (bold, yellow on red)
// emphasis, and the library's picture at the right end. A double click on
// the message ends a progress.
class MV_StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit MV_StatusBar(QWidget* parent = nullptr);

    MV_Label* MessageLabel() const { return m_message; }
    MV_ProgressBar* ProgressBar() const { return m_progress; }
    MV_Label* InfoLabel() const { return m_info; }
    MV_Label* PictureLabel() const { return m_picture; }
    QTimer* ClearTimer() const { return m_clearTimer; }

    QSize minimumSizeHint() const override;

public slots:
    void slot_message(const QString& msg, int ms);
    void slot_status(const QString& status);
    void slot_log(const QString& msg);
    void slot_clearStatus();
    void slot_setProgress(int max, const QString& status);
    void slot_progress(int current_index, const QString& current_status = QString());
    void slot_resetProgress();
    void slot_sbInfo(const QString& info);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitInfoWidth();
    void ShowStatusText(const QString& text);
    void ShowEmphasised(const QString& text);

    MV_Label* m_message;
    MV_ProgressBar* m_progress;
    MV_Label* m_info;
    MV_Label* m_picture;
    QTimer* m_clearTimer;
    QFont m_normalFont;
    QPalette m_normalPalette;
};

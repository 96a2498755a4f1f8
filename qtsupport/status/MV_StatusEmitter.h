#pragma once

#include <QChar>
#include <QObject>
#include <QString>

class Z_Property;

// What an object of the Qt deliverables has to report leaves through an
// emitter: each message becomes one log line with a severity letter, a time
// stamp and the emitter's object name, sent out by sig_log; the other
// signals carry progress, status-bar texts, help requests and animations to
// the user interface. A status collector gathers the lines of the emitters
// registered with it.
class MV_StatusEmitter : public QObject
{
    Q_OBJECT

public:
    explicit MV_StatusEmitter(const QString& name);
    ~MV_StatusEmitter() override;

    virtual void Log(const QString& message);
    virtual void Info(const QString& message);
    virtual void Warning(const QString& message);
    virtual void Error(const QString& message);
    virtual void Debug(const QString& message);
    // A reply of the instrument server ("[error=[status=..][msg=".."]]" and
    // the like) logged with its severity; false when it holds no "msg".
    virtual bool Message(const Z_Property& reply);
    // The same with the reply's message text as its writer encoded it (the
    // reply's own "msg" is read as Latin-1).
    bool Message(const Z_Property& reply, const QString& message);
    // A reply text; text that holds no property is logged as information. A
    // property syntax error reaches the caller as the parser's exception.
    virtual void Message(const QString& text);

    // "%1\t[%2 %3]\t%4\t%5": letter, date, time with milliseconds, message,
    // this object's name; a tab, line feed or carriage return of the message
    // or the name is written "\t", "\n" or "\r", so that the line keeps its
    // four fields and stays one line.
    QString FormatLogLine(QChar letter, const QString& message) const;

signals:
    void sig_setProgress(int max, const QString& status);
    void sig_progress(int current_index, const QString& current_status);
    void sig_resetProgress();
    void sig_status(const QString& status);
    void sig_sbInfo(const QString& info);
    void sig_message(const QString& msg, int ms);
    void sig_log(const QString& text);
    void sig_help(const QString& help_page);
    void sig_animate(int code);

public slots:
    void slot_help(const QString& help_page);

protected:
    // Where a formatted line goes: out through sig_log for an emitter, into
    // the log for a collector.
    virtual void Report(QChar letter, const QString& message);
};

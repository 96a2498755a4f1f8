#pragma once

#include <QWidget>

class MV_Label;
class MV_PushButton;
class QLineEdit;

// A caption, a field for a path and a browse button that opens the file
// dialog of the mode: a file to open, a folder, or a file to save. The
// field refuses the characters no file name may hold (* ? " < > |).
class MV_FileChooser : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Mode mode READ GetMode WRITE setMode)
    Q_PROPERTY(QString text READ Text WRITE setText)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString filter READ Filter WRITE setFilter)

public:
    enum Mode
    {
        File = 0,
        Directory = 1,
        SaveAs = 2
    };
    Q_ENUM(Mode)

    MV_FileChooser(QWidget* parent = nullptr, const QString& caption = QString());
    ~MV_FileChooser() override;

    QString fileName() const;
    QString Text() const;
    QString Filter() const { return m_filter; }
    Mode GetMode() const { return m_mode; }
    QSize minimumSizeHint() const override;

    QLineEdit* Field() const { return m_field; }
    MV_PushButton* BrowseButton() const { return m_browse; }

signals:
    void sig_filenameChanged(const QString& fileName);

public slots:
    // The caption, shown only when it is not empty.
    void setText(const QString& text);
    // Shows the name with the platform's separators; emits nothing.
    void setFileName(const QString& name);
    void setFilter(const QString& filter);
    void setMode(MV_FileChooser::Mode mode);

protected slots:
    virtual void slot_editingFinished();
    virtual void slot_chooseFile();

private:
    MV_Label* m_caption;
    QLineEdit* m_field;
    MV_PushButton* m_browse;
    Mode m_mode = File;
    QString m_filter = QStringLiteral("*.*");
};

#pragma once

#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QStringList>

class MVP_FilePreview;
class QWidget;

// One file path, and whether it can be used to load or save as it stands
// or the user must pick a file in a dialog first. Every question about the
// file goes through the file information, which every dialog result
// replaces.
class MVP_FileSelector
{
public:
    // The states of Check, and of the dialogs.
    static constexpr int Exists = 0;
    static constexpr int NewFile = 1;
    static constexpr int NoFileName = 2;
    static constexpr int NoFolder = 3;
    static constexpr int Cancelled = 4;
    static constexpr int Chosen = 0x4000;
    static constexpr int NothingChosen = 0x400000;

    explicit MVP_FileSelector(const char* path);

    int Check() const;
    // Only a path without a file name opens the save dialog.
    int SelectSaveFile(QFileDialog::Options options = QFileDialog::Options());
    int SelectExistingFile(QWidget* previewWidget = nullptr, MVP_FilePreview* previewObject = nullptr);
    int SaveDialog(QFileDialog::Options options = QFileDialog::Options());
    int OpenDialog(QWidget* previewWidget = nullptr, MVP_FilePreview* previewObject = nullptr);
    int SelectFiles(QStringList& files);
    // Yes (0x4000), No (0x10000) or Cancel (0x400000).
    int AskOverwrite();
    QString AbsoluteFilePath() const;
    QString DirPath() const;

    QString path;
    QFileInfo fileInfo;
    QString filter;
    QString defaultFolder;
    QString caption;

private:
    QString StartFolder() const;
    int Take(const QString& chosen);
    int PreviewDialog(const QString& start, QWidget* previewWidget, MVP_FilePreview* previewObject);
};

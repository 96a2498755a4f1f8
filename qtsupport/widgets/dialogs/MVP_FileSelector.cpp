#include "MVP_FileSelector.h"

#include "MVP_FilePreview.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>

namespace {

// Qt ends the process when a widget is made without a GUI application
// object, which a host with a plain one has: there every dialog answers as
// cancelled.
bool CanShowDialogs()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

MVP_FileSelector::MVP_FileSelector(const char* path)
    : path(QDir::toNativeSeparators(QString::fromLocal8Bit(path != nullptr ? path : ""))),
      fileInfo(this->path), filter(QStringLiteral("*.*")),
      defaultFolder(QDir::toNativeSeparators(QDir::homePath()))
{}

// An empty path has no absolute path of its own; its folder is still the
// current one.
int MVP_FileSelector::Check() const
{
    if (fileInfo.exists()) {
        return Exists;
    }
    // A working folder that was removed has no path: Qt then takes a
    // relative name below the root folder, where a save would write it.
    if (!fileInfo.filePath().isEmpty() && fileInfo.isRelative() && QDir::currentPath().isEmpty()) {
        return NoFolder;
    }
    if (!QDir(fileInfo.dir().absolutePath()).exists()) {
        return NoFolder;
    }
    return fileInfo.fileName().isEmpty() ? NoFileName : NewFile;
}

int MVP_FileSelector::SelectSaveFile(QFileDialog::Options options)
{
    const int state = Check();
    if (state != NoFileName) {
        return state;
    }
    return SaveDialog(options) == Chosen ? Check() : Cancelled;
}

int MVP_FileSelector::SelectExistingFile(QWidget* previewWidget, MVP_FilePreview* previewObject)
{
    const int state = Check();
    return state == Exists ? state : OpenDialog(previewWidget, previewObject);
}

QString MVP_FileSelector::StartFolder() const
{
    return fileInfo.exists() ? QDir::toNativeSeparators(fileInfo.absolutePath()) : defaultFolder;
}

int MVP_FileSelector::Take(const QString& chosen)
{
    fileInfo = QFileInfo(QDir::toNativeSeparators(chosen));
    return Check();
}

int MVP_FileSelector::SaveDialog(QFileDialog::Options options)
{
    if (!CanShowDialogs()) {
        return NothingChosen;
    }
    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, caption, StartFolder(), filter, nullptr, options);
    if (chosen.isEmpty()) {
        return NothingChosen;
    }
    fileInfo = QFileInfo(chosen);
    return Chosen;
}

int MVP_FileSelector::OpenDialog(QWidget* previewWidget, MVP_FilePreview* previewObject)
{
    if (!CanShowDialogs()) {
        return Cancelled;
    }
    const QString start = StartFolder();
    if (previewWidget != nullptr && previewObject != nullptr) {
        return PreviewDialog(start, previewWidget, previewObject);
    }
    const QString chosen = QFileDialog::getOpenFileName(nullptr, caption, start, filter);
    return chosen.isEmpty() ? Cancelled : Take(chosen);
}

// Qt's own dialog, so that the preview can stand beside its list; the
// preview widget goes back to its owner afterwards.
int MVP_FileSelector::PreviewDialog(const QString& start, QWidget* previewWidget,
                                    MVP_FilePreview* previewObject)
{
    QFileDialog dialog(nullptr, QString(), start, filter);
    dialog.setObjectName(QStringLiteral("Load file dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setModal(true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!caption.isEmpty()) {
        dialog.setWindowTitle(caption);
    }
    // Listened to before the widget is lent: a dialog that runs out of
    // memory on the way goes without taking the caller's widget along.
    QObject::connect(&dialog, &QFileDialog::currentChanged,
                     [previewObject](const QString& current) { previewObject->PreviewFile(current); });
    const QPointer<QWidget> owner = previewWidget->parentWidget();
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid != nullptr) {
        grid->addWidget(previewWidget, 1, grid->columnCount());
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    previewWidget->setParent(owner);
    const QStringList chosen = dialog.selectedFiles();
    if (!accepted || chosen.isEmpty()) {
        return Cancelled;
    }
    return Take(chosen.first());
}

int MVP_FileSelector::SelectFiles(QStringList& files)
{
    if (!CanShowDialogs()) {
        files.clear();
        return Cancelled;
    }
    files = QFileDialog::getOpenFileNames(nullptr, caption, StartFolder(), filter);
    return files.isEmpty() ? Cancelled : Exists;
}

int MVP_FileSelector::AskOverwrite()
{
    if (!CanShowDialogs()) {
        return QMessageBox::Cancel;
    }
    return QMessageBox::warning(
        nullptr, QStringLiteral("Warning"),
        QStringLiteral("%1 already exists.\nShould it be overwritten ?").arg(AbsoluteFilePath()),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

QString MVP_FileSelector::AbsoluteFilePath() const
{
    return QDir::toNativeSeparators(fileInfo.absoluteFilePath());
}

QString MVP_FileSelector::DirPath() const
{
    return QDir::toNativeSeparators(fileInfo.dir().absolutePath());
}

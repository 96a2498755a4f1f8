#include "MVP_FileSelector.h"

#include "ChildTempFolder.h"
#include "MVP_FilePreview.h"
#include "ModalAnswer.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "WorkingFolderHold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Answers the next file dialog with a file, or cancels it when none is
// given; keeps the dialog's caption and folder for the test.
struct DialogAnswer
{
    void Give(const QString& file)
    {
        ModalAnswer::Next([this, file](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            opened = true;
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            objectName = dialog->objectName();
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
    }

    bool opened = false;
    QString title;
    QString folder;
    QString objectName;
};

std::unique_ptr<MVP_FileSelector> SelectorOn(const QString& path)
{
    return std::make_unique<MVP_FileSelector>(path.toLocal8Bit().constData());
}

} // namespace

class MVP_FileSelectorTest : public testing::Test
{
protected:
    TestFolder folder;
};

TEST_F(MVP_FileSelectorTest, StartsWithTheDefaults)
{
    MVP_FileSelector selector("setup.MvConfig");
    EXPECT_EQ(selector.filter, QStringLiteral("*.*"));
    EXPECT_EQ(selector.defaultFolder, QDir::toNativeSeparators(QDir::homePath()));
    EXPECT_TRUE(selector.caption.isEmpty());
    EXPECT_EQ(selector.AbsoluteFilePath(),
              QDir::current().absoluteFilePath(QStringLiteral("setup.MvConfig")));
    EXPECT_EQ(selector.DirPath(), QDir::currentPath());
}

TEST_F(MVP_FileSelectorTest, StatesOfAPath)
{
    Touch(folder.PathOf(QStringLiteral("there.MvConfig")));
    struct Case
    {
        QString path;
        int state;
    };
    const Case cases[] = {
        {folder.PathOf(QStringLiteral("there.MvConfig")), MVP_FileSelector::Exists},
        {folder.PathOf(QStringLiteral("new.MvConfig")), MVP_FileSelector::NewFile},
        {folder.Path() + QStringLiteral("/"), MVP_FileSelector::Exists},
        {QString(), MVP_FileSelector::NoFileName},
        {folder.PathOf(QStringLiteral("missing/new.MvConfig")), MVP_FileSelector::NoFolder},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(SelectorOn(test.path)->Check(), test.state) << test.path.toStdString();
    }
    EXPECT_EQ(MVP_FileSelector(nullptr).DirPath(), QDir::currentPath());
}

// A relative name in a working folder that was removed names no folder: the
// removed folder has no path, and the name was taken below the root folder,
// where a save then wrote the file. A name without a folder still asks.
TEST_F(MVP_FileSelectorTest, ARelativeNameInARemovedWorkingFolderHasNoFolder)
{
    const QString removed = folder.PathOf(QStringLiteral("removed"));
    ASSERT_TRUE(QDir().mkdir(removed));
    const WorkingFolderHold inRemoved(QFile::encodeName(removed).toStdString());
    ASSERT_TRUE(QDir().rmdir(removed));
    for (const char* name : {"setup.MvConfig", "sub/setup.MvConfig", "./setup.MvConfig"}) {
        MVP_FileSelector selector(name);
        EXPECT_EQ(selector.Check(), MVP_FileSelector::NoFolder) << name;
        EXPECT_EQ(selector.SelectSaveFile(), MVP_FileSelector::NoFolder) << name;
    }
    EXPECT_EQ(MVP_FileSelector("").Check(), MVP_FileSelector::NoFileName);
}

// Only a path without a file name opens the save dialog; the others answer
// their state at once.
TEST_F(MVP_FileSelectorTest, SaveOpensADialogOnlyWithoutAFileName)
{
    Touch(folder.PathOf(QStringLiteral("there.MvConfig")));
    EXPECT_EQ(SelectorOn(folder.PathOf(QStringLiteral("there.MvConfig")))->SelectSaveFile(), 0);
    EXPECT_EQ(SelectorOn(folder.PathOf(QStringLiteral("new.MvConfig")))->SelectSaveFile(), 1);
    EXPECT_EQ(SelectorOn(folder.PathOf(QStringLiteral("missing/x.MvConfig")))->SelectSaveFile(), 3);

    MVP_FileSelector selector("");
    selector.defaultFolder = QDir::toNativeSeparators(folder.Path());
    selector.caption = QStringLiteral("Save setup");
    selector.filter = QStringLiteral("Setup File (*.MvConfig)");
    DialogAnswer answer;
    answer.Give(folder.PathOf(QStringLiteral("chosen.MvConfig")));
    EXPECT_EQ(selector.SelectSaveFile(QFileDialog::DontConfirmOverwrite), MVP_FileSelector::NewFile);
    EXPECT_TRUE(answer.opened);
    EXPECT_EQ(answer.title, QStringLiteral("Save setup"));
    EXPECT_EQ(answer.folder, folder.Path());
    EXPECT_EQ(selector.AbsoluteFilePath(), folder.PathOf(QStringLiteral("chosen.MvConfig")));
    EXPECT_EQ(selector.DirPath(), folder.Path());
}

// Cancelling any dialog answers 4 and keeps the path.
TEST_F(MVP_FileSelectorTest, CancelledDialogsKeepThePath)
{
    MVP_FileSelector selector("");
    selector.defaultFolder = folder.Path();
    const QString kept = selector.AbsoluteFilePath();
    DialogAnswer save;
    save.Give(QString());
    EXPECT_EQ(selector.SelectSaveFile(), MVP_FileSelector::Cancelled);
    EXPECT_TRUE(save.opened);
    DialogAnswer open;
    open.Give(QString());
    EXPECT_EQ(selector.SelectExistingFile(), MVP_FileSelector::Cancelled);
    EXPECT_TRUE(open.opened);
    DialogAnswer many;
    many.Give(QString());
    QStringList files{QStringLiteral("old")};
    EXPECT_EQ(selector.SelectFiles(files), MVP_FileSelector::Cancelled);
    EXPECT_TRUE(files.isEmpty());
    DialogAnswer direct;
    direct.Give(QString());
    EXPECT_EQ(selector.SaveDialog(), MVP_FileSelector::NothingChosen);
    EXPECT_EQ(selector.AbsoluteFilePath(), kept);
}

// A host whose application object is not a GUI one cannot show a dialog
// (Qt would end the process on the first widget): each dialog answers as
// cancelled and the path stays. Its exit code names the first check that
// failed.
int DialogsOfAHostWithoutAGuiApplication(const QString& missing)
{
    delete QCoreApplication::instance();
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    const QCoreApplication host(argc, argv);
    MVP_FileSelector selector(missing.toLocal8Bit().constData());
    const QString kept = selector.AbsoluteFilePath();
    if (selector.SelectExistingFile() != MVP_FileSelector::Cancelled) {
        return 2;
    }
    if (MVP_FileSelector("").SelectSaveFile() != MVP_FileSelector::Cancelled) {
        return 3;
    }
    QStringList files{QStringLiteral("old")};
    if (selector.SelectFiles(files) != MVP_FileSelector::Cancelled || !files.isEmpty()) {
        return 4;
    }
    if (selector.SaveDialog() != MVP_FileSelector::NothingChosen) {
        return 5;
    }
    if (selector.AskOverwrite() != QMessageBox::Cancel) {
        return 6;
    }
    return selector.AbsoluteFilePath() == kept ? 0 : 7;
}

TEST_F(MVP_FileSelectorTest, WithoutAGuiApplicationEveryDialogIsCancelled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const QString missing = folder.PathOf(QStringLiteral("missing.MvConfig"));
    EXPECT_EXIT(std::_Exit(DialogsOfAHostWithoutAGuiApplication(missing)), testing::ExitedWithCode(0), "");
}

TEST_F(MVP_FileSelectorTest, ExistingFileOpensOnlyForAFileThatIsNotThere)
{
    const QString there = folder.PathOf(QStringLiteral("there.MvConfig"));
    Touch(there);
    // No answer is given: a dialog would wait for ever.
    EXPECT_EQ(SelectorOn(there)->SelectExistingFile(), MVP_FileSelector::Exists);
    auto selector = SelectorOn(folder.PathOf(QStringLiteral("gone.MvConfig")));
    selector->defaultFolder = folder.Path();
    DialogAnswer answer;
    answer.Give(there);
    EXPECT_EQ(selector->SelectExistingFile(), MVP_FileSelector::Exists);
    EXPECT_EQ(answer.folder, folder.Path());
    EXPECT_EQ(selector->AbsoluteFilePath(), there);

    // A file that exists starts the dialog in its own folder.
    const QString other = folder.PathOf(QStringLiteral("other.MvConfig"));
    Touch(other);
    DialogAnswer again;
    again.Give(other);
    EXPECT_EQ(selector->OpenDialog(), MVP_FileSelector::Exists);
    EXPECT_EQ(again.folder, folder.Path());
    EXPECT_EQ(selector->AbsoluteFilePath(), other);
}

TEST_F(MVP_FileSelectorTest, SelectFilesListsTheChosenFiles)
{
    const QString first = folder.PathOf(QStringLiteral("a.MvConfig"));
    Touch(first);
    MVP_FileSelector selector("");
    selector.defaultFolder = folder.Path();
    DialogAnswer answer;
    answer.Give(first);
    QStringList files;
    EXPECT_EQ(selector.SelectFiles(files), MVP_FileSelector::Exists);
    EXPECT_EQ(files, QStringList{first});
}

// The preview stands beside the list of Qt's own dialog, is told each
// current file, and goes back to its owner afterwards.
TEST_F(MVP_FileSelectorTest, PreviewDialogTellsThePreviewEachFile)
{
    struct Preview : MVP_FilePreview
    {
        void PreviewFile(const QString& path) override { files.append(path); }
        QStringList files;
    };
    const QString there = folder.PathOf(QStringLiteral("there.MvConfig"));
    Touch(there);
    QWidget owner;
    QPointer<QLabel> widget = new QLabel(QStringLiteral("preview"), &owner);
    Preview preview;
    auto selector = SelectorOn(folder.PathOf(QStringLiteral("gone.MvConfig")));
    selector->defaultFolder = folder.Path();
    selector->caption = QStringLiteral("Load setup");
    bool besideTheList = false;
    ModalAnswer::Next([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        besideTheList = widget->window() == dialog && widget->isVisible();
        EXPECT_EQ(dialog->objectName(), QStringLiteral("Load file dialog"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Load setup"));
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(there);
        emit dialog->currentChanged(there);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(selector->OpenDialog(widget, &preview), MVP_FileSelector::Exists);
    EXPECT_TRUE(besideTheList);
    EXPECT_EQ(preview.files, QStringList{there});
    ASSERT_FALSE(widget.isNull());
    EXPECT_EQ(widget->parentWidget(), &owner);
    EXPECT_EQ(selector->AbsoluteFilePath(), there);

    EXPECT_EQ(selector->SelectExistingFile(widget, &preview), MVP_FileSelector::Exists);
    auto missing = SelectorOn(folder.PathOf(QStringLiteral("gone.MvConfig")));
    ModalAnswer::Next([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(missing->OpenDialog(widget, &preview), MVP_FileSelector::Cancelled);
    ASSERT_FALSE(widget.isNull());
}

// The preview widget is the caller's, lent to the dialog while it runs: a
// preview dialog whose making runs out of memory, at any of the library's
// own allocations, leaves the widget with its owner, and the dialog takes
// none of it along when it goes.
TEST_F(MVP_FileSelectorTest, APreviewDialogThatRunsOutOfMemoryLeavesThePreviewWithItsOwner)
{
    struct Preview : MVP_FilePreview
    {
        void PreviewFile(const QString&) override {}
    };
    QWidget owner;
    const QPointer<QLabel> widget = new QLabel(QStringLiteral("preview"), &owner);
    Preview preview;
    auto selector = SelectorOn(folder.PathOf(QStringLiteral("gone.MvConfig")));
    selector->defaultFolder = folder.Path();
    // Cancels whatever dialog opens, and none when none opens.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    });
    answer.start(0);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        // Out of memory, the selection may tell its caller so.
        const OwnAllocationFailure failure =
            WithOwnAllocationFailing(number, [&] { selector->OpenDialog(widget, &preview); });
        ASSERT_FALSE(widget.isNull());
        EXPECT_EQ(widget->parentWidget(), &owner);
        if (!failure.reached) {
            break;
        }
    }
}

TEST_F(MVP_FileSelectorTest, AskOverwriteAnswersTheButtonPressed)
{
    const QString there = folder.PathOf(QStringLiteral("there.MvConfig"));
    Touch(there);
    MVP_FileSelector selector(there.toLocal8Bit().constData());
    for (const QMessageBox::StandardButton button :
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        QString text;
        QString title;
        ModalAnswer::Next([&text, &title, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            box->button(button)->click();
        });
        EXPECT_EQ(selector.AskOverwrite(), static_cast<int>(button));
        EXPECT_EQ(title, QStringLiteral("Warning"));
        EXPECT_EQ(text, there + QStringLiteral(" already exists.\nShould it be overwritten ?"));
    }
    EXPECT_EQ(static_cast<int>(QMessageBox::Yes), 0x4000);
    EXPECT_EQ(static_cast<int>(QMessageBox::No), 0x10000);
    EXPECT_EQ(static_cast<int>(QMessageBox::Cancel), 0x400000);
}

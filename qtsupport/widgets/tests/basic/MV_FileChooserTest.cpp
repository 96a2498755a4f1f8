#include "MV_FileChooser.h"

#include "FailingAllocations.h"
#include "MV_Label.h"
#include "MV_PushButton.h"
#include "ModalAnswer.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"
#include "TestFolder.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Chooses a path in the file dialog that the next browse opens.
void AnswerPath(const QString& path)
{
    ModalAnswer::Next([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

void Cancel()
{
    ModalAnswer::Next([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
}

// The path of an empty file made in the folder.
QString EmptyFile(const TestFolder& folder, const QString& name)
{
    const QString path = folder.PathOf(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    return path;
}

MV_Label* Caption(const MV_FileChooser& chooser)
{
    return chooser.findChild<MV_Label*>();
}

} // namespace

TEST(MV_FileChooserTest, CaptionShowsOnlyWithText)
{
    MV_FileChooser chooser(nullptr, QString());
    chooser.show();
    EXPECT_FALSE(Caption(chooser)->isVisible());
    chooser.setText(QStringLiteral("Folder"));
    EXPECT_TRUE(Caption(chooser)->isVisible());
    EXPECT_EQ(chooser.property("text").toString(), QStringLiteral("Folder"));
    chooser.setText(QString());
    EXPECT_FALSE(Caption(chooser)->isVisible());

    EXPECT_EQ(chooser.GetMode(), MV_FileChooser::File);
    EXPECT_EQ(chooser.Filter(), QStringLiteral("*.*"));
    EXPECT_TRUE(chooser.setProperty("mode", MV_FileChooser::SaveAs));
    EXPECT_EQ(chooser.GetMode(), MV_FileChooser::SaveAs);
    EXPECT_EQ(chooser.BrowseButton()->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(chooser.BrowseButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(chooser.minimumSizeHint().width(),
              chooser.Field()->minimumSizeHint().width() + chooser.BrowseButton()->minimumSizeHint().width());
}

TEST(MV_FileChooserTest, FieldRefusesCharactersNoFileNameHolds)
{
    MV_FileChooser chooser;
    const QValidator* validator = chooser.Field()->validator();
    ASSERT_NE(validator, nullptr);
    for (const char* refused : {"a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"}) {
        QString text = QString::fromLatin1(refused);
        int position = 2;
        EXPECT_EQ(validator->validate(text, position), QValidator::Invalid) << refused;
    }
    QString accepted = QStringLiteral("C:\\data\\run.h5");
    int position = 0;
    EXPECT_EQ(validator->validate(accepted, position), QValidator::Acceptable);
}

TEST(MV_FileChooserTest, NamesAreAnnouncedWhenEditingEnds)
{
    MV_FileChooser chooser;
    QSignalSpy names(&chooser, &MV_FileChooser::sig_filenameChanged);
    chooser.setFileName(QStringLiteral("/data/run.h5"));
    EXPECT_EQ(chooser.fileName(), QStringLiteral("/data/run.h5"));
    EXPECT_EQ(names.size(), 0);

    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    chooser.Field()->setFocus();
    QTest::keyClicks(chooser.Field(), QStringLiteral("x"));
    QTest::keyClick(chooser.Field(), Qt::Key_Return);
    ASSERT_GE(names.size(), 1);
    EXPECT_EQ(names.last().first().toString(), QStringLiteral("/data/run.h5x"));
}

// Cancelling changes nothing; a chosen file is shown, selected and focused
// and announced.
TEST(MV_FileChooserTest, BrowsingChoosesAFile)
{
    TestFolder folder;
    const QString path = EmptyFile(folder, QStringLiteral("run.h5"));

    MV_FileChooser chooser;
    chooser.setFileName(folder.Path());
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    // The field loses no focus to the dialog, which would end its editing.
    chooser.BrowseButton()->setFocus();
    QSignalSpy names(&chooser, &MV_FileChooser::sig_filenameChanged);

    Cancel();
    chooser.BrowseButton()->click();
    EXPECT_EQ(names.size(), 0);
    EXPECT_EQ(chooser.fileName(), folder.Path());

    AnswerPath(path);
    chooser.BrowseButton()->click();
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.first().first().toString(), QDir::toNativeSeparators(path));
    EXPECT_EQ(chooser.fileName(), QDir::toNativeSeparators(path));
    EXPECT_EQ(chooser.Field()->selectedText(), chooser.fileName());
    EXPECT_FALSE(chooser.BrowseButton()->isDown());
    EXPECT_EQ(chooser.focusWidget(), chooser.Field());

    chooser.setMode(MV_FileChooser::Directory);
    AnswerPath(folder.Path());
    chooser.BrowseButton()->click();
    EXPECT_EQ(chooser.fileName(), QDir::toNativeSeparators(folder.Path()));
}

// The browse button is pressed from the event loop, where an exception let
// out ends the program: a browse whose dialog cannot be made for want of
// memory, at any of the library's own allocations, lets none out and asks
// nothing, as if cancelled; a browse once more chooses the file.
TEST(MV_FileChooserTest, ABrowseThatRunsOutOfMemoryLetsNoExceptionOutAndChangesNothing)
{
    TestFolder folder;
    const QString path = EmptyFile(folder, QStringLiteral("run.h5"));

    // Called through the chooser's own dispatch: under a signal of Qt's,
    // the chooser's allocations would count as Qt's.
    const int browse = MV_FileChooser::staticMetaObject.indexOfMethod("slot_chooseFile()");
    ASSERT_GE(browse, 0);
    // Answers whatever dialog the browse opens, and none when it opens none.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&path] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog != nullptr && dialog->isVisible()) {
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    answer.start(0);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        MV_FileChooser chooser;
        chooser.setFileName(folder.Path());
        chooser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
        chooser.BrowseButton()->setFocus();
        chooser.BrowseButton()->setDown(true);
        QSignalSpy names(&chooser, &MV_FileChooser::sig_filenameChanged);
        void* arguments[] = {nullptr};
        const OwnAllocationFailure failure = WithOwnAllocationFailing(
            number, [&] { chooser.qt_metacall(QMetaObject::InvokeMetaMethod, browse, arguments); });
        EXPECT_FALSE(failure.thrown);
        EXPECT_FALSE(chooser.BrowseButton()->isDown());
        EXPECT_TRUE(chooser.findChildren<QFileDialog*>().isEmpty());
        if (failure.reached) {
            EXPECT_EQ(names.size(), 0);
            EXPECT_EQ(chooser.fileName(), folder.Path());
            continue;
        }
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(chooser.fileName(), QDir::toNativeSeparators(path));
        break;
    }
}

// A chooser deleted while its field holds an edit not yet announced (the
// window that holds it closed with the focus still in the field) takes the
// field's last loss of focus without answering it: the chooser is no more.
TEST(MV_FileChooserTest, AChooserDeletedWhileItsFieldIsEditedAnnouncesNothing)
{
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "alone" : "in a window");
        auto window = std::make_unique<QWidget>();
        auto* chooser = alone ? new MV_FileChooser : new MV_FileChooser(window.get());
        QWidget* shown = alone ? static_cast<QWidget*>(chooser) : window.get();
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        int announced = 0;
        QObject::connect(chooser, &MV_FileChooser::sig_filenameChanged, [&announced] { ++announced; });
        chooser->Field()->setFocus();
        QTest::keyClicks(chooser->Field(), QStringLiteral("run"));
        delete chooser;
        EXPECT_EQ(announced, 0);
    }
}

// A mode number that names no dialog opens none and leaves the field and
// its listeners as they were.
TEST(MV_FileChooserTest, AModeOfNoDialogAsksNothing)
{
    MV_FileChooser chooser;
    chooser.setFileName(QStringLiteral("/data/run.h5"));
    ASSERT_TRUE(chooser.setProperty("mode", 3));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    QSignalSpy names(&chooser, &MV_FileChooser::sig_filenameChanged);
    // Watches from inside the dialog's event loop, had one opened, and
    // closes it; stopped when the browse returns.
    bool opened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&opened] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            dialog != nullptr && dialog->isVisible()) {
            opened = true;
            dialog->reject();
        }
    });
    watch.start(0);
    chooser.BrowseButton()->click();
    watch.stop();
    EXPECT_FALSE(opened);
    EXPECT_EQ(names.size(), 0);
    EXPECT_EQ(chooser.fileName(), QStringLiteral("/data/run.h5"));
    EXPECT_FALSE(chooser.BrowseButton()->isDown());
}

// The file dialog is the chooser's child: a chooser deleted while its
// dialog runs (with its form, from the dialog's event loop) takes the
// dialog with it, and nothing of it is filled or announced afterwards.
TEST(MV_FileChooserTest, AChooserDeletedWhileItsDialogRunsTakesTheDialogOnce)
{
    for (const MV_FileChooser::Mode mode :
         {MV_FileChooser::File, MV_FileChooser::Directory, MV_FileChooser::SaveAs}) {
        for (const bool later : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (later ? ", deleted later" : ", deleted"));
            auto* chooser = new MV_FileChooser;
            chooser->setMode(mode);
            chooser->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
            const QPointer<MV_FileChooser> guard(chooser);
            int announced = 0;
            QObject::connect(chooser, &MV_FileChooser::sig_filenameChanged, [&announced] { ++announced; });
            ModalAnswer::Next([chooser, later](QWidget* modal) {
                ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
                // The dialog stays open: the chooser's deletion ends it.
                if (later) {
                    chooser->deleteLater();
                } else {
                    delete chooser;
                }
            });
            chooser->BrowseButton()->click();
            EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, 1000));
            EXPECT_EQ(announced, 0);
            delete guard.data();
        }
    }
}

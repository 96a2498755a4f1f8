#include "ModalAnswer.h"
#include "MvSCl4.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <string>

#include <gtest/gtest.h>

namespace {

// The configuration and snapshot functions over the simulated instruments
// of the in-process server, with the file dialogs answered.
class MvSCl4FileTest : public testing::Test
{
protected:
    // Starts the library with the options the test needs; the options that
    // outlive it in the settings are put back by the end.
    void Start(ViInt32 autoSelect, ViInt32 useLast)
    {
        const QByteArray base = m_folder.Path().toLatin1();
        ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
        ASSERT_EQ(MvSC_SetOptions(3, autoSelect), MVSC_SUCCESS);
        ASSERT_EQ(MvSC_SetOptions(2, useLast), MVSC_SUCCESS);
        m_started = true;
    }

    void TearDown() override
    {
        if (m_started) {
            EXPECT_EQ(MvSC_SetOptions(2, 0), MVSC_SUCCESS);
            EXPECT_EQ(MvSC_SetOptions(3, 0), MVSC_SUCCESS);
            EXPECT_EQ(MvSC_SetOptions(7, 1), MVSC_SUCCESS);
            EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
        }
    }

    static QByteArray Contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The next file dialog as it opened: its folder and whether it asks
    // before overwriting; it takes the path when one is given, else it is
    // cancelled.
    struct Seen
    {
        bool shown = false;
        QString folder;
        bool confirmsOverwrite = false;
    };
    static void AnswerDialog(Seen& seen, const QString& path)
    {
        ModalAnswer::Next([&seen, path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            seen.shown = true;
            seen.folder = dialog->directory().absolutePath();
            seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
    }

    TestFolder m_folder;
    bool m_started = false;
};

// The calibration folder is a folder: the caller names it as the file
// system spells its names, and the instrument keeps that folder, as a saved
// configuration shows.
TEST_F(MvSCl4FileTest, TheCalibrationFolderIsTheFolderTheCallerNamed)
{
    Start(1, 0);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    MvSC_Identity record;
    ASSERT_EQ(MvSC_InstrumentIdentity(0, &record), MVSC_SUCCESS);
    const QByteArray saved = QFile::encodeName(m_folder.PathOf(QStringLiteral("cal.MvConfig")));
    for (const char* name : {"plain", "50 \xCE\xA9", "\xE6\x95\xB0\xE6\x8D\xAE"}) {
        const QByteArray folder = QFile::encodeName(m_folder.PathOf(QString::fromUtf8(name)));
        ASSERT_EQ(MvSC_SetAttributeValue(record.serialNumber, "CALPATH", folder.constData()), MVSC_SUCCESS)
            << name;
        ASSERT_EQ(MvSC_SaveConfigurationToFile(saved.constData()), MVSC_SUCCESS) << name;
        EXPECT_TRUE(Contents(QFile::decodeName(saved)).contains("[CALPATH=\"" + folder + "\"]")) << name;
    }
}

TEST_F(MvSCl4FileTest, NothingSelectedRefusesEveryFileFunctionWithoutADialog)
{
    Start(0, 0);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    ASSERT_GE(MvSC_NumberOfInstruments(), 1);
    EXPECT_EQ(MvSC_Snapshot(), MVSC_ERR_NOTHING_SELECTED_TO_SAVE);
    EXPECT_EQ(MvSC_SaveConfigurationToFile(nullptr), MVSC_ERR_NOTHING_SELECTED_TO_SAVE);
    EXPECT_EQ(MvSC_LoadAndSetConfigurationFromFile(nullptr, nullptr, 0), MVSC_ERR_NOTHING_SELECTED_TO_LOAD);
}

TEST_F(MvSCl4FileTest, SavingTakesAGivenPathAsItIsAndTheDialogStartsWhereTheLastSaveWent)
{
    const QString configurations = m_folder.PathOf(QStringLiteral("configurations"));
    const QString other = m_folder.PathOf(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(configurations));
    ASSERT_TRUE(QDir().mkpath(other));
    Start(1, 0);
    ASSERT_EQ(MvSC_SetStringOptions(0, configurations.toLatin1().constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);

    // No path: the dialog, in the configurations folder, asking before an
    // overwrite only with the prompt option on.
    struct DialogCase
    {
        ViInt32 prompt;
        QString chosen; // empty: cancelled
        ViStatus status;
        QString folder;
    };
    const QString chosen = other + QStringLiteral("/chosen.MvConfig");
    for (const DialogCase& entry : {DialogCase{1, QString(), MVSC_ERR_NO_FILE_TO_SAVE, configurations},
                                    DialogCase{0, chosen, MVSC_SUCCESS, configurations},
                                    DialogCase{1, QString(), MVSC_ERR_NO_FILE_TO_SAVE, other}}) {
        ASSERT_EQ(MvSC_SetOptions(7, entry.prompt), MVSC_SUCCESS);
        Seen seen;
        AnswerDialog(seen, entry.chosen);
        EXPECT_EQ(MvSC_SaveConfigurationToFile(nullptr), entry.status);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.folder, entry.folder);
        EXPECT_EQ(seen.confirmsOverwrite, entry.prompt != 0);
    }
    // Existing file, new file, missing folder: no dialog. A saved path's
    // folder is where the next dialog starts; a refused one changes nothing.
    const QString existing = m_folder.PathOf(QStringLiteral("existing.MvConfig"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    struct Case
    {
        QString path;
        ViStatus status;
    };
    for (const Case& entry :
         {Case{existing, MVSC_SUCCESS}, Case{m_folder.PathOf(QStringLiteral("new.MvConfig")), MVSC_SUCCESS},
          Case{m_folder.PathOf(QStringLiteral("missing/x.MvConfig")), MVSC_ERR_NO_FILE_TO_SAVE}}) {
        EXPECT_EQ(MvSC_SaveConfigurationToFile(entry.path.toLatin1().constData()), entry.status)
            << entry.path.toStdString();
        EXPECT_EQ(Contents(entry.path).startsWith("[MvSetup="), entry.status == MVSC_SUCCESS)
            << entry.path.toStdString();
    }

    Seen seen;
    AnswerDialog(seen, QString());
    EXPECT_EQ(MvSC_SaveConfigurationToFile(nullptr), MVSC_ERR_NO_FILE_TO_SAVE);
    EXPECT_EQ(seen.folder, m_folder.Path());

    EXPECT_TRUE(Contents(chosen).startsWith("[MvSetup="));
    // The stored option stays what the host set.
    ViInt32 length = 0;
    ASSERT_EQ(MvSC_StringOptions(0, nullptr, &length), MVSC_SUCCESS);
    std::string stored(static_cast<size_t>(length) + 1, 'x');
    ASSERT_EQ(MvSC_StringOptions(0, stored.data(), &length), MVSC_SUCCESS);
    EXPECT_EQ(QString::fromLatin1(stored.c_str()), configurations);
}

// A folder option is named as the file system spells its names: the dialog
// starts in the folder those bytes name, and the option gives them back.
TEST_F(MvSCl4FileTest, AFolderOptionNamesTheFolderWhoseBytesTheHostGave)
{
    Start(1, 0);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    struct Case
    {
        ViInt32 option;
        ViStatus (*save)();
    };
    const Case cases[] = {{0, [] { return MvSC_SaveConfigurationToFile(nullptr); }}, {3, &MvSC_Snapshot}};
    const auto stored = [](ViInt32 option) {
        ViInt32 length = 0;
        EXPECT_EQ(MvSC_StringOptions(option, nullptr, &length), MVSC_SUCCESS);
        std::string text(static_cast<size_t>(length) + 1, 'x');
        EXPECT_EQ(MvSC_StringOptions(option, text.data(), &length), MVSC_SUCCESS);
        return QByteArray(text.c_str());
    };
    // The options outlive the test in the settings: they are put back.
    const QByteArray kept[] = {stored(0), stored(3)};
    for (const QString& name :
         {QStringLiteral("r\u00e9glages \u00b5V \u00b0C"), QStringLiteral("\u03a9 \u4e2d")}) {
        const QString folder = m_folder.PathOf(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray bytes = QFile::encodeName(folder);
        for (const Case& entry : cases) {
            SCOPED_TRACE(testing::Message() << name.toStdString() << ", option " << entry.option);
            ASSERT_EQ(MvSC_SetStringOptions(entry.option, bytes.constData()), MVSC_SUCCESS);
            Seen seen;
            AnswerDialog(seen, QString());
            EXPECT_EQ(entry.save(), MVSC_ERR_NO_FILE_TO_SAVE);
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(seen.folder, folder);
            EXPECT_EQ(stored(entry.option), bytes);
        }
    }
    EXPECT_EQ(MvSC_SetStringOptions(0, kept[0].constData()), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_SetStringOptions(3, kept[1].constData()), MVSC_SUCCESS);
}

TEST_F(MvSCl4FileTest, AMissingFileToLoadOpensTheOpenDialogAlsoForTheLastConfiguration)
{
    Start(1, 0);
    ASSERT_EQ(MvSC_SetStringOptions(0, m_folder.Path().toLatin1().constData()), MVSC_SUCCESS);
    // A start with the option off leaves the reload to a later start.
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(2, 1), MVSC_SUCCESS);
    Seen seen;
    AnswerDialog(seen, QString());
    EXPECT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_ERR_NO_FILE_TO_LOAD);
    EXPECT_TRUE(seen.shown);
    // Once only.
    EXPECT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);

    Seen load;
    AnswerDialog(load, QString());
    EXPECT_EQ(MvSC_LoadAndSetConfigurationFromFile(
                  m_folder.PathOf(QStringLiteral("none.MvConfig")).toLatin1().constData(), nullptr, 0),
              MVSC_ERR_NO_FILE_TO_LOAD);
    EXPECT_TRUE(load.shown);
    EXPECT_EQ(load.folder, m_folder.Path());
}

// A file chosen in the dialog that cannot be written (a folder took its
// name meanwhile) is no saved file: the save answers the failure.
TEST_F(MvSCl4FileTest, AChosenFileThatCannotBeWrittenAnswersTheFailure)
{
    constexpr ViStatus FileOpenFailed = static_cast<ViStatus>(0x800A3001u);
    Start(1, 0);
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(7, 0), MVSC_SUCCESS);
    struct Case
    {
        const char* name;
        ViStatus (*call)();
    };
    for (const Case& entry : {Case{"save", [] { return MvSC_SaveConfigurationToFile(nullptr); }},
                              Case{"snapshot", [] { return MvSC_Snapshot(); }}}) {
        SCOPED_TRACE(entry.name);
        const QString chosen = m_folder.PathOf(QStringLiteral("taken-%1").arg(QLatin1String(entry.name)));
        ModalAnswer::Next([chosen](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(chosen);
            static_cast<QDialog*>(dialog)->accept();
            EXPECT_TRUE(QDir().mkpath(chosen));
        });
        EXPECT_EQ(entry.call(), FileOpenFailed);
        EXPECT_TRUE(QFileInfo(chosen).isDir());
    }
}

// The host may end the library while one of its file dialogs is open (its
// window closes with the application): the file chosen then is refused as
// by a library that is not started, and nothing is written.
TEST_F(MvSCl4FileTest, AFileChosenAfterTheLibraryEndedIsRefused)
{
    const QString existing = m_folder.PathOf(QStringLiteral("existing.MvConfig"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    struct Case
    {
        const char* name;
        ViStatus (*call)();
        QString chosen;
    };
    const QString fresh = m_folder.PathOf(QStringLiteral("fresh.MvConfig"));
    const QString snapshot = m_folder.PathOf(QStringLiteral("snapshot.xls"));
    for (const Case& entry :
         {Case{"save", [] { return MvSC_SaveConfigurationToFile(nullptr); }, fresh},
          Case{"load", [] { return MvSC_LoadAndSetConfigurationFromFile(nullptr, nullptr, 0); }, existing},
          Case{"snapshot", [] { return MvSC_Snapshot(); }, snapshot}}) {
        SCOPED_TRACE(entry.name);
        Start(1, 0);
        ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
        QString shown;
        ModalAnswer::Next([&shown, chosen = entry.chosen](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
            ModalAnswer::Next([&shown](QWidget* box) {
                if (auto* message = qobject_cast<QMessageBox*>(box); message != nullptr) {
                    shown = message->text();
                }
                box->close();
            });
            dialog->selectFile(chosen);
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(entry.call(), MVSC_ERR_EXCEPTION);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("ERR_ID = 0x800a3004"))) << shown.toStdString();
        EXPECT_FALSE(QFile::exists(fresh));
        EXPECT_FALSE(QFile::exists(snapshot));
        EXPECT_EQ(Contents(existing), QByteArray("kept"));
    }
    // Started again, so that the end puts the options back.
    Start(0, 0);
}

} // namespace

#include "MV_ModulesVersionsDialog.h"
#include "MV_ModulesVersionsWidget.h"
#include "MV_ModulesVersionTable.h"

#include "ExternalTool.h"
#include "LibraryHold.h"
#include "MV_ModuleVersion.h"
#include "MV_StatusEmitter.h"
#include "MissingTool.h"
#include "ModuleHandleCounts.h"
#include "ModalAnswer.h"
#include "OsVersionHold.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"
#include "TestFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLayout>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

QString ApplicationModule()
{
    return QCoreApplication::applicationName().toUpper();
}

QStringList Column(const QTreeWidget& table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.topLevelItemCount(); ++row) {
        texts.append(table.topLevelItem(row)->text(column));
    }
    return texts;
}

OSVERSIONINFOA WindowsNt4()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = 4;
    info.dwPlatformId = 2;
    std::strcpy(info.szCSDVersion, "Service Pack 6");
    return info;
}

} // namespace

// The driver library is loaded as a host program loads it, beside the test
// program; both carry version files of the package's company. The
// application is named after its executable, as a program's is by default
// (the test environment gives it a name of its own).
class MV_ModulesVersionsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { driver = dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite() { dlclose(driver); }

    void SetUp() override
    {
        ASSERT_NE(driver, nullptr) << dlerror();
        QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    }

    void TearDown() override { QCoreApplication::setApplicationName(environmentName); }

    std::unique_ptr<MV_ModulesVersionsWidget> ShownReport(const QStringList& names = {})
    {
        auto report = std::make_unique<MV_ModulesVersionsWidget>(
            names, QStringLiteral("Stelvo"), QStringLiteral("Version: 4"), QStringLiteral("About"), &parent);
        parent.resize(600, 400);
        parent.show();
        report->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
        return report;
    }

    static void* driver;
    const QString environmentName = QCoreApplication::applicationName();
    QWidget parent;
};

void* MV_ModulesVersionsTest::driver = nullptr;

TEST_F(MV_ModulesVersionsTest, TheFormAndItsColours)
{
    MV_ModulesVersionsWidget report({}, QStringLiteral("Stelvo"), QStringLiteral("Version: 4"),
                                    QStringLiteral("About"), &parent);
    EXPECT_TRUE(report.isHidden());
    EXPECT_EQ(report.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(report.m_appTitle->text(), QStringLiteral("Stelvo"));
    EXPECT_EQ(report.m_version->text(), QStringLiteral("Version: 4"));
    EXPECT_EQ(report.m_print->maximumWidth(), 80);
    EXPECT_EQ(report.m_close->toolTip(), QStringLiteral("Close the dialog"));
    EXPECT_EQ(report.StatusEmitter()->objectName(), QStringLiteral("MV_ModulesVersionsWidget"));
    EXPECT_EQ(report.m_table->headerItem()->text(4), QStringLiteral("Product name"));
    EXPECT_EQ(report.m_table->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(parent.palette().color(QPalette::Inactive, QPalette::Window), QColor(0x4E, 0x54, 0x56));
    EXPECT_EQ(report.palette().color(QPalette::WindowText), QColor(Qt::white));
    MV_ModulesVersionsWidget alone({}, QString(), QString(), QString());
    EXPECT_EQ(alone.palette().color(QPalette::Window), QColor(0x4E, 0x54, 0x56));
}

// The package's modules and the application by default; given names match
// without regard to case, and only loaded modules join.
TEST_F(MV_ModulesVersionsTest, ListsThePackagesModulesAndTheApplication)
{
    auto report = ShownReport({QStringLiteral("libmvdrv4.so"), QStringLiteral("notloaded.dll")});
    const QStringList names = Column(*report->m_table, 0);
    EXPECT_TRUE(names.contains(QStringLiteral("LIBMVDRV4.SO"))) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(names.contains(ApplicationModule()));
    EXPECT_FALSE(report->m_table->Modules().contains(QStringLiteral("NOTLOADED.DLL"), Qt::CaseInsensitive));
    EXPECT_EQ(report->m_table->Modules().filter(QStringLiteral("LIBMVDRV4.SO"), Qt::CaseInsensitive).size(),
              1);
    for (const QString& company : Column(*report->m_table, 3)) {
        EXPECT_EQ(company, QStringLiteral("Vornell"));
    }
    const MV_ModuleVersion* application = report->m_table->Module(ApplicationModule());
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->FileVersion(), QStringLiteral(MV_PROJECT_VERSION));
    EXPECT_EQ(Column(*report->m_table, 0), [&names] {
        QStringList sorted = names;
        sorted.sort();
        return sorted;
    }());

    report->m_showPaths->setChecked(true);
    const QString driverPath = QFileInfo(QStringLiteral(MV_DRV4_PATH)).absoluteFilePath().toUpper();
    EXPECT_TRUE(Column(*report->m_table, 0).contains(driverPath));
    report->m_showPaths->setChecked(false);
    EXPECT_TRUE(Column(*report->m_table, 0).contains(QStringLiteral("LIBMVDRV4.SO")));

    report->m_showAllLoadedModules->setChecked(true);
    const QStringList all = Column(*report->m_table, 0);
    EXPECT_GT(all.size(), names.size());
    EXPECT_TRUE(all.contains(QStringLiteral("LIBC.SO.6")));
    EXPECT_EQ(report->m_table->topLevelItemCount(), report->m_table->AllModules().size());
}

// The table's own list given back keeps the modules it names: a caller that
// adjusts the list through Modules() may hand it over unchanged.
TEST_F(MV_ModulesVersionsTest, OwnListGivenBackKeepsItsModules)
{
    MV_ModulesVersionTable table;
    const QStringList expected{QStringLiteral("LIBC.SO.6"), ApplicationModule()};
    table.SetModules({QStringLiteral("libc.so.6")});
    ASSERT_EQ(table.Modules(), expected);
    table.SetModules(table.Modules());
    EXPECT_EQ(table.Modules(), expected);
    table.SetModules({});
    const QStringList defaults = table.Modules();
    table.SetModules(table.Modules());
    EXPECT_EQ(table.Modules(), defaults);
}

// On Windows NT 4 the process status functions list the modules: the same
// rows as tool help.
TEST_F(MV_ModulesVersionsTest, ProcessStatusFunctionsOnNt4)
{
    auto report = ShownReport();
    report->m_showAllLoadedModules->setChecked(true);
    const QStringList byToolHelp = Column(*report->m_table, 0);
    const OsVersionHold nt4(WindowsNt4(), std::string("LANMANNT"));
    report->m_table->slot_displayModules(true);
    EXPECT_EQ(Column(*report->m_table, 0), byToolHelp);
    {
        const LibraryHold toolHelpAway("kernel32");
        report->m_table->slot_displayModules(true);
        EXPECT_EQ(Column(*report->m_table, 0), byToolHelp);
    }
    const LibraryHold nameAway("psapi", "GetModuleFileNameExA");
    report->m_table->slot_displayModules(true);
    EXPECT_EQ(report->m_table->topLevelItemCount(), 0);
}

// The list is shown again from the event loop (a check box, a show),
// where an exception let out ends the program: a display whose reading of
// the modules runs out of memory, for one record or for all from the
// first, lets none out and keeps the rows and the records they came from;
// the next display shows the list anew.
TEST_F(MV_ModulesVersionsTest, ADisplayThatRunsOutOfMemoryLetsNoExceptionOutAndKeepsTheList)
{
    auto report = ShownReport();
    MV_ModulesVersionTable* table = report->m_table;
    const QStringList shown = Column(*table, 0);
    ASSERT_FALSE(shown.isEmpty());
    const QStringList all = table->AllModules();
    // Called through the table's own dispatch: under a signal of Qt's, the
    // table's allocations would count as Qt's. The records are the first
    // allocations of a display; the table's index of them (Qt's, which ends
    // the program when its own growth runs out) is left out.
    const int display = table->metaObject()->indexOfMethod("slot_displayModules(bool)");
    ASSERT_GE(display, 0);
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "one record" : "every record");
        bool every = true;
        void* arguments[] = {nullptr, &every};
        const OwnAllocationFailure failure = WithOwnAllocationFailing(
            1, [&] { table->qt_metacall(QMetaObject::InvokeMetaMethod, display, arguments); }, alone);
        EXPECT_TRUE(failure.reached);
        EXPECT_FALSE(failure.thrown);
        EXPECT_EQ(Column(*table, 0), shown);
        EXPECT_EQ(table->AllModules(), all);
        EXPECT_NE(table->Module(shown.first()), nullptr);
    }
    table->slot_displayModules(true);
    EXPECT_EQ(table->topLevelItemCount(), table->AllModules().size());
}

// A record that runs out of memory ends the walk over the modules part way:
// by tool help and by the process status functions, the snapshot is closed
// and the library given back all the same, as after a whole walk. The
// stand-in's own allocations (its list of the loaded objects) are left
// uncounted, so that the first failing one is the table's first record.
TEST_F(MV_ModulesVersionsTest, AWalkThatRunsOutOfMemoryGivesBackItsSnapshotAndLibrary)
{
    struct Case
    {
        const char* way;
        const char* library;
        bool nt4;
    };
    const Case cases[] = {{"tool help", "kernel32", false}, {"process status", "psapi", true}};
    MV_ModulesVersionTable table;
    // Called through the table's own dispatch, as the check boxes reach it.
    const int display = table.metaObject()->indexOfMethod("slot_displayModules(bool)");
    ASSERT_GE(display, 0);
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.way);
        std::optional<OsVersionHold> nt4;
        if (entry.nt4) {
            nt4.emplace(WindowsNt4(), std::string("LANMANNT"));
        }
        for (const bool failing : {true, false}) {
            SCOPED_TRACE(failing ? "a record runs out of memory" : "the whole walk");
            const size_t snapshots = module_handle_counts::OpenSnapshots();
            const long loads = module_handle_counts::LoadsOf(entry.library);
            bool every = true;
            void* arguments[] = {nullptr, &every};
            bool thrown = false;
            bool reached = false;
            failing_allocations::uncountedObject = "libMvWin32";
            {
                const failing_allocations::FailingAllocations failure(failing ? 1 : 0, true);
                try {
                    table.qt_metacall(QMetaObject::InvokeMetaMethod, display, arguments);
                } catch (...) {
                    thrown = true;
                }
                reached = failing_allocations::failed;
            }
            failing_allocations::uncountedObject = nullptr;
            EXPECT_EQ(reached, failing);
            EXPECT_FALSE(thrown);
            EXPECT_EQ(module_handle_counts::OpenSnapshots(), snapshots);
            EXPECT_EQ(module_handle_counts::LoadsOf(entry.library), loads);
        }
    }
}

// Without the functions the dictionary stays empty: the application alone
// is of interest, and it has no record.
TEST_F(MV_ModulesVersionsTest, AFunctionHeldAwayGivesNoRows)
{
    for (const char* function : {"CreateToolhelp32Snapshot", "Module32First", "Module32Next", ""}) {
        const LibraryHold away("kernel32", function);
        auto report = ShownReport();
        EXPECT_EQ(report->m_table->topLevelItemCount(), 0) << function;
        EXPECT_TRUE(report->m_table->AllModules().isEmpty()) << function;
        EXPECT_EQ(report->m_table->Modules(), QStringList{ApplicationModule()}) << function;
    }
}

TEST_F(MV_ModulesVersionsTest, CopyPutsTheTitleAboveTheTable)
{
    auto report = ShownReport();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(report.get(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.at(0), QStringLiteral("Stelvo"));
    EXPECT_EQ(lines.at(1),
              QStringLiteral("Modules\tFile version\tProduct version\tCompany name\tProduct name"));
    EXPECT_EQ(lines.size(), report->m_table->topLevelItemCount() + 3);
    EXPECT_TRUE(lines.last().isEmpty());
    const QStringList first = lines.at(2).split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first.at(0), report->m_table->topLevelItem(0)->text(0));

    const LibraryHold away("kernel32");
    report->m_table->slot_displayModules(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(report.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(MV_ModulesVersionsTest, DoubleClickTogglesPathsWhenAsked)
{
    MV_ModulesVersionTable table(nullptr, true);
    table.slot_displayModules(true);
    ASSERT_GT(table.topLevelItemCount(), 0);
    emit table.itemDoubleClicked(table.topLevelItem(0), 0);
    EXPECT_TRUE(table.FullPath());
    EXPECT_TRUE(table.topLevelItem(0)->text(0).startsWith(QLatin1Char('/')));
    emit table.itemDoubleClicked(table.topLevelItem(0), 2);
    EXPECT_FALSE(table.topLevelItem(0)->text(0).contains(QLatin1Char('/')));
}

// A report of several pages: "Page %1..." before each new page, the title
// on the first page only, as poppler's tools read the file.
TEST_F(MV_ModulesVersionsTest, PrintsPagesIntoAPdfFile)
{
    const QString pdfinfo = ExternalTool::SystemProgram(QStringLiteral("pdfinfo"));
    const QString pdftotext = ExternalTool::SystemProgram(QStringLiteral("pdftotext"));
    if (pdfinfo.isEmpty() || pdftotext.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "needs pdfinfo and pdftotext (poppler-utils)";
    }
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("report.pdf"));
    auto report = ShownReport();
    report->m_showAllLoadedModules->setChecked(true);
    QSignalSpy pages(report->StatusEmitter(), &MV_StatusEmitter::sig_sbInfo);
    QSignalSpy started(report->StatusEmitter(), &MV_StatusEmitter::sig_setProgress);
    QSignalSpy steps(report->StatusEmitter(), &MV_StatusEmitter::sig_progress);
    QSignalSpy done(report->StatusEmitter(), &MV_StatusEmitter::sig_message);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QSizeF(210, 40), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    report->Print(&printer);
    report->Print(nullptr);

    ASSERT_GE(pages.count(), 2);
    for (int page = 0; page < pages.count(); ++page) {
        EXPECT_EQ(pages.at(page).first().toString(), QStringLiteral("Page %1...").arg(page + 2));
    }
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.first().at(0).toInt(), report->m_table->AllModules().size());
    EXPECT_EQ(started.first().at(1).toString(), QStringLiteral("Printing Modules Versions Report . . ."));
    EXPECT_EQ(steps.count(), report->m_table->AllModules().size());
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().at(0).toString(), QStringLiteral("Printing completed"));
    EXPECT_EQ(done.first().at(1).toInt(), 2000);

    const ExternalTool::Result info = ExternalTool::Run(pdfinfo, {path});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.output);
    ASSERT_TRUE(count.hasMatch()) << info.output.toStdString();
    EXPECT_EQ(count.captured(1).toInt(), pages.count() + 1);
    const QString title = QStringLiteral("Vornell Morvane Modules Versions Report");
    const auto pageText = [&](int page) {
        return ExternalTool::Run(pdftotext,
                                 {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                  QString::number(page), path, QStringLiteral("-")})
            .output;
    };
    EXPECT_TRUE(pageText(1).contains(title));
    const QString second = pageText(2);
    EXPECT_FALSE(second.contains(title));
    EXPECT_TRUE(second.contains(QStringLiteral("[ ")));
}

// The dialog holds the report edge to edge; its printing goes through the
// printer set-up, answered here.
TEST_F(MV_ModulesVersionsTest, DialogPrintsAfterTheSetUp)
{
    MV_ModulesVersionsDialog dialog({}, QStringLiteral("Stelvo"), QStringLiteral("Version: 4"),
                                    QStringLiteral("Modules"), nullptr, true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modules"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(dialog.layout()->spacing(), 0);
    EXPECT_TRUE(dialog.Widget()->m_print->isHidden());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_GT(dialog.Widget()->m_table->topLevelItemCount(), 0);

    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("dialog.pdf"));
    ModalAnswer::Next([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    QMetaObject::invokeMethod(&dialog, "slot_print");
    EXPECT_FALSE(QFileInfo::exists(path));
    ModalAnswer::Next([&path](QWidget* modal) {
        auto* setUp = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(setUp, nullptr);
        setUp->printer()->setOutputFormat(QPrinter::PdfFormat);
        setUp->printer()->setOutputFileName(path);
        setUp->done(QDialog::Accepted);
    });
    QMetaObject::invokeMethod(&dialog, "slot_print");
    EXPECT_GT(QFileInfo(path).size(), 0);

    QTest::mouseClick(dialog.Widget()->m_close, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Printing is asked for from the event loop, where an exception let out
// ends the program: a printer set-up that cannot be made for want of
// memory, at any of the library's own allocations, lets none out and
// prints nothing, as if cancelled; the next print asks again.
TEST_F(MV_ModulesVersionsTest, APrinterSetUpThatRunsOutOfMemoryLetsNoExceptionOutAndPrintsNothing)
{
    MV_ModulesVersionsDialog dialog({}, QStringLiteral("Stelvo"), QStringLiteral("Version: 4"),
                                    QStringLiteral("Modules"), nullptr, true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("dialog.pdf"));
    // Answers whatever set-up the print opens, and none when it opens none.
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&path, &asked] {
        if (auto* setUp = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            setUp != nullptr && setUp->isVisible()) {
            ++asked;
            setUp->printer()->setOutputFormat(QPrinter::PdfFormat);
            setUp->printer()->setOutputFileName(path);
            setUp->done(QDialog::Accepted);
        }
    });
    answer.start(0);
    // Called through the dialog's own dispatch: under a signal of Qt's, the
    // dialog's allocations would count as Qt's.
    const int print = dialog.metaObject()->indexOfMethod("slot_print()");
    ASSERT_GE(print, 0);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        asked = 0;
        void* arguments[] = {nullptr};
        const OwnAllocationFailure failure = WithOwnAllocationFailing(
            number, [&] { dialog.qt_metacall(QMetaObject::InvokeMetaMethod, print, arguments); });
        EXPECT_FALSE(failure.thrown);
        EXPECT_TRUE(dialog.findChildren<QPrintDialog*>().isEmpty());
        if (failure.reached) {
            EXPECT_EQ(asked, 0);
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        EXPECT_EQ(asked, 1);
        EXPECT_GT(QFileInfo(path).size(), 0);
        break;
    }
}

// The printer set-up is a child of the window that asks for it: a window
// deleted while the set-up runs (by its owner, from the set-up's event
// loop) takes the set-up with it, which must then neither be deleted again
// nor print for the window that went.
TEST_F(MV_ModulesVersionsTest, AWindowDeletedWhileItsPrinterSetUpRunsTakesTheSetUpOnce)
{
    struct Case
    {
        const char* what;
        bool fromTheDialog;
        bool later;
    };
    const Case cases[] = {
        {"the report, deleted", false, false},
        {"the report, deleted later", false, true},
        {"the dialog, deleted", true, false},
        {"the dialog, deleted later", true, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        QWidget* window = nullptr;
        if (entry.fromTheDialog) {
            window = new MV_ModulesVersionsDialog({}, QStringLiteral("Stelvo"), QStringLiteral("Version: 4"),
                                                  QStringLiteral("Modules"), nullptr, true);
        } else {
            window = new MV_ModulesVersionsWidget({}, QStringLiteral("Stelvo"), QStringLiteral("Version: 4"),
                                                  QStringLiteral("Modules"), nullptr);
        }
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QPointer<QWidget> guard(window);
        ModalAnswer::Next([window, &entry](QWidget* modal) {
            ASSERT_NE(qobject_cast<QPrintDialog*>(modal), nullptr);
            // The set-up stays open: the window's deletion ends it.
            if (entry.later) {
                window->deleteLater();
            } else {
                delete window;
            }
        });
        if (entry.fromTheDialog) {
            QMetaObject::invokeMethod(window, "slot_print");
        } else {
            QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        }
        EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, 1000));
        delete guard.data();
    }
}

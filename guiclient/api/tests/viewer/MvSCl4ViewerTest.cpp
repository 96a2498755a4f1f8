#include "ExternalTool.h"
#include "IC_ServerList.h"
#include "ModalAnswer.h"
#include "MvDrvGeneric.h"
#include "MvSCl4.h"
#include "SC_SystemConfiguration.h"
#include "SharedLibraryFixture.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>

#include <cstring>
#include <vector>

namespace {

// The viewer's use of the GUI client library end to end, on the shared
// libraries alone with the simulated KX823 and JR596 of the host's
// in-process server. The library takes its base folder from the home the
// process started with, before the fixture moves HOME.
const QString startHome = QDir::homePath();

using MvSCl4ViewerTest = SharedLibraryFixture;

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the system's Python on a script with arguments; its output. Not
// QProcess, whose clone(CLONE_VM) start ThreadSanitizer cannot follow.
QString Python(const QString& script, const QStringList& arguments)
{
    return ExternalTool::RunPython(QStringLiteral("/usr/bin/python3"), script, arguments).output.trimmed();
}

void ViewerStart()
{
    ASSERT_EQ(MvSC_SetStringOptions(6, "MvServer"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Initialize(nullptr), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(3, 1), MVSC_SUCCESS);
}

QString Attribute(ViInt32 serial, const char* name)
{
    std::vector<char> buffer(256, '\0');
    EXPECT_EQ(MvSC_GetAttributeValue(serial, name, buffer.data(), 255), MVSC_SUCCESS) << name;
    return QString::fromLatin1(buffer.data());
}

TEST_F(MvSCl4ViewerTest, TheViewersCycleSavesLoadsAndRestoresTheLastConfiguration)
{
    // The cycle removes and writes the library's files in that home: only in
    // the build tree's folder that ctest names, never a user's own home.
    const QString viewerHome = qEnvironmentVariable("MV_VIEWER_HOME");
    ASSERT_FALSE(viewerHome.isEmpty()) << "run through ctest, which sets HOME and MV_VIEWER_HOME";
    ASSERT_EQ(QDir(startHome).canonicalPath(), QDir(viewerHome).canonicalPath())
        << "HOME must be " << viewerHome.toStdString() << " (ctest sets it)";
    const QString last = startHome + QStringLiteral("/last.MvConfig");
    QFile::remove(last);
    ViewerStart();
    EXPECT_TRUE(QFile::exists(startHome + QStringLiteral("/MvSC_.MvLog")));
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_NumberOfInstruments(), 2);

    MvSC_Identity identities[2];
    std::memset(identities, 0x5A, sizeof identities);
    ASSERT_EQ(MvSC_InstrumentIdentity(0, &identities[0]), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_InstrumentIdentity(1, &identities[1]), MVSC_SUCCESS);
    EXPECT_EQ(identities[0].instrumentClass, 1);
    EXPECT_EQ(identities[1].instrumentClass, 3);
    EXPECT_STREQ(identities[0].model, "KX823");
    EXPECT_STREQ(identities[1].model, "JR596");
    ViChar model[64] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    ASSERT_EQ(Morvn_getInstrumentData(static_cast<ViSession>(identities[0].id), model, &serial, &bus, &slot),
              0);
    EXPECT_STREQ(model, identities[0].model);
    EXPECT_EQ(serial, identities[0].serialNumber);

    // The record read as bytes by another program.
    TestFolder folder;
    QFile record(folder.PathOf(QStringLiteral("identity.bin")));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(reinterpret_cast<const char*>(&identities[0]), sizeof identities[0]);
    record.close();
    EXPECT_EQ(Python(QStringLiteral("import struct,sys\n"
                                    "f=struct.unpack('<3i32s7iIi',open(sys.argv[1],'rb').read())\n"
                                    "print(f[1],f[3].split(b'\\0')[0].decode(),f[4])"),
                     {record.fileName()}),
              QStringLiteral("1 KX823 %1").arg(identities[0].serialNumber));

    // Attributes by serial number.
    const ViInt32 kx = identities[0].serialNumber;
    std::vector<char> names(8192, '\0');
    ASSERT_EQ(MvSC_AttributeList(kx, names.data(), 8191), MVSC_SUCCESS);
    EXPECT_TRUE(
        QString::fromLatin1(names.data()).split(QLatin1Char(',')).contains(QStringLiteral("chFullScale")));
    const QString before = Attribute(kx, "<ch1>chFullScale");

    // Saved, changed, loaded back with the dialog off.
    const QString saved = folder.PathOf(QStringLiteral("viewer.MvConfig"));
    const QByteArray savedPath = saved.toLocal8Bit();
    ASSERT_EQ(MvSC_SaveConfigurationToFile(savedPath.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetAttributeValue(kx, "<ch1>chFullScale", "0.5"), MVSC_SUCCESS);
    ASSERT_NE(Attribute(kx, "<ch1>chFullScale"), before);
    ASSERT_EQ(MvSC_SetOptions(5, 0), MVSC_SUCCESS);
    char configured[64] = {};
    ASSERT_EQ(MvSC_LoadAndSetConfigurationFromFile(savedPath.constData(), configured, sizeof configured),
              MVSC_SUCCESS);
    EXPECT_EQ(Attribute(kx, "<ch1>chFullScale"), before);
    EXPECT_EQ(QString::fromLatin1(configured),
              QStringLiteral("%1,%2").arg(identities[0].serialNumber).arg(identities[1].serialNumber));
    // Each instrument took every value of its configuration.
    const QByteArray log = Contents(startHome + QStringLiteral("/MvSC_.MvLog"));
    EXPECT_TRUE(log.contains("Loaded configuration(s) from " + savedPath)) << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains(" failed (")) << log.right(2000).toStdString();
    // A buffer of one byte holds the zero alone: the names are cut.
    char one[1] = {'x'};
    EXPECT_EQ(MvSC_LoadAndSetConfigurationFromFile(savedPath.constData(), one, 1), MVSC_WARN_TEXT_CUT);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(MvSC_SaveConfigurationToFile(
                  folder.PathOf(QStringLiteral("missing/x.MvConfig")).toLocal8Bit().constData()),
              MVSC_ERR_NO_FILE_TO_SAVE);

    // With the dialog on, a hook that accepts applies the file.
    int asked = 0;
    SC_SystemConfiguration::SetLoadDialogHook([&asked](SC_LoadConfigurationList&, const QString&, QWidget*) {
        ++asked;
        return 1;
    });
    ASSERT_EQ(MvSC_SetOptions(5, 1), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_LoadAndSetConfigurationFromFile(savedPath.constData(), nullptr, 0), MVSC_SUCCESS);
    EXPECT_EQ(asked, 1);
    SC_SystemConfiguration::SetLoadDialogHook(nullptr);

    // The snapshot through its save dialog, read as tab-separated lines.
    const QString snapshot = folder.PathOf(QStringLiteral("snapshot.xls"));
    ModalAnswer::Next([snapshot](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(snapshot);
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_EQ(MvSC_Snapshot(), MVSC_SUCCESS);
    const QString table = Python(
        QStringLiteral("import csv,sys\n"
                       "rows=list(csv.reader(open(sys.argv[1]),delimiter='\\t'))\n"
                       "print(rows[0][0],rows[0][2],rows[1][1],rows[1][7],len(rows[0])==len(rows[1]))"),
        {snapshot});
    EXPECT_EQ(table, QStringLiteral("Instrument SN KX823 ch1 True")) << table.toStdString();

    ModalAnswer::Next([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(MvSC_ShowModulesVersions("Viewer", "1.0", "libMvSCl4.so,libMvISl5.so"), MVSC_SUCCESS);

    // The exit saves the last configuration; the next start loads it.
    ASSERT_EQ(MvSC_SetOptions(2, 1), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    ASSERT_TRUE(QFile::exists(last));
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                       QStringLiteral("Morvane"));
    EXPECT_EQ(
        settings.value(QStringLiteral("MvServer/MvSCl/General/SystemConfiguration/UseLastConfiguration"))
            .toInt(),
        1);

    ViewerStart();
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(2, 0), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_TRUE(Contents(startHome + QStringLiteral("/MvSC_.MvLog"))
                    .contains("Loaded configuration(s) from " + last.toLocal8Bit()));
}

} // namespace

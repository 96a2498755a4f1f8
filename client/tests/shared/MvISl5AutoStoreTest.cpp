#include "ExternalTool.h"
#include "IS_Definitions.h"
#include "MissingTool.h"
#include "MvISl5.h"
#include "SharedLibraryFixture.h"
#include "TestFolder.h"

#include <QDir>

namespace {

// Opens every file of the run's folder with h5py and prints, per file, its
// name and the number of its acquisitions whose segments hold data.
const char* const ReadScript = R"py(
import os, sys
import h5py
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    with h5py.File(os.path.join(folder, name), 'r') as f:
        whole = 0
        for group in f:
            if group.startswith('Acquisition.'):
                segments = [f[group][d][()] for d in f[group] if d.startswith('Segment.')]
                whole += 1 if segments and all(s.size > 0 for s in segments) else 0
        print(name, whole)
)py";

constexpr int StoreMs = 60000;

} // namespace

// The auto-store of the in-process server, which writes on a thread of its
// own (a QThread of the server), driven through the server proxy of
// libMvISl5.so; the client library ends while the store runs.
using MvISl5AutoStoreTest = SharedLibraryFixture;

TEST_F(MvISl5AutoStoreTest, AFileStoredAcrossTheClientLibrarysEndReadsWhole)
{
    const QString python = ExternalTool::Python({QStringLiteral("h5py")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "Python with h5py is not installed";
    }
    TestFolder destination;
    ASSERT_EQ(
        Instrument().SetAttrValues(
            0,
            {QStringLiteral("rnDestination"), QStringLiteral("rnExpName"), QStringLiteral("rnStoreFormat")},
            {destination.Path(), QStringLiteral("exp"), QStringLiteral("1 Acquisition/File")}),
        QString());
    EXPECT_TRUE(Server()
                    .AutoStoreSetParameters(3, IS_Definitions::StoreOnTheFly)
                    .contains(QStringLiteral("AutoStorage parameters changed.")));
    EXPECT_TRUE(Server()
                    .AutoStoreActivate({QStringLiteral("0")})
                    .contains(QStringLiteral("Running Autostore mode.")));
    EXPECT_TRUE(
        WaitFor([&] { return Server().AutoStoreState().contains(QStringLiteral("Running")); }, StoreMs))
        << Server().AutoStoreState().toStdString();
    Instrument().Run(0, IS_Definitions::RunMode(2));

    // The client library ends while the store writes; the server and its
    // store go on.
    ASSERT_EQ(MvIC_Exit(), MVIC_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return Server().AutoStoreState().contains(QStringLiteral("Idle")); }, StoreMs))
        << Server().AutoStoreState().toStdString();
    Instrument().Stop(0);
    EXPECT_TRUE(Server()
                    .AutoStoreDesactivate({QStringLiteral("0")})
                    .contains(QStringLiteral("Exiting Autostore mode")));
    const QByteArray home = HomePath().toLocal8Bit();
    ASSERT_EQ(MvIC_Initialize(home.constData()), MVIC_SUCCESS);

    const QStringList runs = QDir(destination.Path()).entryList({QStringLiteral("exp_*")}, QDir::Dirs);
    ASSERT_EQ(runs.size(), 1);
    const ExternalTool::Result read =
        ExternalTool::RunPython(python, QLatin1String(ReadScript), {destination.PathOf(runs.first())});
    ASSERT_EQ(read.exitCode, 0) << read.output.toStdString();
    const QStringList lines = read.output.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << read.output.toStdString();
    for (const QString& line : lines) {
        EXPECT_TRUE(line.endsWith(QStringLiteral(" 1"))) << line.toStdString();
    }
}

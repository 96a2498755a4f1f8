// The client library on the in-process server with two simulated
// instruments: it names the local server, connects, lists the instruments
// with their identities, runs each one for a moment, copies the KX823's
// channel 1 into memory and saves it as text and as HDF5, then prints each
// instrument's acquisition count and stops it. The home folder, the
// settings and the files are temporary, and the server listens on loopback
// at ports the system picks.
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_IWaveformManager.h"
#include "IC_ServerIdentity.h"
#include "MvISl5.h"
#include "Z_Property.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// A failure ends the example with a line that says what went wrong.
int Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

QString Field(const QString& reply, const char* key)
{
    const auto tree = Z_Property::FromText(reply.toLatin1().constData());
    return tree ? QString::fromLatin1(tree->ValueAsString(Z_String("?"), Z_String(key), -1).Data())
                : QStringLiteral("?");
}
// The digitizer's channel 1 copied into memory, then saved as HDF5 (the
// copy takes the file's identifier) and as text (it keeps its own).
bool SaveChannelOne(const QString& serial, const QTemporaryDir& folder)
{
    IC_IWaveformManager* waveforms = IC_IWaveformManager::TheWaveformMgr();
    // The single acquisition is there once the server published it, which
    // on a loaded machine can come after the wait: ask again (10 s at most).
    QString copy = waveforms->GetInstantWaveform(QStringLiteral("CHS::%1::ch1").arg(serial));
    QDeadlineTimer deadline(10000);
    while (!copy.startsWith(QStringLiteral("MEM::")) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        copy = waveforms->GetInstantWaveform(QStringLiteral("CHS::%1::ch1").arg(serial));
    }
    std::printf("Copied channel 1: %s\n", qPrintable(copy));
    if (!copy.startsWith(QStringLiteral("MEM::")))
        return false;
    const QString text = folder.filePath(QStringLiteral("channel1.txt"));
    if (!waveforms->SaveInstantWaveform(copy, text).isEmpty())
        return false;
    const QString hdf5 = folder.filePath(QStringLiteral("channel1.h5"));
    const QString saved = waveforms->SaveInstantWaveform(copy, hdf5);
    std::printf("Saved as text (%lld bytes) and as HDF5 (%lld bytes): %s\n", QFileInfo(text).size(),
                QFileInfo(hdf5).size(), qPrintable(saved));
    return saved.startsWith(QStringLiteral("FILE::")) && waveforms->ReleaseInstantWaveform(saved).isEmpty();
}
} // namespace

int main()
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "Cannot create a temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit());
    int argc = 1;
    char name[] = "mv_example_client";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                           QStringLiteral("Morvane"));
        settings.setValue(QStringLiteral("MvExample/MvISl/Network/BindAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("MvExample/MvISl/Network/Ports/TCP"), 0);
        settings.setValue(QStringLiteral("MvExample/MvISl/Network/Ports/UDPBroadcast"), 0);
    }
    QDir().mkpath(folder.filePath(QStringLiteral("MvExample")));
    QFile simulation(folder.filePath(QStringLiteral("MvExample/IS_simulation.MvConfig")));
    if (!simulation.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(simulation.fileName()),
                     qPrintable(simulation.errorString()));
        return 1;
    }
    simulation.write("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]");
    simulation.close();

    const QByteArray home = folder.path().toLocal8Bit();
    if (MvIC_SetStringOptions(0, "MvExample") != 0 || MvIC_Initialize(home.constData()) != 0 ||
        MvIC_StartLocalServer("[o=[simulation=1]]") != 0) {
        MvIC_Exit();
        return Fail("Cannot start the client library's local server");
    }
    IC_ServerIdentity identity(nullptr);
    if (MvIC_ServerID(0, &identity) != 0) {
        MvIC_Exit();
        return Fail("The local server is not listed");
    }
    std::printf("Servers: %d, first: %s\n", static_cast<int>(MvIC_NumServers()), qPrintable(identity.Name()));

    IC_IServer server(identity);
    const QString connected = server.Connect();
    int32_t count = 0;
    if (!connected.isEmpty() || !server.NbrInstruments(count, IS_Definitions::AllClasses).isEmpty()) {
        std::fprintf(stderr, "Cannot list the instruments of the local server: %s\n", qPrintable(connected));
        MvIC_Exit();
        return 1;
    }
    std::printf("Instruments: %d\n", static_cast<int>(count));
    IC_IInstrument instruments(&server);
    QString digitizerSerial;
    for (int32_t id = 0; id < count; ++id) {
        const QString identityText = instruments.Identity(id);
        const QString instrumentName = Field(identityText, "name");
        std::printf("%d: %s, serial number %s\n", static_cast<int>(id), qPrintable(instrumentName),
                    qPrintable(Field(identityText, "sn")));
        if (instrumentName.startsWith(QStringLiteral("KX823")))
            digitizerSerial = Field(identityText, "sn");
        instruments.Run(id, IS_Definitions::RunMode(1));
    }
    QDeadlineTimer deadline(1000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!SaveChannelOne(digitizerSerial, folder)) {
        MvIC_Exit();
        return Fail("Cannot save the digitizer's channel 1");
    }
    for (int32_t id = 0; id < count; ++id) {
        std::printf("%d: %s acquisitions\n", static_cast<int>(id),
                    qPrintable(Field(instruments.State(id), "acq")));
        instruments.Stop(id);
    }
    const ViStatus exited = MvIC_Exit();
    // Results that never reached the standard output (a full disk, a closed
    // pipe) fail the example too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("standard output");
        return 1;
    }
    return exited;
}

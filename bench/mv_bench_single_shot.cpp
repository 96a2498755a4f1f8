// A single shot of a simulated KX823 (no sleeps, a trace file so that both
// readings of the shot agree) through the digitizer's single-shot machine:
// the time from the start of its local save to its return to idle (save
// to the local file, second reading, save to the destination file, byte
// comparison of both files), beside writing the destination file's bytes
// to a file of each of the shot's two folders and reading both back with
// plain file calls, in the same iteration. The ratio reported is the
// median of the iterations' plain time over the shot's.
#include <benchmark/benchmark.h>

#include "IS_IdentityMv.h"
#include "IS_InstrumentMvD1.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "IS_StateMachineMvD1SingleShot.h"
#include "MvBenchServerMain.h"
#include "MvDrvGeneric.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Samples = 1 << 20;
constexpr int64_t PatienceMs = 60000;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The digitizer's machine with the start of its local save and the end of
// its comparison marked.
class TimedD1SingleShot : public IS_StateMachineMvD1SingleShot
{
public:
    using IS_StateMachineMvD1SingleShot::IS_StateMachineMvD1SingleShot;

    ~TimedD1SingleShot() override = default;

    int32_t SetIdle() override
    {
        if (m_saving.exchange(false)) {
            m_seconds = Seconds(m_start);
        }
        return IS_StateMachineMvD1SingleShot::SetIdle();
    }
    // The seconds of the last shot's save, read, save and compare; 0 when
    // it did not reach its local save.
    double SavingSeconds() const { return m_seconds; }
    void Forget() { m_seconds = 0.0; }

protected:
    int32_t SaveAcquisition(bool local) override
    {
        if (local) {
            m_start = Clock::now();
            m_saving = true;
        }
        return IS_StateMachineMvD1SingleShot::SaveAcquisition(local);
    }

private:
    std::atomic<bool> m_saving{false};
    Clock::time_point m_start;
    std::atomic<double> m_seconds{0.0};
};

bool Eventually(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > PatienceMs) {
            return false;
        }
        QThread::msleep(1);
    }
    return true;
}

// The folders of the shot, the driver's settings naming the trace file,
// and the simulated KX823 calibrated (its calibration stores no
// temperature, so the temperature check is off), made once.
struct Bench
{
    Bench()
    {
        QDir().mkpath(TempPath());
        QDir().mkpath(RunPath());
        qputenv("TEMP", QFile::encodeName(TempPath()));
        const QString trace = folder.filePath(QStringLiteral("trace.trc"));
        Write(trace, "$FULLSCALE 256\n10\n-20\n30\n40\n-50\n");
        Write(folder.filePath(QStringLiteral("MvDrv4.ini")),
              "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\nTRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                  QFile::encodeName(trace) + "\n");
        qputenv("MorvaneDxDir", QFile::encodeName(folder.path()));
        ViSession handle = 0;
        Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,NoSleep=1", &handle);
        digitizer = std::make_unique<IS_InstrumentMvD1>(std::make_unique<IS_IdentityMv>(handle, 1));
        digitizer->ConfigureFromText(QStringLiteral("[samples=%1][segments=1]").arg(Samples));
        calibrated =
            digitizer->StartCalibration(false).startsWith(QStringLiteral("[info=")) &&
            Eventually([this] { return digitizer->StateTime().isValid() && !digitizer->IsMachineBusy(); });
        digitizer->UpdateState(true);
        IS_Options::instance()->SetValue(QStringLiteral("hasFreshCalibTempCheck"), 0);
        machine = std::make_unique<TimedD1SingleShot>(*digitizer);
        machine->SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
    }
    QString TempPath() const { return folder.filePath(QStringLiteral("temp")); }
    QString RunPath() const { return folder.filePath(QStringLiteral("run")); }

    QTemporaryDir folder;
    std::unique_ptr<IS_InstrumentMvD1> digitizer;
    std::unique_ptr<TimedD1SingleShot> machine;
    bool calibrated = false;
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

QString DataFile(const QString& folder)
{
    const QStringList found = QDir(folder).entryList({QStringLiteral("*.h5")}, QDir::Files);
    return found.size() == 1 ? QDir(folder).filePath(found.first()) : QString();
}

QString ErrorOf(IS_StateMachineBase& machine)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\[status=(-?\\d+)\\]")).match(machine.ErrorProperty());
    return match.hasMatch() ? match.captured(1) : QString();
}

// The plain counterpart: the bytes written to a file of each folder and
// both read back and compared; false when a call failed.
bool WriteAndReadTwice(const QByteArray& bytes, const QString& first, const QString& second)
{
    for (const QString& path : {first, second}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return false;
        }
    }
    QFile one(first);
    QFile two(second);
    return one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly) && one.readAll() == two.readAll();
}

void SaveReadSaveCompare(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.calibrated) {
        state.SkipWithError("the simulated digitizer did not calibrate");
        return;
    }
    TimedD1SingleShot& machine = *bench.machine;
    std::vector<double> ratios;
    double bytes = 0;
    double fileBytes = 0;
    for (auto _ : state) {
        for (const QString& folder : {bench.RunPath(), bench.TempPath()}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        IS_InstrumentServer::instance()->ClearReservedBytes();
        machine.Forget();
        machine.Run(5);
        if (!Eventually([&machine] { return machine.CommandValue() == 0; }) ||
            !machine.WaitForRest(PatienceMs) || machine.SavingSeconds() == 0.0) {
            state.SkipWithError(
                QStringLiteral("the shot failed: status %1").arg(ErrorOf(machine)).toLatin1().constData());
            break;
        }
        const double shot = machine.SavingSeconds();
        // The shot leaves the instrument locked until a client unlocks it.
        machine.Unlock();
        if (!Eventually([&machine] { return machine.CommandValue() == 0; }) ||
            !machine.WaitForRest(PatienceMs)) {
            state.SkipWithError("the unlock did not end");
            break;
        }
        QFile written(DataFile(bench.RunPath()));
        if (!written.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the shot wrote no data file");
            break;
        }
        const QByteArray contents = written.readAll();
        const Clock::time_point start = Clock::now();
        if (!WriteAndReadTwice(contents, QDir(bench.TempPath()).filePath(QStringLiteral("plain.bin")),
                               QDir(bench.RunPath()).filePath(QStringLiteral("plain.bin")))) {
            state.SkipWithError("a plain file call failed");
            break;
        }
        const double plain = Seconds(start);
        state.SetIterationTime(shot);
        ratios.push_back(plain / shot);
        bytes += static_cast<double>(contents.size());
        fileBytes = static_cast<double>(contents.size());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_to_plain_files"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["file_bytes"] = fileBytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

} // namespace

BENCHMARK(SaveReadSaveCompare)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return MvBenchServerMain(argc, argv);
}

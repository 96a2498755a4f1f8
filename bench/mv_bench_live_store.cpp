// The digitizer's live loop and the auto-store on a simulated KX823 (no
// sleeps, a trigger rate far above the loops), each beside its plain
// counterpart timed in the same iteration:
// - LiveLoop: the live machine acquiring in normal mode (acquire, poll for
//   the end, read every valid channel into its pool block and publish it),
//   beside a plain loop of MorvnD1_acquire, MorvnD1_acqDone and
//   MorvnD1_readData of the same channels into one buffer, for as many
//   acquisitions.
// - AutoStore: a run of one file per acquisition through the auto-store
//   (the machine filling the master pool, the store writing HDF5 files),
//   beside a raw write of the run's sample bytes into a file of the same
//   folder.
// The ratios reported are the medians of the iterations' ratios.
#include <benchmark/benchmark.h>

#include "IS_IdentityMv.h"
#include "IS_InstrumentMvD1.h"
#include "IS_StateMachineBase.h"
#include "IS_StorageStateMachine.h"
#include "MvBenchServerMain.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Samples = 65536;
constexpr int32_t Acquisitions = 20;
constexpr unsigned long RestMs = 30000;

// The simulated KX823, opened once for the program, with one segment of
// Samples samples and a trigger rate the loops never wait for.
IS_InstrumentMvD1& Digitizer()
{
    static const std::unique_ptr<IS_InstrumentMvD1> instrument = [] {
        ViSession handle = 0;
        Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,cal=0,NoSleep=1", &handle);
        auto made = std::make_unique<IS_InstrumentMvD1>(std::make_unique<IS_IdentityMv>(handle, 1));
        made->ConfigureFromText(QStringLiteral("[samples=%1][segments=1][simTrigRate=1000000]").arg(Samples));
        return made;
    }();
    return *instrument;
}

std::vector<int32_t> ValidChannels(IS_InstrumentMvD1& digitizer)
{
    std::vector<int32_t> channels;
    for (int32_t channel = 1; channel <= digitizer.Identity().NbrChannels(); ++channel) {
        if (digitizer.IsChannelValid(channel)) {
            channels.push_back(channel);
        }
    }
    return channels;
}

int32_t SampleSize(IS_InstrumentMvD1& digitizer)
{
    const int32_t bits = digitizer.AttributeLong(Z_String("NBRADCBITS"), 0);
    return bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until the instrument counts the acquisitions after the first one
// it counts from now (the machine's start is left out).
double TimeLiveAcquisitions(IS_InstrumentMvD1& digitizer, int32_t count)
{
    const int32_t before = digitizer.AcquisitionCount();
    while (digitizer.AcquisitionCount() <= before) {
        QThread::yieldCurrentThread();
    }
    const int32_t first = digitizer.AcquisitionCount();
    const Clock::time_point start = Clock::now();
    while (digitizer.AcquisitionCount() < first + count) {
        QThread::yieldCurrentThread();
    }
    return Seconds(start);
}

// The time of the plain loop; failure is the status of the first call
// that failed (0 none).
double TimePlainAcquisitions(IS_InstrumentMvD1& digitizer, const std::vector<int32_t>& channels,
                             int32_t count, std::vector<uint8_t>& buffer, ViStatus& failure)
{
    const int32_t size = SampleSize(digitizer);
    MvReadParameters parameters = {};
    parameters.dataType = size == 1 ? ReadInt8 : (size == 2 ? ReadInt16 : ReadInt32);
    parameters.readMode = ReadModeStdW;
    parameters.nbrSegments = 1;
    parameters.nbrSamplesPerSeg = Samples;
    parameters.segmentOffset = Samples + 32;
    parameters.dataArraySize = static_cast<ViInt32>(buffer.size());
    parameters.segDescArraySize = 16;
    MvDataDescriptor descriptor = {};
    std::array<uint8_t, 16> segment = {};
    const ViSession handle = digitizer.Handle();
    const Clock::time_point start = Clock::now();
    failure = 0;
    for (int32_t acquisition = 0; acquisition < count && failure == 0; ++acquisition) {
        failure = MorvnD1_acquire(handle);
        ViBoolean done = 0;
        while (failure == 0 && done == 0) {
            failure = MorvnD1_acqDone(handle, &done);
        }
        for (const int32_t channel : channels) {
            if (failure == 0) {
                failure = MorvnD1_readData(handle, channel, &parameters, buffer.data(), &descriptor,
                                           segment.data());
            }
        }
    }
    return Seconds(start);
}

void Report(benchmark::State& state, std::vector<double>& ratios, double acquisitions, double bytes,
            const char* name)
{
    std::sort(ratios.begin(), ratios.end());
    state.counters[name] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["acquisitions_per_second"] = benchmark::Counter(acquisitions, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void LiveLoop(benchmark::State& state)
{
    IS_InstrumentMvD1& digitizer = Digitizer();
    IS_StateMachineBase& machine = *digitizer.ActiveStateMachine();
    const std::vector<int32_t> channels = ValidChannels(digitizer);
    const double bytesPerAcquisition =
        static_cast<double>(channels.size()) * Samples * static_cast<double>(SampleSize(digitizer));
    std::vector<uint8_t> buffer(static_cast<size_t>((Samples + 32) * SampleSize(digitizer)));
    std::vector<double> ratios;
    double acquisitions = 0;
    for (auto _ : state) {
        digitizer.Run(2);
        const double live = TimeLiveAcquisitions(digitizer, Acquisitions);
        machine.RequestStop();
        machine.WaitForRest(RestMs);
        ViStatus failure = 0;
        const double plain = TimePlainAcquisitions(digitizer, channels, Acquisitions, buffer, failure);
        if (failure != 0) {
            state.SkipWithError(QStringLiteral("a plain call failed: 0x%1")
                                    .arg(static_cast<uint32_t>(failure), 8, 16, QLatin1Char('0'))
                                    .toLatin1()
                                    .constData());
            break;
        }
        state.SetIterationTime(live);
        ratios.push_back(plain / live);
        acquisitions += Acquisitions;
    }
    Report(state, ratios, acquisitions, acquisitions * bytesPerAcquisition, "ratio_to_plain_loop");
}

double RawWrite(const QString& path, const std::vector<uint8_t>& bytes, int32_t count)
{
    const Clock::time_point start = Clock::now();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (int32_t acquisition = 0; acquisition < count; ++acquisition) {
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
        file.close();
    }
    return Seconds(start);
}

void AutoStore(benchmark::State& state)
{
    IS_InstrumentMvD1& digitizer = Digitizer();
    IS_StateMachineBase& machine = *digitizer.ActiveStateMachine();
    IS_StorageStateMachine storage;
    const std::vector<int32_t> channels = ValidChannels(digitizer);
    const std::vector<uint8_t> run(channels.size() * Samples * static_cast<size_t>(SampleSize(digitizer)),
                                   0x5A);
    std::vector<double> ratios;
    double acquisitions = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        digitizer.SetAttributeValueText(QStringLiteral("rnDestination"), folder.path());
        digitizer.SetAttributeValueText(QStringLiteral("rnStoreFormat"),
                                        QStringLiteral("1 Acquisition/File"));
        storage.SetParameters(Acquisitions, 1);
        const Clock::time_point start = Clock::now();
        storage.Activate({&digitizer});
        digitizer.Run(2);
        storage.WaitForIdle(RestMs);
        const double stored = Seconds(start);
        machine.RequestStop();
        machine.WaitForRest(RestMs);
        const double raw =
            RawWrite(QDir(folder.path()).filePath(QStringLiteral("raw.bin")), run, Acquisitions);
        state.SetIterationTime(stored);
        ratios.push_back(raw / stored);
        acquisitions += Acquisitions;
    }
    Report(state, ratios, acquisitions, acquisitions * static_cast<double>(run.size()), "ratio_to_raw_write");
}

} // namespace

BENCHMARK(LiveLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AutoStore)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return MvBenchServerMain(argc, argv);
}

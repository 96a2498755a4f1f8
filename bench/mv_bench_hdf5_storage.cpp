// Waveform files in HDF5: one acquisition of 4 channels × 1000 segments ×
// 1000 16-bit samples written and read back through the storage, in MB/s of
// samples (and small acquisitions added to a large file, below), each beside
// a plain sequential write of the same bytes to a file of the same folder,
// timed in the same iteration. Baseline: that raw write, one write call per
// segment. Beside the wall-time ratio, the ratio of the process's CPU times
// ("cpu_ratio_to_raw_write"), which the share of a loaded machine that other
// programs take does not move.
#include <benchmark/benchmark.h>

#include "MVP_FileStorageHDF5.h"
#include "MVP_SegmentEntry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

using TraceMetaData = MVP_TraceDataReply::TraceMetaData;
using Clock = std::chrono::steady_clock;

constexpr int channelCount = 4;
constexpr int segmentCount = 1000;
constexpr int sampleCount = 1000;
constexpr int sampleSize = 2;
constexpr double bytesPerAcquisition = double{channelCount} * segmentCount * sampleCount * sampleSize;

class Acquisition
{
public:
    Acquisition()
    {
        // The folder is removed with everything in it when the run ends, so
        // the run never falls back on a shared one; it goes where TMPDIR
        // says, as the large file's 512 MB may not fit in every /tmp.
        std::error_code error;
        std::string pattern = std::filesystem::temp_directory_path(error).string() + "/MvBenchHdf5.XXXXXX";
        if (error || ::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mv_bench_hdf5_storage: cannot make a temporary folder");
            std::abort();
        }
        m_folder = pattern;
        m_descriptor = TraceMetaData{};
        m_descriptor.filled = 1;
        m_descriptor.acquisitionNumber = 1;
        m_descriptor.nbrSegments = segmentCount;
        m_descriptor.nbrSamples = sampleCount;
        m_descriptor.sampleSize = sampleSize;
        m_descriptor.samplingFrequency = 1e9;
        m_descriptor.gain = 1.0 / 32768;
        m_descriptor.attenuation = m_descriptor.scaleFactor = m_descriptor.scale2ndFactor = 1.0;
        TraceMetaData::SetText(m_descriptor.model, QStringLiteral("DC282"));
        for (int segment = 0; segment < segmentCount; ++segment) {
            m_entries.push_back(MVP_SegmentEntry{segment, sampleCount * sampleSize, segment * 1e-6,
                                                 static_cast<uint32_t>(segment), 0});
        }
        for (int channel = 0; channel < channelCount; ++channel) {
            for (int segment = 0; segment < segmentCount; ++segment) {
                std::vector<int16_t> samples(sampleCount);
                for (int k = 0; k < sampleCount; ++k) {
                    samples[static_cast<size_t>(k)] =
                        static_cast<int16_t>((k * 37 + segment * 11 + channel) % 4096);
                }
                m_samples.push_back(std::move(samples));
            }
        }
    }
    ~Acquisition() { std::filesystem::remove_all(m_folder); }

    QString HdfPath() const { return PathIn("acquisition.h5"); }
    // A file of the folder.
    QString PathIn(const char* name) const { return QString::fromStdString(m_folder + "/" + name); }
    const TraceMetaData& Descriptor() const { return m_descriptor; }
    std::string RawPath() const { return m_folder + "/acquisition.raw"; }

    const void* const* Buffers(int channel)
    {
        m_pointers.clear();
        for (int segment = 0; segment < segmentCount; ++segment) {
            m_pointers.push_back(
                m_samples[static_cast<size_t>(channel) * segmentCount + static_cast<size_t>(segment)].data());
        }
        return m_pointers.data();
    }

    // The acquisition written to the HDF5 file; false where a write failed
    // (the disk full), so that the run ends through the folder's removal.
    bool Write()
    {
        MVP_FileStorageHDF5 storage(HdfPath(), true);
        bool ok = storage.WriteHeader(QStringLiteral("SN1"), channelCount, 1, m_descriptor).isEmpty();
        for (int channel = 1; channel <= channelCount; ++channel) {
            ok = ok && storage.WriteChannelHeader(channel, m_descriptor).isEmpty();
            ok = ok &&
                 storage.WriteAcquisition(1, channel, m_descriptor, m_entries.data(), Buffers(channel - 1))
                     .isEmpty();
        }
        return ok;
    }

    bool Read(std::vector<std::vector<int16_t>>& into)
    {
        MVP_FileStorageHDF5 storage(HdfPath(), false);
        std::vector<MVP_SegmentEntry> entries(segmentCount);
        std::vector<void*> pointers;
        for (int channel = 1; channel <= channelCount; ++channel) {
            QString traceId;
            TraceMetaData descriptor{};
            pointers.clear();
            for (int segment = 0; segment < segmentCount; ++segment) {
                pointers.push_back(
                    into[static_cast<size_t>(channel - 1) * segmentCount + static_cast<size_t>(segment)]
                        .data());
            }
            if (!storage.ReadChannelHeader(channel, false, traceId, descriptor, 1).isEmpty() ||
                !storage.ReadAcquisition(1, channel, descriptor, entries.data(), pointers.data()).isEmpty()) {
                return false;
            }
        }
        return true;
    }

    // The same sample bytes written to a plain file, one write per segment.
    bool WriteRaw()
    {
        const int file = ::open(RawPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool ok = file >= 0;
        for (const std::vector<int16_t>& samples : m_samples) {
            const auto bytes = static_cast<ssize_t>(samples.size() * sizeof(int16_t));
            ok = ok && ::write(file, samples.data(), static_cast<size_t>(bytes)) == bytes;
        }
        ::close(file);
        return ok;
    }

private:
    std::string m_folder;
    TraceMetaData m_descriptor;
    std::vector<MVP_SegmentEntry> m_entries;
    std::vector<std::vector<int16_t>> m_samples;
    std::vector<const void*> m_pointers;
};

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall and CPU seconds of some work, added to the totals; the wall seconds.
struct Timings
{
    double wall = 0.0;
    double cpu = 0.0;

    double Add(const std::function<void()>& work)
    {
        const double cpuStart = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        wall += seconds;
        cpu += ProcessCpuSeconds() - cpuStart;
        return seconds;
    }
};

void Report(benchmark::State& state, const Timings& storage, const Timings& raw)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["MB/s"] = bytesPerAcquisition * iterations / storage.wall / 1e6;
    state.counters["raw_write_MB/s"] = bytesPerAcquisition * iterations / raw.wall / 1e6;
    state.counters["ratio_to_raw_write"] = raw.wall / storage.wall;
    state.counters["cpu_ratio_to_raw_write"] = raw.cpu / storage.cpu;
}

void BM_Hdf5WriteAcquisition(benchmark::State& state)
{
    state.SetLabel("baseline: raw sequential write");
    Acquisition acquisition;
    Timings storage;
    Timings raw;
    bool ok = true;
    for (auto _ : state) {
        raw.Add([&] { ok = acquisition.WriteRaw() && ok; });
        state.SetIterationTime(storage.Add([&] { ok = acquisition.Write() && ok; }));
    }
    if (!ok) {
        state.SkipWithError("a write failed");
        return;
    }
    Report(state, storage, raw);
}
BENCHMARK(BM_Hdf5WriteAcquisition)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Hdf5ReadAcquisition(benchmark::State& state)
{
    Acquisition acquisition;
    if (!acquisition.Write()) {
        state.SkipWithError("the acquisition was not written");
        return;
    }
    std::vector<std::vector<int16_t>> into(size_t{channelCount} * segmentCount,
                                           std::vector<int16_t>(sampleCount));
    state.SetLabel("baseline: raw sequential write");
    Timings storage;
    Timings raw;
    bool ok = true;
    for (auto _ : state) {
        raw.Add([&] { ok = acquisition.WriteRaw() && ok; });
        state.SetIterationTime(storage.Add([&] { ok = acquisition.Read(into) && ok; }));
        benchmark::DoNotOptimize(into.front().data());
    }
    if (!ok) {
        state.SkipWithError("a write or read failed");
        return;
    }
    Report(state, storage, raw);
}
BENCHMARK(BM_Hdf5ReadAcquisition)->UseManualTime()->Unit(benchmark::kMillisecond);

// A run that stores small acquisitions into one file keeps writing into a
// file that grows large: a small acquisition (4 channels × 4 segments × 1000
// 16-bit samples) added to a file that already holds 512 MB, beside a plain
// write of the same sample bytes to a file of the same folder, one write
// call per segment, timed in the same iteration.
class GrowingFile
{
public:
    static constexpr int smallSegments = 4;
    static constexpr int largeSegments = 512;
    static constexpr int largeSamples = 512 * 1024;

    explicit GrowingFile(const Acquisition& folder)
        : m_storage(folder.PathIn("large.h5"), true), m_samples(largeSamples)
    {
        m_descriptor = folder.Descriptor();
        m_descriptor.nbrSegments = largeSegments;
        m_descriptor.nbrSamples = largeSamples;
        m_made =
            m_storage.WriteHeader(QStringLiteral("SN1"), channelCount, 1, m_descriptor).isEmpty() && Add();
        m_descriptor.nbrSegments = smallSegments;
        m_descriptor.nbrSamples = sampleCount;
    }

    // False where the large file could not be written (a disk with less
    // room than it takes).
    bool Made() const { return m_made; }

    // One more acquisition of every channel; false where a write failed.
    bool Add()
    {
        ++m_acquisition;
        const int segments = m_descriptor.nbrSegments;
        std::vector<MVP_SegmentEntry> entries;
        for (int segment = 0; segment < segments; ++segment) {
            entries.push_back(MVP_SegmentEntry{segment, m_descriptor.nbrSamples * sampleSize, 0.0, 0, 0});
        }
        const std::vector<const void*> buffers(static_cast<size_t>(segments), m_samples.data());
        bool ok = true;
        for (int channel = 1; channel <= (segments == smallSegments ? channelCount : 1); ++channel) {
            ok = ok &&
                 m_storage
                     .WriteAcquisition(m_acquisition, channel, m_descriptor, entries.data(), buffers.data())
                     .isEmpty();
        }
        return ok;
    }

private:
    MVP_FileStorageHDF5 m_storage;
    TraceMetaData m_descriptor{};
    std::vector<int16_t> m_samples;
    int m_acquisition = 0;
    bool m_made = false;
};

void BM_Hdf5AppendToLargeFile(benchmark::State& state)
{
    state.SetLabel("baseline: raw sequential write");
    const Acquisition folder;
    GrowingFile large(folder);
    if (!large.Made()) {
        state.SkipWithError("the large file was not written");
        return;
    }
    const std::vector<int16_t> samples(sampleCount);
    const std::string rawPath = folder.RawPath();
    const auto segmentBytes = static_cast<ssize_t>(samples.size() * sizeof(int16_t));
    Timings storage;
    Timings raw;
    bool ok = true;
    for (auto _ : state) {
        raw.Add([&] {
            const int file = ::open(rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ok = file >= 0 && ok;
            for (int segment = 0; segment < channelCount * GrowingFile::smallSegments; ++segment) {
                ok = ::write(file, samples.data(), static_cast<size_t>(segmentBytes)) == segmentBytes && ok;
            }
            ::close(file);
        });
        state.SetIterationTime(storage.Add([&] { ok = large.Add() && ok; }));
    }
    if (!ok) {
        state.SkipWithError("a write failed");
        return;
    }
    state.counters["ratio_to_raw_write"] = raw.wall / storage.wall;
    state.counters["cpu_ratio_to_raw_write"] = raw.cpu / storage.cpu;
}
BENCHMARK(BM_Hdf5AppendToLargeFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

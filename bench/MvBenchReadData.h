#pragma once

#include "MvReadTypes.h"
#include "MvVisaTypes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// Room a read may take in the caller's array beyond the record.
constexpr int32_t MvBenchSpareSamples = 32;

// An instrument opened by resource name on the simulated module (no sleeps,
// no calibration) that has acquired one segment of the given length; closed
// and its device layer deleted at the end. The families the resource needs
// are entered by the caller before and stay entered until after.
class MvBenchAcquiredInstrument
{
public:
    MvBenchAcquiredInstrument(const char* resource, int32_t samples);
    MvBenchAcquiredInstrument(const MvBenchAcquiredInstrument&) = delete;
    MvBenchAcquiredInstrument& operator=(const MvBenchAcquiredInstrument&) = delete;
    ~MvBenchAcquiredInstrument();

    bool IsReady() const { return m_ready; }
    ViSession Handle() const { return m_handle; }

private:
    ViSession m_handle = 0;
    bool m_ready = false;
};

// A standard read of one segment into an array of the given size.
MvReadParameters MvBenchStandardRead(MvReadType type, int32_t samples, size_t bytes);

// The whole exported readout, MorvnD1_readData of channel 1's segment of
// state.range(0) samples, in bytes per second of the caller's array, beside
// a memcpy of the same number of bytes timed in the same iterations
// ("memcpys": how many copies one read costs); a read in volts also beside
// a plain loop that scales as many 8-bit codes to doubles ("scalings": how
// many such loops one read costs). The simulated module's memory is host
// memory the previous read left warm, and so is the copy's source.
//
// Baseline: memcpy between two buffers each placed at a page boundary plus
// one cache line, as the library's buffers are, from a warm source; the
// caller's array is placed alike.
void MvBenchReadData(benchmark::State& state, const MvBenchAcquiredInstrument& instrument, MvReadType type,
                     size_t bytesPerSample);

// The counters of reads of `bytes` bytes each iteration beside a memcpy of
// as many bytes: bytes per second of both and "memcpys", how many copies one
// read costs. Returns the seconds the reads took.
double MvBenchReportReads(benchmark::State& state, size_t bytes, std::chrono::steady_clock::duration reads,
                          std::chrono::steady_clock::duration copies);

// Simulated GLT9066 boards through the exported readout (MorvnD1_readData:
// call frame, checks, engine, the board's reader and its transfers from the
// module's memories), each beside a memcpy of the same bytes timed in the
// same iterations ("memcpys": how many copies one read costs).
//
// BM_FourChannelsInt16: an FRT1066's four channels in 16-bit codes after one
// acquisition; the first channel's read transfers the four channels' words
// at once and the three others take theirs from that transfer.
//
// BM_DDr2SegmentInt16: one segment of an FRT3066 acquired into its DDR2
// memory (mode 8), its FPGAs loaded from bit files in a folder of its own.
//
// Baseline: memcpy between two buffers each placed at a page boundary plus
// one cache line, as the library's buffers are, from a warm source; the
// caller's arrays are placed alike.
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvBenchPlacedBuffer.h"
#include "MvBenchReadData.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TestTempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Frt1066Channels = 4;
constexpr int32_t DDr2Mode = 8;
constexpr int32_t WaitMs = 1000;

// The exported reads of the given channels in 16-bit codes, all into arrays
// of their own, beside one memcpy of as many bytes.
void ReadChannels(benchmark::State& state, ViSession handle, int32_t channels)
{
    const auto samples = static_cast<int32_t>(state.range(0));
    state.SetLabel("baseline: placed memcpy");
    const size_t channelBytes = static_cast<size_t>(samples) * sizeof(int16_t);
    const size_t bytes = channelBytes * static_cast<size_t>(channels);
    std::vector<MvBenchPlacedBuffer> data;
    for (int32_t channel = 0; channel < channels; ++channel) {
        data.emplace_back((static_cast<size_t>(samples) + MvBenchSpareSamples) * sizeof(int16_t), 0);
    }
    const MvBenchPlacedBuffer source(bytes, 1);
    MvBenchPlacedBuffer copy(bytes, 0);
    MvReadParameters request = MvBenchStandardRead(ReadInt16, samples, data[0].Size());
    Clock::duration reads{};
    Clock::duration copies{};
    for (auto _ : state) {
        bool good = true;
        const auto start = Clock::now();
        for (int32_t channel = 0; channel < channels; ++channel) {
            MvDataDescriptor descriptor{};
            const ViStatus read =
                MorvnD1_readData(handle, channel + 1, &request, data[channel].Data(), &descriptor, nullptr);
            benchmark::DoNotOptimize(data[channel].Data());
            good = good && read >= VI_SUCCESS && descriptor.nbrReturnedSamples == samples;
        }
        const auto middle = Clock::now();
        std::memcpy(copy.Data(), source.Data(), bytes);
        benchmark::DoNotOptimize(copy.Data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (!good) {
            state.SkipWithError("the read failed");
            return;
        }
        reads += middle - start;
        copies += end - middle;
    }
    MvBenchReportReads(state, bytes, reads, copies);
}

void BM_FourChannelsInt16(benchmark::State& state)
{
    MvDrvLibrary::Register();
    const MvBenchAcquiredInstrument instrument("PCI::FRT1066", static_cast<int32_t>(state.range(0)));
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not acquire");
        return;
    }
    ReadChannels(state, instrument.Handle(), Frt1066Channels);
}
BENCHMARK(BM_FourChannelsInt16)->Arg(4096)->Arg(1 << 14)->Arg(1 << 15);

// An FRT3066 that has acquired one segment into its DDR2 memory. It
// triggers on its external input only, so the trigger is forced.
class DDr2Instrument
{
public:
    explicit DDr2Instrument(int32_t samples)
    {
        // A stream the simulated FPGAs take: its configuration starts at once.
        std::vector<uint8_t> bitStream(1000, 0x5A);
        std::fill_n(bitStream.begin(), 4, 0xFF);
        for (const char* fpga : {"1", "2"}) {
            m_folder.Write(std::string("fw/FRT3066_FRT1066_FRT9566FPGA") + fpga + ".bit", bitStream);
        }
        m_folder.Write("MvDrv4.ini", "FPGAPATH=" + m_folder.PathOf("fw") + "\n");
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        MvDrvLibrary::Register();
        Morvn_setAttributeLong(0, 0, "logApiEnabled", 0);
        const ViStatus open =
            Morvn_InitWithOptions("PCI::FRT3066", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        m_ready = (open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) && m_handle != 0 &&
                  MorvnD1_configMode(m_handle, DDr2Mode, 0, 0) >= VI_SUCCESS &&
                  MorvnD1_configMemory(m_handle, samples, 1) >= VI_SUCCESS && Acquire();
    }
    DDr2Instrument(const DDr2Instrument&) = delete;
    DDr2Instrument& operator=(const DDr2Instrument&) = delete;
    ~DDr2Instrument()
    {
        Morvn_closeAll();
        // The next instrument's manager reads the ini file of its own folder.
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        unsetenv("MorvaneDxDir");
    }

    bool IsReady() const { return m_ready; }
    ViSession Handle() const { return m_handle; }

private:
    bool Acquire() const
    {
        if (MorvnD1_acquire(m_handle) < VI_SUCCESS) {
            return false;
        }
        const ViStatus wait = MorvnD1_waitForEndOfAcquisition(m_handle, WaitMs);
        if (wait != MORVANE_ERROR_ACQ_TIMEOUT) {
            return wait >= VI_SUCCESS;
        }
        const ViStatus forced = MorvnD1_forceTrig(m_handle);
        const ViStatus ended = MorvnD1_waitForEndOfAcquisition(m_handle, WaitMs);
        return forced >= VI_SUCCESS && (ended >= VI_SUCCESS || ended == MORVANE_ERROR_INSTRUMENT_STOPPED);
    }

    TestTempFolder m_folder;
    ViSession m_handle = 0;
    bool m_ready = false;
};

void BM_DDr2SegmentInt16(benchmark::State& state)
{
    const DDr2Instrument instrument(static_cast<int32_t>(state.range(0)));
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not acquire");
        return;
    }
    ReadChannels(state, instrument.Handle(), 1);
}
BENCHMARK(BM_DDr2SegmentInt16)->Arg(4096)->Arg(1 << 16);

} // namespace

BENCHMARK_MAIN();

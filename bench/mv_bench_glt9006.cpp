// The exported readout of a GLT9006 module in a modelled crate (a GLT9066
// carrier whose descriptor EEPROM holds a GLT9006 image): MorvnD1_readData of
// channel 1 after each acquisition, which pulls both FPGA FIFOs through the
// board library, beside the two bare frt1066_read_fpga_buffer calls of 8192
// words that the read makes, timed in the same iterations ("ratio_to_fifo_reads":
// what the call frame, engine, reader and fill rules add to the FIFO reads).
// The acquisitions between the reads are not timed.
#include "DDrBoard.h"
#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "Glt9066Card.h"
#include "KernelModule.h"
#include "MvBenchPlacedBuffer.h"
#include "MvBenchReadData.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "TestKmodPort.h"
#include "TestModuleImage.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Serial = 3417;
constexpr int32_t FifoWords = 8192;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The crate, its card with filled FIFOs and the FPGA images each acquisition
// loads, and the device layer pointed at them.
struct Crate
{
    Crate()
    {
        MvDrvLibrary::Register();
        TestModuleImage::Store(*vme.modules[0], TestModuleImage::Of("R3650E668", Serial));
        card.Flash().SetZone(6, {1, 2, 3});
        card.Flash().SetZone(13, {1, 2, 3});
        for (uint32_t fifo = 0; fifo < 2; ++fifo) {
            card.SetBuffer(1, 0x80 + fifo, std::vector<uint32_t>(FifoWords, 0x12340000 + fifo));
        }
        DDrIOInterface::Delete(false);
        DDrIOInterface::Get()->SetVmeBridgePort(vme.port);
        DDrIOInterface::Get()->SetKernelModulePort(kernelPort);
    }
    Crate(const Crate&) = delete;
    Crate& operator=(const Crate&) = delete;
    ~Crate()
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    const TestWaitClock clock;
    TestVmeRig vme{{3}};
    vmemodel::Glt9066Card card{vme.modules[0], vmemodel::Glt9066Card::Mezzanine::Frt1066};
    kmod::KernelModule kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort kernelPort{kernel};
};

// The board library's window of the instrument's module.
void* LibraryWindow(ViSession handle)
{
    DDrManager* const manager = DDrMgr();
    DDrInstr* const instrument = manager->GetDDrP(static_cast<int32_t>(handle));
    if (instrument == nullptr) {
        return nullptr;
    }
    void* const window = instrument->GetMasterP()->GetDevice().GetBoardLibraryHandle();
    manager->ReleaseDDrP(instrument);
    return window;
}

bool Acquire(ViSession handle)
{
    return MorvnD1_acquire(handle) == VI_SUCCESS &&
           MorvnD1_waitForEndOfAcquisition(handle, 1000) == VI_SUCCESS;
}

void BM_Glt9006ReadData(benchmark::State& state)
{
    const auto samples = static_cast<int32_t>(state.range(0));
    const Crate crate;
    ViSession handle = 0;
    if (MorvnD1_InitWithOptions(("PCI::SER" + std::to_string(Serial)).c_str(), VI_FALSE, VI_FALSE, "Cal=0",
                                &handle) != VI_SUCCESS ||
        MorvnD1_configMemory(handle, samples, 1) > MORVANE_WARN_SETUP_ADAPTED) {
        state.SkipWithError("the crate module did not open");
        return;
    }
    void* const window = LibraryWindow(handle);
    if (window == nullptr) {
        state.SkipWithError("the module has no library window");
        return;
    }
    MvBenchPlacedBuffer data((static_cast<size_t>(samples) + MvBenchSpareSamples) * sizeof(int16_t), 0);
    MvBenchPlacedBuffer fifo(static_cast<size_t>(FifoWords) * sizeof(uint32_t), 0);
    MvReadParameters request = MvBenchStandardRead(ReadInt16, samples, data.Size());
    MvDataDescriptor descriptor{};
    MvSegmentDescriptor segment{};
    request.segDescArraySize = sizeof(segment);
    double reads = 0;
    double bare = 0;
    for (auto _ : state) {
        if (!Acquire(handle)) {
            state.SkipWithError("the crate module did not acquire");
            return;
        }
        const Clock::time_point start = Clock::now();
        const ViStatus read = MorvnD1_readData(handle, 1, &request, data.Data(), &descriptor, &segment);
        reads += Seconds(start);
        const Clock::time_point bareStart = Clock::now();
        for (uint32_t address = 0x80; address <= 0x81; ++address) {
            frt1066_read_fpga_buffer(window, 1, address, fifo.As<uint32_t>(), FifoWords);
            benchmark::DoNotOptimize(fifo.Data());
        }
        bare += Seconds(bareStart);
        if (read != VI_SUCCESS) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * samples);
    state.counters["read_us"] =
        state.iterations() > 0 ? reads * 1e6 / static_cast<double>(state.iterations()) : 0;
    state.counters["fifo_reads_us"] =
        state.iterations() > 0 ? bare * 1e6 / static_cast<double>(state.iterations()) : 0;
    state.counters["ratio_to_fifo_reads"] = bare > 0 ? reads / bare : 0;
}
BENCHMARK(BM_Glt9006ReadData)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

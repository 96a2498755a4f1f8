// The indirect-buffer read of a Brisa board's firmware, through the PCIe
// device, the kernel module's stand-in and the modelled module, in bytes
// per second beside a plain memory copy of the same bytes, timed in the
// same iterations from a source evicted from every cache.
#include <benchmark/benchmark.h>

#include "BrisaModule.h"
#include "DDrDevicePcie.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "MvBenchStreamRead.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"

#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr uint32_t BufferWords = 16u << 18;
constexpr uint32_t BufferId = 3;

// One Brisa module opened through the per-device nodes, its firmware's
// buffer 3 holding a ramp.
class BrisaReadRig
{
public:
    BrisaReadRig() : m_rig(kmod::KernelModule::Layout::PerDeviceNodes, 2)
    {
        TRcFamilyQuad::Register();
        m_rig.modules[1]->AttachRegisterLogic(&m_logic);
        TRcDescBrisa written(MvIface{}, MvDevTypeDigitizer);
        written.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                                   nullptr);
        TestModuleImage::Image image{};
        written.CodeIntoRaw(image.data());
        TestModuleImage::Store(*m_rig.modules[1], image);
        m_rig.Find();
        m_device = std::make_unique<DDrDevicePcie>(&m_rig.driver, 1, m_rig.sink.found[1].name,
                                                   DDrIOInterface::Get()->GetLogFile());
        m_device->SetNoSleep(true);
        m_device->Open();
        m_firmware = std::make_unique<TRcFpgaFirmwareBrisa>(&m_device->GetControl(), 3, 0);
        std::vector<uint32_t>& buffer = m_logic.buffers[BufferId];
        buffer.resize(BufferWords);
        std::iota(buffer.begin(), buffer.end(), 0u);
    }
    ~BrisaReadRig()
    {
        m_firmware.reset();
        m_device->Close();
    }

    const uint32_t* Prepare(uint32_t start, uint32_t words)
    {
        m_start = start;
        const uint32_t* const first = m_logic.buffers[BufferId].data() + start;
        MvBenchEvictFromCaches(first, 4ull * words);
        return first;
    }
    bool Read(uint32_t* destination, uint32_t words)
    {
        return m_firmware->ReadIndirectBuffer(BufferId, 4 * m_start, words, destination, nullptr, nullptr)
                   .GetSeverity() < 2;
    }

private:
    pcimodel::BrisaModule m_logic;
    TestKmodRig m_rig;
    std::unique_ptr<DDrDevicePcie> m_device;
    std::unique_ptr<TRcFpgaFirmwareBrisa> m_firmware;
    uint32_t m_start = 0;
};

void BM_ReadIndirectBuffer(benchmark::State& state)
{
    BrisaReadRig rig;
    MvBenchReadAgainstCopy(
        state,
        {[&](uint32_t start, uint32_t words) { return rig.Prepare(start, words); },
         [&](uint32_t* destination, uint32_t words) { return rig.Read(destination, words); }, BufferWords});
}
BENCHMARK(BM_ReadIndirectBuffer)->UseManualTime()->Arg(64 << 10)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();

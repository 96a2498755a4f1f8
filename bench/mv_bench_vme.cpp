// DMA reads of a VME module's memory through its device (DDrDeviceVme), the
// VME driver's request server, the Alma bridge's stand-in and the crate, in
// bytes per second beside a plain memory copy of the same bytes timed in
// the same iterations. Both start with the module memory they stream
// evicted from every cache.
#include <benchmark/benchmark.h>

#include "DDrDeviceVme.h"
#include "DDrIOAlmaDevice.h"
#include "DDrIOAlmaLibrary.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOVmeDriverT.h"
#include "DDrVDID.h"
#include "MvBenchStreamRead.h"
#include "TestDeviceSink.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

#include <memory>

namespace {

using AlmaDriver = DDrIOVmeDriverT<DDrIOAlmaLibrary, DDrIOAlmaDevice>;

// One module in slot 3, found by the Alma driver and opened as a device.
class VmeRig
{
public:
    VmeRig()
    {
        const TestWaitClock clock;
        TestDeviceSink sink;
        const DDrVDID maker{DDrIOCtl::VendorId, DDrVDID::AnyDevice};
        m_driver.FindDevices(1, &maker, sink);
        m_device = std::make_unique<DDrDeviceVme>(&m_driver, DDrIOInterface::Get()->GetLogFile(), 0);
        m_device->Open();
    }

    DDrDeviceVme& Device() { return *m_device; }

    const uint32_t* PrepareStream(uint32_t word, uint32_t count)
    {
        pcimodel::PciModule& module = *m_rig.modules[0];
        module.WriteDirect(module.GetSetup().readPointerAddress, word);
        const uint32_t* const start = module.Memory().data() + word;
        MvBenchEvictFromCaches(start, 4ull * count);
        return start;
    }

private:
    TestVmeRig m_rig{{3}, 0x8000, TestVmeRig::LargeMemoryWords};
    AlmaDriver m_driver{m_rig.port};
    std::unique_ptr<DDrDeviceVme> m_device;
};

void BM_VmeDmaRead(benchmark::State& state)
{
    VmeRig rig;
    MvBenchReadAgainstCopy(state,
                           {[&](uint32_t start, uint32_t words) { return rig.PrepareStream(start, words); },
                            [&](uint32_t* destination, uint32_t words) {
                                uint64_t bytes = 0;
                                return rig.Device().Read(destination, TestVmeRig::DataPort,
                                                         static_cast<int32_t>(words), &bytes, 0) == 0;
                            },
                            TestVmeRig::LargeMemoryWords});
}
BENCHMARK(BM_VmeDmaRead)->UseManualTime()->Arg(64 << 10)->Arg(1 << 20)->Arg(TestVmeRig::LargeMemoryWords * 4);

} // namespace

BENCHMARK_MAIN();

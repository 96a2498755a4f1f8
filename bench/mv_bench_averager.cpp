// The averager controller's averaged read: the control words and address
// written to each processing FPGA, then one block read of the averaged
// segment from the data port, in MB/s beside a memory copy of the same
// bytes from a cold source timed in the same iterations. The module's
// memory answers the block read with a copy of its averaged data.
#include <benchmark/benchmark.h>

#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "DDrPartList.h"
#include "MvBenchStreamRead.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerCntrlStd.h"
#include "TRcCalPartList.h"
#include "TRcChanDesc.h"
#include "TRcReadDataTimer.h"
#include "TRcSupportCntrl.h"
#include "TestAveragerBoard.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr uint32_t MemoryWords = 64u << 20;

// A recording device whose block reads copy the averaged memory from the
// point the benchmark chose, each taking up where the one before ended (a
// read larger than a DMA chunk goes in several); it keeps no trace.
class AveragedMemoryDevice : public TestTraceDevice
{
public:
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override
    {
        const uint32_t request = DDrIOCtl::RequestOf(code);
        DDrStatus status;
        if ((request != IOCTL_READ_FIXED && request != IOCTL_READ_DMA) || inLength < 8 || out == nullptr) {
            status = TestTraceDevice::DeviceIOControl(code, in, inLength, out, outLength, returned);
            trace.clear();
            return status;
        }
        uint32_t header[2];
        std::memcpy(header, in, sizeof header);
        DDrIOWire::FromWire(header, 2);
        const size_t count = std::min<size_t>({header[1], outLength / 4, memory.size() - next});
        auto* words = static_cast<uint32_t*>(out);
        std::memcpy(words, memory.data() + next, 4 * count);
        next += count;
        DDrIOWire::ToWire(words, count);
        if (returned != nullptr) {
            *returned = static_cast<uint32_t>(4 * count);
        }
        return status;
    }

    std::vector<uint32_t> memory;
    size_t next = 0;
};

void BM_AveragedRead(benchmark::State& state)
{
    TestPartsDesc desc;
    desc.values.nbrLogDevs = {2, 0, 0, 0};
    desc.values.logDevRegs = {1, 1, 1, 1};
    AveragedMemoryDevice device;
    device.memory.resize(MemoryWords);
    std::iota(device.memory.begin(), device.memory.end(), 0u);
    const TestIniFile ini;
    UTlAttrList list{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    TRcSupportCntrl support(parts, calParts, list, desc, desc, &device.GetControl(), ini, "TST100");
    TestAveragerBoard board;
    board.support = &support;
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    const TRcAcqSetup acq(list, desc, false, false, UTlSetupBase::Visibility::Private);
    const TRcChanDesc chanDesc(desc, desc, nullptr, 0, 1, -1);
    TRcReadDataTimer timer;
    MvBenchReadAgainstCopy(state, {[&](uint32_t start, uint32_t words) {
                                       device.next = start;
                                       const uint32_t* const source = device.memory.data() + start;
                                       MvBenchEvictFromCaches(source, 4ull * words);
                                       return source;
                                   },
                                   [&](uint32_t* destination, uint32_t words) {
                                       return cntrl.ReadAvgWform(acq, chanDesc, 0, 0,
                                                                 static_cast<int32_t>(words), destination,
                                                                 timer, 0) >= 0;
                                   },
                                   MemoryWords});
}
BENCHMARK(BM_AveragedRead)->UseManualTime()->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

} // namespace

BENCHMARK_MAIN();

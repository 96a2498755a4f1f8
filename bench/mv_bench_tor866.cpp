// The TOR866 memory controller: a sequence of segment descriptors read in
// one block and decoded into trigger points and time stamps, in descriptors
// per second, beside a memory copy of the same descriptor bytes from a cold
// source timed in the same iterations (the TOR log off). The module's
// memory answers the block read with a copy of its descriptor image.
#include <benchmark/benchmark.h>

#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "DDrStatus.h"
#include "TRcInstrStateMachine.h"
#include "TRcTOR866.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// A recording device whose block reads copy the descriptor image: a fixed
// read, or a list of one command that reads many words (the controller's
// port read), so that the recording double's own copies and trace stay out
// of the read's time.
class DescriptorImageDevice : public TestTraceDevice
{
public:
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override
    {
        const uint32_t request = DDrIOCtl::RequestOf(code);
        uint32_t header[2] = {};
        if (inLength >= 8) {
            std::memcpy(header, in, sizeof header);
            DDrIOWire::FromWire(header, 2);
        }
        const bool blockRead = request == IOCTL_READ_FIXED || request == IOCTL_READ_DMA;
        const bool portRead =
            request == IOCTL_READ_WRITE && inLength == 16 && header[0] == 1 && header[1] > 1;
        if ((!blockRead && !portRead) || out == nullptr) {
            return TestTraceDevice::DeviceIOControl(code, in, inLength, out, outLength, returned);
        }
        const size_t count = std::min<size_t>({header[1], outLength / 4, image.size() - next});
        auto* words = static_cast<uint32_t*>(out);
        std::memcpy(words, image.data() + next, 4 * count);
        next = next + count < image.size() ? next + count : 0;
        DDrIOWire::ToWire(words, count);
        if (returned != nullptr) {
            *returned = static_cast<uint32_t>(4 * count);
        }
        return DDrStatus();
    }

    std::vector<uint32_t> image;

private:
    // Where the next block read takes up: a sequence larger than a DMA
    // chunk comes in several, and the next sequence starts again at the
    // first descriptor.
    size_t next = 0;
};

// A source larger than the last-level caches, read at a moving offset so
// that every copy starts cold.
constexpr size_t ColdBytes = size_t{256} << 20;

void BM_ReadDescSeq(benchmark::State& state)
{
    const TestPartsDesc desc;
    DescriptorImageDevice device;
    UTlAttrList list{1};
    const TestIniFile ini;
    TRcTOR866 tor(list, ini, desc, &device.GetControl(), nullptr, 0, 0, false);
    TRcInstrStateMachine stateMachine;
    stateMachine.AcqStart();
    const auto segments = static_cast<int32_t>(state.range(0));
    // Full segments of growing time stamps: every descriptor is decoded.
    for (int32_t segment = 0; segment < segments; ++segment) {
        const auto high = static_cast<uint32_t>(segment);
        device.image.insert(device.image.end(), {0, 0, 2, 0, high});
    }
    std::vector<int64_t> addresses(static_cast<size_t>(segments));
    std::vector<double> horPos(static_cast<size_t>(segments));
    std::vector<int32_t> tsLow(static_cast<size_t>(segments));
    std::vector<int32_t> tsHigh(static_cast<size_t>(segments));
    const size_t bytes = static_cast<size_t>(segments) * TRcTOR866::WordsPerBlock * 4;
    std::vector<char> cold(std::max(ColdBytes, 2 * bytes), 1);
    std::vector<char> copy(bytes);
    size_t offset = 0;
    double readSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        const auto readStart = std::chrono::steady_clock::now();
        const DDrStatus status = tor.ReadDescSeq(&device, segments, false, stateMachine, 0, addresses.data(),
                                                 horPos.data(), tsLow.data(), tsHigh.data());
        benchmark::DoNotOptimize(addresses.data());
        const auto copyStart = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), cold.data() + offset, bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto copyEnd = std::chrono::steady_clock::now();
        offset = (offset + bytes) % (cold.size() - bytes + 1);
        device.TakeTrace();
        if (status.GetSeverity() > 1) {
            state.SkipWithError("the descriptor read failed");
            return;
        }
        readSeconds += SecondsSince(readStart, copyStart);
        copySeconds += SecondsSince(copyStart, copyEnd);
        state.SetIterationTime(SecondsSince(readStart, copyStart));
    }
    const double descriptors = static_cast<double>(state.iterations()) * segments;
    state.SetItemsProcessed(static_cast<int64_t>(descriptors));
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * bytes));
    state.counters["descriptors_per_s"] = descriptors / readSeconds;
    state.counters["read_to_memcpy"] = readSeconds / copySeconds;
}
BENCHMARK(BM_ReadDescSeq)->UseManualTime()->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

} // namespace

BENCHMARK_MAIN();

// The flash storage controller's data zones of a GLT9066 found in a crate,
// reached through its VME device: a verified zone write and a zone read of
// 8 KB, each beside plain register lists that move the same bytes through
// the same data port, timed in the same iterations (writes batched 148 bytes
// a list as the zone write sends them, reads one list a byte as the zone
// read takes them). "ratio_to_lists" tells what the zone protocol (table
// check, zone table, handshakes, the write's read-back) adds to the bus
// traffic of the bytes; "bytes_per_second" is the zone's bytes.
#include "DDrDevProgress.h"
#include "DDrDeviceVme.h"
#include "DDrLogicDevFlashRegisters.h"
#include "DDrLogicDevFlashStorage.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "TestGltCrateDevice.h"
#include "TestSafetyKey.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t ZoneBytes = 0x2000;
constexpr uint32_t ZoneWords = ZoneBytes / 4;
constexpr uint32_t Batch = DDrLogicDevFlashStorage::BatchBytes;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The storage of the crate card's data zones, and its data port for the
// plain lists.
class FlashBench
{
public:
    FlashBench()
        : crate(vmemodel::Glt9066Card::Mezzanine::Frt1066),
          control(crate.device != nullptr ? &crate.device->GetControl() : nullptr)
    {
        if (control != nullptr) {
            registers = std::make_unique<DDrLogicDevFlashRegisters>(control);
            storage = std::make_unique<DDrLogicDevFlashStorage>(progress, registers.get(), 0);
            dataPort = std::make_unique<HW_Reg32Bit>(control, "bench data port",
                                                     DDrLogicDevFlashRegisters::FirstAddress + 4);
            key.emplace();
        }
    }

    void PlainWrites(const std::vector<uint8_t>& bytes)
    {
        for (uint32_t k = 0; k < bytes.size(); ++k) {
            control->XListAdd(*dataPort, HW_Control::WriteDev, bytes[k]);
            if ((k + 1) % Batch == 0 || k + 1 == bytes.size()) {
                control->XListExe(nullptr, true);
            }
        }
    }
    void PlainReads(std::vector<uint8_t>& bytes)
    {
        for (uint8_t& byte : bytes) {
            uint32_t value = 0;
            control->XListAdd(*dataPort, HW_Control::ReadDev, 1);
            control->XListExe(&value, true);
            byte = static_cast<uint8_t>(value);
        }
    }

    TestGltCrateDevice crate;
    HW_Control* control;
    DDrDevProgress progress;
    std::unique_ptr<DDrLogicDevFlashRegisters> registers;
    std::unique_ptr<DDrLogicDevFlashStorage> storage;
    std::unique_ptr<HW_Reg32Bit> dataPort;
    std::optional<TestSafetyKey> key;
};

std::vector<int32_t> Pattern()
{
    std::vector<int32_t> words(ZoneWords);
    for (uint32_t k = 0; k < ZoneWords; ++k) {
        words[k] = static_cast<int32_t>(k * 0x9E3779B9u);
    }
    return words;
}

// Times the zone operation and the plain lists in the same iterations.
template <typename ZoneOperation, typename PlainLists>
void Beside(benchmark::State& state, const char* failure, ZoneOperation zoneOperation, PlainLists plainLists)
{
    double zone = 0;
    double lists = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (zoneOperation().GetSeverity() > 1) {
            state.SkipWithError(failure);
            break;
        }
        zone += Seconds(start);
        const Clock::time_point listStart = Clock::now();
        plainLists();
        lists += Seconds(listStart);
    }
    state.SetBytesProcessed(state.iterations() * ZoneBytes);
    state.counters["ratio_to_lists"] = lists > 0 ? zone / lists : 0;
}

void BM_FlashZoneWrite(benchmark::State& state)
{
    FlashBench bench;
    if (bench.control == nullptr) {
        state.SkipWithError("no crate device");
        return;
    }
    std::vector<int32_t> words = Pattern();
    const auto* const first = reinterpret_cast<const uint8_t*>(words.data());
    const std::vector<uint8_t> bytes(first, first + ZoneBytes);
    Beside(
        state, "the zone write failed", [&] { return bench.storage->WriteZone(words.data(), ZoneWords, 1); },
        [&] { bench.PlainWrites(bytes); });
}
BENCHMARK(BM_FlashZoneWrite)->Unit(benchmark::kMillisecond);

void BM_FlashZoneRead(benchmark::State& state)
{
    FlashBench bench;
    if (bench.control == nullptr) {
        state.SkipWithError("no crate device");
        return;
    }
    std::vector<int32_t> words = Pattern();
    if (bench.storage->WriteZone(words.data(), ZoneWords, 1).GetSeverity() > 1) {
        state.SkipWithError("the zone write failed");
        return;
    }
    std::vector<int32_t> back(ZoneWords);
    std::vector<uint8_t> bytes(ZoneBytes);
    Beside(
        state, "the zone read failed",
        [&] {
            const DDrStatus status = bench.storage->ReadZone(back.data(), ZoneWords, 1);
            benchmark::DoNotOptimize(back.data());
            return status;
        },
        [&] {
            bench.PlainReads(bytes);
            benchmark::DoNotOptimize(bytes.data());
        });
}
BENCHMARK(BM_FlashZoneRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

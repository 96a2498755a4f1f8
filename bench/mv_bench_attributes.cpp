// Cost of reaching attributes by name in an instrument-sized list: look-up,
// typed reads and writes of plain, coherent and register attributes. Every
// result also reports its speed relative to a plain std::map<std::string>
// find over the same number of names, timed in batches beside the calls in
// the same iterations ("vs_map_find", 1 = as fast), the floor that a
// name-keyed look-up cannot beat by much.
#include "DDrStatus.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

#include "MvBenchBatchTimes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t InstrumentId = 1;
constexpr int32_t Channels = 4;
constexpr int32_t NamesPerChannel = 1024;
constexpr int32_t CoherentSettings = 512;
constexpr int32_t Registers = 2048;
constexpr int32_t RegisterBoard = 1;

std::string NumberedName(const char* prefix, int32_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d", prefix, number);
    return name;
}

// An instrument's list: per-channel settings, coherent settings and the
// registers of one board, several thousand attributes in all.
class InstrumentAttributes
{
public:
    InstrumentAttributes() : m_list(InstrumentId)
    {
        for (int32_t channel = 1; channel <= Channels; ++channel) {
            for (int32_t i = 0; i < NamesPerChannel; ++i) {
                const std::string name = NumberedName("chSetting", i);
                Publish(std::make_unique<UTlAttrLong>(i, ("m_" + name).c_str(), MvAttrAccessReadWrite,
                                                      MvAttrCategoryChannel, MvAttrVisibilityPublic, channel,
                                                      name.c_str()));
            }
        }
        for (int32_t i = 0; i < CoherentSettings; ++i) {
            const std::string name = NumberedName("level", i);
            auto level = std::make_unique<UTlAttrCoherentDouble>(("m_" + name).c_str(), MvAttrAccessReadWrite,
                                                                 MvAttrCategoryInstrument, 0, name.c_str());
            level->Init(0.0, -1.0, 1.0);
            Publish(std::move(level));
        }
        for (int32_t i = 0; i < Registers; ++i) {
            const std::string name = NumberedName("REG", i);
            Publish(std::make_unique<UTlAttrLong>(0, name.c_str(), MvAttrAccessReadWrite,
                                                  MvAttrCategoryHardwareRegister, MvAttrVisibilityPrivate,
                                                  (RegisterBoard << 24) + i, name.c_str()));
        }
        m_list.Lock();
    }

    ~InstrumentAttributes()
    {
        for (const auto& attribute : m_attributes) {
            m_list.RemoveAttribute(attribute.get());
        }
    }

    UTlAttrList& List() { return m_list; }
    size_t Size() const { return m_attributes.size(); }

private:
    void Publish(std::unique_ptr<UTlAttrA> attribute)
    {
        m_list.AddAttribute(attribute.get());
        m_attributes.push_back(std::move(attribute));
    }

    UTlAttrList m_list;
    std::vector<std::unique_ptr<UTlAttrA>> m_attributes;
};

InstrumentAttributes& Attributes()
{
    static InstrumentAttributes attributes;
    return attributes;
}

std::vector<std::string> Names(const char* prefix, int32_t count)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        // A stride that visits the names out of order defeats the caches
        // that a sequential walk would warm.
        names.push_back(NumberedName(prefix, (i * 389) % count));
    }
    return names;
}

// A std::map<std::string, int> holding as many names as the list, and the
// keys to find in it, walked in the same stride as the list's names.
class MapOfNames
{
public:
    MapOfNames() : m_keys(Names("key", static_cast<int32_t>(Attributes().Size())))
    {
        for (size_t i = 0; i < Attributes().Size(); ++i) {
            m_map.emplace(NumberedName("key", static_cast<int32_t>(i)), static_cast<int>(i));
        }
    }

    void FindNext()
    {
        benchmark::DoNotOptimize(m_map.find(m_keys[m_next]));
        m_next = (m_next + 1) % m_keys.size();
    }

private:
    std::map<std::string, int> m_map;
    std::vector<std::string> m_keys;
    size_t m_next = 0;
};

// An attribute call costs some tens of nanoseconds.
constexpr int32_t Batch = 64;

// Makes the calls beside finds in the map (MvBenchTimeBatches): "call_ns"
// and "map_find_ns" are each side's cost a call and "vs_map_find" the
// map's time over the calls' (1 = as fast).
template <typename Call> void TimeBesideMapFind(benchmark::State& state, Call call)
{
    MapOfNames map;
    const MvBenchBatchTimes times = MvBenchTimeBatches(
        state, Batch, call, [&map] { map.FindNext(); }, [] {});
    const double calls = times.calls.count();
    const double finds = times.references.count();
    state.counters["call_ns"] = times.count > 0 ? calls * 1e9 / times.count : 0.0;
    state.counters["map_find_ns"] = times.count > 0 ? finds * 1e9 / times.count : 0.0;
    state.counters["vs_map_find"] = calls > 0 ? finds / calls : 0.0;
    state.counters["attributes"] = static_cast<double>(Attributes().Size());
}

void BM_AttributeLookUp(benchmark::State& state)
{
    UTlAttrList& list = Attributes().List();
    const std::vector<std::string> names = Names("chSetting", NamesPerChannel);
    size_t next = 0;
    TimeBesideMapFind(state, [&] {
        UTlAttrA* attribute = nullptr;
        benchmark::DoNotOptimize(list.GetAttr(1 + static_cast<int32_t>(next % Channels), names[next].c_str(),
                                              MvAttrVisibilityPublic, attribute));
        benchmark::DoNotOptimize(attribute);
        next = (next + 1) % names.size();
    });
}
BENCHMARK(BM_AttributeLookUp)->UseManualTime();

void BM_GetAttrLong(benchmark::State& state)
{
    UTlAttrList& list = Attributes().List();
    const std::vector<std::string> names = Names("chSetting", NamesPerChannel);
    size_t next = 0;
    int32_t value = 0;
    TimeBesideMapFind(state, [&] {
        benchmark::DoNotOptimize(list.GetAttrLong(2, names[next].c_str(), &value));
        next = (next + 1) % names.size();
    });
}
BENCHMARK(BM_GetAttrLong)->UseManualTime();

void BM_SetAttrLong(benchmark::State& state)
{
    UTlAttrList& list = Attributes().List();
    const std::vector<std::string> names = Names("chSetting", NamesPerChannel);
    size_t next = 0;
    TimeBesideMapFind(state, [&] {
        benchmark::DoNotOptimize(list.SetAttrLong(3, names[next].c_str(), static_cast<int32_t>(next), false));
        next = (next + 1) % names.size();
    });
}
BENCHMARK(BM_SetAttrLong)->UseManualTime();

void BM_SetAttrDoubleCoherent(benchmark::State& state)
{
    UTlAttrList& list = Attributes().List();
    const std::vector<std::string> names = Names("level", CoherentSettings);
    size_t next = 0;
    TimeBesideMapFind(state, [&] {
        // Alternating in and out of range: half the writes are adapted.
        const double value = (next % 2 == 0) ? 0.5 : 2.0;
        benchmark::DoNotOptimize(list.SetAttrDouble(0, names[next].c_str(), value, false));
        next = (next + 1) % names.size();
    });
}
BENCHMARK(BM_SetAttrDoubleCoherent)->UseManualTime();

// One call here is a register write and its read-back, set beside one find.
void BM_RegisterReadWrite(benchmark::State& state)
{
    UTlAttrList& list = Attributes().List();
    const std::vector<std::string> names = Names("REG", Registers);
    size_t next = 0;
    uint32_t value = 0;
    TimeBesideMapFind(state, [&] {
        benchmark::DoNotOptimize(list.SetRegister(RegisterBoard, names[next].c_str(), 0, value + 1, 0));
        benchmark::DoNotOptimize(list.GetRegister(RegisterBoard, names[next].c_str(), 0, &value, nullptr));
        next = (next + 1) % names.size();
    });
}
BENCHMARK(BM_RegisterReadWrite)->UseManualTime();

void BM_PublishDescriptors(benchmark::State& state)
{
    UTlAttrList& list = Attributes().List();
    for (auto _ : state) {
        list.Unlock();
        list.Lock();
        benchmark::DoNotOptimize(list.GetAllDescriptors());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Attributes().Size()));
}
BENCHMARK(BM_PublishDescriptors);

} // namespace

BENCHMARK_MAIN();

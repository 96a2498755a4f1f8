// The settings tree of a simulated KX823 and its configuration through the
// server's instrument and driver-library settings, each beside the plain
// driver calls that read or write the same attributes of the same channels,
// timed in the same iteration. The ratio reported is the median of the
// iterations' ratios: what the attribute objects, the tree and the
// configuration walk cost on top of the driver.
#include <benchmark/benchmark.h>

#include "IS_AttributeMv.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentBase.h"
#include "MvBenchServerMain.h"
#include "IS_InstrumentSettingsMv.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "Z_Property.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The least an instrument of the server is: identity, driver-library
// settings, no machine.
class BenchInstrument : public IS_InstrumentBase
{
public:
    explicit BenchInstrument(uint32_t handle) : IS_InstrumentBase(std::make_unique<IS_IdentityMv>(handle, 1))
    {
        CreateSettings();
    }

    void ChannelMetadata(TraceMetaData&, int32_t) override {}
    QString ActivateStateMachine(int32_t) override { return QString(); }
    QString Run(int32_t mode) override { return RunOnStateMachines(mode); }
    QString Unlock() override { return QString(); }
    QString AutoSetup(int32_t, int32_t) override { return QString(); }
    void SetLEDColor(int32_t) override {}
    int32_t LEDColor() override { return 0; }
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override
    {
        return std::make_unique<IS_InstrumentSettingsMv>(Handle());
    }
};

// One attribute item of the tree: what the plain calls read and write.
// A read-only item (the converter count, which follows the combination) is
// read by the tree, but the configuration never writes it: it compares the
// value once the others are written.
struct Item
{
    std::string name;
    int32_t channel;
    int32_t type;
    const Z_Property* value;
    bool readOnly;
};

int32_t SourceNumber(const std::string& word)
{
    int number = 0;
    if (std::sscanf(word.c_str(), "ch%d", &number) == 1) {
        return number;
    }
    return std::sscanf(word.c_str(), "ext%d", &number) == 1 ? -number : 0;
}

void Collect(const Z_Property* node, int32_t channel, IS_InstrumentSettingsBase& settings,
             std::vector<Item>& items)
{
    for (; node != nullptr; node = node->Next()) {
        if (node->Type() == Z_Property::Z_PropertyType::Meta) {
            int32_t inner = channel;
            const Z_Property* children = node->Children();
            if (node->Name() == Z_String("channelConfig") && children != nullptr) {
                inner = children->ValueAsInteger(0, "channel", 0);
            } else if (node->Name() == Z_String("trSourceConfig") && children != nullptr) {
                inner = SourceNumber(children->ValueAsString("", "trSource", 0).Data());
            }
            Collect(children, inner, settings, items);
            continue;
        }
        const auto* attribute = dynamic_cast<IS_AttributeMv*>(settings.FindAttribute(node->Name()));
        if (attribute != nullptr) {
            items.push_back({node->Name().Data(), attribute->IsPerChannel() ? channel : 0,
                             attribute->ValueTypeOf(), node, attribute->IsReadOnly()});
        }
    }
}

// Each answers whether every call took place (a warning is a value the
// driver adapted): a refused call would make the baseline lighter than the
// path it judges.
bool PlainReads(uint32_t handle, const std::vector<Item>& items)
{
    bool good = true;
    for (const Item& item : items) {
        ViStatus status = VI_SUCCESS;
        if (item.type == IS_AttributeMv::Integer) {
            ViInt32 value = 0;
            status = Morvn_getAttributeLong(handle, item.channel, item.name.c_str(), &value);
            benchmark::DoNotOptimize(value);
        } else if (item.type == IS_AttributeMv::Real) {
            ViReal64 value = 0.0;
            status = Morvn_getAttributeDouble(handle, item.channel, item.name.c_str(), &value);
            benchmark::DoNotOptimize(value);
        } else {
            std::array<ViChar, 256> text{};
            status = Morvn_getAttributeString(handle, item.channel, item.name.c_str(), text.data(), 256);
            benchmark::DoNotOptimize(text);
        }
        good = good && status >= VI_SUCCESS;
    }
    return good;
}

bool PlainWrites(uint32_t handle, const std::vector<Item>& items)
{
    bool good = true;
    Morvn_setAttrOption(handle, "disableUpdate", 1);
    for (const Item& item : items) {
        if (item.readOnly) {
            continue;
        }
        ViStatus status = VI_SUCCESS;
        if (item.type == IS_AttributeMv::Integer) {
            status =
                Morvn_setAttributeLong(handle, item.channel, item.name.c_str(), item.value->ValueAsInteger());
        } else if (item.type == IS_AttributeMv::Real) {
            status =
                Morvn_setAttributeDouble(handle, item.channel, item.name.c_str(), item.value->ValueAsReal());
        } else {
            status = Morvn_setAttributeString(handle, item.channel, item.name.c_str(),
                                              item.value->ValueAsString().Data());
        }
        good = good && status >= VI_SUCCESS;
    }
    Morvn_setAttrOption(handle, "disableUpdate", 0);
    return good;
}

double Seconds(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// The simulated KX823, opened once for the program.
BenchInstrument& Instrument()
{
    static const std::unique_ptr<BenchInstrument> instrument = [] {
        ViInt32 found = 0;
        Morvn_getNbrInstruments(&found);
        ViSession handle = 0;
        Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,cal=0,NoSleep=1", &handle);
        return std::make_unique<BenchInstrument>(handle);
    }();
    return *instrument;
}

template <typename Plain, typename Server>
void RunAgainstPlain(benchmark::State& state, size_t itemCount, Plain plain, Server server)
{
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool plainGood = plain();
        const auto plainDone = std::chrono::steady_clock::now();
        server();
        const auto done = std::chrono::steady_clock::now();
        if (!plainGood) {
            state.SkipWithError("a plain driver call of the baseline was refused");
            return;
        }
        ratios.push_back(Seconds(plainDone, done) / Seconds(start, plainDone));
        state.SetIterationTime(Seconds(plainDone, done));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(itemCount));
    state.counters["attributes"] = static_cast<double>(itemCount);
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                     ratios.end());
    state.counters["ratio_to_plain_calls"] = ratios[ratios.size() / 2];
}

std::unique_ptr<Z_Property> Tree(BenchInstrument& instrument, std::vector<Item>& items, QString& text)
{
    text = instrument.SettingsText();
    auto tree = Z_Property::FromText(text.toLatin1().constData());
    Collect(tree.get(), 0, *instrument.Settings(), items);
    return tree;
}

void SettingsTree(benchmark::State& state)
{
    BenchInstrument& instrument = Instrument();
    std::vector<Item> items;
    QString text;
    const auto tree = Tree(instrument, items, text);
    RunAgainstPlain(
        state, items.size(), [&] { return PlainReads(instrument.Handle(), items); },
        [&] { benchmark::DoNotOptimize(instrument.SettingsText()); });
}

void Configuration(benchmark::State& state)
{
    BenchInstrument& instrument = Instrument();
    std::vector<Item> items;
    QString text;
    const auto tree = Tree(instrument, items, text);
    RunAgainstPlain(
        state, items.size(), [&] { return PlainWrites(instrument.Handle(), items); },
        [&] { benchmark::DoNotOptimize(instrument.ConfigureFromText(text)); });
}

} // namespace

BENCHMARK(SettingsTree)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Configuration)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return MvBenchServerMain(argc, argv);
}

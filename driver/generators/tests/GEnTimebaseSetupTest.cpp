#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DDrStatus.h"
#include "GEnTimebaseSetup.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "UTlAttrA.h"
#include "UTlAttrCoherentEnumLong.h"
#include "UTlAttrList.h"

namespace gen_timebase_setup_test {

// A timebase setup over a module of the given descriptor.
template <class Desc> class TimebaseRigOf
{
public:
    Desc desc;
    UTlAttrList list{1};
    TestRcInstrSetup instr{list, desc};
    GEnTimebaseSetup setup{&list, 2, 0x40000, &instr.acq, instr.tb.get(), UTlSetupBase::Visibility::Publish};

    int32_t Long(const char* alias)
    {
        int32_t value = -1;
        EXPECT_GT(2, list.GetAttrLong(0, alias, &value).GetSeverity()) << alias;
        return value;
    }
    double Double(const char* alias)
    {
        double value = -1.0;
        EXPECT_GT(2, list.GetAttrDouble(0, alias, &value).GetSeverity()) << alias;
        return value;
    }
};

using TimebaseRig = TimebaseRigOf<TestPartsDesc>;

struct EnumEntry
{
    int32_t value;
    bool available;
    std::string name;
    bool operator==(const EnumEntry&) const = default;
};

// The entries of an enumeration attribute in their order.
std::vector<EnumEntry> Entries(UTlAttrList& list, const char* alias)
{
    UTlAttrA* attribute = nullptr;
    list.GetAttr(0, alias, MvAttrVisibilityPrivate, attribute);
    std::vector<EnumEntry> entries;
    const auto* enumeration = dynamic_cast<const UTlAttrCoherentEnumLong*>(attribute);
    if (enumeration == nullptr) {
        return entries;
    }
    for (int32_t index = 0; index < enumeration->GetVar().GetNbrEnums(); ++index) {
        EnumEntry entry{0, false, ""};
        const char* name = nullptr;
        enumeration->GetVar().GetEnum(index, entry.value, entry.available, name);
        entry.name = name != nullptr ? name : "";
        entries.push_back(entry);
    }
    return entries;
}

TEST(GEnTimebaseSetup, PublishesItsTenAttributesUnderTheirAliasesWithTheirDefaults)
{
    TimebaseRig rig;
    const std::vector<std::pair<const char*, const char*>> names = {
        {"OutputMode", "m_attrOutputMode"},
        {"RefClockSource", "m_attrRefClockSource"},
        {"ExtClockFrequency", "m_attrExtClockFrequency"},
        {"FpgaMode", "m_attrFpgaMode"},
        {"ArbSampleRate", "m_attrArbSampleRate"},
        {"MaxNumWaveforms", "m_attrMaxNumWaveforms"},
        {"WaveformQuantum", "m_attrWaveformQuantum"},
        {"MinWaveformSize", "m_attrMinWaveformSize"},
        {"MaxWaveformSize", "m_attrMaxWaveformSize"},
        {"ArbWaveformSize", "m_attrArbWaveformSize"},
    };
    const auto attributes = rig.setup.Attributes();
    ASSERT_EQ(names.size(), attributes.size());
    for (size_t i = 0; i < names.size(); ++i) {
        UTlAttrA* found = nullptr;
        rig.list.GetAttr(0, names[i].first, MvAttrVisibilityPrivate, found);
        EXPECT_EQ(attributes[i], found) << names[i].first;
        EXPECT_EQ(names[i].second, attributes[i]->GetName());
        EXPECT_EQ(MvAttrCategoryInstrument, attributes[i]->GetAttrDesc()->category) << names[i].first;
        const bool readOnly = i >= 5 && i <= 8;
        EXPECT_EQ(readOnly ? MvAttrAccessReadOnly : MvAttrAccessReadWrite,
                  attributes[i]->GetAttrDesc()->access)
            << names[i].first;
    }
    EXPECT_EQ(0, rig.Long("OutputMode"));
    EXPECT_EQ(0, rig.Long("RefClockSource"));
    EXPECT_EQ(500e6, rig.Double("ExtClockFrequency"));
    EXPECT_EQ(0, rig.Long("FpgaMode"));
    EXPECT_EQ(1e9, rig.Double("ArbSampleRate"));
    EXPECT_EQ(1, rig.Long("MaxNumWaveforms"));
    EXPECT_EQ(8, rig.Long("WaveformQuantum"));
    EXPECT_EQ(24, rig.Long("MinWaveformSize"));
    EXPECT_EQ(130944, rig.Long("MaxWaveformSize"));
    EXPECT_EQ(24, rig.Long("ArbWaveformSize"));
    EXPECT_EQ(1e9, rig.setup.GetFrequencySamples());
    EXPECT_EQ(2, rig.setup.GetGenGroup());
    EXPECT_EQ(0x40000, rig.setup.GetGenMemory());
}

TEST(GEnTimebaseSetup, EnumerationsNameTheirValuesLetterForLetter)
{
    TimebaseRig rig;
    using Table = std::vector<EnumEntry>;
    EXPECT_EQ((Table{{0, true, "Standard Functions"},
                     {1, true, "Arbitrary Waveform"},
                     {2, false, "Arbitrary Sequence"},
                     {501, true, "FGPA Generation"}}),
              Entries(rig.list, "OutputMode"));
    EXPECT_EQ((Table{{0, true, "RefClk Internal"},
                     {1, true, "RefClk External"},
                     {101, false, "RefClk RTSI Clock"},
                     {501, true, "RefClk External Clock"},
                     {502, true, "RefClk Start/Stop Clock"}}),
              Entries(rig.list, "RefClockSource"));
    EXPECT_EQ((Table{{0, true, "FPGA DDS"},
                     {1, true, "FPGA Repeat"},
                     {2, true, "FPGA Manual"},
                     {3, true, "FPGA DualTone"},
                     {501, true, "FPGA Vornell DDS"},
                     {502, true, "FPGA Vornell DualTone"}}),
              Entries(rig.list, "FpgaMode"));
}

TEST(GEnTimebaseSetup, UnavailableValuesAndOutOfRangeRequestsAreAdaptedByTheUpdate)
{
    TimebaseRig rig;
    struct Case
    {
        const char* alias;
        double request;
        double coherent;
    };
    const Case cases[] = {
        {"ArbWaveformSize", 20, 24},
        {"ArbWaveformSize", 200000, 130944},
        {"ArbWaveformSize", 4096, 4096},
        {"OutputMode", 2, 1},
        {"OutputMode", 501, 501},
        {"RefClockSource", 101, 1},
        {"RefClockSource", 502, 502},
        {"ExtClockFrequency", 3e9, 2.2e9},
        {"ExtClockFrequency", -1.0, 0.0},
        {"ArbSampleRate", 2e9, 1e9},
        {"FpgaMode", 3, 3},
    };
    for (const Case& c : cases) {
        TimebaseRig fresh;
        const bool real =
            std::string(c.alias) == "ExtClockFrequency" || std::string(c.alias) == "ArbSampleRate";
        if (real) {
            fresh.list.SetAttrDouble(0, c.alias, c.request, false);
        } else {
            fresh.list.SetAttrLong(0, c.alias, static_cast<int32_t>(c.request), false);
        }
        EXPECT_GT(2, fresh.setup.Update().GetSeverity()) << c.alias;
        EXPECT_EQ(c.coherent, real ? fresh.Double(c.alias) : fresh.Long(c.alias))
            << c.alias << " " << c.request;
    }
    EXPECT_EQ(24, rig.setup.GetArbWaveformSize());
}

TEST(GEnTimebaseSetup, SampleClockFollowsTheExternalClockOnlyWhenItIsTheSource)
{
    const std::vector<std::pair<int32_t, double>> cases = {{0, 1e9}, {1, 1e9}, {501, 300e6}, {502, 300e6}};
    for (const auto& [source, fs] : cases) {
        TimebaseRig rig;
        rig.list.SetAttrLong(0, "RefClockSource", source, false);
        rig.list.SetAttrDouble(0, "ExtClockFrequency", 300e6, false);
        rig.setup.Update();
        EXPECT_EQ(fs, rig.setup.GetFrequencySamples()) << source;
    }
}

// A digitizer that can feed its FPGA offers the repeat mode.
class RepeatCapableDesc : public TestPartsDesc
{
public:
    RepeatCapableDesc() { values.canFeedFPGA = true; }
};

using RepeatCapableRig = TimebaseRigOf<RepeatCapableDesc>;

TEST(GEnTimebaseSetup, FpgaRepeatSwitchesTheDigitizerToRepeatAndBack)
{
    RepeatCapableRig rig;
    rig.instr.tb->SetIntCkSampInterval(1e-9);
    rig.list.SetAttrLong(0, "OutputMode", 501, false);
    rig.list.SetAttrLong(0, "FpgaMode", 1, false);
    EXPECT_GT(2, rig.setup.Update().GetSeverity());
    EXPECT_EQ(TRcAcqSetup::AcqMode::AcqRepeat, rig.instr.acq.GetAcqMode(UTlVar::Status::Requested));
    EXPECT_EQ(2.5e-9, rig.instr.tb->GetIntCkSampInterval(UTlVar::Status::Requested));

    // Once the digitizer runs in repeat mode, another FPGA mode returns it.
    rig.instr.Update();
    ASSERT_EQ(TRcAcqSetup::AcqMode::AcqRepeat, rig.instr.acq.GetAcqMode(UTlVar::Status::Coherent));
    rig.list.SetAttrLong(0, "FpgaMode", 0, false);
    EXPECT_GT(2, rig.setup.Update().GetSeverity());
    EXPECT_EQ(TRcAcqSetup::AcqMode::AcqDigitizer, rig.instr.acq.GetAcqMode(UTlVar::Status::Requested));
    rig.instr.Update();
    EXPECT_EQ(TRcAcqSetup::AcqMode::AcqDigitizer, rig.instr.acq.GetAcqMode(UTlVar::Status::Coherent));
    // Another output mode returns it as well.
    rig.list.SetAttrLong(0, "FpgaMode", 1, false);
    rig.setup.Update();
    rig.instr.Update();
    ASSERT_EQ(TRcAcqSetup::AcqMode::AcqRepeat, rig.instr.acq.GetAcqMode(UTlVar::Status::Coherent));
    rig.list.SetAttrLong(0, "OutputMode", 0, false);
    rig.setup.Update();
    EXPECT_EQ(TRcAcqSetup::AcqMode::AcqDigitizer, rig.instr.acq.GetAcqMode(UTlVar::Status::Requested));
}

TEST(GEnTimebaseSetup, VornellModesAreOfferedOnlyWhenConfigured)
{
    TimebaseRig rig;
    rig.setup.ConfigVornellDDS(false);
    for (const int32_t mode : {501, 502}) {
        rig.list.SetAttrLong(0, "FpgaMode", mode, false);
        rig.setup.Update();
        EXPECT_EQ(3, rig.Long("FpgaMode")) << mode;
    }
    rig.setup.ConfigVornellDDS(true);
    for (const int32_t mode : {501, 502}) {
        rig.list.SetAttrLong(0, "FpgaMode", mode, false);
        rig.setup.Update();
        EXPECT_EQ(mode, rig.Long("FpgaMode")) << mode;
    }
}

TEST(GEnTimebaseSetup, CopyCarriesTheCoherentSettings)
{
    TimebaseRig rig;
    rig.list.SetAttrLong(0, "OutputMode", 1, false);
    rig.list.SetAttrLong(0, "RefClockSource", 501, false);
    rig.list.SetAttrDouble(0, "ExtClockFrequency", 400e6, false);
    rig.list.SetAttrLong(0, "ArbWaveformSize", 1024, false);
    rig.setup.Update();

    GEnTimebaseSetup copy;
    copy.Copy(rig.setup);
    EXPECT_EQ(1, copy.GetOutputMode());
    EXPECT_EQ(501, copy.GetRefClockSource());
    EXPECT_EQ(400e6, copy.GetFrequencySamples());
    EXPECT_EQ(1024, copy.GetArbWaveformSize());
}

TEST(GEnTimebaseSetup, AHiddenSetupLeavesTheListAlone)
{
    UTlAttrList list{1};
    {
        GEnTimebaseSetup hidden(&list, 1, 0, nullptr, nullptr, UTlSetupBase::Visibility::Private);
        UTlAttrA* found = nullptr;
        list.GetAttr(0, "OutputMode", MvAttrVisibilityPrivate, found);
        EXPECT_EQ(nullptr, found);
    }
    {
        GEnTimebaseSetup published(&list, 1, 0, nullptr, nullptr, UTlSetupBase::Visibility::Publish);
    }
    UTlAttrA* found = nullptr;
    list.GetAttr(0, "OutputMode", MvAttrVisibilityPrivate, found);
    EXPECT_EQ(nullptr, found);
}

} // namespace gen_timebase_setup_test

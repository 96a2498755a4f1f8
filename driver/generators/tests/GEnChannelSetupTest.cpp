#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DDrStatus.h"
#include "GEnChannelCntrl.h"
#include "GEnChannelSetup.h"
#include "GEnTimebaseSetup.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TestPartsDesc.h"
#include "UTlAttrA.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrList.h"

namespace gen_channel_setup_test {

// A published channel setup linked to a timebase; writes through the list
// only store the request until the setup's update, as with updates
// disabled.
class ChannelSetupRig
{
public:
    explicit ChannelSetupRig(UTlSetupBase::Visibility visibility = UTlSetupBase::Visibility::Publish)
        : setup(list, chanDesc, visibility)
    {
        setup.SetTimebaseSetup(&timebase);
        list.SetAttrOption("disableUpdate", 1, nullptr);
    }

    int32_t Channel() const { return chanDesc.GetUserChanNbr(); }
    UTlAttrA* Find(const char* alias) const
    {
        UTlAttrA* found = nullptr;
        list.GetAttr(Channel(), alias, MvAttrVisibilityPrivate, found);
        return found;
    }
    double Value(const char* alias) const
    {
        const UTlAttrA* attribute = Find(alias);
        if (attribute == nullptr) {
            ADD_FAILURE() << alias << " is not in the list";
            return -1.0;
        }
        if (attribute->GetAttrDesc()->type == MvAttrTypeDouble) {
            double value = -1.0;
            list.GetAttrDouble(Channel(), alias, &value);
            return value;
        }
        int32_t value = -1;
        list.GetAttrLong(Channel(), alias, &value);
        return value;
    }
    // Requests a value of either type; the update is the setup's.
    DDrStatus Request(const char* alias, double value)
    {
        const UTlAttrA* attribute = Find(alias);
        if (attribute != nullptr && attribute->GetAttrDesc()->type == MvAttrTypeDouble) {
            return list.SetAttrDouble(Channel(), alias, value, false);
        }
        return list.SetAttrLong(Channel(), alias, static_cast<int32_t>(value), false);
    }
    // Sets the sample clock: the internal 1 GHz, or the external clock.
    void SampleClock(double fs)
    {
        timebase.SetExtClockFrequency(fs);
        timebase.SetRefClockSource(fs == 1e9 ? GEnTimebaseSetup::RefClkInternal
                                             : GEnTimebaseSetup::RefClkExternalClock);
    }

    TestPartsDesc desc;
    UTlAttrList list{1};
    TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    GEnTimebaseSetup timebase;
    GEnChannelSetup setup;
};

// The fourteen settings in the order the setup saves them, with a legal
// value other than the default for those that have one.
struct Setting
{
    const char* alias;
    const char* name;
    double byDefault;
    bool hasOther;
    double other;
};

const Setting Settings[] = {
    {"chOperationMode", "m_attrOpMode", 0, true, 1},
    {"chOutputEnabled", "m_attrEnabled", 0, true, 1},
    {"chOutputImpedance", "m_attrImpedance", 50, false, 0},
    {"chArbGain", "m_attrArbGain", 1, false, 0},
    {"chArbOffset", "m_attrArbOffset", 0, false, 0},
    {"chInterpolated", "m_attrInterpolated", 0, true, 1},
    {"chFuncWaveform", "m_attrFuncWaveform", 1, true, 4},
    {"chFuncAmplitude", "m_attrFuncAmplitude", 0.4, true, 0.25},
    {"chFuncDCOffset", "m_attrFuncOffset", 0, true, -0.125},
    {"chFuncFrequency", "m_attrFuncFrequency", 100e6, true, 33e6},
    {"chFuncStartPhase", "m_attrFuncStartPhase", 0, true, -45},
    {"chFuncDutyCycleHigh", "m_attrFuncDutyCycle", 0.5, true, 0.25},
    {"chFpgaFrequency", "m_attrFpgaFrequency", 100e6, true, 12.5e6},
    {"chArbWaveformHandle", "m_attrArbWaveform", 0, true, 1},
};

TEST(GEnChannelSetup, PublishesItsSettingsInOrderWithTheirDefaults)
{
    ChannelSetupRig rig;
    const auto attributes = rig.setup.Attributes();
    ASSERT_EQ(std::size(Settings) + 1, attributes.size());
    for (size_t i = 0; i < std::size(Settings); ++i) {
        const Setting& s = Settings[i];
        SCOPED_TRACE(s.alias);
        EXPECT_EQ(attributes[i], rig.Find(s.alias));
        EXPECT_EQ(s.name, attributes[i]->GetName());
        const MvAttrDescStruct& described = *attributes[i]->GetAttrDesc();
        EXPECT_EQ(MvAttrCategoryChannel, described.category);
        EXPECT_EQ(MvAttrAccessReadWrite, described.access);
        EXPECT_EQ(MvAttrVisibilityPublic, described.visibility);
        EXPECT_EQ(rig.Channel(), described.channel);
        EXPECT_EQ(s.byDefault, rig.Value(s.alias));
    }
    const UTlAttrA* bits = attributes.back();
    EXPECT_EQ(bits, rig.Find("chGenDACBits"));
    EXPECT_EQ("m_nbrOfBits", bits->GetName());
    EXPECT_EQ(MvAttrAccessReadOnly, bits->GetAttrDesc()->access);
    EXPECT_EQ(MvAttrVisibilityPrivate, bits->GetAttrDesc()->visibility);
    EXPECT_EQ(rig.chanDesc.GetNbrOfDataBits(), rig.Value("chGenDACBits"));
    EXPECT_NE(nullptr, rig.Find("chType")) << "the base's attributes are there too";
    EXPECT_EQ(MORVANE_ERROR_ATTR_IS_READ_ONLY,
              rig.list.SetAttrLong(rig.Channel(), "chGenDACBits", 3, false).GetCode());
    EXPECT_EQ(rig.chanDesc.GetNbrOfDataBits(), rig.setup.GetGenDACBits());
}

TEST(GEnChannelSetup, HiddenSetupsLeaveTheListAloneAndPublishedOnesWithdraw)
{
    for (const auto visibility : {UTlSetupBase::Visibility::Private, UTlSetupBase::Visibility::Calibration}) {
        ChannelSetupRig rig(visibility);
        for (const Setting& s : Settings) {
            EXPECT_EQ(nullptr, rig.Find(s.alias)) << s.alias;
        }
        EXPECT_EQ(nullptr, rig.Find("chGenDACBits"));
    }
    TestPartsDesc desc;
    UTlAttrList list{1};
    const TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    {
        GEnChannelSetup published(list, chanDesc, UTlSetupBase::Visibility::Publish);
    }
    UTlAttrA* found = nullptr;
    list.GetAttr(chanDesc.GetUserChanNbr(), "chFuncFrequency", MvAttrVisibilityPrivate, found);
    EXPECT_EQ(nullptr, found);
}

TEST(GEnChannelSetup, TheWaveformsAreNamedAndInvalidIsNotOffered)
{
    ChannelSetupRig rig;
    const auto* waveform = dynamic_cast<const UTlAttrCoherentEnum*>(rig.Find("chFuncWaveform"));
    ASSERT_NE(nullptr, waveform);
    const std::vector<std::string> names = {"Invalid", "Sine",      "Square",  "Triangle",
                                            "Ramp Up", "Ramp Down", "Constant"};
    ASSERT_EQ(static_cast<int32_t>(names.size()), waveform->GetNbrEnum());
    for (int32_t index = 0; index < waveform->GetNbrEnum(); ++index) {
        EXPECT_EQ(names[static_cast<size_t>(index)], waveform->ConvertToString(index));
        EXPECT_EQ(index != 0, waveform->GetVar().IsAvailable(index)) << index;
    }
    EXPECT_EQ(VI_SUCCESS,
              rig.list.SetAttrString(rig.Channel(), "chFuncWaveform", "Ramp Down", false).GetCode());
    rig.setup.Update();
    EXPECT_EQ(5, rig.setup.GetStdFunction().waveform);
}

// Requests outside a range or for a value not offered, brought into force
// by the next update on the internal 1 GHz clock.
TEST(GEnChannelSetup, TheUpdateAdaptsRequestsToTheRanges)
{
    const struct
    {
        const char* alias;
        double request;
        double coherent;
    } cases[] = {
        {"chFuncFrequency", 1e6, 1e6},
        {"chFuncFrequency", 600e6, 500e6},
        {"chFuncFrequency", 1000.0, 1e9 / 131072},
        {"chFuncAmplitude", 0.7, 0.5},
        {"chFuncAmplitude", -0.1, 0.0},
        {"chFuncDCOffset", -0.6, -0.5},
        {"chFuncStartPhase", 270, 180},
        {"chFuncDutyCycleHigh", 0.0, 0.001},
        {"chFuncDutyCycleHigh", 1.0, 0.999},
        {"chFpgaFrequency", 750e6, 500e6},
        {"chArbWaveformHandle", 2, 1},
        {"chArbOffset", 0.3, 0.0},
        {"chOutputImpedance", 1e6, 50},
        {"chFuncWaveform", 0, 1},
        {"chOperationMode", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alias) + " " + std::to_string(c.request));
        ChannelSetupRig rig;
        rig.Request(c.alias, c.request);
        EXPECT_EQ(VI_SUCCESS, rig.setup.Update().GetCode()) << "adaptations are not reported";
        EXPECT_DOUBLE_EQ(c.coherent, rig.Value(c.alias));
    }
}

TEST(GEnChannelSetup, TheFrequencyRangesFollowTheSampleClockAndTheFpgaMode)
{
    const struct
    {
        double fs;
        int32_t fpgaMode;
        double function;
        double functionCoherent;
        double fpga;
        double fpgaCoherent;
    } cases[] = {
        {1e9, 0, 600e6, 500e6, 750e6, 500e6},
        {1e9, GEnTimebaseSetup::FpgaVornellDds, 600e6, 500e6, 750e6, 750e6},
        {1e9, GEnTimebaseSetup::FpgaVornellDualTone, 10.0, 1e9 / 131072, 1.5e9, 1e9},
        {300e6, 3, 200e6, 150e6, 200e6, 150e6},
        {300e6, 0, 1000.0, 300e6 / 131072, 1e6, 1e6},
        {2.2e9, 0, 1.5e9, 1.1e9, 1.5e9, 1.1e9},
        // No sample clock: both frequencies are held at 0.
        {0.0, 0, 1e6, 0.0, 1e6, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fs) + " " + std::to_string(c.fpgaMode));
        ChannelSetupRig rig;
        rig.SampleClock(c.fs);
        rig.timebase.SetFpgaMode(c.fpgaMode);
        rig.Request("chFuncFrequency", c.function);
        rig.Request("chFpgaFrequency", c.fpga);
        rig.setup.Update();
        EXPECT_DOUBLE_EQ(c.functionCoherent, rig.setup.GetStdFunction().frequency);
        EXPECT_DOUBLE_EQ(c.fpgaCoherent, rig.setup.GetFpgaFrequency());
    }
}

// With interpolation the waveform's samples go out at half the sample
// clock: a frequency above a quarter of it has fewer than two samples a
// period and plays as a lower one (499 MHz as 1 MHz on the 1 GHz clock).
TEST(GEnChannelSetup, WithInterpolationTheFunctionFrequencyEndsAtHalfTheSampleRate)
{
    const struct
    {
        double fs;
        bool interpolated;
        double request;
        double coherent;
    } cases[] = {
        {1e9, false, 400e6, 400e6}, {1e9, false, 500e6, 500e6}, {1e9, true, 400e6, 250e6},
        {1e9, true, 499e6, 250e6},  {1e9, true, 250e6, 250e6},  {1e9, true, 333e6, 250e6},
        {1e9, true, 1e6, 1e6},      {300e6, true, 100e6, 75e6}, {1e9, true, 1000.0, 1e9 / 131072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fs) + " " + std::to_string(c.interpolated) + " " +
                     std::to_string(c.request));
        ChannelSetupRig rig;
        rig.SampleClock(c.fs);
        // Both requests reach the same update, as from a setup file.
        rig.Request("chInterpolated", c.interpolated ? 1 : 0);
        rig.Request("chFuncFrequency", c.request);
        rig.setup.Update();
        ASSERT_EQ(c.interpolated, rig.setup.GetInterpolated());
        EXPECT_DOUBLE_EQ(c.coherent, rig.setup.GetStdFunction().frequency);
        const GEnStdFuncParams params =
            GEnChannelCntrl::ComputeStandardWaveformParams(rig.setup, rig.timebase);
        ASSERT_GT(params.periods, 0);
        EXPECT_GE(8.0 * params.blocks / params.periods, 2.0) << "samples a period";
    }
}

TEST(GEnChannelSetup, WithoutATimebaseTheUpdateKeepsTheConstructionRanges)
{
    TestPartsDesc desc;
    UTlAttrList list{1};
    const TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    GEnChannelSetup setup(list, chanDesc, UTlSetupBase::Visibility::Private);
    setup.SetFpgaFrequency(750e6);
    setup.SetStandardFunction(1, 0.4, 0.0, 7000.0, 0.0);
    EXPECT_EQ(VI_SUCCESS, setup.Update().GetCode());
    EXPECT_EQ(500e6, setup.GetFpgaFrequency());
    EXPECT_EQ(7629.0, setup.GetStdFunction().frequency);
}

TEST(GEnChannelSetup, SetStandardFunctionReportsTheWorstOfItsFiveSettings)
{
    ChannelSetupRig rig;
    rig.setup.Update();
    EXPECT_EQ(VI_SUCCESS, rig.setup.SetStandardFunction(3, 0.25, -0.1, 40e6, 90.0).GetCode());
    int32_t waveform = 0;
    double amplitude = 0.0;
    double offset = 1.0;
    double frequency = 0.0;
    double phase = 0.0;
    rig.setup.GetStdFuncParams(&waveform, &amplitude, &offset, &frequency, &phase);
    EXPECT_EQ(3, waveform);
    EXPECT_EQ(0.25, amplitude);
    EXPECT_EQ(-0.1, offset);
    EXPECT_EQ(40e6, frequency);
    EXPECT_EQ(90.0, phase);

    const struct
    {
        int32_t waveform;
        double amplitude;
        double frequency;
    } adapted[] = {{0, 0.25, 40e6}, {3, 0.9, 40e6}, {3, 0.25, 800e6}};
    for (const auto& c : adapted) {
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED,
                  rig.setup.SetStandardFunction(c.waveform, c.amplitude, 0.0, c.frequency, 0.0).GetCode())
            << c.waveform << " " << c.amplitude << " " << c.frequency;
    }
    EXPECT_EQ(500e6, rig.setup.GetStdFunction().frequency);
}

// A request stored but not updated: BackAnnotate drops it, the copy carries
// the coherent values, SaveSetup keeps them as saved values.
TEST(GEnChannelSetup, BackAnnotateSaveSetupAndCopyCoverTheFourteenSettings)
{
    ChannelSetupRig source;
    source.setup.Update();
    for (const Setting& s : Settings) {
        if (s.hasOther) {
            source.Request(s.alias, s.other);
        }
    }
    source.setup.Update();
    source.setup.SaveSetup();
    for (const Setting& s : Settings) {
        source.Request(s.alias, s.byDefault);
    }
    source.setup.BackAnnotate();
    source.setup.Update();
    for (const Setting& s : Settings) {
        EXPECT_EQ(s.hasOther ? s.other : s.byDefault, source.Value(s.alias)) << "back-annotated " << s.alias;
        const auto* coherent = dynamic_cast<const UTlAttrCoherentA*>(source.Find(s.alias));
        ASSERT_NE(nullptr, coherent) << s.alias;
    }
    const auto* amplitude = dynamic_cast<const UTlAttrCoherentDouble*>(source.Find("chFuncAmplitude"));
    ASSERT_NE(nullptr, amplitude);
    EXPECT_EQ(0.25, amplitude->Get(UTlVar::Status::Saved));

    ChannelSetupRig copy;
    copy.setup.SetCalState(2);
    copy.setup.Copy(source.setup);
    for (const Setting& s : Settings) {
        EXPECT_EQ(s.hasOther ? s.other : s.byDefault, copy.Value(s.alias)) << "copied " << s.alias;
    }
    EXPECT_EQ(0, copy.setup.GetCalState()) << "the base's copy runs too";
}

// A copy offers its waveforms from its own flags after the setup it came
// from is gone: "Invalid" stays refused (the first waveform is taken
// instead) and the others are taken.
TEST(GEnChannelSetup, ACopyOutlivesTheSetupItCameFrom)
{
    ChannelSetupRig copy;
    {
        auto source = std::make_unique<ChannelSetupRig>();
        source->Request("chFuncWaveform", 3);
        source->setup.Update();
        copy.setup.Copy(source->setup);
    }
    const auto* waveform = dynamic_cast<const UTlAttrCoherentEnum*>(copy.Find("chFuncWaveform"));
    ASSERT_NE(nullptr, waveform);
    for (int32_t index = 0; index < waveform->GetNbrEnum(); ++index) {
        EXPECT_EQ(index != 0, waveform->GetVar().IsAvailable(index)) << index;
    }
    const struct
    {
        double request;
        double coherent;
    } cases[] = {{5, 5}, {0, 1}};
    for (const auto& c : cases) {
        copy.Request("chFuncWaveform", c.request);
        copy.setup.Update();
        EXPECT_EQ(c.coherent, copy.Value("chFuncWaveform")) << "asked " << c.request;
    }
}

TEST(GEnChannelSetup, TheFixedOutputAnswersItsVerticalQueries)
{
    ChannelSetupRig rig;
    EXPECT_EQ(3, rig.setup.GetCoupling());
    EXPECT_EQ(0, rig.setup.GetFilter());
    EXPECT_EQ(0, rig.setup.GetFixScale());
    EXPECT_EQ(VI_SUCCESS, rig.setup.SetCoupling(3).GetCode());
    EXPECT_EQ(MVG4_ERROR_VALUE_NOT_SUPPORTED, rig.setup.SetCoupling(1).GetCode());
    EXPECT_EQ(VI_SUCCESS, rig.setup.SetFilter(0).GetCode());
    EXPECT_EQ(MVG4_ERROR_VALUE_NOT_SUPPORTED, rig.setup.SetFilter(2).GetCode());
    for (MvFixedFS index = -1; index <= DDrChanSetupA::NbrFullScales; ++index) {
        EXPECT_EQ(index == 24, GEnChannelSetup::IsAvailableFScale(index)) << index;
    }

    // The gain is only requested, and the update leaves it alone.
    rig.setup.SetFullScale(3.0);
    rig.setup.Update();
    EXPECT_EQ(2.0, rig.setup.GetFullScale());
    // The offset range is 0 to 0.
    EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, rig.setup.SetOffset(0.2).GetCode());
    EXPECT_EQ(0.0, rig.setup.GetOffset());
}

TEST(GEnChannelSetup, FullScaleIndexOfAText)
{
    ChannelSetupRig rig;
    const std::pair<const char*, MvFixedFS> cases[] = {
        {"0", 24}, {" 0", 24}, {"#", -1}, {" #", -1}, {"1", -2}, {"-1", -2}, {"x", -2}, {"", -2},
    };
    for (const auto& [text, index] : cases) {
        EXPECT_EQ(index, rig.setup.ExtractFScaleIndex(text)) << '"' << text << '"';
    }
    EXPECT_EQ(-2, rig.setup.ExtractFScaleIndex(nullptr));
}

TEST(GEnChannelSetup, InformationRequestsOnTheFullScales)
{
    enum Answer
    {
        Untouched,
        Count,
        Real
    };
    const struct
    {
        const char* request;
        ViStatus status;
        Answer answer;
        double value;
    } cases[] = {
        {"Ch1VFSR #", VI_SUCCESS, Count, 1},
        {"Ch1VFSR 0", VI_SUCCESS, Real, 2.0},
        {"Ch1VFSR 1", VI_SUCCESS, Untouched, 0},
        {"Ch1VFSR", VI_SUCCESS, Untouched, 0},
        {"Ch1VOFFRANGE 0", VI_SUCCESS, Real, 0.0},
        {"Ch1VOFFRANGE #", VI_SUCCESS, Count, 1},
        {"Ch1VOFFRANGE 3", VI_SUCCESS, Untouched, 0},
        {"Ch1VCOUPLING", MORVANE_ERROR_PARAM_STRING_INVALID, Untouched, 0},
        {"Ch1VBWLIMIT", MORVANE_ERROR_PARAM_STRING_INVALID, Untouched, 0},
    };
    ChannelSetupRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        unsigned char answer[8];
        std::memset(answer, 0xA5, sizeof answer);
        EXPECT_EQ(c.status, rig.setup.GetInfo(c.request, answer).GetCode());
        unsigned char untouched[8];
        std::memset(untouched, 0xA5, sizeof untouched);
        if (c.answer == Untouched) {
            EXPECT_EQ(0, std::memcmp(untouched, answer, sizeof answer));
        } else if (c.answer == Count) {
            int32_t count = 0;
            std::memcpy(&count, answer, sizeof count);
            EXPECT_EQ(c.value, count);
            EXPECT_EQ(0, std::memcmp(untouched, answer + 4, 4)) << "a 32-bit count";
        } else {
            double value = -1.0;
            std::memcpy(&value, answer, sizeof value);
            EXPECT_EQ(c.value, value);
        }
    }
    double answer = 0.0;
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, rig.setup.GetInfo(nullptr, &answer).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER2, rig.setup.GetInfo("Ch1VFSR 0", nullptr).GetCode());
}

} // namespace gen_channel_setup_test

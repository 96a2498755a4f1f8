#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "DTmCaliberTDC.h"
#include "DTmChannelCntrlStd.h"
#include "DTmChannelSetupStd.h"
#include "DTmChannelSetupVeto.h"
#include "DTmParametersTDC.h"
#include "DTmTestDesc.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

TEST(DTmChannelSetup, ThresholdCodes)
{
    const std::pair<double, int32_t> table[] = {
        {0.0, 2047}, {1.5, 4095}, {-1.5, 0}, {1.4999, 4094}, {-1.0, 682}};
    for (const auto& [level, code] : table) {
        EXPECT_EQ(DTmChannelSetupA::ThresholdCode(level), code) << level;
    }
}

// Every fifth of a volt from -1.5 V is a whole code, 273 codes apart; the
// levels typed in decimals divide to one last bit below half of them. Half
// a code more gives the same code.
TEST(DTmChannelSetup, ALevelOnAWholeCodeGivesThatCode)
{
    const auto desc = MakeTdcDesc("JR576");
    UTlAttrList list{1};
    DTmChannelSetupStd stop(*desc, list, 1);
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    for (int32_t fifths = 0; fifths <= 15; ++fifths) {
        const std::string text = std::to_string(-15 + 2 * fifths) + "e-1";
        const double level = std::stod(text);
        const int32_t code = 273 * fifths;
        EXPECT_EQ(DTmChannelSetupA::ThresholdCode(level), code) << text;
        if (fifths < 15) {
            EXPECT_EQ(DTmChannelSetupA::ThresholdCode(level + 1.5 / 4095.0), code) << text;
        }
        ASSERT_EQ(stop.SetSetupValues(0, level, 0).GetCode(), 0) << text;
        stop.MakeParameters(&parameters, 2);
        EXPECT_EQ(parameters.timings[2].threshold, code) << text;
    }
}

TEST(DTmChannelSetupStd, ConnectorNamesAndAvailability)
{
    const auto desc = MakeTdcDesc("JR576");
    UTlAttrList list{1};
    DTmChannelSetupStd common(*desc, list, -1);
    DTmChannelSetupStd stop(*desc, list, 3);
    EXPECT_STREQ(common.GetConnectorName(), "COM IN");
    EXPECT_STREQ(stop.GetConnectorName(), "INPUT 3");
    EXPECT_EQ(common.GetActivationMask(), 1u);
    EXPECT_EQ(common.GetSlopeMask(), 3u);
    EXPECT_EQ(stop.GetActivationMask(), 3u);
    EXPECT_EQ(stop.GetSlopeMask(), 15u);
    EXPECT_NE(FindAttribute(list, "trSlope", 3), nullptr);
    EXPECT_NE(FindAttribute(list, "chConnectorName", -1), nullptr);
    // The common input cannot be disabled, nor take a pulse slope.
    common.SetActivation(DTmChannelSetupA::Disabled);
    common.SetSlope(DTmChannelSetupA::PositivePulse);
    common.Update();
    EXPECT_EQ(common.GetActivation(), DTmChannelSetupA::Enabled);
    EXPECT_LE(common.GetSlope(), DTmChannelSetupA::NegativeEdge);
    stop.SetActivation(DTmChannelSetupA::Disabled);
    stop.SetSlope(DTmChannelSetupA::NegativePulse);
    stop.SetLevel(7.0);
    EXPECT_EQ(stop.GetSlope(), DTmChannelSetupA::PositiveEdge);
    stop.Update();
    EXPECT_EQ(stop.GetActivation(), DTmChannelSetupA::Disabled);
    EXPECT_EQ(stop.GetSlope(), DTmChannelSetupA::NegativePulse);
    EXPECT_EQ(stop.GetLevel(), 1.5);
}

TEST(DTmChannelSetupStd, PulseSlopesOnJR576Only)
{
    const auto desc = MakeTdcDesc("JR596");
    UTlAttrList list{1};
    DTmChannelSetupStd stop(*desc, list, 2);
    EXPECT_EQ(stop.SetSlope(DTmChannelSetupA::PositivePulse).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(stop.SetSetupValues(3, 0.5, 0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    stop.Update();
    EXPECT_EQ(stop.GetLevel(), 0.0);
    EXPECT_EQ(stop.SetSetupValues(static_cast<int32_t>(0x80000001u), 0.5, 0).GetCode(), 0);
    int32_t mode = 0;
    double level = 0;
    int32_t reserved = 5;
    EXPECT_EQ(stop.GetSetupValues(&mode, &level, &reserved).GetCode(), 0);
    EXPECT_EQ(static_cast<uint32_t>(mode), 0x80000001u);
    EXPECT_EQ(level, 0.5);
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(stop.GetSetupValues(nullptr, nullptr, nullptr).GetCode(), 0);
}

TEST(DTmChannelSetupStd, EdgesOfPulseSlopesAlternateByTiming)
{
    const auto desc = MakeTdcDesc("JR576");
    UTlAttrList list{1};
    DTmChannelSetupStd stop(*desc, list, 1);
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    const std::pair<DTmChannelSetupA::Slope, std::array<int32_t, 2>> table[] = {
        {DTmChannelSetupA::PositiveEdge, {0, 0}},
        {DTmChannelSetupA::NegativeEdge, {1, 1}},
        {DTmChannelSetupA::PositivePulse, {0, 1}},
        {DTmChannelSetupA::NegativePulse, {1, 0}},
    };
    for (const auto& [slope, edges] : table) {
        stop.SetSlope(slope);
        stop.SetLevel(-1.5);
        stop.Update();
        stop.MakeParameters(&parameters, 2);
        stop.MakeParameters(&parameters, 3);
        EXPECT_EQ(parameters.timings[2].edge, edges[0]) << slope;
        EXPECT_EQ(parameters.timings[3].edge, edges[1]) << slope;
        EXPECT_EQ(parameters.timings[3].threshold, 0);
    }
    EXPECT_EQ(stop.MakeParameters(&parameters, 13), 0);
    EXPECT_EQ(stop.MakeParameters(nullptr, 1), 0);
}

TEST(DTmChannelSetupVeto, OnlyTheLevelCanBeSet)
{
    const auto desc = MakeTdcDesc("JR596");
    UTlAttrList list{1};
    DTmChannelSetupVeto veto(*desc, list, -2);
    EXPECT_EQ(veto.GetLevel(), 1.5);
    EXPECT_EQ(veto.SetActivation(DTmChannelSetupA::Disabled).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(veto.SetSlope(DTmChannelSetupA::NegativeEdge).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(veto.SetSetupValues(static_cast<int32_t>(0x80000001u), -0.5, 0).GetCode(), 0);
    int32_t mode = 7;
    double level = 0;
    veto.GetSetupValues(&mode, &level, nullptr);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(level, -0.5);
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    veto.MakeParameters(&parameters, 5);
    EXPECT_EQ(parameters.vetoThreshold, 1365);
    UTlAttrA* name = FindAttribute(list, "chConnectorName", -2);
    ASSERT_NE(name, nullptr);

    DTmChannelSetupStd stop(*desc, list, 4);
    CopySetupValues(veto, stop);
    stop.Update();
    EXPECT_EQ(stop.GetLevel(), -0.5);
    EXPECT_EQ(stop.GetActivation(), DTmChannelSetupA::Enabled);
}

class ChannelCntrlRig
{
public:
    ChannelCntrlRig() : desc(MakeTdcDesc("JR596")), cntrl(*desc, device.GetControl())
    {
        cntrl.AddToLoadLists(&device.GetControl());
    }
    Trace Load(const char* name)
    {
        device.TakeTrace();
        device.GetControl().Load(name);
        return device.TakeTrace();
    }

    std::unique_ptr<DTmDesc> desc;
    TestTraceDevice device{DDrDevice::BusSimulated};
    DTmChannelCntrlStd cntrl;
};

TEST(DTmChannelCntrlStd, SetupWordsWithTheirStrobes)
{
    ChannelCntrlRig rig;
    EXPECT_EQ(rig.cntrl.GetNbrTimings(), 12);
    EXPECT_EQ(rig.cntrl.GetInputType(), 1);
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    for (int32_t t = 0; t < 13; ++t) {
        parameters.timings[t] = {t % 3 == 0 ? 1 : 0, 0x100 * t + t};
        parameters.corrections[t] = 0x100 + t;
    }
    parameters.timingEnable = 0x1FFE;
    parameters.vetoThreshold = 0x1ABC;
    rig.cntrl.MakeSetup(parameters);
    const Trace trace = rig.Load("Setup");
    EXPECT_EQ(trace, (Trace{
                         "W 0400 00000049", // edges of timings 6, 9, 12
                         "W 0440 00000012", // timings 0 and 3 at bits 1 and 4
                         "W 0464 8ABC0000", // veto, high half
                         "W 0464 00008000", // common, low half
                         "W 0458 81010000", "W 0458 00008202", "W 044C 83030000", "W 044C 00008404",
                         "W 0428 85050000", "W 0428 00008606", "W 041C 87070000", "W 041C 00008808",
                         "W 0410 89090000", "W 0410 00008A0A", "W 0404 8B0B0000", "W 0404 00008C0C",
                         "W 2120 00000000", "W 2124 02010101", "W 2128 04010301", "W 212C 06010501",
                         "W 2130 08010701", "W 2134 0A010901", "W 2138 0C010B01",
                     }));
}

TEST(DTmChannelCntrlStd, CaliberWordsMaskedToTwelveBits)
{
    ChannelCntrlRig rig;
    DTmCaliberTDC caliber(2047, 0x1000);
    caliber.pairs[12] = {0x123, 0xFFF};
    rig.cntrl.MakeCaliber(caliber);
    const Trace trace = rig.Load("Caliber");
    ASSERT_EQ(trace.size(), 26u);
    EXPECT_EQ(trace[0], "W 0468 000087FF");
    EXPECT_EQ(trace[1], "W 0460 000087FF");
    EXPECT_EQ(trace[12], "W 0408 00008123");
    EXPECT_EQ(trace[13], "W 0468 80000000");
    EXPECT_EQ(trace[25], "W 0408 8FFF0000");
}

} // namespace

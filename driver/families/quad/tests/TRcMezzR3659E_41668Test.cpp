#include "BrisaRig.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcADCQuad_EV8AQ160.h"
#include "TRcADCQuad_EV8AQ160ConfigMezz41668.h"
#include "DDrCalProgress.h"
#include "TRcCalAdcMap.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcChanConf.h"
#include "TRcChannelCntrlJibManConst.h"
#include "TRcMezzR3659E_41668.h"
#include "TestCalMeasures.h"
#include "TestCalPayload.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace brisa_mezzanine_test {

using Trace = std::vector<std::string>;

std::string Line(const char* kind, uint32_t address, uint32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s %04X %08X", kind, address, value);
    return text;
}

// Mezzanine 0 of a Brisa board on the recording device, its channels' setups
// in a one-module instrument.
class MezzanineRig : public BrisaRig
{
protected:
    MezzanineRig()
        : mezzanine(attributes, nullptr, parts, calParts, timers, calDesc, desc, desc, &device.GetControl(),
                    0, 0, 1, -1)
    {
        setup.AddChannel(*mezzanine.GetChanDesc(0));
        setup.AddChannel(*mezzanine.GetChanDesc(1));
    }
    Trace Execute(HW_ListExec& list)
    {
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        Trace trace = device.TakeTrace();
        std::erase_if(trace, [](const std::string& line) { return line.rfind("sleep", 0) == 0; });
        return trace;
    }
    Trace ConfigureAdc(DDrStatus& status)
    {
        EXPECT_LT(setup.Update().GetSeverity(), 2);
        HW_ListExec list("adc");
        status = mezzanine.GetAdc().ConfFull(list, setup, setup.conf);
        EXPECT_GE(list.GetSettling().Get(), 10u);
        return Execute(list);
    }

    TRcCalTimers timers{attributes};
    TRcCalDescBrisa calDesc{1};
    TRcMezzR3659E_41668 mezzanine;
    TestPartsDesc setupDesc;
    UTlAttrList setupList{1};
    TestRcInstrSetup setup{setupList, setupDesc};
};

TEST_F(MezzanineRig, RegistersChannelsAndCalibrationParts)
{
    const TRcADCQuad_EV8AQ160& adc = mezzanine.GetAdc();
    EXPECT_EQ(adc.GetChipRegister(TRcADCQuad_EV8AQ160::ChannelSelect).GetAddress(), 0x423C);
    const HW_RegisterA& gain = adc.GetCoreRegister(2, TRcADCQuad_EV8AQ160::ExtGain);
    EXPECT_EQ(gain.GetName(), "Mezz 0 ADC 0 Ch 2 Ext Gain Register");
    EXPECT_EQ(gain.GetAddress(), 0x4228);
    std::list<HW_RegisterA*> registers;
    mezzanine.GetRegisters(registers);
    EXPECT_EQ(registers.size(), 7u + 4u * 16u);
    EXPECT_TRUE(mezzanine.ContainsChannel(1));
    EXPECT_FALSE(mezzanine.ContainsChannel(2));
    EXPECT_EQ(mezzanine.GetChannelCntrl(2), nullptr);
    EXPECT_EQ(mezzanine.GetChanDesc(1)->GetFrontEndType(), 19);
    EXPECT_EQ(mezzanine.GetNbrChannels(), 2);
    EXPECT_EQ(mezzanine.GetNbrGenChannels(), 0);
    EXPECT_EQ(calParts.Get(TRcCal::IdMezzanine00), static_cast<TRcCal*>(&mezzanine.GetAdcMap()));
    EXPECT_EQ(calParts.Get(TRcCal::IdAdc_Delay), static_cast<TRcCal*>(&mezzanine.GetAdc().GetDelayMap()));
    TRcChanConf conf;
    int32_t value = 0;
    EXPECT_EQ(mezzanine.TestCalParam(conf, 5, 0, 0, 0, 0, 0, 0, &value, nullptr).GetCode(), VI_SUCCESS);
    conf.intChan = -1;
    EXPECT_EQ(mezzanine.TestCalParam(conf, 6, 0, 0, 0, 0, 0, 0, &value, nullptr).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
}

// Uncalibrated cores take gain 128, offset 80 and the default phase, one
// Channel Select write before each core's four writes.
TEST_F(MezzanineRig, AdcConfigurationGoldenTraceWithoutCalibration)
{
    DDrStatus status;
    const Trace trace = ConfigureAdc(status);
    EXPECT_EQ(status.GetCode(), MORVANE_WARN_NOT_CALIBRATED);
    const uint32_t phase =
        static_cast<uint32_t>(TRcCalibratorDelay::GetCalConstantsValue(calDesc.GetDelay()).defaultCode);
    Trace expected = {Line("W", 0x4204, 0x3C6)};
    for (uint32_t core = 0; core < 4; ++core) {
        expected.push_back(Line("W", 0x423C, core + 1));
        expected.push_back(Line("W", 0x4228, 128));
        expected.push_back(Line("W", 0x4220, 80));
        expected.push_back(Line("W", 0x4230, std::clamp(phase, 0u, 255u)));
        expected.push_back(Line("W", 0x4240, 0xA8));
    }
    expected.push_back(Line("W", 0x423C, 0));
    EXPECT_EQ(
        std::vector<std::string>(trace.begin(), trace.begin() + std::min(trace.size(), expected.size() - 1)),
        std::vector<std::string>(expected.begin(), expected.end() - 1));
}

// A delay case without a delay cell (the map answers null): counts as an
// empty entry, warns and takes the default code.
TEST_F(MezzanineRig, ADelayCaseWithoutCellCountsAsEmpty)
{
    setup.conf.values.delayCase = 9;
    DDrStatus status;
    const Trace trace = ConfigureAdc(status);
    EXPECT_EQ(status.GetCode(), MORVANE_WARN_NOT_CALIBRATED);
    const auto phase =
        static_cast<uint32_t>(TRcCalibratorDelay::GetCalConstantsValue(calDesc.GetDelay()).defaultCode);
    EXPECT_NE(std::find(trace.begin(), trace.end(), Line("W", 0x4230, std::min(phase, 255u))), trace.end());
}

TEST_F(MezzanineRig, CoresFollowThePathsChannels)
{
    ASSERT_LT(setup.Update().GetSeverity(), 2);
    const TRcADCQuad_EV8AQ160ConfigMezz41668 config(DDrBoardId(0), 0);
    const TRcChannelSetup* first = setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 0);
    const TRcChannelSetup* second = setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    struct Case
    {
        MvPath path;
        uint32_t control;
        const TRcChannelSetup* cores[4];
    };
    const Case cases[] = {
        {0, 0x3C6, {first, first, second, second}},
        {1, 0x3CB, {second, second, second, second}},
        {2, 0x3C8, {first, first, first, first}},
        {7, 0x3C6, {first, first, first, first}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config.CodeCtrlReg(c.path, 4), c.control) << c.path;
        for (int32_t core = 0; core < 4; ++core) {
            EXPECT_EQ(config.GetChanSetupForAdc(core, c.path, 4, setup), c.cores[core])
                << c.path << " " << core;
        }
    }
}

TEST_F(MezzanineRig, TestSignalsPowerAndTemperature)
{
    DDrStatus status;
    ConfigureAdc(status);
    HW_ListExec list("signals");
    mezzanine.ConfigureForTorChannelAlignCal(list);
    mezzanine.EndTorAdcPortCal(list);
    mezzanine.ConfigureForTorWindowCaptureCal(list);
    EXPECT_EQ(Execute(list), (Trace{Line("W", 0x4214, 0), Line("W", 0x4204, 0x13C6), Line("W", 0x4204, 0x3C6),
                                    Line("W", 0x4214, 1), Line("W", 0x4204, 0x13C6)}));

    HW_ListExec power("power");
    EXPECT_EQ(mezzanine.Init(power).GetCode(), VI_SUCCESS);
    EXPECT_EQ(mezzanine.Power(power, DDrPart::PowerDown).GetCode(), VI_SUCCESS);
    EXPECT_EQ(mezzanine.Power(power, DDrPart::PowerUp).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Execute(power), (Trace{Line("W", 0x4300, 1), Line("W", 0x4300, 0), Line("W", 0x4300, 1)}));

    struct Case
    {
        uint32_t word;
        double degrees;
    };
    for (const Case& c : {Case{50u << 19, 3.125}, Case{0xFFF80000u, -0.0625}, Case{0x0007FFFFu, 0.0}}) {
        device.Script(0x4118, {c.word});
        double degrees = 0.0;
        EXPECT_EQ(mezzanine.GetAdcTemperature(0, degrees).GetCode(), VI_SUCCESS);
        EXPECT_DOUBLE_EQ(degrees, c.degrees) << std::hex << c.word;
    }
    double degrees = 0.0;
    EXPECT_EQ(mezzanine.GetAdcTemperature(1, degrees).GetCode(), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(degrees, -1.0);
}

// A temperature the module did not answer is no temperature: the value
// stays at -1, as for an ADC the mezzanine does not have.
TEST_F(MezzanineRig, AnUnreadTemperatureStaysUnknown)
{
    device.Script(0x4118, {50u << 19});
    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    double degrees = 0.0;
    EXPECT_EQ(mezzanine.GetAdcTemperature(0, degrees).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(degrees, -1.0);
}

// Calibrated cores take the calibration's gain, clipped to a byte; with
// every core calibrated and delay case 0 nothing warns.
TEST_F(MezzanineRig, CalibratedCoresClipTheirGain)
{
    ASSERT_LT(setup.Update().GetSeverity(), 2);
    const double rate = setup.conf.GetADCSampleRate();
    for (int32_t channel = 0; channel < 2; ++channel) {
        const TRcChannelSetup& chan = *setup.GetSetupOfChannel_IntNb(DDrBoardId(0), channel);
        TRcCalibratorOffsetRelAndGain* calibration = mezzanine.GetAdcMap().GetCalVal(TRcCalAdcIndex(
            chan.GetMultiInput(), chan.GetCalImpIndex(), setup.luv.GetPath(), chan.GetBandWidthLimit(),
            chan.GetFullScale(UTlVar::Status::Coherent), setup.conf.GetDelayCase()));
        ASSERT_NE(calibration, nullptr);
        for (int32_t core = 0; core < 4; ++core) {
            calibration->RestoreADCGain(core, rate, core < 2 ? 300 : 100 + core);
        }
    }
    DDrStatus status;
    const Trace trace = ConfigureAdc(status);
    EXPECT_EQ(status.GetCode(), VI_SUCCESS);
    const auto gains = [&] {
        Trace found;
        std::copy_if(trace.begin(), trace.end(), std::back_inserter(found),
                     [](const std::string& line) { return line.rfind("W 4228 ", 0) == 0; });
        return found;
    }();
    EXPECT_EQ(gains, (Trace{Line("W", 0x4228, 255), Line("W", 0x4228, 255), Line("W", 0x4228, 102),
                            Line("W", 0x4228, 103)}));
}

// The mezzanine's calibration is its map's: saved, cleared and loaded
// through the mezzanine, the map holds what it would through its own calls.
TEST_F(MezzanineRig, CalibrationForwardsToTheMap)
{
    const double rate = setup.conf.GetADCSampleRate();
    const TRcCalAdcIndex index(0, 0, 0, 0, 22, 0);
    mezzanine.GetAdcMap().GetCalVal(index)->RestoreADCGain(2, rate, 140);
    const auto saved = [](const auto& part) {
        TRcCalBinFileBufferOut out;
        EXPECT_EQ(part.CalSaveTo(out).GetCode(), VI_SUCCESS);
        return TestCalPayload::BytesOf(out);
    };
    const std::vector<uint8_t> before = saved(mezzanine);
    EXPECT_EQ(before, saved(mezzanine.GetAdcMap()));

    mezzanine.GetAdcMap().GetCalVal(index)->RestoreADCGain(2, rate, 90);
    TestCalPayload file;
    ASSERT_EQ(file.Open(before).GetCode(), VI_SUCCESS);
    EXPECT_EQ(mezzanine.CalLoadFrom(file.in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(mezzanine.GetAdcMap().Get(index)->GetADCGain(2, rate), 140);

    std::vector<std::string> journal;
    TestCalMeasures measures(setupDesc, journal);
    const TRcCalFlags flags(0, -1, 0, nullptr);
    const TRcCalSeqSetup step;
    mezzanine.CalClear(measures, flags, step);
    const std::vector<uint8_t> cleared = saved(mezzanine);
    TestCalPayload again;
    ASSERT_EQ(again.Open(before).GetCode(), VI_SUCCESS);
    ASSERT_EQ(mezzanine.GetAdcMap().CalLoadFrom(again.in).GetCode(), VI_SUCCESS);
    mezzanine.GetAdcMap().CalClear(measures, flags, step);
    EXPECT_EQ(cleared, saved(mezzanine.GetAdcMap()));

    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    EXPECT_EQ(mezzanine.Calibrate(flags, step, measures, log, 0, 25.0, progress).Get(),
              TRcCalStatus::CalNotSupported)
        << "a step naming no channel of the board";
    mezzanine.CalCsvOutput(setup.luv, log);
}

} // namespace brisa_mezzanine_test

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "PartsTestBoard.h"
#include "TRcCalAdcMap.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlJibManConst.h"
#include "TRcChannelSetup.h"
#include "TestRcSetups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace brisa_man_const_test {

using Trace = std::vector<std::string>;

// The front end of internal channel 0 of a front-end kind on the recording
// device, with the setups of a one-module instrument.
class ManConstRig : public PartsTestBoard, public testing::Test
{
protected:
    explicit ManConstRig(TRcChanDesc::FrontEndType kind = 19)
        : chanDesc(desc, desc, nullptr, 0, 1, -1, kind), setup(setupList, desc),
          adcMap(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, desc),
          cntrl(parts, calParts, timers, calDesc, desc, chanDesc, &device.GetControl(), adcMap),
          base(static_cast<uint32_t>(chanDesc.GetMezzanineAddress()))
    {
        setup.AddChannel(chanDesc);
    }
    // Coupling DC, the impedance (1 1 MOhm, 2 50 Ohm) and the full scale.
    void Select(int32_t impedance, double volts)
    {
        const int32_t user = chanDesc.GetUserChanNbr();
        setupList.SetAttrLong(user, "chCoupling", 1, false);
        setupList.SetAttrLong(user, "chImpedance", impedance, false);
        setupList.SetAttrDouble(user, "chFullScale", volts, false);
        setupList.SetAttrDouble(user, "chOffset", volts / 2, false);
        ASSERT_LT(setup.Update().GetSeverity(), 2);
    }
    Trace Configure(DDrStatus* status = nullptr)
    {
        HW_ListExec list("full");
        const DDrStatus result = cntrl.ConfFull(list, setup, setup.conf);
        if (status != nullptr) {
            *status = result;
        }
        EXPECT_GE(list.GetSettling().Get(), 300u);
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        Trace trace = device.TakeTrace();
        std::erase_if(trace, [](const std::string& line) { return line.rfind("W ", 0) != 0; });
        return trace;
    }
    void ScriptConstants(uint32_t attenuation, uint32_t third, uint32_t fourth, uint32_t interrupt)
    {
        device.Script(base + 12, {0, attenuation});
        device.Script(base + 20, {third});
        device.Script(base + 24, {fourth});
        device.Script(base + 28, {interrupt, 0x33333333});
    }

    TRcChanDesc chanDesc;
    TestRcInstrSetup setup;
    TRcCalAdcMap adcMap;
    TRcChannelCntrlJibManConst cntrl;
    uint32_t base;
};

// Before the constants are read the attenuator counts as exact: a 50 Ohm
// scale of the corrected range codes as with a factor read as 1.0, never
// with a negative attenuation.
TEST_F(ManConstRig, TheAttenuatorIsExactUntilTheConstantsAreRead)
{
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), 1.0);
    Select(2, 2.0);
    const Trace unread = Configure();
    ScriptConstants(0x00800000, 0, 0, 0);
    ASSERT_EQ(cntrl.RetrieveCPLDValues().GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), 1.0);
    EXPECT_EQ(Configure(), unread);
    ScriptConstants(0x00000000, 0, 0, 0);
    ASSERT_EQ(cntrl.RetrieveCPLDValues().GetCode(), VI_SUCCESS);
    EXPECT_NE(Configure(), unread) << "a factor of 0.935 moves the offset";
}

TEST_F(ManConstRig, TheConstantsAreReadAndWrittenBack)
{
    ScriptConstants(0x00900000, 0x22200000, 0x0AA00000, 0x0BB00000);
    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), 1.0 + 16 * 0.065 / 128);
    EXPECT_EQ(cntrl.GetCorrectionValueA(), 0x0AA00000u);
    EXPECT_EQ(cntrl.GetCorrectionValueB(), 0x0BB00000u) << "the second constant from the interrupt register";
    Trace trace = device.TakeTrace();
    ASSERT_GE(trace.size(), 4u);
    const Trace tail(trace.end() - 4, trace.end());
    char third[32];
    char fourth[32];
    std::snprintf(third, sizeof third, "W %04X 22200000", base + 20);
    std::snprintf(fourth, sizeof fourth, "W %04X 0AA00000", base + 24);
    EXPECT_EQ(tail, (Trace{third, "wait 30", fourth, "wait 600"}));

    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), 1.0 + 16 * 0.065 / 128);
    EXPECT_EQ(cntrl.GetCorrectionValueA(), 0x0AA00000u);
    trace = device.TakeTrace();
    EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](const std::string& line) {
        return line[0] == 'W';
    })) << "a failed read writes nothing back";
}

TEST_F(ManConstRig, AFullConfigurationWithoutTriggerOrCalibration)
{
    Select(1, 2.0);
    DDrStatus status;
    const Trace trace = Configure(&status);
    EXPECT_EQ(status.GetCode(),
              setup.luv.IsChannelValid(chanDesc) ? MORVANE_WARN_NOT_CALIBRATED : VI_SUCCESS);
    EXPECT_FALSE(trace.empty());
    HW_ListExec list("none");
    EXPECT_EQ(
        cntrl.ConfigureForNewSetup(setup.luv, *setup.channels[0], setup.trigger, setup.conf, nullptr).Get(),
        0u);
    EXPECT_EQ(cntrl.Init(list).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cntrl.Power(list, DDrPart::PowerState{}).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(list.Size(), 0u);
    cntrl.AddToLoadLists(&device.GetControl());
    device.TakeTrace();
    device.GetControl().Load("FullSetup");
    EXPECT_TRUE(TestTraceDevice::WrittenTo(device.TakeTrace(), base + 12).empty()) << "no load lists";
}

// A calibration file may hold any offset code, the ends of the 32-bit range
// among them: the front end moves the offset DAC the other way, to the end
// of its range, without leaving the range of the code.
TEST_F(ManConstRig, AnOffsetCodeAtTheEndsOfItsRangeMovesTheDacToItsOtherEnd)
{
    Select(2, 2.0);
    const TRcChannelSetup& user = *setup.channels[0];
    const TRcCalAdcIndex index(user.GetMultiInput(), user.GetCalImpIndex(), setup.luv.GetPath(),
                               user.GetBandWidthLimit(), user.GetFullScale(UTlVar::Status::Coherent),
                               setup.conf.GetDelayCase());
    const uint32_t top = static_cast<uint32_t>(chanDesc.GetOffDACCodes() - 1);
    struct Case
    {
        int32_t code;
        uint32_t dac;
    };
    for (const Case& c : {Case{std::numeric_limits<int32_t>::min(), top << 16},
                          Case{std::numeric_limits<int32_t>::max(), 0u}}) {
        SCOPED_TRACE(c.code);
        TRcCalAdcMap saved(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, desc);
        saved.GetCalVal(index)->RestoreDeltaOffset(chanDesc, setup.conf.GetADCSampleRate(), c.code);
        TRcCalBinFileBufferOut file;
        ASSERT_EQ(saved.CalSaveTo(file).GetCode(), VI_SUCCESS);
        TRcCalBinFileBufferIn in(file.GetBuffer(), file.GetLength());
        ASSERT_EQ(adcMap.CalLoadFrom(in).GetCode(), VI_SUCCESS);
        char dac[16];
        std::snprintf(dac, sizeof dac, "%08X", c.dac);
        EXPECT_EQ(TestTraceDevice::WrittenTo(Configure(), base + 16), dac);
    }
}

TEST_F(ManConstRig, CPLDInformation)
{
    device.Script(base + 28, {0, 0x1ABC0000});
    device.Script(base + 24, {0, 0x0CD00000});
    EXPECT_EQ(cntrl.GetCPLDInfo(0), 0xBC);
    EXPECT_EQ(cntrl.GetCPLDInfo(1), 0x1A);
    EXPECT_EQ(cntrl.GetCPLDInfo(3), 0xCD);
    EXPECT_EQ(cntrl.GetCPLDInfo(6), -1) << "front-end type 4 only";
    EXPECT_EQ(cntrl.GetCPLDInfo(7), -1);
    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.GetCPLDInfo(0), -1) << "a failed read";
}

} // namespace brisa_man_const_test

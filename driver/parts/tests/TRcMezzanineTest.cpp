#include <gtest/gtest.h>

#include "DDrPartList.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcMezzanineA.h"
#include "TRcQvk.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"

#include <string>
#include <vector>

namespace mezzanine_test {

using Trace = std::vector<std::string>;

// A mezzanine with no channel of its own.
class EmptyMezzanine : public TRcMezzanineA
{
public:
    EmptyMezzanine(DDrPartList& list, int32_t index) : TRcMezzanineA(list, "Empty", index, 0, 0, 0, 0, 0) {}

    DDrStatus Power(HW_ListExec&, const PowerState&) override { return DDrStatus(); }
    DDrStatus Init(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus Reset(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus DeviceIO(DDrPartIO&) override { return DDrStatus(); }
    DDrStatus GetRegisters(std::list<HW_RegisterA*>&) override { return DDrStatus(); }
    DDrStatus ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&) override
    {
        return DDrStatus();
    }
    DDrStatus ConfReload(HW_ListExec&) override { return DDrStatus(); }
    bool ContainsChannel(int32_t) const override { return false; }
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    const TRcChanDesc* GetChanDesc(int32_t) const override { return nullptr; }
    int32_t GetNbrChannels() const override { return 0; }
    int32_t GetNbrDigChannels() const override { return 0; }
    int32_t GetNbrGenChannels() const override { return 0; }
    int32_t GetLastCalTimeStamp(const TRcChanConf&) const override { return 0; }
    std::string GetLastCalTimeStampString(const TRcChanConf&) const override { return {}; }
    double GetLastCalTemperature(const TRcChanConf&) const override { return 0.0; }
    DDrStatus GetAdcTemperature(int32_t, double&) const override { return DDrStatus(); }
    DDrStatus TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit, int32_t,
                           int32_t, int32_t, int32_t, int32_t*, double*) override
    {
        return DDrStatus();
    }
    DDrStatus TestDelayCurve(TRcCalibratorMeasuresA&, const TRcChanDesc&, MvPath, int32_t, double, int32_t,
                             double, double, double*, double*) override
    {
        return DDrStatus();
    }
    DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA&, const TRcChanDesc&, MvPath, double, int32_t, double*,
                                double*) override
    {
        return DDrStatus();
    }
};

TEST(TRcMezzanineA, IdentityAndCalibrationHooks)
{
    DDrPartList parts;
    EmptyMezzanine first(parts, 0);
    EmptyMezzanine second(parts, 1);
    EXPECT_EQ(first.GetId(), 3);
    EXPECT_EQ(second.GetId(), 4);
    HW_ListExec list("hooks");
    EXPECT_EQ(first.ConfigureForTorWindowCaptureCal(list).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(first.ConfigureForTorChannelAlignCal(list).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(first.EndTorAdcPortCal(list).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(list.Size(), 0u);
}

TEST(TRcMezzanineA, CpldReadAnswersTheSecondRead)
{
    TestTraceDevice device;
    HW_Reg32Bit reg(&device.GetControl(), "CPLD", 0x2040);
    device.Script(0x2040, {0x11, 0x22});
    EXPECT_EQ(TRcMezzanineA::GetCPLDReg(&device.GetControl(), &reg), 0x22u);
    EXPECT_EQ(device.TakeTrace(), (Trace{"R 2040 = 00000011", "wait 30", "R 2040 = 00000022", "wait 30"}));
}

TEST(TRcQvk, RegistersBehindTheMezzanine)
{
    TestPartsDesc desc;
    TestTraceDevice device;
    const TRcChanDesc channel(TRcChanDesc(desc, desc, nullptr, 0, 1, -1), 0, 2, 2);
    const size_t before = device.GetControl().GetRegisters().size();
    TRcQvk qvk(&device.GetControl(), channel);
    const std::vector<HW_RegisterA*>& registers = device.GetControl().GetRegisters();
    ASSERT_EQ(registers.size(), before + 3);
    EXPECT_EQ(registers[before]->GetName(), std::string("Ch2 QVK SPI Control Register"));
    EXPECT_EQ(registers[before + 2]->GetAddress(), channel.GetMezzanineAddress() + 0xF8);
    HW_RegisterA* level = qvk.SetRawTrigLevel(200, 0);
    EXPECT_EQ(level, registers[before]);
    EXPECT_EQ(level->RequestedVal(), 0u);
}

} // namespace mezzanine_test

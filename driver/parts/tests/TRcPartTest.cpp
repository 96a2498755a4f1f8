#include <gtest/gtest.h>

#include "DDrPartList.h"
#include "DDrStatus.h"
#include "DDrLogicDevId.h"
#include "DDrPartIO.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcIoRocket.h"
#include "TRcPart.h"
#include "TestDigitizerCntrl.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"

#include <string>
#include <vector>

namespace part_test {

using Trace = std::vector<std::string>;

class PlainPart : public TRcPart
{
public:
    PlainPart(DDrPartList& list, const std::string& name, Id id) : TRcPart(list, name, 1, 2, 3, 4, 5, id) {}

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
};

TEST(TRcPart, PartsStandInTheirBoardsListInTheOrderTheyWereMade)
{
    DDrPartList parts;
    PlainPart first(parts, "first", TRcPart::IdGeneric);
    PlainPart channel(parts, "channel 2", TRcPart::IdChannelCntrl0 + 2);
    PlainPart memory(parts, "memory", TRcPart::IdDDrMemory0 + 1);
    EXPECT_EQ(std::vector<DDrPart*>(parts.begin(), parts.end()),
              (std::vector<DDrPart*>{&first, &channel, &memory}));
    EXPECT_EQ(channel.GetId(), 8);
    EXPECT_EQ(memory.GetId(), 16);
    EXPECT_EQ(channel.GetName(), "channel 2");
    EXPECT_EQ(memory.GetValue(4), 5);
}

TEST(TRcDigitizerCntrlA, AControllerThatOverridesNothingAnswersTheDefaults)
{
    TestPartsDesc desc;
    const TRcChanDesc chanDesc(desc, desc, nullptr, 0, 1, -1);
    TestDigitizerCntrl cntrl(desc, chanDesc, 3);
    TRcDigitizerCntrlA& base = cntrl;
    EXPECT_EQ(base.GetIndex(), 3);
    EXPECT_EQ(&base.GetChanDesc(), &chanDesc);
    EXPECT_EQ(&base.GetDesc(), &desc);
    EXPECT_EQ(base.ReadSparSvValue(0), -1);
    EXPECT_EQ(base.GoToNextBank().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    int32_t first = 7;
    int32_t second = 8;
    EXPECT_EQ(base.TestDDrMemory(0, 1, 2, &first, &second).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    EXPECT_EQ(base.SelfCheck().GetCode(), VI_SUCCESS);
    EXPECT_EQ(base.ResetTimeStamps().GetCode(), VI_SUCCESS);
    EXPECT_EQ(base.EndDataReadout(), 0);
    HW_ListExec list("init");
    EXPECT_EQ(base.ConfigureForInit(list).Get(), 0u);
    EXPECT_EQ(list.Size(), 0u);
}

TEST(TRcIoRocket, TheReferenceFollowsTheDataRateAndIsOffOutsideTheTable)
{
    TestTraceDevice device;
    DDrPartList parts;
    const TRcIoRocket rocket(&device.GetControl(), true, parts);
    const uint32_t values[] = {0x00000000, 0x82110000, 0x84190000, 0x84140000, 0x84110000,
                               0x86110000, 0x82200000, 0x82200000, 0,          0};
    for (int32_t code = 0; code < 10; ++code) {
        EXPECT_EQ(static_cast<uint32_t>(
                      rocket.GetOdlTxDataRateValue(static_cast<TRcSupportSetup::OdlTxBitRateType>(code))),
                  values[code])
            << code;
    }
    EXPECT_EQ(rocket.GetOdlTxDataRateValue(static_cast<TRcSupportSetup::OdlTxBitRateType>(-1)), 0);
    EXPECT_EQ(rocket.GetName(), "TRcIoRocket");
    EXPECT_EQ(rocket.GetValue(0), 50);
    EXPECT_EQ(rocket.GetValue(4), 10);
    EXPECT_EQ(std::vector<DDrPart*>(parts.begin(), parts.end()), std::vector<DDrPart*>{parts.front()});
}

TEST(TRcIoRocket, ResetTurnsTheReferenceOffThenInitialisesItAndANewRateGoesOutAtOnce)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        TestTraceDevice device;
        DDrPartList parts;
        TRcIoRocket rocket(&device.GetControl(), enabled, parts);
        HW_ListExec list("reset");
        EXPECT_EQ(rocket.Reset(list).GetCode(), VI_SUCCESS);
        EXPECT_EQ(rocket.Power(list, DDrPart::PowerUp).GetCode(), VI_SUCCESS);
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        const std::string init = enabled ? "W 0B30 82200000" : "W 0B30 00000000";
        EXPECT_EQ(device.TakeTrace(), (Trace{"W 0B30 00000000", init, init}));
        EXPECT_EQ(list.GetCommands()[1].comment, enabled ? " -> Enable the rocket IO PLL" : "");

        EXPECT_EQ(rocket.SetOdlTxDataRateRegister(TRcSupportSetup::Odl2_5G).GetCode(), VI_SUCCESS);
        EXPECT_EQ(device.TakeTrace(), Trace{"W 0B30 84140000"});
        device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(rocket.SetOdlTxDataRateRegister(TRcSupportSetup::OdlNone).GetCode(),
                  MORVANE_ERROR_IO_WRITE);
        const DDrLogicDevId id;
        DDrPartIO request(id, 0, 0, nullptr, 0, 0);
        EXPECT_EQ(rocket.DeviceIO(request).GetCode(), VI_SUCCESS);
        EXPECT_TRUE(device.TakeTrace().empty());
        std::list<HW_RegisterA*> registers;
        EXPECT_EQ(rocket.GetRegisters(registers).GetCode(), VI_SUCCESS);
        ASSERT_EQ(registers.size(), 1u);
        EXPECT_EQ(registers.front()->GetAddress(), 0xB30);
    }
}

} // namespace part_test

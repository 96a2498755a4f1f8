#include "BrisaRig.h"
#include "DDrLogicDevFpgaBrisa.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTimers.h"
#include "TRcFamilyQuad.h"
#include "TRcSupportCntrl.h"
#include "TRcTimebaseCntrlBrisa.h"
#include "TestIniFile.h"

#include <set>

namespace brisa_parts_test {

class TRcQuadPartsTest : public BrisaRig
{
protected:
    TestIniFile ini;
    TRcCalTimers timers{attributes};
    TRcCalDescBrisa calDesc{1};
};

TEST_F(TRcQuadPartsTest, TheTimebaseOwnsItsChipsAndAnswersTheTdcOfTheCalibrator)
{
    TRcTimebaseCntrlBrisa timebase(parts, calParts, timers, calDesc, attributes, desc, &device.GetControl(),
                                   ini);
    EXPECT_EQ(timebase.GetExtClockLevel().GetAddress(), 0xA14);
    EXPECT_EQ(timebase.GetBaseTrigDelayOnZKBus(), 0.0);
    EXPECT_EQ(timebase.GetFENCtrl(0), 0);
    TRcCalibratorTDCBrisa reference(nullptr, attributes, DDrBoardId(0), 0);
    EXPECT_EQ(timebase.GetTDCWidth(1e9), reference.GetTDCWidth(1e9));
    EXPECT_EQ(timebase.GetTDCTimePerBin(2e9), reference.GetTimePerBin(2e9));
    EXPECT_EQ(calParts.Get(TRcCal::IdFEN863_BaseBoard_CalTDC), static_cast<TRcCal*>(&timebase.GetFEN863()));
    double periods = -1.0;
    EXPECT_EQ(attributes.GetAttrDouble(0, "CALTDCPERIODS", &periods).GetCode(), VI_SUCCESS);
    EXPECT_EQ(periods, reference.GetTDCPeriodsMeasured());
    HW_ListExec list("none");
    EXPECT_EQ(timebase.GetFEN863().Power(list, DDrPart::PowerState{}).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(timebase.GetFEN863().ConfReload(list).GetCode(), VI_SUCCESS);
    EXPECT_EQ(list.Size(), 0u);
}

TEST_F(TRcQuadPartsTest, TheExternalClockLevelMovesWithTheTriggerType)
{
    TRcDescBrisa other(MvIface{}, MvDevTypeDigitizer);
    TRcTimebaseCntrlBrisa timebase(parts, calParts, timers, calDesc, attributes, other, &device.GetControl(),
                                   ini);
    EXPECT_EQ(timebase.GetExtClockLevel().GetAddress(), 0xA38);
}

TEST(TRcCalDescBrisa, ConstantSetsByRevisionImpedanceAndFullScale)
{
    struct Case
    {
        int32_t selector;
        MvCalImpIndex impedance;
        MvFixedFS fullScale;
        int32_t offset;
        int32_t gainMaster;
        int32_t gainSlave;
    };
    const Case cases[] = {
        {1, 1, 13, 12, 37, 40}, {1, 1, 14, 12, 36, 39}, {1, 1, 17, 12, 36, 39}, {1, 1, 18, 11, 35, 38},
        {1, 0, 5, 11, 35, 38},  {0, 1, 13, 7, 37, 40},  {0, 1, 15, 6, 36, 39},  {-3, 0, 2, 5, 35, 38},
    };
    for (const Case& c : cases) {
        const TRcCalDescBrisa desc(c.selector);
        EXPECT_EQ(desc.GetAbsoluteOffset(c.fullScale, c.impedance), c.offset)
            << c.selector << " " << c.fullScale;
        EXPECT_EQ(desc.GetGainMaster(c.fullScale, c.impedance), c.gainMaster);
        EXPECT_EQ(desc.GetGainSlave(c.fullScale, c.impedance), c.gainSlave);
        EXPECT_EQ(desc.GetRelativeOffset(c.fullScale, c.impedance), 11);
    }
    const TRcCalDescBrisa desc(1);
    EXPECT_EQ(desc.GetCalibrationFrequencies(1, {}), (std::set<double>{2e9, 4e9}));
    EXPECT_EQ(desc.GetCalibrationFrequencies(0, {}), (std::set<double>{1e9, 2e9}));
    std::set<double> tdc{5e8};
    desc.GetTDCFrequencies(tdc);
    EXPECT_EQ(tdc, (std::set<double>{5e8, 1e9, 2e9}));
    EXPECT_EQ(desc.GetNbrPoints(0), 20000);
    EXPECT_EQ(desc.GetNbrPoints(1), 40000);
    EXPECT_TRUE(desc.GetIsPointsXNbrADCS(17, 1));
    EXPECT_FALSE(desc.GetIsPointsXNbrADCS(18, 1));
    EXPECT_TRUE(desc.GetSkipSampEffCal());
    EXPECT_EQ(desc.GetDelay(), 15);
}

// The support controller makes register configuration 3's device through the
// family's maker; without one it makes none.
TEST_F(TRcQuadPartsTest, TheSupportControllerMakesTheBrisaFpgaThroughTheHook)
{
    TRcFamilyQuad::Register();
    const TRcSupportCntrl::RegConf3Maker installed = TRcSupportCntrl::SetRegConf3Maker(nullptr);
    EXPECT_EQ(installed, &DDrLogicDevFpgaBrisa::Make);
    {
        TRcSupportCntrl without(parts, calParts, attributes, desc, desc, &device.GetControl(), ini,
                                "R3659E663");
        EXPECT_EQ(without.GetFPGA(0, 0), nullptr);
    }
    TRcSupportCntrl::SetRegConf3Maker(installed);
    TRcSupportCntrl support(parts, calParts, attributes, desc, desc, &device.GetControl(), ini, "R3659E663");
    auto* fpga = dynamic_cast<DDrLogicDevFpgaBrisa*>(support.GetFPGA(0, 0));
    ASSERT_NE(fpga, nullptr);
    EXPECT_EQ(fpga->GetFPGAInfos(), "Loaded from attached FPGA EEPROM");
    char header[256] = {};
    EXPECT_EQ(fpga->GetHdrInfo("S Date", header).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(fpga->Clear().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(fpga->GetFirmwareP()->GetRegP(TRcFpgaFirmwareBrisa::IndData)->GetAddress(), 0x8000);
}

} // namespace brisa_parts_test

#include <gtest/gtest.h>

#include "DDrChanSetupA.h"
#include "DDrDeviceSim.h"
#include "HW_RegisterA.h"
#include "MorvnCalibrationFixture.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcInstr.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"
#include "TestTriggerPlant.h"
#include "TestTriggerSimBoard.h"

#include <memory>
#include <string>

// The trigger calibration of the test family's "KX823" through the C
// interface: its board's simulated module has a trigger comparator behind
// its registers, and its calibration runs the internal-trigger map of one
// input channel on the calibration setup.
namespace morvn_d1_trigger_calibration_test {

constexpr ViInt32 OneVolt = 22;
// The trigger is calibrated in full-scale classes, 0.5 V the lowest.
constexpr ViInt32 FiftyOhmClass = 20;
constexpr ViInt32 ParamGain = 6;
constexpr ViInt32 ParamOffsetPos = 7;
constexpr ViInt32 ParamOffsetNeg = 8;
constexpr ViInt32 ParamOffsetAC = 9;

class MorvnD1TriggerCalibration : public MorvnCalibrationFixture
{
protected:
    void SetUp() override
    {
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &TestTriggerSimBoard::Make);
        MorvnCalibrationFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_simBoard = dynamic_cast<TestTriggerSimBoard*>(&m_board->GetDevice());
        ASSERT_NE(m_simBoard, nullptr);
        m_channel = m_board->GetDigChanDesc(
            m_channelIndex == Last ? m_board->GetTRcDesc().GetNbrOfDigChannels() - 1 : m_channelIndex);
        ASSERT_NE(m_channel, nullptr);
        m_user = m_channel->GetUserChanNbr();
        m_measures = std::make_unique<TRcCalibratorMeasuresChar>(m_board, m_board->GetBoardDesc());
        m_measures->SetInstrP(m_instrument, 1.0);
        WirePlant();
        // The channel's internal-trigger map at 1 V with the input,
        // impedance and path the user's setup has, which the test interface
        // asks for.
        CalibrateWith(
            *m_measures, static_cast<TRcCal::Id>(TRcCal::IdJib368_00_CalTrigger + m_channel->GetIntChanNbr()),
            [this] {
                TRcCalSeqSetup step;
                const TRcChannelSetup& user = *m_channel->GetDigSetupUserP();
                step.Add_s32(TRcCalSeqSetupItem::AttrInput, user.GetMultiInput());
                step.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, user.GetCalImpIndex());
                step.Add_s32(TRcCalSeqSetupItem::AttrFullScale, OneVolt);
                step.Add_s32(TRcCalSeqSetupItem::AttrPath, m_measures->GetChanConfUser(*m_channel).path);
                step.Add_s32(TRcCalSeqSetupItem::AttrChannel, m_channel->GetIntChanNbr());
                return step;
            });
    }

    void TearDown() override
    {
        if (m_simBoard != nullptr) {
            m_simBoard->plant = nullptr;
        }
        m_measures.reset();
        MorvnCalibrationFixture::TearDown();
    }

    // The plant reads the channel's calibration setup.
    void WirePlant()
    {
        m_plant.jibLevelsAddress = static_cast<uint32_t>(
            m_board->GetChannelCntrl(m_channel->GetIntChanNbr())->SetRawTrigLevel(255, 0)->GetAddress());
        m_plant.setting = [this] {
            TestTriggerPlant::Setting now;
            const TRcChannelSetup* setup = m_channel->GetDigSetupCalP();
            now.offsetVolts = setup->GetOffset();
            now.fullScaleVolts =
                DDrChanSetupA::ConvertFullScaleToVolts(setup->GetFullScale(UTlVar::Status::Coherent));
            const TRcTriggerSource* source = m_measures->GetTriggerSetup()->GetSetupOfTrigSource(*m_channel);
            now.ac = source->GetCoupling() == 2;
            return now;
        };
        m_simBoard->plant = &m_plant;
    }

    // The trigger parameter of the channel's comparator 0 in DC coupling.
    ViStatus Param(ViInt32 selector, ViInt32* out, ViReal64* outValue,
                   ViInt32 fullScale = FiftyOhmClass) const
    {
        return MorvnD1_readTestCalParam(m_handle, m_user, selector, fullScale, 0.0, 0, 0, 0, 0, 0, 0.0, 0, 0,
                                        out, outValue);
    }

    int32_t Origin(ViInt32 selector) const
    {
        ViInt32 out = -1;
        ViReal64 value = 0.0;
        EXPECT_EQ(Param(selector, &out, &value), VI_SUCCESS);
        return out;
    }

    // The index of the input the fixture calibrates.
    static constexpr int32_t Last = -1;
    int32_t m_channelIndex = 0;
    TestTriggerPlant m_plant;
    TestTriggerSimBoard* m_simBoard = nullptr;
    // The calibrated input and its number in the C interface.
    const TRcChanDesc* m_channel = nullptr;
    ViInt32 m_user = 0;
    std::unique_ptr<TRcCalibratorMeasuresChar> m_measures;
};

// The plant toggles at L = origin - hysteresis / 2 and L + hysteresis at 0 V:
// the origins are L + 1 and L + hysteresis (the hysteresis kept is one
// less), the gain round(30 g) x 2 / 60 and the AC correction (2s - 1) / 2.
TEST_F(MorvnD1TriggerCalibration, CalibrationConvergesToThePlantAndTheTestInterfaceReadsItBack)
{
    m_plant.origin = 130;
    m_plant.hysteresis = 10;
    m_plant.codesPerPercent = 1.75;
    m_plant.acShift = 8;
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    EXPECT_EQ(Origin(ParamOffsetPos), 126);
    EXPECT_EQ(Origin(ParamOffsetNeg), 135);
    ViInt32 ac = 0;
    ViReal64 gain = 0.0;
    EXPECT_EQ(Param(ParamOffsetAC, &ac, &gain), VI_SUCCESS);
    EXPECT_EQ(ac, 7);
    EXPECT_EQ(Param(ParamGain, &ac, &gain), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(gain, 106 / 60.0);

    const std::string lines = CsvLines();
    EXPECT_NE(lines.find(",Comp 0,Trigger,Offset PosSlope,,,,Succeed,,126\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(",Comp 1,Trigger,Offset NegSlope,,,,Succeed,,135\n"), std::string::npos) << lines;
}

TEST_F(MorvnD1TriggerCalibration, ASavedCalibrationLoadsBackOverAnotherOne)
{
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    const int32_t pos = Origin(ParamOffsetPos);
    const int32_t neg = Origin(ParamOffsetNeg);
    const std::string file = m_folder.Path() + "/trigger.cal";
    ASSERT_EQ(Morvn_calSave(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    m_plant.origin += 20;
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    ASSERT_EQ(Origin(ParamOffsetPos), pos + 20);
    ASSERT_EQ(Morvn_calLoad(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    EXPECT_EQ(Origin(ParamOffsetPos), pos);
    EXPECT_EQ(Origin(ParamOffsetNeg), neg);
}

TEST_F(MorvnD1TriggerCalibration, TheTestInterfaceRefusesAFullScaleOutsideTheInputsTriggerClass)
{
    ViInt32 out = 0;
    ViReal64 value = 0.0;
    EXPECT_EQ(Param(ParamOffsetPos, &out, &value, OneVolt), MORVANE_ERROR_SETUP_NOT_AVAILABLE);
}

// The board's last input, whose configuration carries its own internal and
// user numbers as a board configuration fills them: the key the calibration
// stores under and the key the test interface reads must be the same.
class MorvnD1TriggerCalibrationLastInput : public MorvnD1TriggerCalibration
{
protected:
    MorvnD1TriggerCalibrationLastInput() { m_channelIndex = Last; }

    void SetUp() override
    {
        MorvnD1TriggerCalibration::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_conf->numbersOfChannel = true;
        ASSERT_NE(m_channel->GetIntChanNbr(), 0);
    }
};

TEST_F(MorvnD1TriggerCalibrationLastInput, TheTestInterfaceReadsTheInputsOwnCalibration)
{
    // Lower toggle 97: origins 98 and 103, where an uncalibrated key reads
    // 128.
    m_plant.origin = 100;
    m_plant.hysteresis = 6;
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    EXPECT_EQ(Origin(ParamOffsetPos), 98);
    EXPECT_EQ(Origin(ParamOffsetNeg), 103);
}

} // namespace morvn_d1_trigger_calibration_test

#include <gtest/gtest.h>

#include "MorvnCalibrationFixture.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalSeqSetup.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstr.h"
#include "TestDelayMeasures.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"

#include <memory>
#include <string>

// The delay calibration of the test family's "KX823" through the C
// interface: its board lists a delay map, its first channel interleaves
// two converters at 1 GHz whose skews follow their delay codes, and its
// calibration runs the map's cell of path 0.
namespace morvn_d1_delay_calibration_test {

constexpr double Rate = 1e9;
constexpr MvDelayCase DelayCase = 1;
constexpr ViInt32 ParamDelay = 4;
// Constants of 1000 ps over 256 codes, 3 ps tolerance.
constexpr TRcCalibratorDelay::CalConstants Set6 = 6;

class MorvnD1DelayCalibration : public MorvnCalibrationFixture
{
protected:
    void SetUp() override
    {
        MorvnCalibrationFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_conf->values.chanConf = TwoConverters();
        m_channel = m_board->GetDigChanDesc(0);
        ASSERT_NE(m_channel, nullptr);
        m_cell = m_board->ListDelayMap(Set6).Get(TRcCalDelayIndex(0, DelayCase));
        ASSERT_NE(m_cell, nullptr);
        m_measures = std::make_unique<TestDelayMeasures>(m_board, m_board->GetBoardDesc());
        m_measures->SetInstrP(m_instrument, 1.0);
        m_measures->code = [this](int32_t adc) { return m_cell->GetCorrDelay(adc, Rate); };
        m_start = m_cell->GetCorrDelay(1, Rate);
        m_measures->referenceCode = m_start;
        m_measures->psPerCode = -1000.0 / 256;
        // The delay map on the first channel's path 0.
        CalibrateWith(*m_measures, TRcCal::IdBoard_CalDelay, [this] {
            TRcCalSeqSetup step;
            step.Add_s32(TRcCalSeqSetupItem::AttrPath, 0);
            step.Add_s32(TRcCalSeqSetupItem::AttrChannel, m_channel->GetIntChanNbr());
            return step;
        });
    }

    void TearDown() override
    {
        m_measures.reset();
        MorvnCalibrationFixture::TearDown();
    }

    static TRcChanConf TwoConverters()
    {
        TRcChanConf conf;
        conf.delayCase = DelayCase;
        conf.nbrAdc = 2;
        conf.nbrTor = 2;
        conf.adcSampleRate = Rate;
        conf.sampleRate = 2 * Rate;
        for (int32_t j = 0; j < 2; ++j) {
            conf.adcPosOnBoard[j] = j;
            conf.adcPosInTrace[j] = j;
        }
        return conf;
    }

    // The delay code of a converter of the first channel.
    ViStatus Code(ViInt32 adc, ViInt32* code) const
    {
        ViReal64 value = 0.0;
        return MorvnD1_readTestCalParam(m_handle, m_channel->GetUserChanNbr(), ParamDelay, 0, 0.0, 0, 0, 0, 0,
                                        adc, 0.0, 0, 0, code, &value);
    }

    int32_t Code(ViInt32 adc) const
    {
        ViInt32 code = -1;
        EXPECT_EQ(Code(adc, &code), VI_SUCCESS);
        return code;
    }

    const TRcChanDesc* m_channel = nullptr;
    TRcCalibratorDelay* m_cell = nullptr;
    // The slave's code before any calibration, where its skew is measured.
    int32_t m_start = 0;
    std::unique_ptr<TestDelayMeasures> m_measures;
};

// Set 6 at +30 ps: 30 x 256 / -1050 asks -7 codes (rounded), which leave
// 30 - 7 x 3.906 ps, inside the 3 ps tolerance: the slave ends 7 codes
// above its first code, the master keeps its own.
TEST_F(MorvnD1DelayCalibration, CalibrationConvergesToTheSkewAndTheTestInterfaceReadsTheCodes)
{
    m_measures->skewPs = {{1, 30.0}};
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    EXPECT_EQ(Code(1), m_start + 7);
    EXPECT_EQ(Code(0), m_start);

    const std::string lines = CsvLines();
    EXPECT_NE(lines.find(",ADC 1,Delay,DAC,"), std::string::npos) << lines;
    EXPECT_NE(lines.find(",1000000000.000000," + std::to_string(m_start + 7) + "\n"), std::string::npos)
        << lines;
}

TEST_F(MorvnD1DelayCalibration, TheTestInterfaceRefusesAConverterOutsideTheEightOfTheBoard)
{
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    for (const ViInt32 adc : {-1, 8, 1000}) {
        SCOPED_TRACE(adc);
        ViInt32 code = -7;
        EXPECT_EQ(Code(adc, &code), MORVANE_ERROR_SETUP_NOT_AVAILABLE);
        EXPECT_EQ(code, -7);
    }
    ViInt32 code = -7;
    EXPECT_EQ(Code(7, &code), VI_SUCCESS);
}

TEST_F(MorvnD1DelayCalibration, ASavedCalibrationLoadsBackOverAnotherOne)
{
    m_measures->skewPs = {{1, 30.0}};
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    const int32_t slave = Code(1);
    ASSERT_EQ(slave, m_start + 7);
    const std::string file = m_folder.Path() + "/delay.cal";
    ASSERT_EQ(Morvn_calSave(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    m_measures->referenceCode = Code(1);
    m_measures->skewPs = {{1, -40.0}};
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    ASSERT_NE(Code(1), slave);
    ASSERT_EQ(Morvn_calLoad(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    EXPECT_EQ(Code(1), slave);
    EXPECT_EQ(Code(0), m_start);
}

} // namespace morvn_d1_delay_calibration_test

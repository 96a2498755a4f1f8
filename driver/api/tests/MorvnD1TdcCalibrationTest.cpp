#include <gtest/gtest.h>

#include "MorvnCalibrationFixture.h"
#include "MvDrvGeneric.h"
#include "TRcCalResyncIndex.h"
#include "TRcCalResyncMap.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorTDC.h"
#include "TRcChanConf.h"
#include "TRcInstr.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"
#include "TestTdcCalPart.h"
#include "TestTdcPlant.h"

#include <memory>
#include <string>

// The TDC and trigger resynchronisation calibration of the test family's
// "KX823" through the C interface: its board lists a TDC part and a
// resynchronisation map, its TDC codes come from a plant, and its
// calibration runs the TDC, then the map's cell of path 0, on the first
// channel: 2 GS/s of two converters at 1 GHz.
namespace morvn_d1_tdc_calibration_test {

constexpr double AdcRate = 1e9;
constexpr double SampleRate = 2e9;
constexpr MvDelayCase DelayCase = 4;
// Ranges 0 and 1, codes 10..4086 at least 550 apart over two clock periods.
constexpr TRcCalibratorTDC::CalConstants TdcSet = 8;
constexpr TRcCalibratorTDCResynch::CalConstants ResyncSet = 2;

class MorvnD1TdcCalibration : public MorvnCalibrationFixture
{
protected:
    void SetUp() override
    {
        MorvnCalibrationFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_conf->values.adcSampleRate = AdcRate;
        m_conf->values.chanConf.sampleRate = SampleRate;
        m_conf->values.chanConf.adcSampleRate = AdcRate;
        m_conf->values.chanConf.delayCase = DelayCase;
        m_part = &m_board->ListTdc(TdcSet, ResyncSet);
        m_plant = std::make_unique<TestTdcPlant>(
            *m_conf, [this] { return m_part->GetTdc().GetTDCRangeToUse_Internal(AdcRate); });
        m_board->tdcPlant = [this](int32_t segment) { return m_plant->Read(segment); };
        m_measures = std::make_unique<TRcCalibratorMeasuresChar>(m_board, m_board->GetBoardDesc());
        m_measures->SetInstrP(m_instrument, 1.0);
        const auto onFirstChannel = [] {
            TRcCalSeqSetup step;
            step.Add_s32(TRcCalSeqSetupItem::AttrChannel, 0);
            step.Add_s32(TRcCalSeqSetupItem::AttrPath, 0);
            return step;
        };
        CalibrateWith(*m_measures, {{TRcCal::IdFEN863_BaseBoard_CalTDC, onFirstChannel},
                                    {TRcCal::IdFEN863_BaseBoard_CalResync, onFirstChannel}});
    }

    void TearDown() override
    {
        if (m_board != nullptr) {
            m_board->tdcPlant = nullptr;
        }
        m_measures.reset();
        MorvnCalibrationFixture::TearDown();
    }

    // Sync2 and Sync3 codes two periods apart at range 0, and the
    // resynchronised Sync2 codes on the normal and the inverted clock.
    void Script(int32_t sync2, int32_t sync3, int32_t normal, int32_t inverted)
    {
        m_plant->codes = {{0, {sync2, sync3}}};
        m_plant->resync = {normal, inverted};
    }

    TRcCalibratorTDC& Tdc() const { return m_part->GetTdc(); }
    bool Inverted() const
    {
        return m_part->GetResyncMap().GetInvert(TRcCalResyncIndex(0, DelayCase), SampleRate);
    }
    double Delta() const
    {
        return m_part->GetResyncMap().GetDelta(TRcCalResyncIndex(0, DelayCase), SampleRate);
    }

    TestTdcCalPart* m_part = nullptr;
    std::unique_ptr<TestTdcPlant> m_plant;
    std::unique_ptr<TRcCalibratorMeasuresChar> m_measures;
};

// 800 codes over 2 ns give 2.5 ps per code. The normal clock's 150 codes
// leave 150 x 2.5 - 200 = 175 ps after the resynchronisation's pick-up
// delay, short of half a period (500 ps): the clock is inverted and the
// inverted clock's 600 codes are the delta. At the uncalibrated 5 ps per
// code the normal clock would do (550 ps).
TEST_F(MorvnD1TdcCalibration, CalibrationConvergesTheTdcThenTheResyncOnItsTimePerCode)
{
    Script(1000, 1800, 1150, 1600);
    const double timePerBin = 2e-9 / 800;
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    EXPECT_EQ(Tdc().GetTDCRangeToUse_Internal(AdcRate), 0);
    EXPECT_NEAR(Tdc().GetTimePerBin(AdcRate), timePerBin, 1e-18);
    EXPECT_TRUE(Inverted());
    EXPECT_NEAR(Delta(), -600 * timePerBin, 1e-18);

    const std::string lines = CsvLines();
    for (const char* title : {",TDC,Range to use,", ",TDC,TimePerBin [ns],", ",TDC Resync,Invert [Off-On],",
                              ",TDC Resync,Delta delay inverted [s],"}) {
        EXPECT_NE(lines.find(title), std::string::npos) << title << "\n" << lines;
    }
}

TEST_F(MorvnD1TdcCalibration, ASavedCalibrationLoadsBackOverAnotherOne)
{
    Script(1000, 1800, 1150, 1600);
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    const std::string file = m_folder.Path() + "/tdc.cal";
    ASSERT_EQ(Morvn_calSave(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    // 600 codes over 2 ns; the normal clock's 300 codes leave 1000 - 200 =
    // 800 ps, inside half to one and a half periods.
    Script(1000, 1600, 1300, 1600);
    ASSERT_EQ(MorvnD1_calibrate(m_handle), VI_SUCCESS);
    ASSERT_NEAR(Tdc().GetTimePerBin(AdcRate), 2e-9 / 600, 1e-18);
    ASSERT_FALSE(Inverted());
    ASSERT_NEAR(Delta(), -300 * 2e-9 / 600, 1e-18);

    ASSERT_EQ(Morvn_calLoad(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    EXPECT_NEAR(Tdc().GetTimePerBin(AdcRate), 2e-9 / 800, 1e-18);
    EXPECT_TRUE(Inverted());
    EXPECT_NEAR(Delta(), -600 * 2e-9 / 800, 1e-18);
}

} // namespace morvn_d1_tdc_calibration_test

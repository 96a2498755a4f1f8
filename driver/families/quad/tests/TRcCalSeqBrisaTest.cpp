#include "DDrModelList.h"
#include "MvStatusCodes.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqBrisaExtCk.h"
#include "TRcCalSeqBrisaFast.h"
#include "TRcCalSeqBrisaFull.h"
#include "TRcCalSeqBrisaLUV.h"
#include "TRcCalSeqBrisaMini.h"
#include "TRcCalTimers.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorBrisa.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcChannelSetup.h"
#include "TRcDescBrisa.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TRcZkbusSetup.h"
#include "TestCalPart.h"
#include "TestCalPayload.h"
#include "TestCalSeqSteps.h"
#include "TestIniFile.h"
#include "TestKX823CalInstrument.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace brisa_cal_seq_test {

using Names = std::vector<std::string>;

// The Brisa sequences built on the measurement service of a simulated
// two-path module, with a Brisa descriptor and calibration description.
class BrisaSeqTest : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        brisa.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                                 nullptr);
        if (board != nullptr) {
            channel0 = std::make_unique<TRcCalFlags>(4, 1, 0, board->GetDigChanDesc(0));
        }
    }
    void MakeClockSlave() const
    {
        TRcZkbusSetup* zkbus =
            instrument->GetSetupP(TRcInstr::SetupCalibration)->GetZkbusSetup(board->GetBoardId());
        ASSERT_NE(nullptr, zkbus);
        zkbus->SetZKBus2Config({2, 0, 0});
        ASSERT_TRUE(measures->IsAnZKBUSSlave());
    }
    static size_t Count(const Names& names, const std::string& prefix)
    {
        return static_cast<size_t>(std::count_if(
            names.begin(), names.end(), [&](const std::string& name) { return name.rfind(prefix, 0) == 0; }));
    }
    static std::string Channel(const TRcCalSeq::Step& step)
    {
        return std::to_string(step.second.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    }

    TRcDescBrisa brisa{MvIface{}, MvDevTypeDigitizer};
    TRcCalDescBrisa calDesc{1};
    TRcCalPartList parts;
    const TRcCalFlags allChannels{4, 0, 0, nullptr};
    std::unique_ptr<TRcCalFlags> channel0;
};

TEST_F(BrisaSeqTest, MiniIsTheTdcAtItsFrequenciesExceptOnASyncBusSlave)
{
    const TRcCalSeqBrisaMini mini("1", parts, *measures, brisa, calDesc);
    EXPECT_EQ(TestStepNames(mini), (Names{"0@1e+09", "0@2e+09"}));
    EXPECT_EQ(TestStepSettings(mini.GetSteps().front().second), "1=0 2=1e+09");
    MakeClockSlave();
    const TRcCalSeqBrisaMini slave("1", parts, *measures, brisa, calDesc);
    EXPECT_TRUE(slave.GetSteps().empty());
}

TEST_F(BrisaSeqTest, FullAndPathSequencesStartWithTheBanksAndEndWithTheTdc)
{
    for (const int32_t which : {0, 1, 2}) {
        const TRcCalSeqBrisaFull full("1", parts, 2, which, *measures, board->GetBoardDesc(), brisa, calDesc);
        const Names names = TestStepNames(full);
        const Names banks = which == 0 ? Names{} : which == 1 ? Names{"31"} : Names{"31", "32"};
        ASSERT_GT(names.size(), banks.size() + 2);
        EXPECT_EQ(Names(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(banks.size())), banks);
        EXPECT_EQ(Names(names.end() - 2, names.end()), (Names{"0@1e+09", "0@2e+09"}));
        EXPECT_GT(Count(names, "8@"), 0u);
        EXPECT_GT(Count(names, "12"), 0u) << "trigger steps of channel 0";
    }
    // One impedance steps only the 50 Ohm full scales.
    const TRcCalSeqBrisaLUV one("1", parts, 0, 1, 0, *measures, board->GetBoardDesc(), brisa, calDesc);
    const TRcCalSeqBrisaLUV two("1", parts, 0, 2, 0, *measures, board->GetBoardDesc(), brisa, calDesc);
    for (const TRcCalSeq::Step* step : TestStepsOf(one, TRcCal::IdMezzanine00)) {
        EXPECT_EQ(step->second.Get_s32(TRcCalSeqSetupItem::AttrImpIndex), 0);
    }
    EXPECT_GE(TestStepsOf(two, TRcCal::IdMezzanine00).size(), TestStepsOf(one, TRcCal::IdMezzanine00).size());
    // The mezzanine is calibrated at every bandwidth limit the channel
    // offers, the channel without limit (the one a reset gives) included.
    std::set<int32_t> limits{0};
    for (const MvBandWidthLimit limit : board->GetDigChanDesc(0)->GetBandwidthLimits()) {
        limits.insert(limit);
    }
    std::set<int32_t> stepped;
    for (const TRcCalSeq::Step* step : TestStepsOf(one, TRcCal::IdMezzanine00)) {
        if (step->second.Get_s32(TRcCalSeqSetupItem::AttrChannel) == 0) {
            stepped.insert(step->second.Get_s32(TRcCalSeqSetupItem::AttrBwLimit));
        }
    }
    EXPECT_EQ(stepped, limits);
    // Mezzanine steps of a path come per frequency, ascending.
    const Names names = TestStepNames(one);
    const auto first2GHz = std::find(names.begin(), names.end(), "8@2e+09");
    EXPECT_EQ(std::find(first2GHz, names.end(), "8@1e+09"), names.end());
}

TEST_F(BrisaSeqTest, FastOfOneChannelLeavesTheOthersOut)
{
    const TRcCalSeqBrisaFast fast("1", parts, 1, *measures, board->GetBoardDesc(), brisa, calDesc, *channel0);
    const Names names = TestStepNames(fast);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "31");
    for (const TRcCalSeq::Step& step : fast.GetSteps()) {
        if (step.first == TRcCal::IdMezzanine00 || step.first == TRcCal::IdAdc_Delay) {
            EXPECT_EQ(Channel(step), "0");
        }
        EXPECT_NE(step.first, TRcCal::IdJib368_00_CalTrigger + 1) << "no trigger of another channel";
    }
    EXPECT_EQ(TestStepsOf(fast, TRcCal::IdJib368_00_CalTrigger).size(), 1u);
    EXPECT_EQ(Names(names.end() - 2, names.end()), (Names{"0@1e+09", "0@2e+09"}));

    const TRcCalSeqBrisaFast all("1", parts, 0, *measures, board->GetBoardDesc(), brisa, calDesc,
                                 allChannels);
    EXPECT_EQ(TestStepsOf(all, TRcCal::IdJib368_00_CalTrigger).size(), 1u);
    EXPECT_GE(TestStepNames(all).size(), names.size() - 1);
}

TEST_F(BrisaSeqTest, ExternalClockStepsNoFrequencyAndItsTdcOnTheInput)
{
    const TRcCalSeqBrisaExtCk extCk("1", parts, 2, *measures, board->GetBoardDesc(), brisa, calDesc,
                                    *channel0);
    const Names names = TestStepNames(extCk);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(Names(names.begin(), names.begin() + 2), (Names{"31", "32"}));
    EXPECT_EQ(names.back(), "0");
    EXPECT_EQ(TestStepSettings(extCk.GetSteps().back().second), "8=1");
    for (const std::string& name : names) {
        EXPECT_EQ(name.find('@'), std::string::npos) << name;
    }
    MakeClockSlave();
    const TRcCalSeqBrisaExtCk slave("1", parts, 0, *measures, board->GetBoardDesc(), brisa, calDesc,
                                    *channel0);
    EXPECT_EQ(TestStepsOf(slave, TRcCal::IdFEN863_BaseBoard_CalTDC).size(), 0u);
}

// A measurement service whose time base refuses every external clock.
class RefusingMeasures : public TRcCalibratorMeasuresChar
{
public:
    using TRcCalibratorMeasuresChar::TRcCalibratorMeasuresChar;

    bool SetTimeBaseConfigExtCk(const ExtCkFreqType&) override
    {
        ++asked;
        return false;
    }

    int32_t asked = 0;
};

// The Brisa calibrator on parts that journal their calls and hold a record
// each.
class BrisaCalibratorTest : public BrisaSeqTest
{
protected:
    void SetUp() override
    {
        BrisaSeqTest::SetUp();
        uint8_t record = 0x10;
        for (const TRcCal::Id id :
             {TRcCal::IdFEN863_BaseBoard_CalTDC, TRcCal::IdMezzanine00, TRcCal::IdAdc_Delay,
              TRcCal::IdJib368_00_CalTrigger, TRcCal::IdDDrMemory00, TRcCal::IdDDrMemory01}) {
            calParts.push_back(std::make_unique<TestCalPart>(id, journal));
            calParts.back()->block = {record, static_cast<uint8_t>(record + 1), 0x0A};
            record = static_cast<uint8_t>(record + 0x10);
            parts.Add(calParts.back().get());
        }
    }
    std::unique_ptr<TRcCalibratorBrisa> MakeCalibrator(TRcCalibratorMeasuresA& service)
    {
        return std::make_unique<TRcCalibratorBrisa>(service, parts, timers, calDesc, board, attributes, brisa,
                                                    log, ini, progress);
    }
    Names Calibrated() const
    {
        Names calibrated;
        std::copy_if(journal.begin(), journal.end(), std::back_inserter(calibrated),
                     [](const std::string& line) { return line.rfind("calibrate", 0) == 0; });
        return calibrated;
    }

    std::vector<std::string> journal;
    std::vector<std::unique_ptr<TestCalPart>> calParts;
    UTlAttrList attributes{1};
    TRcCalTimers timers{attributes};
    TestIniFile ini;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
};

// The calibrator runs the built sequence on the parts in step order.
TEST_F(BrisaCalibratorTest, TheCalibratorRunsItsSequencesOnTheParts)
{
    const std::unique_ptr<TRcCalibratorBrisa> calibrator = MakeCalibrator(*measures);
    EXPECT_EQ(calibrator->GetNbrImpedances(), board->GetDigChanDesc(0)->GetFullScales1M().empty() ? 1 : 2);

    EXPECT_EQ(calibrator->CalibrateMini("1").GetCode(), VI_SUCCESS);
    EXPECT_EQ(journal, (Names{"calibrate 0 step 0", "calibrate 0 step 1"}));
    EXPECT_DOUBLE_EQ(calParts[0]->setups.front().Get_f64(TRcCalSeqSetupItem::AttrIntClockFreq), 1e9);

    journal.clear();
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    EXPECT_EQ(calibrator->CalibrateFast("1", *channel0, 25.0, 2, status, false).GetCode(), VI_SUCCESS);
    const Names calibrated = Calibrated();
    ASSERT_GE(calibrated.size(), 4u);
    EXPECT_EQ(calibrated[0], "calibrate 31 step 0");
    EXPECT_EQ(calibrated[1], "calibrate 32 step 1");
    EXPECT_EQ(calibrated.back().substr(0, 12), "calibrate 0 ") << "the TDC last";

    progress.Start();
    progress.Cancel();
    journal.clear();
    EXPECT_EQ(calibrator->CalibrateFull("1", allChannels, 25.0, 2, status).GetCode(),
              MORVANE_ERROR_OPERATION_CANCELLED);
    EXPECT_EQ(calibrator->CalibrateLUV("1", allChannels, 25.0, 2, status).GetCode(),
              MORVANE_ERROR_OPERATION_CANCELLED);
    EXPECT_TRUE(journal.empty()) << "a pending cancel touches nothing";
    progress.End();
}

// The records the parts hold after a full calibration are saved in
// identity order and load back into the same parts.
TEST_F(BrisaCalibratorTest, RecordsAfterAFullCalibrationAreSavedAndReloaded)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    ASSERT_EQ(MakeCalibrator(*measures)->CalibrateFull("1", allChannels, 25.0, 2, status).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
    EXPECT_FALSE(Calibrated().empty());
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(parts.CalSaveTo(out).GetCode(), VI_SUCCESS);
    TestCalPayload file;
    ASSERT_EQ(file.Open(out).GetCode(), VI_SUCCESS);
    journal.clear();
    ASSERT_EQ(parts.CalLoadFrom(file.in).GetCode(), VI_SUCCESS);
    Names loads;
    for (const std::unique_ptr<TestCalPart>& part : calParts) {
        EXPECT_EQ(part->loaded, part->block) << part->id;
    }
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(loads),
                 [](const std::string& line) { return line.rfind("load", 0) == 0; });
    EXPECT_EQ(loads, (Names{"load 0", "load 8", "load 11", "load 12", "load 31", "load 32"}));
}

// An external clock the service refuses ends the fast calibration in state
// 2 before any step, and asks nothing more of the time base.
TEST_F(BrisaCalibratorTest, ARefusedExternalClockEndsInStateTwoWithoutAStep)
{
    RefusingMeasures refusing(board, board->GetBoardDesc());
    refusing.SetInstrP(instrument, 1.0);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const DDrStatus result = MakeCalibrator(refusing)->CalibrateFast("1", *channel0, 25.0, 2, status, true);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalCouldNotCalibrate);
    EXPECT_EQ(result.GetCode(), TRcCalStatus(TRcCalStatus::CalCouldNotCalibrate).GetDDrStatus().GetCode());
    EXPECT_EQ(refusing.asked, 1);
    EXPECT_TRUE(Calibrated().empty()) << journal.front();
}

} // namespace brisa_cal_seq_test

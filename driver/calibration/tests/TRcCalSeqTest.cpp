#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeq.h"
#include "TRcLUVSetup.h"
#include "TestCalDesc.h"
#include "TestCalMeasures.h"
#include "TestCalPart.h"
#include "TestPartsDesc.h"
#include "TestTempFolder.h"
#include "UTlAttrList.h"
#include "UTlFile.h"
#include "UTlLogFile.h"

#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cal_seq_test {

using Item = TRcCalSeqSetupItem;
using Journal = std::vector<std::string>;

TRcCalSeqSetup SetupOf(std::initializer_list<std::pair<Item::Attribute, int32_t>> settings)
{
    TRcCalSeqSetup setup;
    for (const auto& [attribute, value] : settings)
        setup.Add_s32(attribute, value);
    return setup;
}

TEST(TRcCalSeqSetup, TheFirstValueOfASettingStaysAndAReplacedOneMovesLast)
{
    TRcCalSeqSetup setup;
    EXPECT_EQ(setup.Get_s32(Item::AttrChannel), -1000);
    EXPECT_EQ(setup.Get_f64(Item::AttrIntClockFreq), 0.0);
    setup.Add_s32(Item::AttrChannel, 1);
    setup.Add_f64(Item::AttrIntClockFreq, 1e9);
    setup.Add_s32(Item::AttrPath, 3);
    setup.Add_s32(Item::AttrChannel, 2);
    EXPECT_EQ(setup.Get_s32(Item::AttrChannel), 1);
    EXPECT_EQ(setup.Get_f64(Item::AttrIntClockFreq), 1e9);
    EXPECT_EQ(setup.GetItems().size(), 3u);

    setup.Replace_s32(Item::AttrChannel, 1, 4);
    EXPECT_EQ(setup.Get_s32(Item::AttrChannel), 4);
    std::vector<Item::Attribute> order;
    for (const Item& item : setup.GetItems())
        order.push_back(item.attribute);
    EXPECT_EQ(order,
              (std::vector<Item::Attribute>{Item::AttrIntClockFreq, Item::AttrPath, Item::AttrChannel}));

    // Equality looks at the values, order at the setting alone.
    EXPECT_EQ(Item(Item::AttrPath, 3), Item(Item::AttrPath, 3));
    EXPECT_FALSE(Item(Item::AttrPath, 3) == Item(Item::AttrPath, 4));
    EXPECT_FALSE(Item(Item::AttrPath, 3) < Item(Item::AttrPath, 4));
    EXPECT_TRUE(Item(Item::AttrPath, 9) < Item(Item::AttrIntClockFreq, 0.0));

    EXPECT_EQ(setup.GetLevel(), TRcCalSeqSetup::LevelNew);
    const TRcCalSeqSetup copy(setup);
    EXPECT_EQ(copy.GetLevel(), TRcCalSeqSetup::LevelCopy);
    EXPECT_EQ(copy.Get_s32(Item::AttrChannel), 4);
    EXPECT_EQ(TRcCalSeqSetup(setup, 3).GetLevel(), 3);
    TRcCalSeqSetup assigned(setup, 2);
    assigned = TRcCalSeqSetup();
    EXPECT_EQ(assigned.GetLevel(), TRcCalSeqSetup::LevelCopy);
    EXPECT_TRUE(assigned.GetItems().empty());
}

// A board of test parts, a measurement double and a sequence over them.
class SeqRig : public testing::Test
{
protected:
    SeqRig() { measures.AddChannel(1); }

    TestCalPart& Part(TRcCal::Id id)
    {
        parts.push_back(std::make_unique<TestCalPart>(id, journal));
        partList.Add(parts.back().get());
        return *parts.back();
    }

    TRcCalStatus Run(int32_t type, int32_t flagBits)
    {
        const TRcCalFlags flags(type, 0, flagBits, nullptr);
        progress.Start();
        return sequence.Execute(flags, measures, log, calDesc, 35.0, progress);
    }

    void BindTableFolder(const std::string& path)
    {
        measures.SetLUVSetup(&luv);
        measures.calibrationPath = path;
    }

    TestTempFolder folder;
    Journal journal;
    std::vector<std::unique_ptr<TestCalPart>> parts;
    TRcCalPartList partList;
    TestPartsDesc desc;
    TestCalMeasures measures{desc, journal};
    TestCalDesc calDesc;
    UTlAttrList attributes{1};
    TRcLUVSetup luv{attributes, desc, UTlSetupBase::Visibility::Calibration, false};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    TRcCalSeq sequence{partList, "123"};
};

TEST_F(SeqRig, AnEmptySequenceSucceedsAndCountsNoStep)
{
    EXPECT_EQ(Run(0, 0).Get(), TRcCalStatus::CalSucceed);
    EXPECT_TRUE(journal.empty());
    EXPECT_STREQ(log.Get(), "Found 0 steps to calibrate.\n");
}

TEST_F(SeqRig, PartsAreClearedFirstThenEachStepAppliesItsSettingsAndCalibrates)
{
    Part(TRcCal::IdBoard_CalAdcGainOffset);
    Part(TRcCal::IdBoard_CalDelay);
    TRcCalSeqSetup first;
    first.Add_s32(Item::AttrPath, 2);
    first.Add_f64(Item::AttrIntClockFreq, 5e8);
    const TRcCalSeqSetup second = SetupOf({{Item::AttrChannel, 1},
                                           {Item::AttrInput, 0},
                                           {Item::AttrFullScale, 12},
                                           {Item::AttrImpIndex, 1},
                                           {Item::AttrApplyChannel, 0},
                                           {Item::AttrBwLimit, 3},
                                           {Item::AttrExtClockFreq, 2}});
    sequence.AddStep(TRcCal::IdBoard_CalDelay, first);
    sequence.AddStep(TRcCal::IdBoard_CalAdcGainOffset, second);

    EXPECT_EQ(Run(0, 0).Get(), TRcCalStatus::CalSucceed);
    EXPECT_EQ(journal,
              (Journal{"path 2", "intclock 5e+08", "clear 5", "channel 1 input 0 fs 12 imp 1", "bwlimit 1 3",
                       "extclock 2", "clear 3", "path 2", "intclock 5e+08", "calibrate 5 step 0",
                       "channel 1 input 0 fs 12 imp 1", "bwlimit 1 3", "extclock 2", "calibrate 3 step 1"}));
    EXPECT_EQ(parts[0]->setups.at(0).Get_s32(Item::AttrFullScale), 12);
    EXPECT_STREQ(log.Get(), "Found 2 steps to calibrate.\n");
}

TEST_F(SeqRig, KeepingPreviousValuesOrAReducedRunClearsNothing)
{
    Part(TRcCal::IdBoard_CalIbias);
    sequence.AddStep(TRcCal::IdBoard_CalIbias, TRcCalSeqSetup());
    EXPECT_EQ(Run(0, DDrCalFlags::KeepPreviousValues).Get(), TRcCalStatus::CalSucceed);
    EXPECT_EQ(journal, (Journal{"calibrate 4 step 0"}));
    EXPECT_STREQ(log.Get(), "Found 1 steps to calibrate.\n");

    journal.clear();
    log.Clear();
    EXPECT_EQ(Run(8, 0).Get(), TRcCalStatus::CalSucceed);
    EXPECT_EQ(journal, (Journal{"calibrate 4 step 0"}));
    EXPECT_STREQ(log.Get(), "");
}

TEST_F(SeqRig, AnInterruptedStepEndsTheRunWithTheWorstVerdict)
{
    Part(TRcCal::IdBoard_CalAdcGainOffset).verdict = TRcCalStatus(TRcCalStatus::CalWarningDacLimits);
    Part(TRcCal::IdBoard_CalIbias).verdict = TRcCalStatus(TRcCalStatus::CalCancelled);
    Part(TRcCal::IdBoard_CalDelay);
    for (const TRcCal::Id id :
         {TRcCal::IdBoard_CalAdcGainOffset, TRcCal::IdBoard_CalIbias, TRcCal::IdBoard_CalDelay})
        sequence.AddStep(id, TRcCalSeqSetup());
    EXPECT_EQ(Run(0, DDrCalFlags::KeepPreviousValues).Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(journal, (Journal{"calibrate 3 step 0", "calibrate 4 step 1", "load 4", "load 5"}));

    journal.clear();
    parts[1]->verdict = TRcCalStatus(TRcCalStatus::CalAcquisitionTimeOut);
    EXPECT_EQ(Run(5, DDrCalFlags::KeepPreviousValues).Get(), TRcCalStatus::CalAcquisitionTimeOut);
    EXPECT_EQ(journal, (Journal{"calibrate 3 step 0", "calibrate 4 step 1", "load 4", "load 5"}));

    // A failure is no interruption.
    journal.clear();
    parts[1]->verdict = TRcCalStatus(TRcCalStatus::CalFailed);
    EXPECT_EQ(Run(0, DDrCalFlags::KeepPreviousValues).Get(), TRcCalStatus::CalFailed);
    EXPECT_EQ(journal.size(), 3u);
}

TEST_F(SeqRig, StepsOfUnlistedPartsAndChannelSettingsWithoutAChannelAreSkipped)
{
    Part(TRcCal::IdBoard_CalDelay);
    const TRcCalSeqSetup noChannel = SetupOf({{Item::AttrApplyChannel, 0}, {Item::AttrBwLimit, 1}});
    const TRcCalSeqSetup missingChannel = SetupOf(
        {{Item::AttrChannel, 7}, {Item::AttrApplyChannel, 0}, {Item::AttrBwLimit, 1}, {Item::AttrPath, 1}});
    sequence.AddStep(TRcCal::IdDDrMemory00, missingChannel);
    sequence.AddStep(TRcCal::IdBoard_CalDelay, noChannel);
    sequence.AddStep(TRcCal::IdBoard_CalDelay, missingChannel);

    EXPECT_EQ(Run(0, 0).Get(), TRcCalStatus::CalSucceed);
    EXPECT_EQ(journal, (Journal{"clear 5", "path 1", "clear 5", "calibrate 5 step 1", "path 1",
                                "calibrate 5 step 2"}));
}

// A part holding one value: cleared to 0, calibrated to a new value, which
// an interrupted step leaves half made.
class ValuePart : public TRcCal
{
public:
    ValuePart(Id calId, double former) : TRcCal(calId), value(former) {}

    TRcCalStatus Calibrate(const TRcCalFlags&, const TRcCalSeqSetup&, TRcCalibratorMeasuresA&, UTlLogFile&,
                           int32_t, double, DDrCalProgress& progress) override
    {
        if (cancelsQuietly) {
            // Stops half way on a cancel asked meanwhile and reports nothing.
            progress.Cancel();
            value = -1.0;
            return verdict;
        }
        value = verdict.IsInterrupted() || throwsInCalibrate ? -1.0 : value + 100.0 * static_cast<double>(id);
        if (throwsInCalibrate)
            throw std::bad_alloc();
        return verdict;
    }
    void CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) override
    {
        if (throwsInClear)
            throw std::bad_alloc();
        value = 0.0;
    }
    void CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) override {}
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override
    {
        buffer.PutDouble(value);
        return saveStatus;
    }
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override { return buffer.Get_f64(&value); }

    double value;
    TRcCalStatus verdict{TRcCalStatus::CalSucceed};
    bool throwsInCalibrate = false;
    bool throwsInClear = false;
    bool cancelsQuietly = false;
    DDrStatus saveStatus;
};

// Parts 3, 4, 5 and 6 holding 3, 4, 5 and 6, and a run of the steps 3, 4,
// 5, 4, 6 over them.
struct FourPartsRun
{
    FourPartsRun()
    {
        for (const TRcCal::Id id : {TRcCal::IdBoard_CalAdcGainOffset, TRcCal::IdBoard_CalIbias,
                                    TRcCal::IdBoard_CalDelay, TRcCal::IdBoard_CalSampEfficiency}) {
            parts.push_back(std::make_unique<ValuePart>(id, static_cast<double>(id)));
            partList.Add(parts.back().get());
        }
        for (const TRcCal::Id id :
             {TRcCal::IdBoard_CalAdcGainOffset, TRcCal::IdBoard_CalIbias, TRcCal::IdBoard_CalDelay,
              TRcCal::IdBoard_CalIbias, TRcCal::IdBoard_CalSampEfficiency})
            sequence.AddStep(id, TRcCalSeqSetup());
    }
    ValuePart& Part(TRcCal::Id id)
    {
        return *parts[static_cast<size_t>(id - TRcCal::IdBoard_CalAdcGainOffset)];
    }
    TRcCalStatus Execute(int32_t flagBits)
    {
        Journal journal;
        TestPartsDesc desc;
        TestCalMeasures measures{desc, journal};
        TestCalDesc calDesc;
        UTlLogFile log{"m_calLog", "calLog", 0, 0};
        DDrCalProgress progress;
        progress.Start();
        return sequence.Execute(TRcCalFlags(0, 0, flagBits, nullptr), measures, log, calDesc, 35.0, progress);
    }
    std::vector<double> Values() const
    {
        std::vector<double> values;
        for (const auto& part : parts)
            values.push_back(part->value);
        return values;
    }

    std::vector<std::unique_ptr<ValuePart>> parts;
    TRcCalPartList partList;
    TRcCalSeq sequence{partList, "123"};
};

// Parts 3, 4, 5 and 6 hold 3, 4, 5 and 6 before a run of the steps 3, 4,
// 5, 4, 6 in which part 5 gives the verdict: after an interruption a part
// keeps new values only when all its steps ran, the others keep what they
// had, cleared or not; a failure is no interruption.
TEST(TRcCalSeq, AnInterruptedRunLeavesThePartsItDidNotFinishAsTheyWere)
{
    struct Case
    {
        TRcCalStatus::MvCalStatus verdict;
        int32_t flagBits;
        std::vector<double> after;
    };
    const std::vector<Case> cases = {
        {TRcCalStatus::CalCancelled, 0, {300.0, 4.0, 5.0, 6.0}},
        {TRcCalStatus::CalAcquisitionTimeOut, 0, {300.0, 4.0, 5.0, 6.0}},
        {TRcCalStatus::CalCancelled, DDrCalFlags::KeepPreviousValues, {303.0, 4.0, 5.0, 6.0}},
        {TRcCalStatus::CalFailed, 0, {300.0, 800.0, 500.0, 600.0}},
        {TRcCalStatus::CalFailed, DDrCalFlags::KeepPreviousValues, {303.0, 804.0, 505.0, 606.0}},
    };
    for (const Case& c : cases) {
        FourPartsRun run;
        run.Part(TRcCal::IdBoard_CalDelay).verdict = TRcCalStatus(c.verdict);
        EXPECT_EQ(run.Execute(c.flagBits).Get(), c.verdict);
        EXPECT_EQ(run.Values(), c.after) << "verdict " << c.verdict << ", flags " << c.flagBits;
    }
}

// The same parts and steps, part 3 unable to calibrate (a verdict worse
// than a cancel) before part 5 is cancelled or times out: the run still ends
// at part 5 and puts back what the parts not finished held, and its verdict
// stays the worst one met.
TEST(TRcCalSeq, AnInterruptionAfterAWorseVerdictStillEndsTheRun)
{
    for (const TRcCalStatus::MvCalStatus earlier :
         {TRcCalStatus::CalInvalid, TRcCalStatus::CalCannotReadChannel, TRcCalStatus::CalCouldNotCalibrate}) {
        for (const TRcCalStatus::MvCalStatus interruption :
             {TRcCalStatus::CalCancelled, TRcCalStatus::CalAcquisitionTimeOut}) {
            SCOPED_TRACE(testing::Message() << "verdict " << earlier << ", then " << interruption);
            FourPartsRun run;
            run.Part(TRcCal::IdBoard_CalAdcGainOffset).verdict = TRcCalStatus(earlier);
            run.Part(TRcCal::IdBoard_CalDelay).verdict = TRcCalStatus(interruption);
            EXPECT_EQ(run.Execute(0).Get(), earlier);
            EXPECT_EQ(run.Values(), (std::vector<double>{300.0, 4.0, 5.0, 6.0}));
        }
    }
    FourPartsRun run;
    run.Part(TRcCal::IdBoard_CalAdcGainOffset).verdict = TRcCalStatus(TRcCalStatus::CalCouldNotCalibrate);
    run.Part(TRcCal::IdBoard_CalDelay).cancelsQuietly = true;
    EXPECT_EQ(run.Execute(0).Get(), TRcCalStatus::CalCouldNotCalibrate);
    EXPECT_EQ(run.Values(), (std::vector<double>{300.0, 4.0, 5.0, 6.0}));
}

// The same parts and steps, part 5 stopping on a cancel asked during its
// step without reporting it: the run ends there as cancelled, and the parts
// it did not finish hold their values from before the run instead of the
// cleared or half-made ones.
TEST(TRcCalSeq, ACancelAPartDoesNotReportEndsTheRunAsCancelled)
{
    for (const int32_t flagBits : {0, static_cast<int32_t>(DDrCalFlags::KeepPreviousValues)}) {
        SCOPED_TRACE(flagBits);
        FourPartsRun run;
        run.Part(TRcCal::IdBoard_CalDelay).cancelsQuietly = true;
        EXPECT_EQ(run.Execute(flagBits).Get(), TRcCalStatus::CalCancelled);
        EXPECT_EQ(run.Values(), (std::vector<double>{flagBits == 0 ? 300.0 : 303.0, 4.0, 5.0, 6.0}));
    }
}

// The same parts and steps, part 5 or part 4 throwing out of memory in its
// step or while the run clears: the exception goes on to the caller, and
// the parts not finished hold their values from before the run.
TEST(TRcCalSeq, AnExceptionLeavesThePartsItDidNotFinishAsTheyWere)
{
    struct Case
    {
        TRcCal::Id thrower;
        bool inClear;
        int32_t flagBits;
        std::vector<double> after;
    };
    const std::vector<Case> cases = {
        {TRcCal::IdBoard_CalDelay, false, 0, {300.0, 4.0, 5.0, 6.0}},
        {TRcCal::IdBoard_CalDelay, false, DDrCalFlags::KeepPreviousValues, {303.0, 4.0, 5.0, 6.0}},
        {TRcCal::IdBoard_CalIbias, false, 0, {300.0, 4.0, 5.0, 6.0}},
        {TRcCal::IdBoard_CalSampEfficiency, false, 0, {300.0, 800.0, 500.0, 6.0}},
        {TRcCal::IdBoard_CalDelay, true, 0, {3.0, 4.0, 5.0, 6.0}},
    };
    for (const Case& c : cases) {
        FourPartsRun run;
        run.Part(c.thrower).throwsInClear = c.inClear;
        run.Part(c.thrower).throwsInCalibrate = !c.inClear;
        EXPECT_THROW(run.Execute(c.flagBits), std::bad_alloc);
        for (const auto& part : run.parts)
            part->throwsInClear = part->throwsInCalibrate = false;
        EXPECT_EQ(run.Values(), c.after)
            << "part " << c.thrower << (c.inClear ? " clearing" : " calibrating") << ", flags " << c.flagBits;
    }
}

// The same parts and steps, part 4 unable to write its values aside for want
// of memory: a run could not put them back after an interruption, so it
// changes nothing and answers why, whether the run would have ended well or
// been cancelled.
TEST(TRcCalSeq, ARunThatCannotKeepAPartsValuesChangesNothing)
{
    for (const TRcCalStatus::MvCalStatus verdict : {TRcCalStatus::CalSucceed, TRcCalStatus::CalCancelled}) {
        SCOPED_TRACE(testing::Message() << "verdict " << verdict);
        FourPartsRun run;
        run.Part(TRcCal::IdBoard_CalIbias).saveStatus = DDrStatus(MORVANE_ERROR_OUT_OF_MEMORY);
        run.Part(TRcCal::IdBoard_CalDelay).verdict = TRcCalStatus(verdict);
        const TRcCalStatus result = run.Execute(0);
        EXPECT_EQ(result.GetDDrStatus().GetCode(), MORVANE_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(run.Values(), (std::vector<double>{3.0, 4.0, 5.0, 6.0}));
    }
}

std::vector<std::string> CsvLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(SeqRig, TheCorrectionTableListsEveryPartAlsoAfterAnInterruption)
{
    BindTableFolder(folder.Path());
    Part(TRcCal::IdBoard_CalDelay).csvLine = "A,50,,,,1.00,0,0,0,Delay,Delay,35.0,,1,Succeed,1000,5\n";
    Part(TRcCal::IdBoard_CalAdcGainOffset).verdict = TRcCalStatus(TRcCalStatus::CalCancelled);
    Part(TRcCal::IdDDrMemory00).csvLine = "B,1M,,,,0.50,0,1,0,DDr,DDr,,,2,FAILED,500,-1\n";
    sequence.AddStep(TRcCal::IdBoard_CalAdcGainOffset, TRcCalSeqSetup());
    sequence.AddStep(TRcCal::IdBoard_CalDelay, TRcCalSeqSetup());

    EXPECT_EQ(Run(0, DDrCalFlags::CorrLogFileEnabled | DDrCalFlags::KeepPreviousValues).Get(),
              TRcCalStatus::CalCancelled);
    EXPECT_EQ(journal, (Journal{"calibrate 3 step 0", "load 3", "load 5", "csv 3", "csv 5", "csv 31"}));
    EXPECT_EQ(
        CsvLines(folder.PathOf("sn123_calCorrections.csv")),
        (std::vector<std::string>{
            "Input,Imp,Path,BwLimit,Coupling,FScale,DelIndx,IntChan,Nbr,CalCategory,CalName,BoardTemp,Time,"
            "IterNb,Status,ADC Freq,Value",
            "A,50,,,,1.00,0,0,0,Delay,Delay,35.0,,1,Succeed,1000,5",
            "B,1M,,,,0.50,0,1,0,DDr,DDr,,,2,FAILED,500,-1"}));
}

TEST_F(SeqRig, AFolderThatCannotTakeTheTableFailsTheRunsDriverStatus)
{
    BindTableFolder(folder.PathOf("missing"));
    const TRcCalStatus result = Run(0, DDrCalFlags::CorrLogFileEnabled);
    EXPECT_EQ(result.Get(), TRcCalStatus::CalSucceed);
    EXPECT_GE(result.GetDriverStatus().GetSeverity(), 2);

    // Without a bound channel combination nothing is written.
    measures.SetLUVSetup(nullptr);
    measures.calibrationPath = folder.Path();
    EXPECT_EQ(Run(0, DDrCalFlags::CorrLogFileEnabled).GetDriverStatus().GetCode(),
              MVG4_ERROR_NOT_INITIALIZED);
    EXPECT_TRUE(CsvLines(folder.PathOf("sn123_calCorrections.csv")).empty());
}

// The failure's text names the table the run could not write, not a file
// an earlier call failed on.
TEST_F(SeqRig, AFailedTableIsNamedInTheStatusText)
{
    UTlFile::RestoreLastFailure({ENOENT, folder.PathOf("missing/sn123_cal.log")});
    BindTableFolder(folder.PathOf("missing"));
    const DDrStatus status = Run(0, DDrCalFlags::CorrLogFileEnabled).GetDriverStatus();
    ASSERT_EQ(status.GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    char text[1024] = "";
    DDrStatus::GetStatusDescription(status.GetCode(), text, sizeof text);
    EXPECT_NE(std::string(text).find("'" + folder.PathOf("missing/sn123_calCorrections.csv") + "'"),
              std::string::npos)
        << text;
    UTlFile::RestoreLastFailure({});
}

TEST(TRcCalSeq, TheSerialCannotLeadTheTableOutOfTheCalibrationFolder)
{
    TRcCalPartList parts;
    EXPECT_EQ(TRcCalSeq(parts, "12/../x").GetCsvPath("/cal"), "/cal/sn12_.._x_calCorrections.csv");
    EXPECT_EQ(TRcCalSeq(parts, "..").GetCsvPath("/cal"), "/cal/sn_calCorrections.csv");
    const std::string longFolder(600, 'f');
    EXPECT_EQ(TRcCalSeq(parts, "7").GetCsvPath(longFolder), longFolder + "/sn7_calCorrections.csv");
}

} // namespace cal_seq_test

#include <gtest/gtest.h>

#include "CalibrationTestFiles.h"
#include "DDrPartList.h"
#include "FailingAllocations.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalExtTrigMap.h"
#include "TRcCalIntTrigMap.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorTrigger.h"
#include "TRcDesc.h"
#include "TestCalDesc.h"
#include "TRcChanDesc.h"
#include "TRcLUVSetup.h"
#include "TestPartsDesc.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <functional>
#include <vector>

namespace cal_trigger_map_test {

// The maps of one board with the helpers to save them and to load a
// payload into them.
class TrigMapRig : public testing::Test
{
protected:
    DDrStatus Load(const CalibrationBytes& payload,
                   const std::function<DDrStatus(TRcCalBinFileBufferIn&)>& load, uint32_t* position)
    {
        const std::string path = folder.Path("cal.bin");
        WriteCalibrationBytes(
            path, CalibrationFile(CalibrationHeaderBlock(CalibrationHeaderText("1", 1, "x")), payload));
        TRcCalBinFileBufferIn in;
        EXPECT_EQ(in.Open(path).GetCode(), VI_SUCCESS);
        const uint32_t start = in.GetPosition();
        const DDrStatus status = load(in);
        *position = in.GetPosition() - start;
        return status;
    }

    CalibrationTestFolder folder;
    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TestCalDesc calDesc;
    TRcDesc boardDesc{MvIfaceStandardLoad, MvDevTypeDigitizer};
    TRcCalPartList parts;
};

TEST(TRcCalIntTrigIndex, FullScalesAndCouplingsThatShareValuesShareAClass)
{
    struct Case
    {
        MvCalImpIndex impIndex;
        MvFixedFS fullScale;
        MvFixedFS fsClass;
    };
    for (const Case& c : {Case{0, 13, 20}, Case{0, 27, 20}, Case{0, 34, 20}, Case{1, 20, 20}, Case{1, 21, 27},
                          Case{1, 25, 27}, Case{1, 27, 27}, Case{1, 28, 34}, Case{1, 41, 34}}) {
        EXPECT_EQ(TRcCalIntTrigIndex(0, c.impIndex, c.fullScale, 0, 0, 0, 0).GetFsClass(), c.fsClass)
            << c.impIndex << "/" << c.fullScale;
    }
    const std::vector<int32_t> classes{0, 1, 1, 0, 1, 0};
    for (TRcDescTrigA::TrgCouplAndImp coupling = 0; coupling < 6; ++coupling) {
        const TRcCalIntTrigIndex index(1, 1, 24, 2, 3, 1, coupling);
        EXPECT_EQ(index.GetCouplClass(), classes[static_cast<size_t>(coupling)]) << coupling;
        EXPECT_EQ(TRcCalExtTrigIndex(24, 1, coupling).GetCouplClass(),
                  classes[static_cast<size_t>(coupling)]);
    }
    const TRcCalIntTrigIndex index(1, 1, 24, 2, 3, 1, 2);
    EXPECT_TRUE(index.IsValid());
    EXPECT_EQ(index.GetInput(), 1);
    EXPECT_EQ(index.GetImpIndex(), 1);
    EXPECT_EQ(index.GetPath(), 2);
    EXPECT_EQ(index.GetIntChan(), 3);
    EXPECT_EQ(index.GetComparator(), 1);
    EXPECT_FALSE(TRcCalIntTrigIndex().IsValid());
    EXPECT_EQ(TRcCalIntTrigIndex().GetFsClass(), 41);
    EXPECT_EQ(TRcCalIntTrigIndex().GetIntChan(), -10000);
}

TEST(TRcCalIntTrigIndex, KeysOrderMemberByMemberInTheirOrder)
{
    // Each key differs from the next in one member only, the earlier
    // members weighing more.
    const std::vector<TRcCalIntTrigIndex> ascending{
        TRcCalIntTrigIndex(0, 0, 20, 9, 7, 1, 1),  TRcCalIntTrigIndex(0, 1, 20, 0, 0, 0, 0),
        TRcCalIntTrigIndex(0, 1, 27, -1, 0, 0, 0), TRcCalIntTrigIndex(0, 1, 27, 0, -1, 0, 0),
        TRcCalIntTrigIndex(0, 1, 27, 0, 0, 0, 1),  TRcCalIntTrigIndex(0, 1, 27, 0, 0, 1, 0),
        TRcCalIntTrigIndex(1, 0, 20, 0, 0, 0, 0)};
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_TRUE(ascending[i] < ascending[i + 1]) << i;
        EXPECT_FALSE(ascending[i + 1] < ascending[i]) << i;
    }
    const std::vector<TRcCalExtTrigIndex> external{TRcCalExtTrigIndex(20, 1, 1), TRcCalExtTrigIndex(22, 0, 0),
                                                   TRcCalExtTrigIndex(22, 0, 1),
                                                   TRcCalExtTrigIndex(22, 1, 0)};
    for (size_t i = 0; i + 1 < external.size(); ++i) {
        EXPECT_TRUE(external[i] < external[i + 1]) << i;
        EXPECT_FALSE(external[i + 1] < external[i]) << i;
    }
    const std::vector<TRcCalAdcIndex> adc{TRcCalAdcIndex(0, 1, 5, 5, 41, 6), TRcCalAdcIndex(1, 0, 0, 0, 0, 0),
                                          TRcCalAdcIndex(1, 1, 0, 0, 0, 0),  TRcCalAdcIndex(1, 1, 1, 0, 0, 0),
                                          TRcCalAdcIndex(1, 1, 1, 1, 0, 0),  TRcCalAdcIndex(1, 1, 1, 1, 1, 0),
                                          TRcCalAdcIndex(1, 1, 1, 1, 1, 1)};
    for (size_t i = 0; i + 1 < adc.size(); ++i) {
        EXPECT_TRUE(adc[i] < adc[i + 1]) << i;
        EXPECT_FALSE(adc[i + 1] < adc[i]) << i;
    }
    EXPECT_EQ(TRcCalAdcIndex().GetDelayCase(), -100);
    EXPECT_EQ(TRcCalAdcIndex().GetFullScale(), 41);
}

TEST_F(TrigMapRig, AnInternalMapMakesEachKeysCalibratorOnceWithTheInternalConstants)
{
    calDesc.values.internalTrigger = 0;
    TRcCalIntTrigMap map(parts, timers, calDesc, TRcCal::IdJib368_02_CalTrigger);
    const TRcCalIntTrigIndex key(0, 1, 24, 0, 2, 0, 1);
    EXPECT_EQ(map.Get(key), nullptr);
    TRcCalibratorTrigger* made = map.GetIntTrig(key);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetOriginPos(), 112);
    EXPECT_DOUBLE_EQ(made->GetGain(), 2.5);
    // A full scale of the same class finds the same calibrator.
    EXPECT_EQ(map.Get(TRcCalIntTrigIndex(0, 1, 22, 0, 2, 0, 2)), made);
    EXPECT_EQ(map.GetIntTrig(key), made);
    EXPECT_EQ(map.Get(TRcCalIntTrigIndex(0, 1, 24, 0, 2, 1, 1)), nullptr);
}

TEST_F(TrigMapRig, AnExternalMapMakesEachKeysCalibratorAtItsFullScaleWithTheExternalConstants)
{
    TRcCalExtTrigMap map(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    const TRcCalExtTrigIndex oneVolt(22, 0, 0);
    EXPECT_EQ(map.Get(oneVolt), nullptr);
    TRcCalibratorTrigger* made = map.GetExtTrig(oneVolt);
    ASSERT_NE(made, nullptr);
    EXPECT_DOUBLE_EQ(made->GetGain(), 190.0);
    EXPECT_EQ(map.GetExtTrig(TRcCalExtTrigIndex(22, 0, 3)), made);
    EXPECT_DOUBLE_EQ(map.GetExtTrig(TRcCalExtTrigIndex(27, 0, 0))->GetGain(), 38.0);
    EXPECT_NE(map.GetExtTrig(TRcCalExtTrigIndex(22, 1, 0)), made);
    EXPECT_NE(map.GetExtTrig(TRcCalExtTrigIndex(22, 0, 1)), made);
}

TEST_F(TrigMapRig, AnInternalMapIsInThePartListWhileItLives)
{
    {
        TRcCalIntTrigMap map(parts, timers, calDesc, TRcCal::IdTrigger_CalTrigger);
        EXPECT_EQ(parts.Get(TRcCal::IdTrigger_CalTrigger), &map);
        EXPECT_EQ(map.GetId(), TRcCal::IdTrigger_CalTrigger);
        {
            // A second part of the same identity is not listed, and its end
            // leaves the first listed.
            TRcCalIntTrigMap second(parts, timers, calDesc, TRcCal::IdTrigger_CalTrigger);
        }
        EXPECT_EQ(parts.Get(TRcCal::IdTrigger_CalTrigger), &map);
    }
    EXPECT_EQ(parts.Get(TRcCal::IdTrigger_CalTrigger), nullptr);
}

// The record of a calibrated trigger: iterations and verdict bytes, the
// origins as 32-bit values, the gain and the AC correction as reals.
CalibrationBytes TriggerRecord(int8_t iterations, TRcCalStatus::MvCalStatus verdict, int32_t pos, int32_t neg,
                               double gain, double offsetAC)
{
    CalibrationBytes bytes{static_cast<unsigned char>(iterations), static_cast<unsigned char>(verdict)};
    AppendLong(bytes, pos);
    AppendLong(bytes, neg);
    AppendDouble(bytes, gain);
    return AppendDouble(bytes, offsetAC);
}

// A trigger calibrator with the values of the record above.
void SetTrigger(TRcCalibratorTrigger& trigger, const TRcChanDesc& chanDesc)
{
    trigger.CorrectTrigLevel(chanDesc, 22, 120, 130, 117, 127, 2.0);
    trigger.SetStatus(TRcCalStatus(TRcCalStatus::CalSucceed), -1);
}

TEST_F(TrigMapRig, ATriggerRecordIsTwentySixBytesAndLoadsPastAFailedItem)
{
    const TRcChanDesc channel(boardDesc, boardDesc, nullptr, 0, 1, -1);
    TRcCalibratorTrigger trigger(nullptr, 1);
    SetTrigger(trigger, channel);
    EXPECT_DOUBLE_EQ(trigger.GetGain(), 2.0);
    // (117 + 127 - 130 - 120) / 2 = -3.
    const CalibrationBytes image = TriggerRecord(-1, TRcCalStatus::CalSucceed, 120, 130, 2.0, -3.0);
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(trigger.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(CalibrationBytesOf(out), image);
    ASSERT_EQ(image.size(), 26u);

    uint32_t read = 0;
    TRcCalibratorTrigger loaded(nullptr, 1);
    EXPECT_EQ(Load(
                  image, [&](TRcCalBinFileBufferIn& in) { return loaded.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(read, 26u);
    EXPECT_EQ(loaded.GetOriginPos(), 120);
    EXPECT_EQ(loaded.GetOriginNeg(), 130);
    EXPECT_EQ(loaded.GetOffsetAC(), -3);
    EXPECT_EQ(loaded.GetStatus().Get(), TRcCalStatus::CalSucceed);

    // An unknown verdict and a cut record: the items that are there still
    // load, the worst status is answered.
    CalibrationBytes corrupt = TriggerRecord(2, static_cast<TRcCalStatus::MvCalStatus>(40), 99, 98, 3.0, 1.0);
    corrupt.resize(corrupt.size() - 4);
    TRcCalibratorTrigger partial(nullptr, 1);
    EXPECT_EQ(Load(
                  corrupt, [&](TRcCalBinFileBufferIn& in) { return partial.CalLoadFrom(in); }, &read)
                  .GetCode(),
              MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
    EXPECT_EQ(partial.GetOriginPos(), 99);
    EXPECT_EQ(partial.GetOriginNeg(), 98);
    EXPECT_DOUBLE_EQ(partial.GetGain(), 3.0);
    EXPECT_EQ(partial.GetOffsetAC(), 0);
    EXPECT_EQ(partial.GetStatus().Get(), TRcCalStatus::CalInvalid);
}

TEST_F(TrigMapRig, TriggerMapsFrameEachEntryWithTheirIdentityAroundKeyAndRecord)
{
    const TRcChanDesc channel(boardDesc, boardDesc, nullptr, 0, 1, -1);
    TRcCalIntTrigMap internal(parts, timers, calDesc, TRcCal::IdJib368_01_CalTrigger);
    // Made in the other order: the file follows the keys.
    SetTrigger(*internal.GetIntTrig(TRcCalIntTrigIndex(1, 1, 25, 2, 3, 1, 1)), channel);
    internal.GetIntTrig(TRcCalIntTrigIndex(0, 0, 20, 0, 0, 0, 0));
    CalibrationBytes image{13};
    for (const int32_t value : {0, 0, 20, 0, 0, 0, 0}) {
        AppendLong(image, value);
    }
    const CalibrationBytes fresh = TriggerRecord(-1, TRcCalStatus::CalInvalid, 128, 128, 1.75, 0.0);
    image.insert(image.end(), fresh.begin(), fresh.end());
    image.push_back(13);
    image.push_back(13);
    for (const int32_t value : {1, 1, 27, 2, 3, 1, 1}) {
        AppendLong(image, value);
    }
    const CalibrationBytes calibrated = TriggerRecord(-1, TRcCalStatus::CalSucceed, 120, 130, 2.0, -3.0);
    image.insert(image.end(), calibrated.begin(), calibrated.end());
    image.push_back(13);
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(internal.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(CalibrationBytesOf(out), image);

    TRcCalExtTrigMap external(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    SetTrigger(*external.GetExtTrig(TRcCalExtTrigIndex(22, 1, 4)), channel);
    CalibrationBytes extImage{16};
    for (const int32_t value : {22, 1, 1}) {
        AppendLong(extImage, value);
    }
    extImage.insert(extImage.end(), calibrated.begin(), calibrated.end());
    extImage.push_back(16);
    TRcCalBinFileBufferOut extOut;
    EXPECT_EQ(external.CalSaveTo(extOut).GetCode(), VI_SUCCESS);
    EXPECT_EQ(CalibrationBytesOf(extOut), extImage);

    // Loading takes the entries while the next byte is the identity.
    TRcCalIntTrigMap reloaded(parts, timers, calDesc, TRcCal::IdJib368_01_CalTrigger);
    CalibrationBytes followed = image;
    followed.push_back(0x0A);
    uint32_t read = 0;
    EXPECT_EQ(Load(
                  followed, [&](TRcCalBinFileBufferIn& in) { return reloaded.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(read, image.size());
    const TRcCalibratorTrigger* back = reloaded.Get(TRcCalIntTrigIndex(1, 1, 22, 2, 3, 1, 2));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetOriginNeg(), 130);
    EXPECT_EQ(back->GetOffsetAC(), -3);
    EXPECT_NE(reloaded.Get(TRcCalIntTrigIndex(0, 0, 20, 0, 0, 0, 0)), nullptr);

    TRcCalExtTrigMap extReloaded(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    EXPECT_EQ(Load(
                  extImage, [&](TRcCalBinFileBufferIn& in) { return extReloaded.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    ASSERT_NE(extReloaded.Get(TRcCalExtTrigIndex(22, 1, 1)), nullptr);
    EXPECT_EQ(extReloaded.Get(TRcCalExtTrigIndex(22, 1, 1))->GetOriginPos(), 120);
}

// Values the driver kept in memory put a map back whole: entries made
// since are forgotten, changed ones get their values back. A file's
// entries still add to the map's.
TEST_F(TrigMapRig, KeptValuesPutATriggerMapBackWithoutTheEntriesMadeSince)
{
    const TRcChanDesc channel(boardDesc, boardDesc, nullptr, 0, 1, -1);
    TRcCalIntTrigMap internal(parts, timers, calDesc, TRcCal::IdJib368_01_CalTrigger);
    TRcCalExtTrigMap external(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    const TRcCalIntTrigIndex intKept(1, 1, 25, 2, 3, 1, 1);
    const TRcCalIntTrigIndex intMade(0, 0, 20, 0, 0, 0, 0);
    const TRcCalExtTrigIndex extKept(22, 1, 4);
    const TRcCalExtTrigIndex extMade(20, 0, 0);
    SetTrigger(*internal.GetIntTrig(intKept), channel);
    SetTrigger(*external.GetExtTrig(extKept), channel);
    struct Map
    {
        const char* name;
        std::function<DDrStatus(TRcCalBinFileBufferOut&)> save;
        std::function<DDrStatus(TRcCalBinFileBufferIn&)> load;
        std::function<void()> change;
        std::function<bool()> hasMade;
    };
    const std::vector<Map> maps = {
        {"internal", [&](TRcCalBinFileBufferOut& out) { return internal.CalSaveTo(out); },
         [&](TRcCalBinFileBufferIn& in) { return internal.CalLoadFrom(in); },
         [&] {
             internal.GetIntTrig(intMade);
             internal.GetIntTrig(intKept)->Clear();
         },
         [&] { return internal.Get(intMade) != nullptr; }},
        {"external", [&](TRcCalBinFileBufferOut& out) { return external.CalSaveTo(out); },
         [&](TRcCalBinFileBufferIn& in) { return external.CalLoadFrom(in); },
         [&] {
             external.GetExtTrig(extMade);
             external.GetExtTrig(extKept)->Clear();
         },
         [&] { return external.Get(extMade) != nullptr; }},
    };
    for (const Map& map : maps) {
        TRcCalBinFileBufferOut kept;
        ASSERT_EQ(map.save(kept).GetCode(), VI_SUCCESS) << map.name;
        const CalibrationBytes before = CalibrationBytesOf(kept);
        map.change();
        TRcCalBinFileBufferIn back(before.data(), static_cast<uint32_t>(before.size()));
        EXPECT_EQ(map.load(back).GetCode(), VI_SUCCESS) << map.name;
        EXPECT_FALSE(map.hasMade()) << map.name;
        TRcCalBinFileBufferOut after;
        ASSERT_EQ(map.save(after).GetCode(), VI_SUCCESS) << map.name;
        EXPECT_EQ(CalibrationBytesOf(after), before) << map.name;

        map.change();
        uint32_t read = 0;
        EXPECT_EQ(Load(before, map.load, &read).GetCode(), VI_SUCCESS) << map.name;
        EXPECT_TRUE(map.hasMade()) << map.name;
    }
}

// A calibrator whose making runs out of memory, whichever allocation
// fails, leaves the map as it was: an empty entry left for its key would be
// read by the map's save, its clearing and its listing.
TEST_F(TrigMapRig, ACalibratorWhoseMakingRunsOutOfMemoryLeavesTheMapAsItWas)
{
    const TRcChanDesc channel(boardDesc, boardDesc, nullptr, 0, 1, -1);
    TRcCalIntTrigMap internal(parts, timers, calDesc, TRcCal::IdJib368_01_CalTrigger);
    TRcCalExtTrigMap external(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    SetTrigger(*internal.GetIntTrig(TRcCalIntTrigIndex(1, 1, 25, 2, 3, 1, 1)), channel);
    SetTrigger(*external.GetExtTrig(TRcCalExtTrigIndex(22, 1, 4)), channel);
    struct Map
    {
        const char* name;
        std::function<DDrStatus(TRcCalBinFileBufferOut&)> save;
        std::function<void()> make;
    };
    const std::vector<Map> maps = {
        {"internal", [&](TRcCalBinFileBufferOut& out) { return internal.CalSaveTo(out); },
         [&] { internal.GetIntTrig(TRcCalIntTrigIndex(0, 0, 20, 0, 0, 0, 0)); }},
        {"external", [&](TRcCalBinFileBufferOut& out) { return external.CalSaveTo(out); },
         [&] { external.GetExtTrig(TRcCalExtTrigIndex(20, 0, 0)); }},
    };
    for (const Map& map : maps) {
        TRcCalBinFileBufferOut kept;
        ASSERT_EQ(map.save(kept).GetCode(), VI_SUCCESS) << map.name;
        const CalibrationBytes before = CalibrationBytesOf(kept);
        const long failures = failing_allocations::EachAllocationFailing(map.make, [&](long number) {
            TRcCalBinFileBufferOut after;
            EXPECT_EQ(map.save(after).GetCode(), VI_SUCCESS) << map.name << ", allocation " << number;
            EXPECT_EQ(CalibrationBytesOf(after), before) << map.name << ", allocation " << number;
        });
        EXPECT_GT(failures, 0) << map.name;
    }
}

TEST_F(TrigMapRig, AKeyValueOutOfItsRangeCorruptsTheFileAndMakesNoCalibrator)
{
    struct Case
    {
        std::vector<int32_t> key;
        bool internal;
    };
    // Each key breaks one bound; values are compared as unsigned.
    const std::vector<Case> cases{{{2, 0, 20, 0, 0, 0, 0}, true},
                                  {{0, 2, 20, 0, 0, 0, 0}, true},
                                  {{0, 0, 42, 0, 0, 0, 0}, true},
                                  {{0, 0, 20, 11, 0, 0, 0}, true},
                                  {{0, 0, 20, -1, 0, 0, 0}, true},
                                  {{0, 0, 20, 0, 8, 0, 0}, true},
                                  {{0, 0, 20, 0, 0, 2, 0}, true},
                                  {{0, 0, 20, 0, 0, 0, 5}, true},
                                  {{42, 0, 0}, false},
                                  {{20, 2, 0}, false},
                                  {{20, 0, 5}, false},
                                  {{-1, 0, 0}, false}};
    const CalibrationBytes record = TriggerRecord(0, TRcCalStatus::CalSucceed, 100, 100, 2.0, 0.0);
    for (const Case& c : cases) {
        const unsigned char id = c.internal ? 12 : 16;
        CalibrationBytes image{id};
        for (const int32_t value : c.key) {
            AppendLong(image, value);
        }
        image.insert(image.end(), record.begin(), record.end());
        image.push_back(id);
        TRcCalIntTrigMap internal(parts, timers, calDesc, TRcCal::IdJib368_00_CalTrigger);
        TRcCalExtTrigMap external(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
        uint32_t read = 0;
        const DDrStatus status =
            c.internal
                ? Load(
                      image, [&](TRcCalBinFileBufferIn& in) { return internal.CalLoadFrom(in); }, &read)
                : Load(
                      image, [&](TRcCalBinFileBufferIn& in) { return external.CalLoadFrom(in); }, &read);
        EXPECT_EQ(status.GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED) << c.key[0] << "," << c.key[1];
        TRcCalBinFileBufferOut out;
        internal.CalSaveTo(out);
        external.CalSaveTo(out);
        EXPECT_EQ(out.GetLength(), 0u);
    }
}

// The test interface makes the trigger calibrator of any comparator and
// channel it is asked for; keys beyond the file's bounds stay out of the
// saved block, so that the calibration still loads.
TEST_F(TrigMapRig, KeysThatAFileCannotCarryStayOutOfTheSavedBlock)
{
    const TRcChanDesc channel(boardDesc, boardDesc, nullptr, 0, 1, -1);
    TRcCalIntTrigMap internal(parts, timers, calDesc, TRcCal::IdJib368_01_CalTrigger);
    TRcCalExtTrigMap external(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    const TRcCalIntTrigIndex intGood(1, 1, 25, 2, 3, 1, 1);
    const TRcCalExtTrigIndex extGood(22, 1, 4);
    SetTrigger(*internal.GetIntTrig(intGood), channel);
    SetTrigger(*external.GetExtTrig(extGood), channel);
    for (const TRcCalIntTrigIndex& odd :
         {TRcCalIntTrigIndex(0, 0, 20, 0, 0, 2, 0), TRcCalIntTrigIndex(0, 0, 20, 0, 0, -1, 0),
          TRcCalIntTrigIndex(0, 0, 20, 0, 8, 0, 0), TRcCalIntTrigIndex(0, 0, 20, 11, 0, 0, 0),
          TRcCalIntTrigIndex(2, 0, 20, 0, 0, 0, 0), TRcCalIntTrigIndex(0, 2, 20, 0, 0, 0, 0)})
        internal.GetIntTrig(odd);
    for (const TRcCalExtTrigIndex& odd : {TRcCalExtTrigIndex(22, 2, 0), TRcCalExtTrigIndex(42, 0, 0),
                                          TRcCalExtTrigIndex(-1, 0, 0), TRcCalExtTrigIndex(22, -1, 0)})
        external.GetExtTrig(odd);

    TRcCalBinFileBufferOut intOut;
    ASSERT_EQ(internal.CalSaveTo(intOut).GetCode(), VI_SUCCESS);
    TRcCalBinFileBufferOut extOut;
    ASSERT_EQ(external.CalSaveTo(extOut).GetCode(), VI_SUCCESS);
    TRcCalIntTrigMap intLoaded(parts, timers, calDesc, TRcCal::IdJib368_01_CalTrigger);
    TRcCalExtTrigMap extLoaded(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    uint32_t read = 0;
    const CalibrationBytes intImage = CalibrationBytesOf(intOut);
    EXPECT_EQ(Load(
                  intImage, [&](TRcCalBinFileBufferIn& in) { return intLoaded.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(read, intImage.size());
    ASSERT_NE(intLoaded.Get(intGood), nullptr);
    EXPECT_EQ(intLoaded.Get(intGood)->GetOriginNeg(), 130);
    EXPECT_EQ(Load(
                  CalibrationBytesOf(extOut),
                  [&](TRcCalBinFileBufferIn& in) { return extLoaded.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(read, extOut.GetLength());
    ASSERT_NE(extLoaded.Get(extGood), nullptr);
    EXPECT_EQ(extLoaded.Get(extGood)->GetOriginPos(), 120);
}

TEST_F(TrigMapRig, TheListingGivesFourLinesPerCalibratedTriggerBehindItsKeysColumns)
{
    TestPartsDesc desc;
    UTlAttrList luvList(1);
    const TRcLUVSetup luv(luvList, desc, UTlSetupBase::Visibility::Publish, true);
    const std::string path = luv.GetStringFromPath(0);
    const TRcChanDesc channel(boardDesc, boardDesc, nullptr, 0, 1, -1);
    TRcCalIntTrigMap internal(parts, timers, calDesc, TRcCal::IdJib368_00_CalTrigger);
    SetTrigger(*internal.GetIntTrig(TRcCalIntTrigIndex(1, 1, 25, 0, 3, 1, 1)), channel);
    // Never calibrated: no line.
    internal.GetIntTrig(TRcCalIntTrigIndex(0, 0, 20, 0, 3, 0, 0));
    UTlLogFile log("csv", "csv", 0, 0);
    log.SetIsForSave(true);
    internal.CalCsvOutput(luv, log);
    const std::string lead = "B,1M," + path + ",,HFRej,5.0,,3,Comp 1,Trigger,";
    const std::string verdict = TRcCalStatus(TRcCalStatus::CalSucceed).GetString();
    EXPECT_EQ(std::string(log.Get()), lead + "Offset PosSlope,,,," + verdict + ",,120\n" + lead +
                                          "Offset NegSlope,,,," + verdict + ",,130\n" + lead + "Gain,,,," +
                                          verdict + ",,2\n" + lead + "Offset AC,,,," + verdict + ",,-3\n");

    TRcCalExtTrigMap external(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    SetTrigger(*external.GetExtTrig(TRcCalExtTrigIndex(20, 0, 0)), channel);
    UTlLogFile extLog("csv", "csv", 0, 0);
    extLog.SetIsForSave(true);
    external.CalCsvOutput(luv, extLog);
    EXPECT_EQ(std::string(extLog.Get()).substr(0, 37), ",,,,DC,0.50,,-1,Comp 0,Trigger,Offset");
}

} // namespace cal_trigger_map_test

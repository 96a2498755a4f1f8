#include <gtest/gtest.h>

#include "CalibrationTestFiles.h"
#include "DDrPartList.h"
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
#include "UTlAttrList.h"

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

TEST_F(TrigMapRig, AnInternalMapIsInThePartListWhileItLivesAndCalibratesNothingYet)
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

TEST_F(TrigMapRig, TriggerMapsWriteAndReadNothingWhileNeitherTheMapNorTheFileHoldsEntries)
{
    TRcCalIntTrigMap internal(parts, timers, calDesc, TRcCal::IdJib368_00_CalTrigger);
    TRcCalExtTrigMap external(TRcCal::IdTrigExt1_CalTrigger, timers, calDesc, boardDesc);
    DDrPartList boardParts;
    TRcCalAdcMap adc(boardParts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, boardDesc);
    EXPECT_EQ(adc.Get(TRcCalAdcIndex(0, 0, 0, 0, 20, 0)), nullptr);
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(internal.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(external.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(adc.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out.GetLength(), 0u);

    internal.GetIntTrig(TRcCalIntTrigIndex(0, 0, 20, 0, 0, 0, 0));
    external.GetExtTrig(TRcCalExtTrigIndex(20, 0, 0));
    EXPECT_EQ(internal.CalSaveTo(out).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(external.CalSaveTo(out).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(out.GetLength(), 0u);

    // The part separator that ends an empty block, an entry of another
    // part, an empty payload: nothing is read. An entry of the map's own
    // is refused.
    uint32_t read = 99;
    for (const CalibrationBytes& payload :
         {CalibrationBytes{0x0A, 12}, CalibrationBytes{13, 0x0A}, CalibrationBytes{}}) {
        EXPECT_EQ(Load(
                      payload, [&](TRcCalBinFileBufferIn& in) { return internal.CalLoadFrom(in); }, &read)
                      .GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(read, 0u);
    }
    EXPECT_EQ(Load(
                  {12, 0, 0}, [&](TRcCalBinFileBufferIn& in) { return internal.CalLoadFrom(in); }, &read)
                  .GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Load(
                  {16, 0}, [&](TRcCalBinFileBufferIn& in) { return external.CalLoadFrom(in); }, &read)
                  .GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Load(
                  {0x0A}, [&](TRcCalBinFileBufferIn& in) { return external.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(Load(
                  {3, 0}, [&](TRcCalBinFileBufferIn& in) { return adc.CalLoadFrom(in); }, &read)
                  .GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Load(
                  {0x0A}, [&](TRcCalBinFileBufferIn& in) { return adc.CalLoadFrom(in); }, &read)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(read, 0u);
}

} // namespace cal_trigger_map_test

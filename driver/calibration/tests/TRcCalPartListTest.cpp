#include <gtest/gtest.h>

#include "TRcCalPartList.h"

#include <vector>

namespace {

class PartStub : public TRcCal
{
public:
    explicit PartStub(Id id) : TRcCal(id) {}
    TRcCalStatus Calibrate(const TRcCalFlags&, const TRcCalSeqSetup&, TRcCalibratorMeasuresA&, UTlLogFile&,
                           int32_t, double, DDrCalProgress&) override
    {
        return TRcCalStatus();
    }
    void CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) override {}
    void CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) override {}
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut&) const override { return DDrStatus(); }
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn&) override { return DDrStatus(); }
};

TEST(TRcCalPartListTest, PartsAreKeptByIdentityInAscendingOrderAndTheFirstOfAnIdentityStays)
{
    PartStub five(TRcCal::IdBoard_CalDelay);
    PartStub three(TRcCal::IdBoard_CalAdcGainOffset);
    PartStub four(TRcCal::IdBoard_CalIbias);
    PartStub secondFour(TRcCal::IdBoard_CalIbias);
    TRcCalPartList list;
    list.Add(&five);
    list.Add(&three);
    list.Add(&four);
    list.Add(&secondFour);
    list.Add(nullptr);
    std::vector<TRcCal*> order;
    for (const auto& entry : list.GetParts()) {
        order.push_back(entry.second);
    }
    EXPECT_EQ(order, (std::vector<TRcCal*>{&three, &four, &five}));
    EXPECT_EQ(list.Get(TRcCal::IdBoard_CalIbias), &four);
    EXPECT_EQ(list.Get(TRcCal::IdDDrMemory00), nullptr);

    // Removal goes by identity, whatever part the entry holds.
    list.Remove(&secondFour);
    EXPECT_EQ(list.Get(TRcCal::IdBoard_CalIbias), nullptr);
    list.Remove(&secondFour);
    list.Clear();
    EXPECT_TRUE(list.GetParts().empty());
}

TEST(TRcCalPartListTest, IdentitiesCarryTheValuesOfTheCalibrationFile)
{
    EXPECT_EQ(TRcCal::IdMezzanine01, 9);
    EXPECT_EQ(TRcCal::IdAdc_Delay, 11);
    EXPECT_EQ(TRcCal::IdChannel07, 25);
    EXPECT_EQ(TRcCal::IdDigitizer00_SampEff, 27);
    EXPECT_EQ(TRcCal::IdDDrMemory00, 31);
    EXPECT_EQ(TRcCal::IdDDrMemory01, 32);
    EXPECT_EQ(PartStub(TRcCal::IdDDrMemory01).GetId(), TRcCal::IdDDrMemory01);
}

} // namespace

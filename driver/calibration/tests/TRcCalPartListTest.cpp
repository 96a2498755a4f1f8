#include <gtest/gtest.h>

#include "CalibrationTestFiles.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalPartList.h"
#include "TestCalPart.h"

#include <memory>
#include <string>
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

namespace cal_part_list_file_test {

// A part list of test parts with the helpers to save it and to load a
// payload into it.
class PartListFileRig : public testing::Test
{
protected:
    TestCalPart& Part(TRcCal::Id id, CalibrationBytes block)
    {
        parts.push_back(std::make_unique<TestCalPart>(id, journal));
        parts.back()->block = std::move(block);
        list.Add(parts.back().get());
        return *parts.back();
    }

    CalibrationBytes Save(DDrStatus* status)
    {
        TRcCalBinFileBufferOut out;
        *status = list.CalSaveTo(out);
        return CalibrationBytesOf(out);
    }

    DDrStatus Load(const CalibrationBytes& payload)
    {
        TRcCalBinFileBufferIn in;
        EXPECT_EQ(OpenCalibrationPayload(folder, payload, in).GetCode(), VI_SUCCESS);
        return list.CalLoadFrom(in);
    }

    CalibrationTestFolder folder;
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<TestCalPart>> parts;
    TRcCalPartList list;
};

TEST_F(PartListFileRig, BlocksAreFramedInAscendingIdentityOrderAndReadBack)
{
    Part(TRcCal::IdBoard_CalDelay, {0x55});
    Part(TRcCal::IdBoard_CalAdcGainOffset, {0x33, 0x0A});
    Part(TRcCal::IdBoard_CalIbias, {});
    DDrStatus status;
    const CalibrationBytes saved = Save(&status);
    EXPECT_EQ(status.GetCode(), VI_SUCCESS);
    EXPECT_EQ(saved, (CalibrationBytes{3, 0x33, 0x0A, 0x0A, 4, 0x0A, 5, 0x55, 0x0A}));

    EXPECT_EQ(Load(saved).GetCode(), VI_SUCCESS);
    EXPECT_EQ(parts[0]->loaded, CalibrationBytes{0x55});
    EXPECT_EQ(parts[1]->loaded, (CalibrationBytes{0x33, 0x0A}));
    EXPECT_EQ(journal, (std::vector<std::string>{"load 3", "load 4", "load 5"}));
}

TEST_F(PartListFileRig, APartThatFailsToSaveEndsTheWritingAfterItsSeparator)
{
    Part(TRcCal::IdBoard_CalAdcGainOffset, {0x01});
    Part(TRcCal::IdBoard_CalIbias, {0x02}).saveStatus = DDrStatus(MORVANE_ERROR_NO_DATA);
    Part(TRcCal::IdBoard_CalDelay, {0x03});
    DDrStatus status;
    EXPECT_EQ(Save(&status), (CalibrationBytes{3, 0x01, 0x0A, 4, 0x02, 0x0A}));
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_NO_DATA);
}

TEST_F(PartListFileRig, AnIdentityThatDiffersEndsTheLoadAsACorruptedFile)
{
    Part(TRcCal::IdBoard_CalAdcGainOffset, {0x01});
    Part(TRcCal::IdBoard_CalDelay, {0x03});
    EXPECT_EQ(Load({4, 0x01, 0x0A, 5, 0x03, 0x0A}).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED);
    EXPECT_TRUE(journal.empty());

    // The separator is skipped unchecked; a file that ends early stops there.
    EXPECT_EQ(Load({3, 0x01, 0x77}).GetCode(), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
    EXPECT_EQ(journal, (std::vector<std::string>{"load 3"}));
}

TEST_F(PartListFileRig, IsMyIdPeeksAndComparesZeroAtTheEnd)
{
    const TestCalPart& first = Part(TRcCal::IdFEN863_BaseBoard_CalTDC, {});
    const TestCalPart& delay = Part(TRcCal::IdBoard_CalDelay, {});
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenCalibrationPayload(folder, {5}, in).GetCode(), VI_SUCCESS);
    const uint32_t start = in.GetPosition();
    EXPECT_TRUE(delay.IsMyId(in));
    EXPECT_FALSE(first.IsMyId(in));
    EXPECT_EQ(in.GetPosition(), start);
    unsigned char byte = 0;
    in.Get_u8(&byte, TRcCalBinFileBufferIn::Advance);
    EXPECT_TRUE(first.IsMyId(in));
    EXPECT_FALSE(delay.IsMyId(in));
}

TEST(TRcCalNames, EveryIdentityHasItsNameAndTheGapsAreUnknown)
{
    const struct
    {
        int32_t id;
        const char* name;
    } cases[] = {
        {0, "IdFEN863_BaseBoard_CalTDC"},
        {9, "IdMezzanine01"},
        {10, "Unknown"},
        {11, "IdAdc_Delay"},
        {17, "IdTrigger_CalTrigger"},
        {25, "IdChannel07"},
        {26, "Unknown"},
        {27, "IdDigitizer00_SampEff"},
        {32, "IdDDrMemory01"},
        {33, "Unknown"},
        {-1, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(TRcCal::GetNameStr(static_cast<TRcCal::Id>(c.id)), c.name) << c.id;
}

} // namespace cal_part_list_file_test

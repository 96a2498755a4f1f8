#include "CalibrationTestFiles.h"
#include "MvStatusCodes.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalSeqSetup.h"
#include "TRcLUVSetup.h"
#include "TestPartsDesc.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adc_index_test {

TEST(TRcCalAdcIndex, AStepsSettingsAndTheDelayCaseMakeTheKey)
{
    TRcCalSeqSetup setup;
    setup.Add_s32(TRcCalSeqSetupItem::AttrInput, 1);
    setup.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, 1);
    setup.Add_s32(TRcCalSeqSetupItem::AttrPath, 3);
    setup.Add_s32(TRcCalSeqSetupItem::AttrBwLimit, 2);
    setup.Add_s32(TRcCalSeqSetupItem::AttrFullScale, 22);
    const TRcCalAdcIndex index(setup, 4);
    EXPECT_TRUE(index.IsValid());
    EXPECT_EQ(index.GetInput(), 1);
    EXPECT_EQ(index.GetImpIndex(), 1);
    EXPECT_EQ(index.GetPath(), 3);
    EXPECT_EQ(index.GetBwLimit(), 2);
    EXPECT_EQ(index.GetFullScale(), 22);
    EXPECT_EQ(index.GetDelayCase(), 4);
    EXPECT_FALSE(TRcCalAdcIndex().IsValid());
}

TEST(TRcCalAdcIndex, SixSignedBytesRoundTrip)
{
    const TRcCalAdcIndex index(1, 0, 2, 5, 41, 6);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(index.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(CalibrationBytesOf(out), (CalibrationBytes{1, 0, 2, 5, 41, 6}));

    CalibrationTestFolder folder;
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenCalibrationPayload(folder, CalibrationBytesOf(out), in).GetCode(), VI_SUCCESS);
    TRcCalAdcIndex loaded;
    ASSERT_EQ(loaded.CalLoadFrom(in, 3).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(loaded.IsValid());
    EXPECT_FALSE(loaded < index);
    EXPECT_FALSE(index < loaded);
}

TEST(TRcCalAdcIndex, ABytePastItsRangeOrNegativeIsACorruptedFile)
{
    struct Case
    {
        CalibrationBytes bytes;
        int32_t bytesRead;
    };
    // Three paths; the byte read stays in its member, the rest are not read.
    for (const Case& c : std::vector<Case>{{{2, 0, 0, 0, 22, 0}, 1},
                                           {{0xFF, 0, 0, 0, 22, 0}, 1},
                                           {{0, 2, 0, 0, 22, 0}, 2},
                                           {{0, 0xFF, 0, 0, 22, 0}, 2},
                                           {{0, 0, 3, 0, 22, 0}, 3},
                                           {{0, 0, 0xFF, 0, 22, 0}, 3},
                                           {{0, 0, 0, 6, 22, 0}, 4},
                                           {{0, 0, 0, 0xFF, 22, 0}, 4},
                                           {{0, 0, 0, 0, 42, 0}, 5},
                                           {{0, 0, 0, 0, 0xFF, 0}, 5},
                                           {{0, 0, 0, 0, 22, 7}, 6},
                                           {{0, 0, 0, 0, 22, 0xFF}, 6}}) {
        CalibrationTestFolder folder;
        TRcCalBinFileBufferIn in;
        ASSERT_EQ(OpenCalibrationPayload(folder, c.bytes, in).GetCode(), VI_SUCCESS);
        const uint32_t start = in.GetPosition();
        TRcCalAdcIndex loaded;
        EXPECT_EQ(loaded.CalLoadFrom(in, 3).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED) << c.bytesRead;
        EXPECT_FALSE(loaded.IsValid());
        EXPECT_EQ(in.GetPosition() - start, static_cast<uint32_t>(c.bytesRead));
        const int32_t members[] = {loaded.GetInput(),   loaded.GetImpIndex(),  loaded.GetPath(),
                                   loaded.GetBwLimit(), loaded.GetFullScale(), loaded.GetDelayCase()};
        const unsigned char last = c.bytes[static_cast<std::size_t>(c.bytesRead - 1)];
        EXPECT_EQ(members[c.bytesRead - 1], static_cast<signed char>(last)) << c.bytesRead;
    }
    CalibrationTestFolder folder;
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenCalibrationPayload(folder, CalibrationBytes{0, 0, 0}, in).GetCode(), VI_SUCCESS);
    TRcCalAdcIndex cut;
    EXPECT_EQ(cut.CalLoadFrom(in, 3).GetCode(), MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS);
    EXPECT_FALSE(cut.IsValid());
}

TEST(TRcCalAdcIndex, TheListingColumnsNameEachSetting)
{
    TestPartsDesc desc;
    UTlAttrList list(1);
    const TRcLUVSetup luv(list, desc, UTlSetupBase::Visibility::Publish, true);
    const std::string path = luv.GetStringFromPath(0);
    std::string text = "lead:";
    TRcCalAdcIndex(1, 0, 0, 1, 22, 3).BuildCsvInfo(luv, text);
    EXPECT_EQ(text, "lead:B,50," + path + ",25MHz,,1.00,3");
    std::string unknown;
    TRcCalAdcIndex(2, 2, 0, 5, 20, -1).BuildCsvInfo(luv, unknown);
    EXPECT_EQ(unknown, "Unknown,Unknown," + path + ",Unknown,,0.50,-1");
}

} // namespace adc_index_test

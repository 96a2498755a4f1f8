#include "GEnCaliber.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcLUVSetup.h"
#include "TestCalPayload.h"
#include "TestPartsDesc.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SavedBytes(const GEnCaliber& caliber, int32_t expectedCode = VI_SUCCESS)
{
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(caliber.CalSaveTo(out).GetCode(), expectedCode);
    return TestCalPayload::BytesOf(out);
}

// A set with two channels at the board's defaults: an empty DMY record and
// a sample delay of 5.
GEnCaliber TwoDefaultChannels()
{
    GEnCaliber caliber;
    for (uint32_t channel : {0u, 1u}) {
        caliber.SetDMY(channel, TRcTor866CaliberDMY());
        caliber.GetSampleDelays()[channel] = GEnDac973xCaliberSD{5};
    }
    return caliber;
}

} // namespace

TEST(GEnCaliber, SavedFormCountsThenGroupsInKeyOrder)
{
    EXPECT_EQ(SavedBytes(GEnCaliber()), (Bytes{0, 0, 0}));

    Bytes expected{2, 2, 0};
    expected.resize(3 + 40, 0);
    expected.insert(expected.end(), {5, 5});
    EXPECT_EQ(SavedBytes(TwoDefaultChannels()), expected);

    GEnCaliber withMemory;
    GEnMemoryDDR2Caliber delays;
    for (int32_t lane = 0; lane < 8; ++lane) {
        delays[lane] = {static_cast<int8_t>(lane), static_cast<int8_t>(-lane)};
    }
    withMemory.GetDDR2Calibers()[7] = delays;
    const Bytes saved = SavedBytes(withMemory);
    ASSERT_EQ(saved.size(), 3u + 16u);
    EXPECT_EQ(saved[2], 1);
    EXPECT_EQ(Bytes(saved.begin() + 3, saved.begin() + 7), (Bytes{0, 0, 1, 0xFF}));
}

TEST(GEnCaliber, AGroupTooLargeForItsCountIsRefusedWhole)
{
    GEnCaliber caliber;
    for (uint32_t channel = 0; channel < 256; ++channel) {
        caliber.GetSampleDelays()[channel] = GEnDac973xCaliberSD{1};
    }
    EXPECT_TRUE(SavedBytes(caliber, MORVANE_ERROR_BUFFER_OVERFLOW).empty());
    caliber.GetSampleDelays().erase(255);
    EXPECT_EQ(SavedBytes(caliber).size(), 3u + 255u);
}

TEST(GEnCaliber, LoadingGivesEachGroupItsKeysFromZero)
{
    GEnCaliber saved = TwoDefaultChannels();
    TRcTor866CaliberDMY dmy;
    dmy.SetValue(19, -3);
    saved.GetDMYRecords().clear();
    saved.SetDMY(12, dmy);
    saved.GetDDR2Calibers()[4] = GEnMemoryDDR2Caliber(-7, 9);

    GEnCaliber loaded;
    loaded.SetDMY(5, TRcTor866CaliberDMY());
    for (uint32_t channel : {0u, 1u, 2u}) {
        loaded.GetSampleDelays()[channel] = GEnDac973xCaliberSD{9};
    }
    TestCalPayload payload;
    ASSERT_EQ(payload.Open(SavedBytes(saved)).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.CalLoadFrom(payload.in).GetCode(), VI_SUCCESS);
    ASSERT_EQ(loaded.GetDMYRecords().size(), 1u);
    EXPECT_EQ(loaded.GetDMY(0)->GetValue(19), -3);
    // The third sample delay is not in the file and stays.
    EXPECT_EQ(loaded.GetSampleDelays().at(0).value, 5);
    EXPECT_EQ(loaded.GetSampleDelays().at(2).value, 9);
    EXPECT_EQ(loaded.GetDDR2Calibers().at(0), GEnMemoryDDR2Caliber(-7, 9));

    // A file without DMY records still empties them.
    TestCalPayload empty;
    ASSERT_EQ(empty.Open(Bytes{0, 0, 0}).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.CalLoadFrom(empty.in).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(loaded.GetDMYRecords().empty());
    EXPECT_EQ(loaded.GetSampleDelays().size(), 3u);
}

TEST(GEnCaliber, ACutFileKeepsWhatWasReadBeforeTheError)
{
    Bytes cut = SavedBytes(TwoDefaultChannels());
    cut.resize(3 + 20 + 7);
    GEnCaliber loaded;
    TestCalPayload payload;
    ASSERT_EQ(payload.Open(cut).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.CalLoadFrom(payload.in).GetSeverity(), 2);
    EXPECT_EQ(loaded.GetDMYRecords().size(), 1u);
    EXPECT_TRUE(loaded.GetSampleDelays().empty());
}

// Values the driver kept in memory put the set back whole: a sample delay or
// DDR2 record that a failed load made since is forgotten.
TEST(GEnCaliber, KeptValuesPutTheSetBackWithoutTheEntriesMadeSince)
{
    GEnCaliber caliber = TwoDefaultChannels();
    const Bytes before = SavedBytes(caliber);
    caliber.GetSampleDelays()[1] = GEnDac973xCaliberSD{9};
    caliber.GetSampleDelays()[2] = GEnDac973xCaliberSD{9};
    caliber.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(3, -4);

    TRcCalBinFileBufferIn kept(before.data(), static_cast<uint32_t>(before.size()));
    EXPECT_EQ(caliber.CalLoadFrom(kept).GetCode(), VI_SUCCESS);
    EXPECT_EQ(SavedBytes(caliber), before);
}

TEST(GEnCaliber, CsvLinesGoGroupByGroup)
{
    GEnCaliber caliber = TwoDefaultChannels();
    caliber.GetDMYRecords().erase(1);
    caliber.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(3, -4);
    std::string lines;
    UTlLogFile log("m_csv", "csv", 0, 0);
    log.SetCallUserCallBack(true);
    log.SetCallBackString(
        [](const MvAttrDescStruct*, void* user, ViConstString line) -> ViInt32 {
            *static_cast<std::string*>(user) += line;
            return 0;
        },
        &lines);
    TestPartsDesc desc;
    UTlAttrList attributes{1};
    const TRcLUVSetup luv(attributes, desc, UTlSetupBase::Visibility::Calibration, false);
    caliber.CalCsvOutput(luv, log);
    std::string expected;
    for (int index = 0; index < 20; ++index) {
        expected += ",,,,,,,," + std::to_string(index) + ",Tor866Caliber,DMY,,,,,,0\n";
    }
    expected += ",,,,,,,,0,Dac973x,SampleDelay,,,,,,5\n,,,,,,,,1,Dac973x,SampleDelay,,,,,,5\n";
    for (int lane = 0; lane < 8; ++lane) {
        expected += ",,,,,,,,Delay " + std::to_string(lane) + ",DDR2Caliber,DelayData,,,,,,3\n";
        expected += ",,,,,,,,Delay " + std::to_string(lane) + ",DDR2Caliber,DelaySamp,,,,,,-4\n";
    }
    EXPECT_EQ(lines, expected);
}

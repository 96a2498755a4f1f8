#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "DDrPartList.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TRcCalAdcMap.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalIbiasMap.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcLUVSetup.h"
#include "TestCalDesc.h"
#include "TestCalPayload.h"
#include "TestKX823CalInstrument.h"
#include "TestLevelPlant.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace cal_adc_map_test {

constexpr double Rate = 1e9;
constexpr uint8_t MapId = TRcCal::IdBoard_CalAdcGainOffset;

void PutDouble(std::vector<uint8_t>& bytes, double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int32_t shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

// The test family's instrument (four channels of one converter) with the
// level plant bound to it, channel 0 at 0.5 V, and an ADC map on its board.
class AdcMapOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        TRcChanConf& chanConf = conf->values.chanConf;
        chanConf.intChan = 0;
        chanConf.adcSampleRate = Rate;
        chanConf.nbrAdc = 1;
        chanConf.nbrTor = 1;
        plant = std::make_unique<TestLevelPlant>(board, board->GetBoardDesc());
        plant->SetInstrP(instrument, 1.0);
        channel = board->GetDigChanDesc(0);
        ASSERT_TRUE(plant->SetChannelFullScale(20, *channel));
        calDesc.values.gainMaster = 5;
        calDesc.values.gainSlave = 6;
        calDesc.values.relativeOffset = 0;
        calDesc.values.absoluteOffset = 0;
        step.Add_s32(TRcCalSeqSetupItem::AttrPath, 0);
        step.Add_s32(TRcCalSeqSetupItem::AttrChannel, 0);
        step.Add_s32(TRcCalSeqSetupItem::AttrInput, 1);
        step.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, 0);
        step.Add_s32(TRcCalSeqSetupItem::AttrFullScale, 20);
        step.Add_s32(TRcCalSeqSetupItem::AttrBwLimit, 1);
        map = std::make_unique<TRcCalAdcMap>(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc,
                                             board->GetBoardDesc());
    }

    void TearDown() override
    {
        map.reset();
        plant.reset();
        TestKX823CalInstrument::TearDown();
    }

    int32_t AdcCodes() const
    {
        return static_cast<int32_t>(std::lround(std::pow(2.0, board->GetBoardDesc().GetNbrOfDataBits())));
    }

    const TRcChanDesc* channel = nullptr;
    std::unique_ptr<TestLevelPlant> plant;
    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TestCalDesc calDesc;
    DDrPartList parts;
    TRcCalSeqSetup step;
    const TRcCalFlags flags{0, 0, 0, nullptr};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TRcCalAdcMap> map;
};

TEST_F(AdcMapOnInstrument, EntriesAreMadeWithTheDescriptorsConstantsAndTheBoardsCounts)
{
    const TRcCalAdcIndex index(1, 0, 0, 1, 20, 0);
    EXPECT_EQ(nullptr, map->Get(index));
    const TRcCalibratorOffsetRelAndGain& joint = *map->GetCalVal(index);
    EXPECT_EQ(&joint, map->Get(index));
    const TRcDescBoardA& boardDesc = board->GetBoardDesc();
    EXPECT_EQ(boardDesc.GetNbrOfDigChannels(), joint.GetChannelCount());
    EXPECT_EQ(boardDesc.GetNbrOfDigChannels() * boardDesc.GetNbrOfADCsPerChannel(), joint.GetAdcCount());
    EXPECT_EQ(AdcCodes(), joint.GetAdcCodes());
    EXPECT_EQ(5, joint.GetGainMasterConstants());
    EXPECT_EQ(6, joint.GetGainSlaveConstants());
    EXPECT_EQ(1000, joint.GetNbrPoints());
    EXPECT_EQ(1, joint.GetAcqsPerMean());
    EXPECT_EQ(timers.Get(TRcCalTimers::TimerOffsetRelAndGain), joint.GetTimer());
}

TEST_F(AdcMapOnInstrument, AStepConvergesItsEntryWhichSavesAndReloads)
{
    const TRcCalAdcIndex index(step, 0);
    TRcCalibratorOffsetRelAndGain* joint = map->GetCalVal(index);
    const int32_t codes = AdcCodes();
    const double offsetCodesPerLsb = 65536.0 * (0.5 / channel->GetAttenuation(20) / codes) / 5.0;
    plant->offsetCode = [&] { return joint->GetDeltaOffset(*channel, Rate); };
    plant->adcGainCode = [&](int32_t adc) { return joint->GetADCGain(adc, Rate); };
    plant->offsetLsbPerCode = 1.0 / offsetCodesPerLsb;
    plant->offsetTarget = 300.5;
    plant->adcFullScaleLsb = codes;
    plant->gainPerCode = 80.0 / 256 / (0.75 * codes);
    plant->adcGainTarget[0] = 125;
    ASSERT_EQ(TRcCalStatus::CalSucceed, map->Calibrate(flags, step, *plant, log, 1, 30.0, progress).Get());
    EXPECT_EQ(300, joint->GetDeltaOffset(*channel, Rate));
    EXPECT_EQ(125, joint->GetADCGain(0, Rate));
    EXPECT_EQ(TRcCalStatus::CalSkipped, joint->FindOffsetRel(0)->GetStatus().Get());

    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, map->CalSaveTo(out).GetCode());
    std::vector<uint8_t> payload = TestCalPayload::BytesOf(out);
    EXPECT_EQ((std::vector<uint8_t>{MapId, 1, 0, 0, 1, 20, 0}),
              std::vector<uint8_t>(payload.begin(), payload.begin() + 7));
    EXPECT_EQ(MapId, payload.back());
    payload.push_back(0x0A);
    TestCalPayload file;
    ASSERT_EQ(0, file.Open(payload).GetCode());
    TRcCalAdcMap loaded(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, board->GetBoardDesc());
    EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode());
    ASSERT_NE(nullptr, loaded.Get(index));
    EXPECT_EQ(300, loaded.Get(index)->GetDeltaOffset(*channel, Rate));
    EXPECT_EQ(125, loaded.Get(index)->GetADCGain(0, Rate));
    // The record came along with the codes.
    std::string stamp;
    loaded.Get(index)->GetLastTimestampString(conf->values.chanConf, stamp);
    EXPECT_NE("Not calibrated", stamp);
}

TEST_F(AdcMapOnInstrument, TheBlockIsIdKeyCalibratorIdPerEntryInKeyOrder)
{
    // Made in another order than the keys'.
    map->GetCalVal(TRcCalAdcIndex(1, 0, 0, 2, 22, 3))->RestoreADCGain(2, Rate, 140);
    map->GetCalVal(TRcCalAdcIndex(0, 1, 0, 4, 20, 0));
    std::vector<uint8_t> image{MapId, 0, 1, 0, 4, 20, 0, MapId, MapId, 1, 0, 0, 2, 22, 3, 9, 2, 1, 0};
    PutDouble(image, Rate);
    PutDouble(image, 140.0);
    image.push_back(MapId);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, map->CalSaveTo(out).GetCode());
    EXPECT_EQ(image, TestCalPayload::BytesOf(out));

    image.push_back(0x0A);
    TestCalPayload file;
    ASSERT_EQ(0, file.Open(image).GetCode());
    TRcCalAdcMap loaded(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, board->GetBoardDesc());
    EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode());
    ASSERT_NE(nullptr, loaded.Get(TRcCalAdcIndex(0, 1, 0, 4, 20, 0)));
    EXPECT_EQ(140, loaded.Get(TRcCalAdcIndex(1, 0, 0, 2, 22, 3))->GetADCGain(2, Rate));

    // A negative byte or one past its range in a key, or a converter past
    // the board's, is a corrupted file; the entry before it stays loaded.
    struct Case
    {
        size_t offset;
        uint8_t value;
    };
    for (const Case& c : std::vector<Case>{{9, 0xFF}, {10, 0xFE}, {12, 0xFF}, {13, 0x80}, {14, 7}, {16, 4}}) {
        std::vector<uint8_t> corrupt = image;
        corrupt[c.offset] = c.value;
        TestCalPayload bad;
        ASSERT_EQ(0, bad.Open(corrupt).GetCode());
        TRcCalAdcMap rejected(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc,
                              board->GetBoardDesc());
        EXPECT_EQ(MORVANE_ERROR_CAL_FILE_CORRUPTED, rejected.CalLoadFrom(bad.in).GetCode()) << c.offset;
        EXPECT_NE(nullptr, rejected.Get(TRcCalAdcIndex(0, 1, 0, 4, 20, 0))) << c.offset;
    }
}

// Values the driver kept in memory put the map back whole: an entry made
// since is forgotten, a changed one gets its values back. A file's entries
// still add to the map's.
TEST_F(AdcMapOnInstrument, KeptValuesPutTheMapBackWithoutTheEntriesMadeSince)
{
    const TRcCalAdcIndex kept(1, 0, 0, 2, 22, 3);
    const TRcCalAdcIndex made(0, 1, 0, 4, 20, 0);
    map->GetCalVal(kept)->RestoreADCGain(2, Rate, 140);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, map->CalSaveTo(out).GetCode());
    const std::vector<uint8_t> before = TestCalPayload::BytesOf(out);

    map->GetCalVal(made);
    map->GetCalVal(kept)->RestoreADCGain(2, Rate, 90);
    TRcCalBinFileBufferIn back(before.data(), static_cast<uint32_t>(before.size()));
    EXPECT_EQ(0, map->CalLoadFrom(back).GetCode());
    EXPECT_EQ(nullptr, map->Get(made));
    EXPECT_EQ(140, map->Get(kept)->GetADCGain(2, Rate));
    TRcCalBinFileBufferOut again;
    ASSERT_EQ(0, map->CalSaveTo(again).GetCode());
    EXPECT_EQ(before, TestCalPayload::BytesOf(again));

    map->GetCalVal(made);
    std::vector<uint8_t> image = before;
    image.push_back(0x0A);
    TestCalPayload file;
    ASSERT_EQ(0, file.Open(image).GetCode());
    EXPECT_EQ(0, map->CalLoadFrom(file.in).GetCode());
    EXPECT_NE(nullptr, map->Get(made));
}

// A calibrator whose making runs out of memory, whichever allocation
// fails, leaves the map as it was: an empty entry left for its key would be
// read by the map's save, its clearing and its listing.
TEST_F(AdcMapOnInstrument, ACalibratorWhoseMakingRunsOutOfMemoryLeavesTheMapAsItWas)
{
    map->GetCalVal(TRcCalAdcIndex(1, 0, 0, 2, 22, 3))->RestoreADCGain(2, Rate, 140);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, map->CalSaveTo(out).GetCode());
    const std::vector<uint8_t> before = TestCalPayload::BytesOf(out);
    const TRcCalAdcIndex made(0, 1, 0, 4, 20, 0);
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { map->GetCalVal(made); },
        [&](long number) {
            TRcCalBinFileBufferOut after;
            EXPECT_EQ(0, map->CalSaveTo(after).GetCode()) << "allocation " << number;
            EXPECT_EQ(before, TestCalPayload::BytesOf(after)) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
}

TEST_F(AdcMapOnInstrument, TestCalParamReadsOneValueAndRefusesAConverterOutsideTheSlots)
{
    const TRcCalAdcIndex index(0, 0, 0, 1, 20, 0);
    TRcCalibratorOffsetRelAndGain& joint = *map->GetCalVal(index);
    joint.RestoreDeltaOffset(*channel, Rate, -12);
    joint.RestoreADCGain(0, Rate, 110);
    joint.RestoreADCGain(3, Rate, 150);
    joint.GetOffsetRel(3)->SetDeltaOffset(Rate, 90);
    TRcChanConf chanConf = conf->values.chanConf;
    // The channel's user setup names input A and impedance class 0 (50 Ohm).
    struct Case
    {
        MvCalParam param;
        int32_t adc;
        int32_t nbrAdc;
        int32_t status;
        int32_t value;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 1, VI_SUCCESS, -12},
                                           {1, 3, 1, VI_SUCCESS, 110},
                                           {1, 3, 0, VI_SUCCESS, -1},
                                           {2, 3, 1, VI_SUCCESS, 90},
                                           {3, 3, 1, VI_SUCCESS, 150},
                                           {3, 5, 1, VI_SUCCESS, 128},
                                           {4, 3, 1, VI_SUCCESS, 777},
                                           {2, 8, 1, MORVANE_ERROR_SETUP_NOT_AVAILABLE, 777},
                                           {3, -1, 1, MORVANE_ERROR_SETUP_NOT_AVAILABLE, 777}}) {
        chanConf.nbrAdc = c.nbrAdc;
        int32_t value = 777;
        const std::string label = std::to_string(c.param) + " " + std::to_string(c.adc);
        EXPECT_EQ(c.status, map->TestCalParam(*channel, chanConf, c.param, 20, 1, c.adc, &value).GetCode())
            << label;
        EXPECT_EQ(c.value, value) << label;
    }
}

// A test read names its full scale and bandwidth limit freely and makes the
// entry it reads; a key that no calibration file can carry must not reach
// the file, or the next load of the whole calibration fails as corrupted.
TEST_F(AdcMapOnInstrument, KeysThatAFileCannotCarryStayOutOfTheSavedBlock)
{
    const TRcCalAdcIndex calibrated(0, 0, 0, 1, 20, 0);
    map->GetCalVal(calibrated)->RestoreADCGain(0, Rate, 133);
    struct Case
    {
        MvFixedFS fullScale;
        MvBandWidthLimit bwLimit;
    };
    const std::vector<Case> odd = {{99, 1}, {42, 1}, {-3, 1}, {20, 6}, {20, -1}, {200, 300}};
    for (const Case& c : odd) {
        int32_t value = 0;
        EXPECT_EQ(0, map->TestCalParam(*channel, conf->values.chanConf, 3, c.fullScale, c.bwLimit, 0, &value)
                         .GetCode());
    }
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, map->CalSaveTo(out).GetCode());
    std::vector<uint8_t> payload = TestCalPayload::BytesOf(out);
    payload.push_back(0x0A);
    TestCalPayload file;
    ASSERT_EQ(0, file.Open(payload).GetCode());
    TRcCalAdcMap loaded(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, board->GetBoardDesc());
    EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode());
    ASSERT_NE(nullptr, loaded.Get(calibrated));
    EXPECT_EQ(133, loaded.Get(calibrated)->GetADCGain(0, Rate));
    TRcCalBinFileBufferOut again;
    ASSERT_EQ(0, loaded.CalSaveTo(again).GetCode());
    payload.pop_back();
    EXPECT_EQ(payload, TestCalPayload::BytesOf(again));
    // The reads still answer, from entries kept in memory.
    for (const Case& c : odd)
        EXPECT_NE(nullptr, map->Get(TRcCalAdcIndex(0, 0, 0, c.bwLimit, c.fullScale, 0))) << c.fullScale;
}

TEST_F(AdcMapOnInstrument, ALastCalibrationNeverMadeReadsNotCalibratedAndMakesTheEntry)
{
    const TRcChanConf chanConf = conf->values.chanConf;
    EXPECT_EQ("Not calibrated", map->GetLastCalTimeStampString(*channel, chanConf));
    EXPECT_EQ(0, map->GetLastCalTimeStamp(*channel, chanConf));
    EXPECT_EQ(0.0, map->GetLastCalTemperature(*channel, chanConf));
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, map->CalSaveTo(out).GetCode());
    // One entry, no table: id, key, id.
    EXPECT_EQ(8u, out.GetLength());
}

// A setting only looked up (a calibration-required query, a time stamp
// read) has an entry with nothing to save. Where the map's id is also a tag
// of the calibrator's records, as for the quad-ADC mezzanines' maps, the
// loader would take that entry's closing id for a record and refuse the
// whole file as corrupted; the file saved must load back with the
// calibrated entries, whatever the map's id.
TEST_F(AdcMapOnInstrument, AnEntryOnlyLookedUpNeverMakesTheSavedFileUnloadable)
{
    const TRcCalAdcIndex calibrated(0, 0, 0, 1, 20, 0);
    for (const TRcCal::Id id :
         {TRcCal::IdBoard_CalAdcGainOffset, TRcCal::IdMezzanine00, TRcCal::IdMezzanine01}) {
        TRcCalAdcMap saved(parts, id, timers, calDesc, board->GetBoardDesc());
        TRcCalibratorOffsetRelAndGain& joint = *saved.GetCalVal(calibrated);
        joint.GetOffsetRel(0)->SetDeltaOffset(Rate, 90);
        joint.RestoreADCGain(0, Rate, 133);
        joint.RestoreDeltaOffset(*channel, Rate, -12);
        // The channel's user setup names another full scale than the
        // calibrated entry's.
        EXPECT_EQ(0, saved.GetLastCalTimeStamp(*channel, conf->values.chanConf)) << id;
        TRcCalBinFileBufferOut out;
        ASSERT_EQ(0, saved.CalSaveTo(out).GetCode()) << id;
        std::vector<uint8_t> payload = TestCalPayload::BytesOf(out);
        payload.push_back(0x0A);
        TestCalPayload file;
        ASSERT_EQ(0, file.Open(payload).GetCode()) << id;
        TRcCalAdcMap loaded(parts, id, timers, calDesc, board->GetBoardDesc());
        EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode()) << id;
        ASSERT_NE(nullptr, loaded.Get(calibrated)) << id;
        EXPECT_EQ(90, loaded.Get(calibrated)->GetADCRelativeOffset(0, Rate)) << id;
        EXPECT_EQ(133, loaded.Get(calibrated)->GetADCGain(0, Rate)) << id;
        EXPECT_EQ(-12, loaded.Get(calibrated)->GetDeltaOffset(*channel, Rate)) << id;
        unsigned char next = 0;
        ASSERT_EQ(0, file.in.Get_u8(&next, TRcCalBinFileBufferIn::Advance).GetCode()) << id;
        EXPECT_EQ(0x0A, next) << id;
    }
}

TEST_F(AdcMapOnInstrument, AFastClearEmptiesTheStepConfigurationsValuesOnly)
{
    conf->values.chanConf.adcPosOnBoard[0] = 1;
    TRcCalibratorOffsetRelAndGain& joint = *map->GetCalVal(TRcCalAdcIndex(step, 0));
    for (const int32_t adc : {0, 1})
        joint.RestoreADCGain(adc, Rate, 100 + adc);
    joint.RestoreDeltaOffset(*channel, Rate, 40);
    map->CalClear(*plant, TRcCalFlags(4, 0, 0, nullptr), step);
    EXPECT_EQ(100, joint.GetADCGain(0, Rate));
    EXPECT_EQ(128, joint.GetADCGain(1, Rate));
    EXPECT_EQ(0, joint.GetDeltaOffset(*channel, Rate));
    joint.RestoreDeltaOffset(*channel, Rate, 40);
    map->CalClear(*plant, flags, step);
    EXPECT_EQ(128, joint.GetADCGain(0, Rate));
    EXPECT_EQ(0, joint.GetDeltaOffset(*channel, Rate));
}

TEST_F(AdcMapOnInstrument, TheListingPutsTheKeysColumnsBeforeEachLineOfItsEntry)
{
    TRcCalibratorOffsetRelAndGain& joint = *map->GetCalVal(TRcCalAdcIndex(1, 0, 0, 1, 20, 2));
    joint.GetOffsetRel(1)->SetDeltaOffset(Rate, 120);
    joint.RestoreADCGain(0, Rate, 130);
    joint.RestoreDeltaOffset(*channel, Rate, 5);
    const TRcLUVSetup& luv = *plant->GetLUVSetup();
    UTlLogFile csv("csv", "csv", 0, 0);
    csv.SetIsForSave(true);
    map->CalCsvOutput(luv, csv);
    const std::string lead = std::string("B,50,") + luv.GetStringFromPath(0) + ",25MHz,,0.50,2";
    std::istringstream lines(csv.Get());
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(lead, line.substr(0, lead.size())) << line;
        names.push_back(line);
    }
    ASSERT_EQ(3u, names.size());
    // The relative offsets, the gains, the channel offsets: each its rate
    // and code.
    EXPECT_EQ((std::vector<std::string>{",1000000000.000000,120", ",1000000000.000000,130",
                                        ",1000000000.000000,5"}),
              (std::vector<std::string>{names[0].substr(names[0].rfind(",,") + 1),
                                        names[1].substr(names[1].rfind(",,") + 1),
                                        names[2].substr(names[2].rfind(",,") + 1)}));
}

// A map's block framed entry by entry from its calibrators' own blocks:
// the map's id, the key, the block, the id; a key a file cannot carry is
// left out, and so is an empty block whose first byte would be the map's
// id when the calibrator reads records under that tag.
template <class Map>
std::vector<uint8_t> FramedEntries(const Map& map, uint8_t id, const std::set<TRcCalAdcIndex>& keys,
                                   int32_t nbrPath, const std::set<uint8_t>& calibratorTags)
{
    // Each piece written on its own at the end of one scratch buffer.
    TRcCalBinFileBufferOut scratch;
    const auto written = [&scratch](const auto& write) {
        const uint32_t start = scratch.GetLength();
        write(scratch);
        return std::vector<uint8_t>(scratch.GetBuffer() + start, scratch.GetBuffer() + scratch.GetLength());
    };
    std::vector<uint8_t> framed;
    for (const TRcCalAdcIndex& index : keys) {
        if (!index.IsStorable(nbrPath))
            continue;
        const std::vector<uint8_t> block =
            written([&](TRcCalBinFileBufferOut& out) { map.Get(index)->CalSaveTo(out); });
        if (block.empty() && calibratorTags.count(id) != 0)
            continue;
        const std::vector<uint8_t> key = written([&](TRcCalBinFileBufferOut& out) { index.CalSaveTo(out); });
        framed.push_back(id);
        framed.insert(framed.end(), key.begin(), key.end());
        framed.insert(framed.end(), block.begin(), block.end());
        framed.push_back(id);
    }
    return framed;
}

// Random maps of both kinds (empty, one entry, many; entries with values
// and entries only looked up; keys a file cannot carry; map ids that are
// and are not tags of the calibrators' records) save what their entries
// framed one by one give.
TEST_F(AdcMapOnInstrument, ARandomMapSavesItsEntriesFramedOneByOne)
{
    const int32_t nbrPath = board->GetBoardDesc().GetNbrPath();
    std::mt19937 random(20270103u);
    const auto anyKey = [&] {
        const auto pick = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        return TRcCalAdcIndex(pick(0, 1), pick(0, 1), pick(0, nbrPath - 1), pick(0, 5), pick(0, 42),
                              pick(-1, 6));
    };
    const auto anyOf = [&](int32_t count) {
        return static_cast<int32_t>(random() % static_cast<uint32_t>(count));
    };
    const auto rate = [&] { return 1e8 * (1 + anyOf(20)); };
    const std::set<uint8_t> jointTags = {TRcCalibratorOffsetRelAndGain::TagOffsetRel,
                                         TRcCalibratorOffsetRelAndGain::TagGain,
                                         TRcCalibratorOffsetRelAndGain::TagOffset};
    const std::set<uint8_t> ibiasTags = {TRcCalibratorIBias::RecordTag};
    // Fills a map of that many random keys, then compares both paths.
    const auto expectFramed = [&](auto& map, TRcCal::Id id, int32_t entries, const std::set<uint8_t>& tags,
                                  const auto& fill) {
        std::set<TRcCalAdcIndex> keys;
        for (int32_t i = 0; i < entries; ++i) {
            const TRcCalAdcIndex key = anyKey();
            keys.insert(key);
            fill(*map.GetCalVal(key));
        }
        TRcCalBinFileBufferOut out;
        ASSERT_EQ(0, map.CalSaveTo(out).GetCode());
        EXPECT_EQ(FramedEntries(map, id, keys, nbrPath, tags), TestCalPayload::BytesOf(out))
            << "map " << id << ", " << entries << " entries";
    };
    for (const int32_t entries : {0, 1, 2, 40, 300}) {
        for (const TRcCal::Id id :
             {TRcCal::IdBoard_CalAdcGainOffset, TRcCal::IdMezzanine00, TRcCal::IdMezzanine01}) {
            TRcCalAdcMap adc(parts, id, timers, calDesc, board->GetBoardDesc());
            expectFramed(adc, id, entries, jointTags, [&](TRcCalibratorOffsetRelAndGain& joint) {
                const int32_t values = anyOf(4);
                if (values >= 1)
                    joint.RestoreADCGain(anyOf(joint.GetAdcCount()), rate(), anyOf(256));
                if (values >= 2)
                    joint.GetOffsetRel(anyOf(joint.GetAdcCount()))->SetDeltaOffset(rate(), anyOf(256) - 128);
                if (values >= 3)
                    joint.RestoreDeltaOffset(*channel, rate(), anyOf(200) - 100);
            });
        }
        for (const TRcCal::Id id : {TRcCal::IdBoard_CalIbias, TRcCal::IdAdc_Delay}) {
            TRcCalIbiasMap ibias(parts, id, timers, calDesc, board->GetBoardDesc());
            expectFramed(ibias, id, entries, ibiasTags, [&](TRcCalibratorIBias& calibrator) {
                for (int32_t point = anyOf(3); point > 0; --point)
                    calibrator.GetCalValues(anyOf(8))->Add(rate(), anyOf(1000));
            });
        }
    }
}

} // namespace cal_adc_map_test

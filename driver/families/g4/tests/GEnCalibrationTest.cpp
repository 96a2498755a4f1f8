#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AddChannels.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "GEnBoard.h"
#include "GEnBoardExerciser.h"
#include "GEnCaliber.h"
#include "GEnCalibrate.h"
#include "GEnCalibrationOptions.h"
#include "GEnChannelCntrl.h"
#include "GEnDAC_AD973x.h"
#include "GEnDAC_AD973xTestTable.h"
#include "GEnDacSelfTests.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcTOR866.h"
#include "TestG4BoardRig.h"
#include "TestLogLines.h"

namespace gen_calibration_test {

constexpr std::array<GEnDAC_AD973x::Register, 4> BistWords = {
    GEnDAC_AD973x::BuiltInSelfTest0_7, GEnDAC_AD973x::BuiltInSelfTest8_15,
    GEnDAC_AD973x::BuiltInSelfTest16_23, GEnDAC_AD973x::BuiltInSelfTest24_31};

uint32_t Address(const GEnBoard& board, int32_t channel, GEnDAC_AD973x::Register reg)
{
    return static_cast<uint32_t>(board.GetChannelControl(channel)->GetDac().Reg(reg).GetAddress());
}

uint32_t Word(const SignatureAD973x& signature, uint32_t select)
{
    const uint32_t words[] = {signature.lvdsRise, signature.lvdsFall, signature.syncRise, signature.syncFall};
    return words[select];
}

// The reads one signature reading makes of BIST register k: for each of the
// four selections a first read and the one that counts.
std::vector<uint32_t> SignatureReads(const SignatureAD973x& signature, uint32_t k)
{
    std::vector<uint32_t> reads;
    for (uint32_t select = 0; select < 4; ++select) {
        reads.push_back(0xFFFFFFFFu);
        reads.push_back(((Word(signature, select) >> (8 * k)) & 0xFFu) << 16);
    }
    return reads;
}

// Scripts the channel's BIST registers for attempts of (first segment,
// second segment) signatures.
void ScriptAttempts(TestG4BoardRig& rig, int32_t channel,
                    const std::vector<std::pair<SignatureAD973x, SignatureAD973x>>& attempts)
{
    for (uint32_t k = 0; k < 4; ++k) {
        std::vector<uint32_t> reads;
        for (const auto& [first, second] : attempts) {
            for (const SignatureAD973x& signature : {first, second}) {
                const auto part = SignatureReads(signature, k);
                reads.insert(reads.end(), part.begin(), part.end());
            }
        }
        rig.sim->ScriptStatus(Address(*rig.board, channel, BistWords[k]), reads);
    }
}

TEST(GEnCheckDacBist, TheSecondAttemptsVerdictStandsForEveryChannel)
{
    const int32_t bit = 3;
    const SignatureAD973x expected = GEnDAC_AD973xTestTable::Row(bit).expected;
    const SignatureAD973x zero;
    const SignatureAD973x wrong{1, 2, 3, 4};
    struct Case
    {
        const char* name;
        std::vector<std::pair<SignatureAD973x, SignatureAD973x>> channel0;
        std::vector<std::pair<SignatureAD973x, SignatureAD973x>> channel1;
        int32_t code;
        int32_t passed0;
        int32_t passed1;
        size_t beginTests;
    };
    const Case cases[] = {
        {"both pass at once", {{zero, expected}}, {{zero, expected}}, 0, 1, 1, 1},
        {"second attempt passes",
         {{zero, expected}, {zero, expected}},
         {{zero, wrong}, {zero, expected}},
         0,
         1,
         1,
         2},
        // A first segment that shows anything fails, whatever the second.
        {"first segment not zero",
         {{wrong, expected}, {wrong, expected}},
         {{zero, expected}, {zero, expected}},
         MORVANE_ERROR_SELFCHECK_DAC,
         0,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestG4BoardRig rig("ZNT8966");
        ASSERT_EQ(rig.board->GetNbrOfGenChannels(), 2);
        GEnBoardExerciser exerciser(*rig.setup, *rig.board, nullptr);
        ScriptAttempts(rig, 0, c.channel0);
        ScriptAttempts(rig, 1, c.channel1);
        std::map<unsigned, GEnDac973xTestBist> results;
        AddChannels(results, exerciser.Channels());
        rig.sim->ClearRecords();
        EXPECT_EQ(GEnCheckDacBist(*rig.setup, &results, exerciser, bit, nullptr), c.code);
        EXPECT_EQ(results.at(0).passed, c.passed0);
        EXPECT_EQ(results.at(1).passed, c.passed1);
        const auto control = rig.sim->WritesTo(Address(*rig.board, 0, GEnDAC_AD973x::BuiltInSelfTestControl));
        EXPECT_EQ(std::count(control.begin(), control.end(), 0x70000u), static_cast<long>(c.beginTests));
    }
}

// The requests of register lists a fresh module has served once `steps`
// ran on an exerciser of its board: the number of the request after them.
uint32_t ListRequestsAfter(const std::function<void(TestG4BoardRig&, GEnBoardExerciser&)>& steps)
{
    TestG4BoardRig clean("ZNT8966");
    GEnBoardExerciser exerciser(*clean.setup, *clean.board, nullptr);
    clean.sim->ClearRecords();
    steps(clean, exerciser);
    return clean.sim->RequestsSeen(IOCTL_READ_WRITE);
}

using Attempts = std::vector<std::pair<SignatureAD973x, SignatureAD973x>>;

// A self-test of `bit` on a fresh two-channel board whose channels read the
// scripted attempts, with the register-list request numbered `refused`
// refused with `status` when one is given; `check` sees the module after.
int32_t RefusedBist(int32_t bit, const std::array<Attempts, 2>& attempts, std::optional<uint32_t> refused,
                    int32_t status, std::map<unsigned, GEnDac973xTestBist>& results,
                    const std::function<void(TestG4BoardRig&)>& check = nullptr)
{
    TestG4BoardRig rig("ZNT8966");
    EXPECT_EQ(rig.board->GetNbrOfGenChannels(), 2);
    GEnBoardExerciser exerciser(*rig.setup, *rig.board, nullptr);
    for (int32_t channel = 0; channel < 2; ++channel) {
        ScriptAttempts(rig, channel, attempts[static_cast<size_t>(channel)]);
    }
    results.clear();
    AddChannels(results, exerciser.Channels());
    rig.sim->ClearRecords();
    if (refused) {
        rig.sim->FailRequestNumber(IOCTL_READ_WRITE, *refused, status);
    }
    const int32_t code = GEnCheckDacBist(*rig.setup, &results, exerciser, bit, nullptr);
    if (check) {
        check(rig);
    }
    return code;
}

// A signature read that never reached the module brought no words: taken as
// the 0 they held before, it was the empty first segment a channel passes
// with, so a channel whose registers show the signature before the segment
// it belongs to passed on the failed read.
TEST(GEnCheckDacBist, AFailedSignatureReadFailsTheChannel)
{
    const int32_t bit = 3;
    const SignatureAD973x expected = GEnDAC_AD973xTestTable::Row(bit).expected;
    const SignatureAD973x zero;
    // The first-segment read of channel 0 in the first attempt.
    const uint32_t firstRead = ListRequestsAfter([](TestG4BoardRig&, GEnBoardExerciser& exerciser) {
        exerciser.WriteTestWaveform(bit);
        exerciser.StartGeneration();
        exerciser.PrepareDac();
        exerciser.BeginTest();
    });
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        std::map<unsigned, GEnDac973xTestBist> results;
        EXPECT_EQ(RefusedBist(bit,
                              {Attempts{{expected, expected}, {expected, expected}},
                               Attempts{{zero, expected}, {zero, expected}}},
                              fail ? std::optional(firstRead) : std::nullopt, MORVANE_ERROR_IO_READ, results),
                  MORVANE_ERROR_SELFCHECK_DAC);
        EXPECT_EQ(results.at(0).passed, 0);
        EXPECT_EQ(results.at(1).passed, 1);
    }
}

// The memory controller's register that times DAC data bits 0 and 1 (DMY
// values 6 and 7).
uint32_t TimingAddress(const GEnBoard& board, int32_t channel)
{
    constexpr auto timing = static_cast<TRcTOR866::Register>(0x30);
    return static_cast<uint32_t>(board.GetChannelControl(channel)->GetTor().Reg(timing).GetAddress());
}

// The trial's timings reach the memory controllers with the generation's
// setup: a self-test whose setup the module refused generated with the
// timings of before, and the signatures it read passed the channels for a
// trial they never ran with.
TEST(GEnCheckDacBist, AGenerationSetupTheModuleRefusedFailsEveryChannel)
{
    const int32_t bit = 3;
    const SignatureAD973x expected = GEnDAC_AD973xTestTable::Row(bit).expected;
    const Attempts passing{{SignatureAD973x{}, expected}, {SignatureAD973x{}, expected}};
    const uint32_t setupList = ListRequestsAfter([](TestG4BoardRig& clean, GEnBoardExerciser& exerciser) {
        exerciser.WriteTestWaveform(bit);
        exerciser.UpdateCaliber();
        HW_ListExec setup("GenSetup");
        clean.board->ConfigureForGenSetup(&setup, *clean.setup, nullptr);
    });
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        std::map<unsigned, GEnDac973xTestBist> results;
        const auto timings = [refused](TestG4BoardRig& rig) {
            for (int32_t channel = 0; channel < 2; ++channel) {
                EXPECT_EQ(rig.sim->WritesTo(TimingAddress(*rig.board, channel)).empty(), refused)
                    << "the trial's timings of channel " << channel;
            }
        };
        EXPECT_EQ(RefusedBist(bit, {passing, passing}, refused ? std::optional(setupList) : std::nullopt,
                              MORVANE_ERROR_IO_WRITE, results, timings),
                  refused ? MORVANE_ERROR_SELFCHECK_DAC : 0);
        EXPECT_EQ(results.at(0).passed, refused ? 0 : 1);
        EXPECT_EQ(results.at(1).passed, refused ? 0 : 1);
    }
}

TEST(GEnBoardExerciser, TheSampleDelayIsHalfTheDistanceOfTheTimingSearches)
{
    struct Case
    {
        int32_t mhd;
        int32_t msd;
        uint32_t programmed;
    };
    for (const Case c : {Case{5, 2, 0x100000}, Case{2, 5, 0xF00000}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.mhd * 10 + c.msd);
        TestG4BoardRig rig("ZNT8966");
        GEnBoardExerciser exerciser(*rig.setup, *rig.board, nullptr);
        std::vector<uint32_t> reads;
        for (const int32_t found : {c.mhd, c.msd}) {
            for (int32_t setting = 0; setting < 16; ++setting) {
                const uint32_t value = setting < found ? 0x10000u : 0u;
                reads.insert(reads.end(), {value, value});
            }
        }
        reads.push_back(0);
        const uint32_t lvds2 = Address(*rig.board, 0, GEnDAC_AD973x::LvdsControl2);
        rig.sim->ScriptStatus(lvds2, reads);
        rig.sim->ClearRecords();
        std::map<unsigned, GEnDac973xTestSampleDelay> out;
        EXPECT_EQ(exerciser.ComputeSampleDelay(rig.log, &out), 0);
        EXPECT_EQ(out.at(0), GEnDac973xTestSampleDelay::FromSearches(c.mhd, c.msd, 0, 0));
        EXPECT_EQ(rig.sim->WritesTo(lvds2), (std::vector<uint32_t>{0, 0, c.programmed, c.programmed}));
    }
}

TEST(GEnBoardExerciser, ATimingSearchWithoutAPassingSettingFails)
{
    TestG4BoardRig rig("ZNT8966");
    GEnBoardExerciser exerciser(*rig.setup, *rig.board, nullptr);
    rig.sim->ScriptStatus(Address(*rig.board, 1, GEnDAC_AD973x::LvdsControl2), {0x10000u});
    int32_t found = 9;
    EXPECT_EQ(exerciser.FindMSD(rig.log, 1, &found, 3), MORVANE_ERROR_CALIBRATION_FAILED);
    EXPECT_EQ(found, 0);
    EXPECT_NE(std::string(rig.log.Get()).find("FAILED, Error Ch1 DAC: unable to find MSD value."),
              std::string::npos);
    rig.sim->ScriptStatus(Address(*rig.board, 1, GEnDAC_AD973x::LvdsControl2), {0u});
    EXPECT_EQ(exerciser.FindMHD(rig.log, 1, &found, 3), 0);
    EXPECT_EQ(found, 0);
}

// A search whose register list failed saw no read-back: its slots held the
// 0 of a passing setting, so the search answered setting 0 as found.
TEST(GEnBoardExerciser, ATimingSearchWhoseReadsFailFindsNoSetting)
{
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold);
        TestG4BoardRig rig("ZNT8966");
        GEnBoardExerciser exerciser(*rig.setup, *rig.board, nullptr);
        rig.sim->ScriptStatus(Address(*rig.board, 1, GEnDAC_AD973x::LvdsControl2), {0x10000u});
        rig.sim->FailRequestNumber(IOCTL_READ_WRITE, 0, MORVANE_ERROR_IO_READ);
        int32_t found = 9;
        const int32_t code =
            hold ? exerciser.FindMHD(rig.log, 1, &found, 3) : exerciser.FindMSD(rig.log, 1, &found, 3);
        EXPECT_EQ(code, MORVANE_ERROR_CALIBRATION_FAILED);
        EXPECT_EQ(found, 0);
        const std::string message =
            std::string("FAILED, Error Ch1 DAC: unable to find ") + (hold ? "MHD" : "MSD") + " value.";
        EXPECT_NE(std::string(rig.log.Get()).find(message), std::string::npos);
    }
}

std::vector<std::string> g_logLines;

ViInt32 CollectLogLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_logLines.emplace_back(line);
    return 0;
}

// The calibration log category caught on the log's callback while the
// device layer lives; the other categories are off.
class CalibrationLog
{
public:
    CalibrationLog()
    {
        DDrIOInterface* io = DDrIOInterface::Get();
        for (const char* name : {"logMvDrv4FileEnabled", "logMvDrv4StdOutEnabled", "logApiEnabled",
                                 "logRegistersEnabled", "logErrorsEnabled", "logTOR866Enabled"}) {
            EXPECT_EQ(io->SetAttrLong(0, name, 0, false).GetCode(), 0) << name;
        }
        EXPECT_EQ(io->SetAttrLong(0, "logCalibrationEnabled", 1, false).GetCode(), 0);
        EXPECT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), 0);
        EXPECT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", CollectLogLine, nullptr).GetCode(), 0);
        g_logLines.clear();
    }

    // The lines holding the text, from their first "Ch" on.
    static std::vector<std::string> Lines(const char* text)
    {
        std::vector<std::string> found;
        for (const std::string& line : g_logLines) {
            if (const size_t at = line.find("Ch");
                at != std::string::npos && line.find(text) != std::string::npos) {
                found.push_back(line.substr(at));
            }
        }
        return found;
    }
};

// A module whose DAC self-test passes on a channel when the DMY value under
// trial lies in the channel's set of passing values.
class DmyPlant
{
public:
    DmyPlant(TestG4BoardRig& rig, std::array<std::set<int32_t>, 2> passing) : m_rig(rig), m_passing(passing)
    {
        for (int32_t channel = 0; channel < 2; ++channel) {
            for (uint32_t k = 0; k < 4; ++k) {
                m_registers[Address(*rig.board, channel, BistWords[k])] = {channel, k};
            }
        }
        rig.sim->SetReadHook([this](uint32_t address) { return Read(address); });
    }
    ~DmyPlant() { m_rig.sim->SetReadHook(nullptr); }

    // Called with the DMY index under trial at each read.
    std::function<void(int32_t index)> onRead;

private:
    std::optional<uint32_t> Read(uint32_t address)
    {
        const auto found = m_registers.find(address);
        if (found == m_registers.end()) {
            return std::nullopt;
        }
        const auto [channel, k] = found->second;
        const uint32_t count = m_reads[address]++;
        const TRcTor866CaliberDMY* record = m_rig.board->Caliber()->GetDMY(static_cast<uint32_t>(channel));
        int32_t value = 0;
        for (int32_t index = 6; index < TRcTor866CaliberDMY::NbrValues && record != nullptr; ++index) {
            if (record->GetValue(index) != 0) {
                value = record->GetValue(index);
                m_index = index;
            }
        }
        if (onRead) {
            onRead(m_index);
        }
        if ((count / 8) % 2 == 0 || m_passing[static_cast<size_t>(channel)].count(value) == 0) {
            return 0u;
        }
        const SignatureAD973x expected = GEnDAC_AD973xTestTable::Row(m_index - 6).expected;
        return ((Word(expected, (count % 8) / 2) >> (8 * k)) & 0xFFu) << 16;
    }

    TestG4BoardRig& m_rig;
    std::array<std::set<int32_t>, 2> m_passing;
    std::map<uint32_t, std::pair<int32_t, uint32_t>> m_registers;
    std::map<uint32_t, uint32_t> m_reads;
    int32_t m_index = 6;
};

std::set<int32_t> Range(int32_t low, int32_t high)
{
    std::set<int32_t> values;
    for (int32_t value = low; value <= high; ++value) {
        values.insert(value);
    }
    return values;
}

// Indexes 0-5 carry 1-6 and the data-bit indexes 2 before the search.
GEnCaliber Prepared(TestG4BoardRig& rig)
{
    GEnCaliber caliber = *rig.board->Caliber();
    for (auto& [channel, record] : caliber.GetDMYRecords()) {
        for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
            record.SetValue(index, static_cast<int8_t>(index < 6 ? index + 1 : 2));
        }
    }
    rig.board->SetCaliber(caliber);
    return caliber;
}

TEST(GEnCalibrateTorDmy, TheMiddleOfThePassingValuesIsKeptPerChannelAndBit)
{
    struct Case
    {
        const char* name;
        std::array<std::set<int32_t>, 2> passing;
        std::array<int32_t, 2> low;
        std::array<int32_t, 2> high;
        std::array<int32_t, 2> middle;
        std::vector<std::string> bit12;
    };
    const Case cases[] = {
        {"every value, and only j 3 and 12",
         {Range(-8, 7), {-5, 4}},
         {-8, -5},
         {7, 4},
         {0, 0},
         {"Ch0 bit12 - TOR866 DMY 0 (valid min/max: -8/+7)\n",
          "Ch1 bit12 - TOR866 DMY 0 (valid min/max: -5/+4)\n"}},
        // No value passes on a simulated module: 0, reported by no error.
        {"-3 to 0, and none",
         {Range(-3, 0), {}},
         {-3, 0},
         {0, 0},
         {-1, 0},
         {"Ch0 bit12 - TOR866 DMY -1 (valid min/max: -3/+0)\n",
          "Ch1 bit12 - TOR866 DMY 0 (valid min/max: +0/+0)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestG4BoardRig rig("ZNT8966");
        Prepared(rig);
        DmyPlant plant(rig, c.passing);
        const CalibrationLog log;
        GEnCaliber result;
        EXPECT_EQ(GEnCalibrateTorDmy(rig.log, rig.progress, &result, *rig.board, *rig.setup, nullptr), 0);
        EXPECT_EQ(log.Lines(" bit12 - TOR866 DMY "), c.bit12);
        EXPECT_EQ(log.Lines("TOR866 DMY").size(), 2u * 14u) << "a line per channel and bit";
        EXPECT_TRUE(std::string(rig.log.Get()).find("FAILED") == std::string::npos) << "simulated";
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const TRcTor866CaliberDMY* record = result.GetDMY(channel);
            ASSERT_NE(record, nullptr);
            for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                EXPECT_EQ(record->GetValue(index), index < 6 ? index + 1 : c.middle[channel])
                    << channel << " " << index;
            }
            const GEnChannelCntrl& control = *rig.board->GetChannelControl(static_cast<int32_t>(channel));
            EXPECT_EQ(control.GetDmyMin(12), c.low[channel]);
            EXPECT_EQ(control.GetDmyMax(12), c.high[channel]);
        }
    }
}

// On a module that is not simulated a bit for which no trial passes fails
// the calibration and is reported, and its value is 0; the search goes on
// with the other bits and channels.
TEST(GEnCalibrateTorDmy, ABitWithoutAPassingValueFailsOnAModuleThatIsNotSimulated)
{
    TestG4BoardRig rig("ZNT8966", TestG4BoardRig::Hardware{});
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_FALSE(rig.board->GetIsSimulated());
    ASSERT_EQ(rig.board->GetNbrOfGenChannels(), 2);
    Prepared(rig);
    TestLogLines log;
    GEnCaliber result;
    EXPECT_EQ(GEnCalibrateTorDmy(log, rig.progress, &result, *rig.board, *rig.setup, nullptr),
              MORVANE_ERROR_CALIBRATION_FAILED);
    for (uint32_t channel = 0; channel < 2; ++channel) {
        for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
            EXPECT_EQ(result.GetDMY(channel)->GetValue(index), index < 6 ? index + 1 : 0)
                << channel << " " << index;
            if (index >= 6) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "FAILED, Ch%u bit%02d - DAC AD973x BIST failed for all TOR DMY values.\n",
                              channel, index);
                EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), line), log.lines.end()) << line;
            }
        }
    }
}

TEST(GEnCalibrateTorDmy, ACancelKeepsTheBitsFinishedBeforeItAndReportsNothing)
{
    TestG4BoardRig rig("ZNT8966");
    Prepared(rig);
    DmyPlant plant(rig, {Range(-8, 7), Range(-8, 7)});
    rig.progress.Start();
    plant.onRead = [&rig](int32_t index) {
        if (index == 8) {
            rig.progress.Cancel();
        }
    };
    GEnCaliber result;
    EXPECT_EQ(GEnCalibrateTorDmy(rig.log, rig.progress, &result, *rig.board, *rig.setup, nullptr), 0);
    for (const int32_t index : {6, 7}) {
        EXPECT_EQ(result.GetDMY(0)->GetValue(index), 0) << index;
    }
    for (int32_t index = 8; index < TRcTor866CaliberDMY::NbrValues; ++index) {
        EXPECT_EQ(result.GetDMY(1)->GetValue(index), 2) << index;
    }
}

// An exception part-way through the search (out of memory) must not leave
// the trial values on the board: the next generation and a saved
// calibration file would use them.
TEST(GEnCalibrateTorDmy, AnExceptionPartWayLeavesTheBoardsCaliberAsBefore)
{
    for (const int32_t failingIndex : {6, 9, 19}) {
        SCOPED_TRACE(failingIndex);
        TestG4BoardRig rig("ZNT8966");
        const GEnCaliber before = Prepared(rig);
        DmyPlant plant(rig, {Range(-8, 7), Range(-8, 7)});
        plant.onRead = [failingIndex](int32_t index) {
            if (index == failingIndex) {
                throw std::bad_alloc();
            }
        };
        GEnCaliber result;
        EXPECT_THROW(GEnCalibrateTorDmy(rig.log, rig.progress, &result, *rig.board, *rig.setup, nullptr),
                     std::bad_alloc);
        plant.onRead = nullptr;
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const TRcTor866CaliberDMY* record = rig.board->Caliber()->GetDMY(channel);
            ASSERT_NE(record, nullptr);
            for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                EXPECT_EQ(record->GetValue(index), before.GetDMY(channel)->GetValue(index))
                    << channel << " " << index;
            }
        }
    }
}

// Out of memory at the first register read after the module took the
// generation's start (the start's own checks): the start is cut short with
// the module generating.
void ThrowAtTheFirstReadAfterTheStart(TestG4BoardRig& rig)
{
    rig.sim->SetReadHook([&rig, thrown = false](uint32_t) mutable -> std::optional<uint32_t> {
        const std::vector<uint32_t> mixedMode = rig.sim->WritesTo(0x360);
        if (!thrown && std::find(mixedMode.begin(), mixedMode.end(), 0x10000u) != mixedMode.end()) {
            thrown = true;
            throw std::bad_alloc();
        }
        return std::nullopt;
    });
}

// A test generation that an exception (out of memory) ends part-way is
// stopped all the same: it runs beside the instrument's own, which does not
// count it, so nothing else would stop the test waveform on the outputs.
// That holds also for an exception within the start, after the module took it.
TEST(GEnCalibrateTorDmy, AnExceptionPartWayStillStopsTheTestGeneration)
{
    struct Case
    {
        const char* name;
        std::function<void(TestG4BoardRig& rig)> run;
    };
    const Case cases[] = {
        {"self-test of the DMY search",
         [](TestG4BoardRig& rig) {
             DmyPlant plant(rig, {Range(-8, 7), Range(-8, 7)});
             plant.onRead = [](int32_t) { throw std::bad_alloc(); };
             GEnCaliber result;
             EXPECT_THROW(GEnCalibrateTorDmy(rig.log, rig.progress, &result, *rig.board, *rig.setup, nullptr),
                          std::bad_alloc);
         }},
        {"FIFO read",
         [](TestG4BoardRig& rig) {
             const uint32_t fifo = Address(*rig.board, 0, GEnDAC_AD973x::SynchControl1);
             rig.sim->SetReadHook([fifo](uint32_t address) -> std::optional<uint32_t> {
                 if (address == fifo) {
                     throw std::bad_alloc();
                 }
                 return std::nullopt;
             });
             GEnCaliber unused;
             EXPECT_THROW(GEnCalibrateDacFifo(*rig.setup, &rig.conf, &unused, *rig.board), std::bad_alloc);
             rig.sim->SetReadHook(nullptr);
         }},
        {"start of the self-test",
         [](TestG4BoardRig& rig) {
             GEnBoardExerciser exerciser(*rig.setup, *rig.board, nullptr);
             std::map<unsigned, GEnDac973xTestBist> results;
             AddChannels(results, exerciser.Channels());
             ThrowAtTheFirstReadAfterTheStart(rig);
             EXPECT_THROW(GEnCheckDacBist(*rig.setup, &results, exerciser, 3, nullptr), std::bad_alloc);
             rig.sim->SetReadHook(nullptr);
         }},
        {"start of the FIFO read",
         [](TestG4BoardRig& rig) {
             ThrowAtTheFirstReadAfterTheStart(rig);
             GEnCaliber unused;
             EXPECT_THROW(GEnCalibrateDacFifo(*rig.setup, &rig.conf, &unused, *rig.board), std::bad_alloc);
             rig.sim->SetReadHook(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestG4BoardRig rig("ZNT8966");
        Prepared(rig);
        rig.sim->ClearRecords();
        c.run(rig);
        const std::vector<uint32_t> mixedMode = rig.sim->WritesTo(0x360);
        ASSERT_FALSE(mixedMode.empty());
        EXPECT_NE(std::find(mixedMode.begin(), mixedMode.end(), 0x10000u), mixedMode.end()) << "started";
        EXPECT_EQ(mixedMode.back(), 0x800000u) << "stopped last";
    }
}

TEST(GEnCalibrate, TheOptionsChooseTheClockAndWhetherTheSearchRuns)
{
    struct Case
    {
        uint8_t options;
        int32_t clock;
        bool searched;
    };
    for (const Case c : {Case{2, 0, false}, Case{6, 0, true}, Case{7, 502, true}}) {
        SCOPED_TRACE(static_cast<int>(c.options));
        TestG4BoardRig rig("ZNT8966");
        Prepared(rig);
        rig.Channel(0).SetOutputEnabled(false);
        rig.Channel(0).SetInterpolated(true);
        DmyPlant plant(rig, {Range(-8, 7), Range(-8, 7)});
        // One bit is enough to see the search run.
        rig.progress.Start();
        plant.onRead = [&rig](int32_t index) {
            if (index == 7) {
                rig.progress.Cancel();
            }
        };
        GEnCaliber result;
        const DDrStatus status = GEnCalibrate(rig.log, rig.progress, &result, *rig.board, *rig.setup, nullptr,
                                              GEnCalibrationOptions(c.options));
        EXPECT_EQ(status.GetCode(), 0);
        EXPECT_EQ(rig.Timebase().GetRefClockSource(), c.clock);
        EXPECT_EQ(rig.Timebase().GetOutputMode(), 1);
        EXPECT_EQ(rig.Timebase().GetArbWaveformSize(), 1024);
        EXPECT_TRUE(rig.Channel(0).GetOutputEnabled());
        EXPECT_FALSE(rig.Channel(0).GetInterpolated());
        EXPECT_EQ(result.GetDMY(0)->GetValue(6), c.searched ? 0 : 2);
        EXPECT_EQ(rig.board->Caliber()->GetDMY(0)->GetValue(6), c.searched ? 0 : 2);
        EXPECT_EQ(result.GetDMY(0)->GetValue(0), 1);
    }
}

// The FIFO read runs between a start and a stop of the generation and
// writes each channel's state to the calibration log, caught here on the
// log's callback.
TEST(GEnCalibrateDacFifo, EachChannelsFifoStateGoesToTheCalibrationLogBetweenAStartAndAStop)
{
    TestG4BoardRig rig("ZNT8966");
    const CalibrationLog log;
    // Level 5 with bit 23, level 3 with bit 19.
    rig.sim->ScriptStatus(Address(*rig.board, 0, GEnDAC_AD973x::SynchControl1), {0x00D00000u});
    rig.sim->ScriptStatus(Address(*rig.board, 1, GEnDAC_AD973x::SynchControl1), {0x00380000u});
    rig.sim->ClearRecords();
    GEnCaliber unused;
    EXPECT_EQ(GEnCalibrateDacFifo(*rig.setup, &rig.conf, &unused, *rig.board), 0);
    EXPECT_EQ(log.Lines("FIFO"), (std::vector<std::string>{"Ch0 DAC AD973x FIFO value: 5 (1,0).\n",
                                                           "Ch1 DAC AD973x FIFO value: 3 (0,1).\n"}));
    const std::vector<uint32_t> mixedMode = rig.sim->WritesTo(0x360);
    ASSERT_FALSE(mixedMode.empty());
    EXPECT_NE(std::find(mixedMode.begin(), mixedMode.end(), 0x10000u), mixedMode.end()) << "started";
    EXPECT_EQ(mixedMode.back(), 0x800000u) << "stopped last";
}

} // namespace gen_calibration_test

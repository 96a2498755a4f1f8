#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DDrIOCtl.h"
#include "FailingAllocations.h"
#include "GEnBoard.h"
#include "GEnCaliber.h"
#include "GEnChannelCntrl.h"
#include "GEnDAC_AD973x.h"
#include "GEnDesc.h"
#include "GEnTimebaseSetup.h"
#include "GEnTimebaseCntrl.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcCalPartList.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TestG4BoardRig.h"
#include "TestRcDescField.h"
#include "TestSafetyKey.h"

namespace gen_board_test {

constexpr const char* Models[] = {"ZNT8966", "XNT9966", "QNT9066"};

uint32_t DacAddress(const GEnBoard& board, int32_t channel, GEnDAC_AD973x::Register reg)
{
    return static_cast<uint32_t>(board.GetChannelControl(channel)->GetDac().Reg(reg).GetAddress());
}

TEST(GEnBoard, CreationGivesEveryGeneratorChannelItsControlAndCalibrationDefaults)
{
    for (const char* model : Models) {
        SCOPED_TRACE(model);
        TestG4BoardRig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1) << rig.created.GetString();
        GEnBoard& board = *rig.board;
        const int32_t count = board.GetTRcDesc().GetNbrOfGenChannels();
        EXPECT_EQ(board.GetNbrOfGenChannels(), count);
        EXPECT_EQ(board.GetCalPartList().Get(TRcCal::IdBoard_CalGEn), static_cast<TRcCal*>(&board));
        ASSERT_EQ(board.Caliber()->GetDMYRecords().size(), static_cast<size_t>(count));
        for (int32_t channel = 0; channel < count; ++channel) {
            EXPECT_NE(board.GetChannelControl(channel), nullptr);
            const TRcTor866CaliberDMY* dmy = board.Caliber()->GetDMY(static_cast<uint32_t>(channel));
            ASSERT_NE(dmy, nullptr);
            for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                EXPECT_EQ(dmy->GetValue(index), 0);
            }
            EXPECT_EQ(board.Caliber()->GetSampleDelays().at(static_cast<uint32_t>(channel)).value, 5);
        }
        EXPECT_EQ(board.GetGEnTimebaseCntrl() != nullptr, true);
        rig.setup.reset();
        rig.board->Clean();
        EXPECT_EQ(board.GetNbrOfGenChannels(), 0);
    }
}

// A count outside 0-4 would overrun the common control's records and the
// exerciser's table: the board refuses before it makes any part.
TEST(GEnBoard, AGeneratorChannelCountOutsideTheRecordsIsRefused)
{
    struct Case
    {
        uint32_t count;
        bool refused;
    };
    for (const Case c : {Case{5, true}, Case{0xFF, true}, Case{0x7F, true}, Case{4, false}, Case{0, false}}) {
        SCOPED_TRACE(c.count);
        TestG4BoardRig rig("ZNT8966");
        ASSERT_LE(rig.created.GetSeverity(), 1);
        rig.setup.reset();
        rig.board->Clean();
        TestRcDescField(const_cast<TRcDesc&>(rig.board->GetTRcDesc()), "nbrGenChan", c.count);
        const DDrStatus created =
            rig.board->Create(rig.list, rig.log, rig.progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
        if (c.refused) {
            EXPECT_EQ(created.GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE);
            EXPECT_EQ(rig.board->GetNbrOfGenChannels(), 0);
        } else {
            EXPECT_LE(created.GetSeverity(), 2) << created.GetString();
            EXPECT_EQ(rig.board->GetNbrOfGenChannels(), static_cast<int32_t>(c.count));
        }
    }
}

TEST(GEnBoard, GeneratorChannelDescriptorsAreClampedIntoTheChannels)
{
    {
        TestG4BoardRig rig("ZNT8966");
        ASSERT_LE(rig.created.GetSeverity(), 1);
        const int32_t last = rig.board->GetNbrOfGenChannels() - 1;
        ASSERT_GE(last, 1);
        for (const auto& [index, expected] : std::map<int32_t, int32_t>{{-1, 0}, {0, 0}, {1, 1}, {7, last}}) {
            EXPECT_EQ(rig.board->GetGenChanDesc(index),
                      &rig.board->GetChannelControl(expected)->GetChanDesc())
                << index;
        }
    }
    TestG4BoardRig processor("QNT9066");
    if (processor.board->GetNbrOfGenChannels() == 0) {
        EXPECT_EQ(processor.board->GetGenChanDesc(0), nullptr);
    }
}

TEST(GEnBoard, GeneratorChannelsComeBeforeTheDigitizerSideAndKeepEntriesThatExist)
{
    TestG4BoardRig rig("ZNT8966");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    TRcBoard::ChannelsByNumber byNumber;
    TRcBoard::ChannelsByName byName;
    TRcBoard::BoardsByNumber boards;
    const TRcChanDesc& first = rig.board->GetChannelControl(0)->GetChanDesc();
    const TRcChanDesc* taken = &rig.board->GetChannelControl(1)->GetChanDesc();
    byNumber[first.GetUserChanNbr()] = taken;
    rig.board->AddChannels(byNumber, byName, boards);
    EXPECT_EQ(byNumber.at(first.GetUserChanNbr()), taken);
    EXPECT_EQ(byName.at(first.GetName()), &first);
    EXPECT_EQ(boards.at(first.GetUserChanNbr()), rig.board.get());
}

TEST(GEnBoard, TheProcessingWaitIsClampedAndReportsItsTimeOutAndTheRequestsError)
{
    struct Case
    {
        int32_t timeout;
        uint32_t waited;
        uint32_t word;
        int32_t failure;
        int32_t expected;
    };
    const Case cases[] = {
        {-5, 0, 0, 0, 0},
        {20000, 10000, 0, 0, 0},
        {500, 500, 0x8000, 0, MORVANE_ERROR_PROC_TIMEOUT},
        {500, 500, 0x7FFF, 0, 0},
        // A wait that never reached the module reads no word: its own error.
        {500, 500, 0x8000, MORVANE_ERROR_IO_READ, MORVANE_ERROR_IO_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        TestG4BoardRig rig("ZNT8966");
        rig.sim->ClearRecords();
        rig.sim->ScriptProcessingWord(c.word);
        rig.sim->FailRequests(IOCTL_PROCESS_WAITFOR, c.failure);
        EXPECT_EQ(rig.board->WaitForProcessingEnd(c.timeout), c.expected);
        if (c.failure == 0) {
            EXPECT_EQ(rig.sim->ProcessingWaits(), std::vector<uint32_t>{c.waited});
        }
    }
}

TEST(GEnBoard, TheFifoCheckCorrectsLevelsOutsideThreeAndFourAndAlignsOnRequest)
{
    const uint32_t expected[] = {0x20000, 0x30000, 0x30000, 0, 0, 0x10000, 0x10000, 0x20000};
    for (uint32_t level = 0; level < 8; ++level) {
        SCOPED_TRACE(level);
        TestG4BoardRig rig("ZNT8966");
        GEnBoard& board = *rig.board;
        const int32_t channels = board.GetNbrOfGenChannels();
        for (int32_t channel = 0; channel < channels; ++channel) {
            rig.sim->ScriptStatus(DacAddress(board, channel, GEnDAC_AD973x::SynchControl1),
                                  {(level << 20) | 0x880000u});
        }
        rig.sim->ClearRecords();
        EXPECT_EQ(board.CheckDacFifo(false), 0);
        const bool corrected = level != 3 && level != 4;
        for (int32_t channel = 0; channel < channels; ++channel) {
            const auto writes = rig.sim->WritesTo(DacAddress(board, channel, GEnDAC_AD973x::SynchControl1));
            EXPECT_EQ(writes, corrected ? std::vector<uint32_t>{expected[level]} : std::vector<uint32_t>{});
            EXPECT_TRUE(rig.sim->WritesTo(DacAddress(board, channel, GEnDAC_AD973x::SynchControl2)).empty());
        }
    }
    TestG4BoardRig rig("ZNT8966");
    rig.sim->ClearRecords();
    EXPECT_EQ(rig.board->CheckDacFifo(true), 0);
    for (int32_t channel = 0; channel < rig.board->GetNbrOfGenChannels(); ++channel) {
        EXPECT_EQ(rig.sim->WritesTo(DacAddress(*rig.board, channel, GEnDAC_AD973x::SynchControl2)),
                  (std::vector<uint32_t>{0x310000, 0xB10000, 0xF10000}));
        const auto irq = rig.sim->WritesTo(DacAddress(*rig.board, channel, GEnDAC_AD973x::Irq));
        ASSERT_EQ(irq.size(), 2u);
        EXPECT_EQ(irq[0] & 0x40000u, 0x40000u);
        EXPECT_EQ(irq[1] & 0x40000u, 0u);
    }
}

// With an output enabled the start's FIFO check only corrects; with none
// it also aligns.
TEST(GEnBoard, TheStartsFifoCheckAlignsOnlyWithoutAnEnabledOutput)
{
    for (const bool enabled : {true, false}) {
        TestG4BoardRig rig("ZNT8966");
        rig.Channel(0).SetOutputEnabled(enabled);
        rig.Channel(1).SetOutputEnabled(false);
        rig.sim->ClearRecords();
        rig.board->GenerationStart(*rig.setup, nullptr, GEnBoard::GenStartRun, true);
        EXPECT_EQ(rig.sim->WritesTo(DacAddress(*rig.board, 0, GEnDAC_AD973x::SynchControl2)).empty(),
                  enabled);
    }
}

// The FIFO levels of a read that never reached the module are not known:
// taking the untouched word as level 0 wrote a correction the DACs' FIFOs
// did not call for. The alignment, which does not depend on the levels,
// still goes out, and the check answers 0 as always.
TEST(GEnBoard, TheFifoCheckCorrectsNothingWhenItsReadFails)
{
    for (const bool autoAlign : {false, true}) {
        SCOPED_TRACE(autoAlign);
        TestG4BoardRig rig("ZNT8966");
        GEnBoard& board = *rig.board;
        const int32_t channels = board.GetNbrOfGenChannels();
        for (int32_t channel = 0; channel < channels; ++channel) {
            rig.sim->ScriptStatus(DacAddress(board, channel, GEnDAC_AD973x::SynchControl1), {3u << 20});
        }
        rig.sim->ClearRecords();
        rig.sim->FailRequestNumber(IOCTL_READ_WRITE, 0, MORVANE_ERROR_IO_READ);
        EXPECT_EQ(board.CheckDacFifo(autoAlign), 0);
        for (int32_t channel = 0; channel < channels; ++channel) {
            EXPECT_TRUE(rig.sim->WritesTo(DacAddress(board, channel, GEnDAC_AD973x::SynchControl1)).empty());
            EXPECT_EQ(
                rig.sim->WritesTo(DacAddress(board, channel, GEnDAC_AD973x::SynchControl2)),
                (autoAlign ? std::vector<uint32_t>{0x310000, 0xB10000, 0xF10000} : std::vector<uint32_t>{}));
        }
    }
}

// A start of type 0 whose check list (its last request without FIFO
// check) never reached the module must not read as a started generation.
TEST(GEnBoard, AStartReportsTheCheckListItSent)
{
    uint32_t requests = 0;
    {
        TestG4BoardRig clean("ZNT8966");
        clean.sim->ClearRecords();
        ASSERT_LE(clean.board->GenerationStart(*clean.setup, &clean.conf, GEnBoard::GenStartRun, false)
                      .GetSeverity(),
                  1);
        requests = clean.sim->RequestsSeen(IOCTL_READ_WRITE);
    }
    ASSERT_GE(requests, 3u);
    TestG4BoardRig rig("ZNT8966");
    rig.sim->FailRequestNumber(IOCTL_READ_WRITE, requests - 1, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartRun, false).GetCode(),
              MORVANE_ERROR_IO_WRITE);
}

TEST(GEnBoard, StopOnASimulatedModuleReportsOnlyItsLists)
{
    TestG4BoardRig rig("ZNT8966");
    const uint32_t control13 =
        static_cast<uint32_t>(rig.board->GetGEnTimebaseCntrl()->GetRegControl13().GetAddress());
    rig.sim->ScriptStatus(control13, {0xC000FF00u});
    EXPECT_EQ(rig.board->GenerationStop(*rig.setup).GetCode(), 0);
    rig.sim->FailRequests(IOCTL_READ_WRITE, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(rig.board->GenerationStop(*rig.setup).GetCode(), MORVANE_ERROR_IO_WRITE);
}

TEST(GEnBoard, VersionItemThreeIsTheGeneratorSection)
{
    TestG4BoardRig rig("ZNT8966");
    const auto& desc = dynamic_cast<const GEnDesc&>(rig.board->GetTRcDesc());
    int32_t version = -1;
    EXPECT_EQ(rig.board->GetVersion(3, &version).GetCode(), 0);
    EXPECT_EQ(version, desc.GetGenVersion());
    for (const int32_t item : {0, 1, 2, 4}) {
        int32_t mine = -7;
        int32_t base = -7;
        const DDrStatus answered = rig.board->GetVersion(item, &mine);
        EXPECT_EQ(answered, rig.board->TRcBoardGLT9066::GetVersion(item, &base)) << item;
        EXPECT_EQ(mine, base) << item;
    }
}

TEST(GEnBoard, ClearingGivesEveryChannelTheDefaultsAndNoMemoryRecords)
{
    TestG4BoardRig rig("ZNT8966");
    GEnCaliber changed = *rig.board->Caliber();
    TRcTor866CaliberDMY dmy;
    dmy.SetValue(7, 3);
    changed.SetDMY(0, dmy);
    changed.GetSampleDelays()[0].value = 9;
    changed.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber{};
    rig.board->SetCaliber(changed);
    TRcCalibratorMeasuresA* measures = rig.board->GetMeasures();
    ASSERT_NE(measures, nullptr);
    rig.board->CalClear(*measures, TRcCalFlags(0, 0, 0, nullptr), TRcCalSeqSetup());
    const GEnCaliber& cleared = *rig.board->Caliber();
    EXPECT_TRUE(cleared.GetDDR2Calibers().empty());
    EXPECT_EQ(cleared.GetDMYRecords().size(), static_cast<size_t>(rig.board->GetNbrOfGenChannels()));
    EXPECT_EQ(cleared.GetDMY(0)->GetValue(7), 0);
    EXPECT_EQ(cleared.GetSampleDelays().at(0).value, 5);
}

// The digitizer part of a module clears each digitizer's memory: on a
// module without a digitizer it has none to clear, whatever setup it is
// given, and writes nothing.
TEST(GEnBoard, TheDigitizerPartOfAModuleWithoutADigitizerHasNoMemoryToReset)
{
    for (const char* model : {"ZNT8966", "QNT9066"}) {
        SCOPED_TRACE(model);
        TestG4BoardRig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1) << rig.created.GetString();
        ASSERT_EQ(rig.board->GetTRcDesc().GetNbrOfDigitizers(), 0);
        rig.sim->TakeBlockWrites(true);
        rig.sim->ClearRecords();
        EXPECT_EQ(rig.board->TRcBoardZkbus::ResetMemory(*rig.setup).GetCode(), VI_SUCCESS);
        EXPECT_TRUE(rig.sim->Writes().empty());
    }
}

TEST(GEnBoard, WaveformSamplesGoTwoAWordToTheChannelsPort)
{
    TestG4BoardRig rig("ZNT8966");
    const std::vector<int16_t> samples{1, -1, 0x1234, 7, -32768};
    rig.sim->ClearRecords();
    const TRcChanDesc& channel = rig.board->GetChannelControl(1)->GetChanDesc();
    EXPECT_EQ(rig.board->WriteWform(channel, 0, 5, rig.Timebase(), samples.data()), 0);
    const std::vector<uint32_t> words{0xFFFF0001u, 0x00071234u, 0x00008000u};
    bool found = false;
    const auto writes = rig.sim->Writes();
    for (size_t first = 0; first + words.size() <= writes.size() && !found; ++first) {
        found = writes[first].value == words[0] && writes[first + 1].value == words[1] &&
                writes[first + 2].value == words[2] && writes[first].address == writes[first + 2].address;
    }
    EXPECT_TRUE(found) << [&writes] {
        std::string text;
        for (const auto& write : writes) {
            text += std::to_string(write.address) + ":" + std::to_string(write.value) + " ";
        }
        return text;
    }();
}

// The additional EEPROM keeps each generator channel's memory-controller
// timings and DAC sample delay, and the module loads them back when it
// opens: every value the timing calibration finds (one per DAC data bit)
// must come back as it was stored.
TEST(GEnBoard, TheDataBitTimingsOfEveryChannelComeBackFromTheEeprom)
{
    // DMY values 6 to 19 time the DAC data bits 0 to 13.
    constexpr int32_t FirstDataBit = 6;
    bool anyEeprom = false;
    for (const char* model : Models) {
        SCOPED_TRACE(model);
        TestG4BoardRig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1) << rig.created.GetString();
        if (!rig.board->GetTRcDesc().GetHasAdditionnalEeprom()) {
            continue;
        }
        anyEeprom = true;
        GEnCaliber stored = *rig.board->Caliber();
        // The board record, which the load needs as well.
        stored.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(3, -2);
        stored.GetDDR2Calibers()[1] = GEnMemoryDDR2Caliber(-5, 7);
        for (int32_t channel = 0; channel < rig.board->GetNbrOfGenChannels(); ++channel) {
            TRcTor866CaliberDMY dmy;
            for (int32_t index = FirstDataBit; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                // Values of -7..7, different per bit and channel.
                dmy.SetValue(index, static_cast<int8_t>((index + 5 * channel) % 15 - 7));
            }
            stored.SetDMY(static_cast<uint32_t>(channel), dmy);
            stored.GetSampleDelays()[static_cast<uint32_t>(channel)].value =
                static_cast<uint8_t>(3 + channel);
        }
        rig.board->SetCaliber(stored);
        const TestSafetyKey key;
        ASSERT_EQ(rig.board->SaveCaliberToEeprom2(&rig.conf), 0);
        rig.board->SetCaliber(GEnCaliber());
        ASSERT_EQ(rig.board->LoadCaliberFromEeprom2(&rig.conf), 0);
        const GEnCaliber& loaded = *rig.board->Caliber();
        for (int32_t channel = 0; channel < rig.board->GetNbrOfGenChannels(); ++channel) {
            SCOPED_TRACE(channel);
            const TRcTor866CaliberDMY* want = stored.GetDMY(static_cast<uint32_t>(channel));
            const TRcTor866CaliberDMY* got = loaded.GetDMY(static_cast<uint32_t>(channel));
            ASSERT_NE(got, nullptr);
            for (int32_t index = FirstDataBit; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                EXPECT_EQ(got->GetValue(index), want->GetValue(index)) << "DMY " << index;
            }
            EXPECT_EQ(loaded.GetSampleDelays().at(static_cast<uint32_t>(channel)).value, 3 + channel);
        }
    }
    EXPECT_TRUE(anyEeprom) << "no generator model has the additional EEPROM";
}

// A reset of the generator section, or a start in FPGA output mode, resets
// the FPGAs and sets their clock managers in the normal mode. Whichever
// allocation of such a call fails, the next change of the mezzanine's clock
// to the normal mode sets the managers again, unless the call had written
// their whole set-up (the communication FPGA's lock comes last); a reset
// closes the device it opened.
TEST(GEnBoard, ACallThatResetsTheFpgasAndRunsOutOfMemoryHasTheNextClockChangeSetTheManagers)
{
    constexpr uint32_t ProcessingReset = 0x11E0000;
    constexpr uint32_t CommunicationLock = 0x1FF0000;
    struct Case
    {
        const char* what;
        bool closed;
        std::function<void(TestG4BoardRig&)> call;
    };
    const Case cases[] = {
        {"reset", false, [](TestG4BoardRig& rig) { rig.board->Reset(); }},
        {"reset of a closed device", true, [](TestG4BoardRig& rig) { rig.board->Reset(); }},
        {"start in FPGA output mode", false,
         [](TestG4BoardRig& rig) {
             rig.Timebase().SetOutputMode(GEnTimebaseSetup::OutputFpga);
             rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartRun, true);
             rig.Timebase().SetOutputMode(GEnTimebaseSetup::OutputStandard);
         }},
    };
    const auto wrote = [](TestG4BoardRig& rig, uint32_t value) {
        for (const auto& write : rig.sim->Writes()) {
            if (write.value == value) {
                return true;
            }
        }
        return false;
    };
    const auto managersSet = [&](TestG4BoardRig& rig) {
        rig.sim->ClearRecords();
        EXPECT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
        return wrote(rig, ProcessingReset);
    };
    for (const Case& c : cases) {
        TestG4BoardRig rig("ZNT8966");
        ASSERT_LE(rig.created.GetSeverity(), 1);
        managersSet(rig);
        ASSERT_FALSE(managersSet(rig)) << c.what;
        if (c.closed) {
            rig.board->CloseDevice(DDrBoard::ClosePlain);
        }
        rig.sim->ClearRecords();
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { c.call(rig); },
            [&](long number) {
                EXPECT_EQ(rig.board->IsDeviceOpen(), !c.closed) << c.what << ", allocation " << number;
                const bool whole = wrote(rig, CommunicationLock);
                rig.Timebase().SetOutputMode(GEnTimebaseSetup::OutputStandard);
                rig.board->OpenDevice();
                EXPECT_TRUE(managersSet(rig) || whole) << c.what << ", allocation " << number;
                if (c.closed) {
                    rig.board->CloseDevice(DDrBoard::ClosePlain);
                }
                rig.sim->ClearRecords();
            });
        EXPECT_GT(failures, 10) << c.what;
    }
}

} // namespace gen_board_test

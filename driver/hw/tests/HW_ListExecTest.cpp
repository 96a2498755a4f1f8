#include "FailingAllocationsScope.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "UTlTimer.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitWO.h"
#include "HW_RegInd32Bit.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

using Layout = kmod::KernelModule::Layout;

class HW_ListExecLayout : public ::testing::TestWithParam<Layout>
{
};

TEST_P(HW_ListExecLayout, ListsLongerThanAChunkGoOutInRequestsOf299)
{
    RegisterRig rig(GetParam());
    for (size_t commands : {299u, 300u, 1000u}) {
        rig.rig.kernel.ClearJournal();
        HW_ListExec list("long");
        std::vector<uint32_t> results(commands / 2, 0);
        for (uint32_t i = 0; i < commands; ++i) {
            if (i % 2 == 0) {
                Write(list, 0x2000 + 4 * (i / 2), 0x10000 + i);
            } else {
                Read(list, 0x2000 + 4 * (i / 2), &results[i / 2]);
            }
        }
        ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
        const auto requests = rig.ListRequests();
        ASSERT_EQ(requests.size(), (commands + 298) / 299) << commands;
        EXPECT_EQ(requests.front().inLength, commands == 299 ? 2400u : 8u * 300);
        const size_t last = commands % 299 == 0 ? 299 : commands % 299;
        EXPECT_EQ(requests.back().inLength, 8 * (last + 1));
        for (uint32_t k = 0; k < results.size(); ++k) {
            ASSERT_EQ(results[k], 0x10000 + 2 * k) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, HW_ListExecLayout,
                         ::testing::Values(Layout::SingleNode, Layout::PerDeviceNodes));

class HW_ListExecTest : public ::testing::Test
{
protected:
    RegisterRig rig;
    HW_Control control{*rig.device};
    HW_Reg32Bit a{&control, "A", 0x100};
    HW_Reg32Bit b{&control, "B", 0x104};

    // A and B read once with the words 0x11 and 0x22 the module holds.
    void ReadBothOnce()
    {
        rig.Module().WriteDirect(0x100, 0x11);
        rig.Module().WriteDirect(0x104, 0x22);
        HW_ListExec before("before");
        Read(before, a, nullptr);
        Read(before, b, nullptr);
        ASSERT_EQ(before.Execute(*rig.device).GetCode(), VI_SUCCESS);
        ASSERT_EQ(b.GetReadVal(), 0x22u);
    }
};

TEST_F(HW_ListExecTest, RegistersTakeTheWordsReadAndAreMarkedLoadedByWrites)
{
    rig.Module().WriteDirect(0x104, 0xB0B0);
    HW_ListExec list("task");
    uint32_t copy = 0;
    Write(list, a, 0xA0A0);
    Read(list, b, &copy, " (status)");
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Direct(0x100), 0xA0A0u);
    EXPECT_EQ(a.GetLoadedVal(), 0xA0A0u);
    EXPECT_TRUE(a.HasKnownState());
    EXPECT_EQ(b.GetReadVal(), 0xB0B0u);
    EXPECT_EQ(copy, 0xB0B0u);
    EXPECT_EQ(b.RequestedVal(), 1u) << "a read passes its count as the requested value";
    EXPECT_EQ(list.Size(), 2u) << "executing keeps the commands";
}

TEST_F(HW_ListExecTest, WritesToLockedRegistersAreDroppedAndLogged)
{
    a.SetLocked(true);
    rig.device->regLogEnabled = true;
    HW_ListExec list("locked");
    Write(list, a, 1);
    Write(list, a, 2);
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.ListRequests().empty()) << "a chunk of dropped writes sends nothing";
    const std::vector<std::string> expected = {
        "--- HW_ListExec List: 'locked' ---\n",
        "0x0100: A: Write -> 0x00000001 SKIPPED (Locked at 0x00000000)\n",
        "0x0100: A: Write -> 0x00000002 SKIPPED (Locked at 0x00000000)\n",
        "-------------------------------------------------\n",
    };
    EXPECT_EQ(rig.device->regLog, expected);

    Write(list, b, 3);
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    ASSERT_EQ(rig.ListRequests().size(), 1u);
    EXPECT_EQ(rig.ListRequests()[0].inLength, 16u) << "only the unlocked write is sent";
    EXPECT_EQ(rig.ListRequests()[0].outLength, 0u) << "a list without reads sends no result buffer";
}

TEST_F(HW_ListExecTest, PageRegistersAreWrittenOnlyWhenTheirPageChanges)
{
    HW_Reg32Bit page(&control, "Page", 0x200);
    HW_RegInd32Bit first(&control, &page, 3, 0, "P", "First", MvAttrAccessReadWrite, 0x204);
    HW_RegInd32Bit second(&control, &page, 3, 0, "P", "Second", MvAttrAccessReadWrite, 0x208);
    HW_RegInd32Bit other(&control, &page, 4, 0, "P", "Other", MvAttrAccessReadWrite, 0x20C);
    HW_ListExec list("paged");
    uint32_t value = 0;
    Read(list, first, &value);
    Read(list, second, &value);
    EXPECT_EQ(list.Size(), 3u);
    Write(list, other, 9);
    Read(list, first, &value);
    EXPECT_EQ(list.Size(), 7u);
    list.Clear();
    Read(list, first, &value);
    EXPECT_EQ(list.Size(), 2u) << "after Clear the page is written again";
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Direct(0x200), 3u);
}

// A list renewed with a new last value sends, logs and leaves its registers
// as the list cleared and built again would, across a page register moved
// and a register locked in between.
TEST(HW_ListExecRenewal, ARenewedListActsAsOneBuiltAgain)
{
    struct State
    {
        std::vector<std::string> log;
        uint32_t pageWord;
        uint32_t word;
        uint32_t pageRequested;
        uint32_t pageLoaded;
        uint32_t requested;
        uint32_t loaded;
        bool operator==(const State&) const = default;
    };
    const auto run = [](bool renew) {
        RegisterRig rig;
        HW_Control control{*rig.device};
        HW_Reg32Bit page(&control, "Page", 0x200);
        HW_RegInd32Bit reg(&control, &page, 3, 0, "P", "Word", MvAttrAccessReadWrite, 0x204);
        HW_ListExec list("renewed");
        EXPECT_FALSE(list.RenewLastValue(5)) << "an empty list has no last value";
        EXPECT_EQ(list.Size(), 0u);
        rig.device->regLogEnabled = true;
        std::vector<State> states;
        for (const uint32_t value : {0x11u, 0x22u, 0x33u, 0x44u}) {
            page.SetVal(7);
            reg.SetLocked(value == 0x33u);
            if (!renew || !list.RenewLastValue(value)) {
                list.Clear();
                Write(list, reg, value);
            }
            EXPECT_EQ(list.Size(), 2u);
            EXPECT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
            states.push_back(State{rig.device->regLog, rig.Direct(0x200), rig.Direct(0x204),
                                   page.RequestedVal(), page.GetLoadedVal(), reg.RequestedVal(),
                                   reg.GetLoadedVal()});
            rig.device->regLog.clear();
        }
        return states;
    };
    const std::vector<State> renewed = run(true);
    const std::vector<State> rebuilt = run(false);
    ASSERT_EQ(renewed.size(), 4u);
    EXPECT_EQ(renewed, rebuilt);
    EXPECT_EQ(renewed[1].word, 0x22u);
    EXPECT_EQ(renewed[1].pageLoaded, 3u);
    EXPECT_EQ(renewed[2].word, 0x22u) << "a locked register is not written";
    EXPECT_EQ(renewed[3].word, 0x44u);
}

TEST_F(HW_ListExecTest, TheListWaitsOnceForItsLongestSettlingTime)
{
    HW_ListExec list("settle");
    Write(list, a, 1);
    list.AddSettling(DDrSettlingTime(100));
    list.AddSettling(DDrSettlingTime(40));
    EXPECT_EQ(list.GetSettling().Get(), 100u);
    list.RemoveDelayFromSettling(30);
    EXPECT_EQ(list.GetSettling().Get(), 69u);
    list.RemoveDelayFromSettling(-5);
    EXPECT_EQ(list.GetSettling().Get(), 69u);
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device->sleeps, std::vector<int32_t>{69});

    list.RemoveDelayFromSettling(100);
    EXPECT_EQ(list.GetSettling().Get(), 0xFFFFFFE0u) << "the settling time wraps";
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device->sleeps.size(), 1u) << "a wrapped settling time means no wait";
    list.RemoveDelayFromSettling(0);
    EXPECT_EQ(list.GetSettling().Get(), 0u);

    HW_ListExec empty("empty");
    empty.AddSettling(DDrSettlingTime(500));
    rig.device->regLogEnabled = true;
    EXPECT_EQ(empty.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device->sleeps.size(), 1u) << "an empty list returns at once";
    const std::vector<std::string> expected = {"--- HW_ListExec List: 'empty' ---\n", "List is empty\n"};
    EXPECT_EQ(rig.device->regLog, expected);
}

TEST_F(HW_ListExecTest, AFailedChunkMarksItsRegistersFailedAndHandsOutOnlyReturnedWords)
{
    rig.Module().WriteDirect(0x104, 0x44);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1, 2});
    HW_ListExec list("failing");
    uint32_t first = 0xDEAD;
    uint32_t second = 0xDEAD;
    uint32_t block[3] = {0xDEAD, 0xDEAD, 0xDEAD};
    Read(list, b, &first);
    ReadFixed(list, 0x104, 3, block);
    Read(list, b, &second);
    Write(list, a, 7);
    for (int i = 0; i < 300; ++i) {
        Write(list, 0x300, static_cast<uint32_t>(i));
    }
    const DDrStatus status = list.Execute(*rig.device);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(first, 0x44u);
    EXPECT_EQ(block[0], 0x44u) << "the second operation ran";
    EXPECT_EQ(block[2], 0x44u);
    EXPECT_EQ(second, 0xDEADu) << "no word came back for the third";
    EXPECT_FALSE(b.HasKnownState());
    EXPECT_FALSE(a.HasKnownState());
    EXPECT_EQ(a.GetLoadedVal(), 0u) << "a write of a failed request is not taken as loaded";
    EXPECT_EQ(rig.ListRequests().size(), 1u) << "the chunks after a failed one are not sent";
    EXPECT_EQ(rig.device->sleeps.size(), 0u);
}

// The register of a read that got no word back reads as all ones, as after a
// failed read of its register set; a register that got its word keeps it, and
// a write-only register has no read value to lose.
TEST_F(HW_ListExecTest, ARegisterReadThatGotNoWordReadsAsAllOnes)
{
    HW_Reg32BitWO writeOnly(&control, "W", 0x108);
    ASSERT_NO_FATAL_FAILURE(ReadBothOnce());

    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1, 1});
    HW_ListExec failing("failing");
    Read(failing, a, nullptr);
    Read(failing, b, nullptr);
    Read(failing, writeOnly, nullptr);
    EXPECT_EQ(failing.Execute(*rig.device).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(a.GetReadVal(), 0x11u) << "the word that came back is kept";
    EXPECT_EQ(b.GetReadVal(), 0xFFFFFFFFu);
    EXPECT_EQ(writeOnly.GetReadVal(), 0u);
    EXPECT_FALSE(b.HasKnownState());
}

// A failed chunk keeps the chunks after it from going out; the registers
// those would have read got no word and read as all ones, not as the board's
// state of an earlier read. Their writes were never sent and change nothing.
TEST_F(HW_ListExecTest, RegistersOfChunksAFailureKeptBackReadAsAllOnes)
{
    ASSERT_NO_FATAL_FAILURE(ReadBothOnce());
    ASSERT_TRUE(b.HasKnownState());

    rig.rig.kernel.ClearJournal();
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1});
    HW_ListExec failing("status");
    for (int i = 0; i < 299; ++i) {
        Write(failing, 0x300, static_cast<uint32_t>(i));
    }
    uint32_t result = 0xDEAD;
    Read(failing, b, &result);
    Write(failing, a, 7);
    EXPECT_EQ(failing.Execute(*rig.device).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_EQ(rig.ListRequests().size(), 1u) << "the second chunk is not sent";
    EXPECT_EQ(b.GetReadVal(), 0xFFFFFFFFu);
    EXPECT_FALSE(b.HasKnownState());
    EXPECT_EQ(result, 0xDEADu) << "no word came back for the caller";
    EXPECT_EQ(a.GetLoadedVal(), 0u);
    EXPECT_EQ(a.GetReadVal(), 0x11u) << "a register only written keeps its read value";
}

// A list that runs out of memory while it makes a chunk's request (room for
// its words, the chunks before it sent) ends as a failed one does: the
// registers the rest of the list would have read got no word, and must not
// answer an earlier read's word as the state the list was built to learn.
TEST_F(HW_ListExecTest, RegistersOfChunksARequestOutOfMemoryKeptBackReadAsAllOnes)
{
    for (long number = 1;; ++number) {
        ASSERT_NO_FATAL_FAILURE(ReadBothOnce());
        rig.Module().WriteDirect(0x104, 0x33);
        HW_ListExec list("status");
        for (int i = 0; i < 299; ++i) {
            Write(list, 0x300, static_cast<uint32_t>(i));
        }
        Read(list, b, nullptr);
        bool threw = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                list.Execute(*rig.device);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        if (!threw) {
            EXPECT_EQ(b.GetReadVal(), 0x33u);
            break;
        }
        EXPECT_NE(b.GetReadVal(), 0x22u) << "allocation " << number;
    }
}

TEST_F(HW_ListExecTest, InterfaceReadsReturnOneWordWhateverTheirCount)
{
    rig.Module().WriteControl(0x50, 0x5050);
    rig.Module().WriteDirect(0x104, 0x104);
    HW_ListExec list("iface");
    uint32_t words[3] = {9, 9, 9};
    uint32_t after = 0;
    uint32_t config = 0;
    ReadIfc(list, 0x50, 3, words);
    ReadConfig(list, 0x00, &config);
    Read(list, 0x104, &after);
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(words[0], 0x5050u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(config & 0xFFFF, DDrIOCtl::VendorId);
    EXPECT_EQ(after, 0x104u) << "the words after a multi-count interface read stay in step";
}

// The words beyond an interface read's first are 0 only once the module has
// answered it: a refused read brought none, and the caller keeps all its own.
TEST_F(HW_ListExecTest, ARefusedInterfaceReadLeavesEveryWordOfTheCaller)
{
    rig.Module().WriteControl(0x50, 0x5050);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1});
    HW_ListExec list("iface");
    uint32_t words[3] = {9, 9, 9};
    ReadIfc(list, 0x50, 3, words);
    EXPECT_EQ(list.Execute(*rig.device).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(words[0], 9u);
    EXPECT_EQ(words[1], 9u);
    EXPECT_EQ(words[2], 9u);
}

// A list whose send runs out of memory once the module has served it (the
// line told of the request finds none) has not told which of its writes the
// module took: no register may read as loaded with a value the module lacks,
// or a part that skips writing a value already loaded would leave the module
// without it. The list goes out in two requests, and either may run out.
TEST_F(HW_ListExecTest, AListWhoseSendRunsOutOfMemoryLeavesNoRegisterLoadedThatTheModuleLacks)
{
    constexpr uint32_t Count = 300;
    std::vector<std::unique_ptr<HW_Reg32Bit>> registers;
    for (uint32_t i = 0; i < Count; ++i) {
        registers.push_back(
            std::make_unique<HW_Reg32Bit>(&control, "R", static_cast<int32_t>(0x2000 + 4 * i)));
    }
    std::vector<std::string> told;
    long number = 1;
    for (;; ++number) {
        HW_ListExec loaded("loaded");
        for (uint32_t i = 0; i < Count; ++i) {
            Write(loaded, *registers[i], 0x100 + i + number);
        }
        ASSERT_EQ(loaded.Execute(*rig.device).GetCode(), VI_SUCCESS);
        HW_ListExec next("next");
        for (uint32_t i = 0; i < Count; ++i) {
            Write(next, *registers[i], 0x80000 + i + number);
        }
        rig.device->onListServed = [&told] { told.emplace_back(64, 'x'); };
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                next.Execute(*rig.device);
            } catch (const std::bad_alloc&) {
            }
        }
        rig.device->onListServed = nullptr;
        const bool reached = failing_allocations::failed;
        uint32_t stale = 0;
        for (const auto& reg : registers) {
            if (reg->HasKnownState() &&
                rig.Direct(static_cast<uint32_t>(reg->GetAddress())) != reg->GetLoadedVal()) {
                ++stale;
            }
        }
        EXPECT_EQ(stale, 0u) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
    EXPECT_GT(number, 2);
}

TEST_F(HW_ListExecTest, ListFunctionsAppendTheirCommands)
{
    HW_ListExec list("functions");
    uint32_t result = 0;
    Wait1us(list, 0);
    EXPECT_EQ(list.Size(), 0u);
    Wait1us(list, 5, " (settle)");
    WriteIfc(list, 0x6C, 1);
    WriteConfig(list, 0x04, 6);
    ReadInc(list, 0x100, 2, nullptr);
    ReadFE(list, a, &result);
    ReadFE(list, 0x104, &result);
    WriteFE(list, b, 4);
    const std::vector<HW_ListExec::Command>& commands = list.GetCommands();
    ASSERT_EQ(commands.size(), 14u);
    EXPECT_EQ(commands[0].operation, DDR_WAIT_1USEC);
    EXPECT_EQ(commands[0].comment, " (settle)");
    EXPECT_EQ(commands[1].operation, DDR_WRITE_IFACE);
    EXPECT_EQ(commands[2].operation, DDR_WRITE_CONFIG);
    EXPECT_EQ(commands[3].operation, DDR_READ_DEV_INC);
    EXPECT_EQ(commands[3].value, 2u);
    EXPECT_EQ(commands[4].reg, &a);
    EXPECT_EQ(commands[5].value, 30u);
    EXPECT_EQ(commands[6].reg, &a);
    EXPECT_EQ(commands[12].reg, &b);
    EXPECT_EQ(commands[13].operation, DDR_WAIT_1USEC);
    rig.Module().WriteDirect(0x100, 21);
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(a.GetReadVal(), 21u);
    EXPECT_EQ(rig.Direct(0x104), 4u);
}

TEST_F(HW_ListExecTest, TheExecutionLogNamesEveryCommand)
{
    rig.Module().WriteDirect(0x104, 0x20);
    rig.device->regLogEnabled = true;
    HW_ListExec list("logged");
    uint32_t value = 0;
    Write(list, a, 0x11, " (go)");
    Read(list, b, &value);
    Write(list, 0x180, 0x22);
    ReadFixed(list, 0x104, 1, &value);
    Wait1us(list, 12);
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    const std::vector<std::string> expected = {
        "--- HW_ListExec List: 'logged' ---\n",
        "0x0100: A: Write -> 0x00000011 (go)\n",
        "0x0104: B: 0x00000020 -> Read\n",
        "0x0180: <Undefined Register>: Write -> 0x00000022\n",
        "0x0104: <Undefined Register> 0x00000020 -> Read\n",
        "Wait 12 usec\n",
        "-------------------------------------------------\n",
    };
    EXPECT_EQ(rig.device->regLog, expected);
}

// Firmware lists are named by a prefix and a role built in a temporary;
// the list's log line still names it when the list runs later.
TEST_F(HW_ListExecTest, AListNamedFromATemporaryKeepsItsName)
{
    rig.device->regLogEnabled = true;
    HW_ListExec list(std::string("QW1066_Processing_LoadFull").c_str());
    ASSERT_EQ(list.Execute(*rig.device).GetCode(), VI_SUCCESS);
    ASSERT_FALSE(rig.device->regLog.empty());
    EXPECT_EQ(rig.device->regLog.front(), "--- HW_ListExec List: 'QW1066_Processing_LoadFull' ---\n");
}

namespace {

// The bridge's serial EEPROM lines in control-window register 0x6C.
constexpr uint32_t EepromRegister = 0x6C;
constexpr uint32_t EepromClock = 1u << 24;
constexpr uint32_t EepromSelect = 1u << 25;
constexpr uint32_t EepromDataIn = 1u << 26;
constexpr uint32_t EepromDataOut = 1u << 27;

void EepromBitOut(HW_ListExec& list, bool bit)
{
    const uint32_t word = EepromSelect | (bit ? EepromDataIn : 0);
    WriteIfc(list, EepromRegister, word);
    WriteIfc(list, EepromRegister, word | EepromClock);
    Wait1us(list, 5);
    WriteIfc(list, EepromRegister, word);
}

void EepromInstruction(HW_ListExec& list, uint32_t opcode, uint32_t address)
{
    WriteIfc(list, EepromRegister, 0);
    WriteIfc(list, EepromRegister, EepromSelect);
    EepromBitOut(list, true);
    EepromBitOut(list, (opcode & 2) != 0);
    EepromBitOut(list, (opcode & 1) != 0);
    for (int bit = 7; bit >= 0; --bit) {
        EepromBitOut(list, ((address >> bit) & 1) != 0);
    }
}

} // namespace

TEST_F(HW_ListExecTest, TheBridgeEepromIsDrivenBitByBitThroughInterfaceOperations)
{
    HW_ListExec write("eeprom write");
    EepromInstruction(write, 0, 0xFF);
    EepromInstruction(write, 1, 0x21);
    for (int bit = 15; bit >= 0; --bit) {
        EepromBitOut(write, ((0xC3A5 >> bit) & 1) != 0);
    }
    WriteIfc(write, EepromRegister, 0);
    EepromInstruction(write, 0, 0x3F);
    WriteIfc(write, EepromRegister, 0);
    ASSERT_EQ(write.Execute(*rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Module().Eeprom().Word(0x21), 0xC3A5);
    EXPECT_FALSE(rig.Module().Eeprom().IsWriteEnabled());

    HW_ListExec read("eeprom read");
    uint32_t bits[16] = {};
    EepromInstruction(read, 2, 0x21);
    for (uint32_t& bit : bits) {
        WriteIfc(read, EepromRegister, EepromSelect | EepromDataIn);
        WriteIfc(read, EepromRegister, EepromSelect | EepromDataIn | EepromClock);
        WriteIfc(read, EepromRegister, EepromSelect | EepromDataIn);
        ReadIfc(read, EepromRegister, 1, &bit);
    }
    WriteIfc(read, EepromRegister, 0);
    ASSERT_EQ(read.Execute(*rig.device).GetCode(), VI_SUCCESS);
    uint32_t word = 0;
    for (uint32_t bit : bits) {
        word = (word << 1) | ((bit & EepromDataOut) != 0 ? 1 : 0);
    }
    EXPECT_EQ(word, 0xC3A5u);
    EXPECT_EQ(rig.ListRequests().size(), 2u) << "each list is one request";
}

TEST_F(HW_ListExecTest, TimersStopAfterTheRequestsAndTimeTheOneSettlingWait)
{
    UTlTimer ioTimer;
    UTlTimer settlingTimer;
    HW_ListExec list("timed");
    Write(list, 0x20u, 1u);
    list.AddSettling(DDrSettlingTime(40));
    ioTimer.Start();
    ASSERT_EQ(list.Execute(*rig.device, &ioTimer, &settlingTimer).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(ioTimer.IsStarted());
    EXPECT_EQ(ioTimer.GetTotCalls(), 1.0);
    EXPECT_EQ(settlingTimer.GetTotCalls(), 1.0);
    EXPECT_EQ(rig.device->sleeps, std::vector<int32_t>{40});

    HW_ListExec quick("no settling");
    Write(quick, 0x20u, 2u);
    ASSERT_EQ(quick.Execute(*rig.device, nullptr, &settlingTimer).GetCode(), VI_SUCCESS);
    EXPECT_EQ(settlingTimer.GetTotCalls(), 1.0) << "no wait, nothing timed";
}

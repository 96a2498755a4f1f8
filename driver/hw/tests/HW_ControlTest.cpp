#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class HW_ControlTest : public ::testing::Test
{
protected:
    // Registers 0x2000, 0x2004, ... in the named list "bank".
    void MakeBank(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            bank.push_back(std::make_unique<HW_Reg32Bit>(&control, ("R" + std::to_string(i)).c_str(),
                                                         static_cast<int32_t>(0x2000 + 4 * i)));
            control.AddToList(bank.back().get(), "bank");
        }
    }

    // Registers 0x3000 and 0x3004, each holding its address on the module,
    // in the named list "other"; returns the second.
    HW_Reg32Bit& MakeOther()
    {
        for (uint32_t i = 0; i < 2; ++i) {
            other.push_back(std::make_unique<HW_Reg32Bit>(&control, ("O" + std::to_string(i)).c_str(),
                                                          static_cast<int32_t>(0x3000 + 4 * i)));
            control.AddToList(other.back().get(), "other");
            rig.Module().WriteDirect(0x3000 + 4 * i, 0x3000 + 4 * i);
        }
        return *other.back();
    }

    // A register alone in "bank" (R0 at 0x2000) that the client's callback
    // on the log line of its next write sets on its own to 0x22, once,
    // expecting that status; `again` holds until then.
    HW_Reg32Bit& SetAgainOnItsFirstWrite(int32_t status)
    {
        MakeBank(1);
        HW_Reg32Bit& reg = *bank[0];
        rig.device->regLogEnabled = true;
        again = true;
        rig.device->onRegLog = [this, &reg, status](const std::string& told) {
            if (again && told.rfind("0x2000: R0: Write", 0) == 0) {
                again = false;
                EXPECT_EQ(reg.Set(0x22, UTlAttrA::Consistency::SetOnly).GetCode(), status);
            }
        };
        return reg;
    }

    RegisterRig rig;
    HW_Control control{*rig.device};
    std::vector<std::unique_ptr<HW_Reg32Bit>> bank;
    std::vector<std::unique_ptr<HW_Reg32Bit>> other;
    bool again = false;
};

TEST_F(HW_ControlTest, LoadWritesTheRequestedValuesInChunksOf299)
{
    MakeBank(300);
    for (size_t i = 0; i < bank.size(); ++i) {
        bank[i]->SetVal(static_cast<uint32_t>(0x500 + i));
    }
    EXPECT_EQ(control.Load("bank"), VI_SUCCESS);
    const auto requests = rig.ListRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].inLength, 8u * 300);
    EXPECT_EQ(requests[1].inLength, 16u);
    EXPECT_EQ(rig.Direct(0x2000), 0x500u);
    EXPECT_EQ(rig.Direct(0x2000 + 4 * 299), 0x500u + 299);
    EXPECT_TRUE(bank[299]->HasKnownState());
    EXPECT_EQ(bank[299]->GetLoadedVal(), 0x500u + 299);
}

// Read and Load share the chunk buffer: a load after a read asks for no
// results again, so the kernel takes it without a result buffer.
TEST_F(HW_ControlTest, ALoadAfterAReadOfTheSameListAsksForNoResults)
{
    MakeBank(3);
    ASSERT_EQ(control.Read("bank"), VI_SUCCESS);
    bank[2]->SetVal(0x77);
    EXPECT_EQ(control.Load("bank"), VI_SUCCESS);
    EXPECT_EQ(rig.Direct(0x2008), 0x77u);
    EXPECT_TRUE(bank[2]->HasKnownState());
}

TEST_F(HW_ControlTest, AFailedLoadSendsEveryChunkAndMarksTheWholeListFailed)
{
    MakeBank(300);
    bank[299]->SetVal(0x99);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    EXPECT_EQ(control.Load("bank"), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(rig.ListRequests().size(), 2u);
    EXPECT_EQ(rig.Direct(0x2000 + 4 * 299), 0x99u) << "the chunk after the failed one was sent";
    for (const auto& reg : bank) {
        ASSERT_FALSE(reg->HasKnownState());
    }
}

TEST_F(HW_ControlTest, ReadMergesTheStatusOfEveryChunk)
{
    MakeBank(300);
    for (uint32_t i = 0; i < 300; ++i) {
        rig.Module().WriteDirect(0x2000 + 4 * i, 0x700 + i);
    }
    EXPECT_EQ(control.Read("bank"), VI_SUCCESS);
    EXPECT_EQ(bank[0]->GetReadVal(), 0x700u);
    EXPECT_EQ(bank[299]->GetReadVal(), 0x700u + 299);

    rig.Module().WriteDirect(0x2000 + 4 * 299, 0x1);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    EXPECT_EQ(control.Read("bank"), MORVANE_ERROR_IO_DEVICE_OFF) << "a failed first chunk is not forgotten";
    EXPECT_FALSE(bank[0]->HasKnownState());
    EXPECT_FALSE(bank[298]->HasKnownState());
    EXPECT_TRUE(bank[299]->HasKnownState());
    EXPECT_EQ(bank[299]->GetReadVal(), 0x1u);
}

// A status register read back after a failed request must not keep the word
// of an earlier read: its users tell a failed read by all ones.
TEST_F(HW_ControlTest, AFailedReadLeavesAllOnesAsTheReadValue)
{
    MakeBank(2);
    rig.Module().WriteDirect(0x2000, 0x1);
    rig.Module().WriteDirect(0x2004, 0x2);
    ASSERT_EQ(control.Read("bank"), VI_SUCCESS);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    EXPECT_EQ(control.Read("bank"), MORVANE_ERROR_IO_DEVICE_OFF);
    for (const auto& reg : bank) {
        EXPECT_EQ(reg->GetReadVal(), 0xFFFFFFFFu) << reg->GetName();
        EXPECT_FALSE(reg->HasKnownState()) << reg->GetName();
    }
    ASSERT_EQ(control.Read("bank"), VI_SUCCESS);
    EXPECT_EQ(bank[1]->GetReadVal(), 0x2u) << "the next read that succeeds takes the word again";
}

// A client's callback on a register log line may call the library on the
// same board, whose loads and reads of named lists use the same chunk of
// words: the list being loaded or read back goes on with its own.
TEST_F(HW_ControlTest, ACallFromTheLogOfALoadOrAReadLeavesItsListWhole)
{
    MakeBank(3);
    HW_Reg32Bit& other1 = MakeOther();
    rig.device->regLogEnabled = true;
    const auto readOtherOn = [this, &other1](const char* line) {
        rig.device->onRegLog = [this, &other1, line](const std::string& told) {
            if (told.rfind(line, 0) == 0 && !other1.HasKnownState()) {
                EXPECT_EQ(control.Read("other"), VI_SUCCESS);
            }
        };
    };

    for (size_t i = 0; i < bank.size(); ++i) {
        bank[i]->SetVal(static_cast<uint32_t>(0x500 + i));
    }
    readOtherOn("0x2000: R0: Write");
    EXPECT_EQ(control.Load("bank"), VI_SUCCESS);
    for (size_t i = 0; i < bank.size(); ++i) {
        EXPECT_EQ(rig.Direct(static_cast<uint32_t>(0x2000 + 4 * i)), 0x500u + i) << bank[i]->GetName();
    }
    EXPECT_EQ(other1.GetReadVal(), 0x3004u);

    for (const auto& reg : other) {
        reg->IOFailed();
    }
    for (uint32_t i = 0; i < bank.size(); ++i) {
        rig.Module().WriteDirect(0x2000 + 4 * i, 0x700 + i);
    }
    readOtherOn("0x2000: R0: 0x00000700 -> Read");
    EXPECT_EQ(control.Read("bank"), VI_SUCCESS);
    for (size_t i = 0; i < bank.size(); ++i) {
        EXPECT_EQ(bank[i]->GetReadVal(), 0x700u + i) << bank[i]->GetName();
    }
    EXPECT_EQ(other1.GetReadVal(), 0x3004u);
}

// The same from the I/O control lines a bus device tells while it serves a
// chunk: the read's words are its own.
TEST_F(HW_ControlTest, ACallFromTheLogOfTheRequestServingAReadLeavesItsWords)
{
    MakeBank(3);
    const HW_Reg32Bit& other1 = MakeOther();
    for (uint32_t i = 0; i < bank.size(); ++i) {
        rig.Module().WriteDirect(0x2000 + 4 * i, 0x700 + i);
    }
    bool called = false;
    rig.device->onListServed = [this, &called]() {
        if (!called) {
            called = true;
            EXPECT_EQ(control.Read("other"), VI_SUCCESS);
        }
    };
    EXPECT_EQ(control.Read("bank"), VI_SUCCESS);
    for (size_t i = 0; i < bank.size(); ++i) {
        EXPECT_EQ(bank[i]->GetReadVal(), 0x700u + i) << bank[i]->GetName();
    }
    EXPECT_EQ(other1.GetReadVal(), 0x3004u);
}

// A register set or read on its own joins a one-shot list and leaves it
// again; a client's callback that sets or reads the same register that way
// while the first access is told or served empties the list under it. The
// first access goes on with the register it began with. The callback then
// sets or reads a second register alone, so that the emptied list's storage
// holds that one: an access that took its registers past the list's end
// (which only the standard library's checks stop) would serve the wrong one.
TEST_F(HW_ControlTest, ARegisterSetOrReadAgainFromACallbackOnItsOwnAccessIsServedWhole)
{
    HW_Reg32Bit& reg = SetAgainOnItsFirstWrite(VI_SUCCESS);
    HW_Reg32Bit second(&control, "R1", 0x2004);
    rig.device->onRegLog = [&, setAgain = rig.device->onRegLog](const std::string& told) {
        const bool first = again;
        setAgain(told);
        if (first && !again) {
            EXPECT_EQ(second.Set(0x33, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
            rig.Module().WriteDirect(0x2000, 0x99);
        }
    };
    EXPECT_EQ(reg.Set(0x11, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(again);
    EXPECT_EQ(rig.Direct(0x2000), 0x22u) << "the value set last is the one written last";
    EXPECT_EQ(reg.GetLoadedVal(), 0x22u);
    EXPECT_EQ(rig.Direct(0x2004), 0x33u);
    EXPECT_TRUE(control.GetList("Manual Set")->empty());

    rig.device->onRegLog = nullptr;
    rig.Module().WriteDirect(0x2000, 0x77);
    rig.Module().WriteDirect(0x2004, 0x44);
    const auto readAlone = [&](HW_Reg32Bit& read) {
        control.AddToList(&read, "Temp");
        const int32_t code = control.Read("Temp");
        control.RemoveFromList(&read, "Temp");
        return code;
    };
    again = true;
    rig.device->onListServed = [&] {
        if (again) {
            again = false;
            EXPECT_EQ(readAlone(reg), VI_SUCCESS);
            EXPECT_EQ(readAlone(second), VI_SUCCESS);
        }
    };
    reg.IOFailed();
    EXPECT_EQ(readAlone(reg), VI_SUCCESS);
    EXPECT_FALSE(again);
    EXPECT_EQ(reg.GetReadVal(), 0x77u);
    EXPECT_TRUE(reg.HasKnownState());
    EXPECT_EQ(second.GetReadVal(), 0x44u) << "the first read's word is its own register's";
}

// The same again with both loads failing: the callback's access takes the
// register off the list before the first one's chunk goes, and the register
// must not read as loaded with a value that no write brought.
TEST_F(HW_ControlTest, ARegisterSetAgainFromACallbackOnItsOwnFailedLoadIsLeftUnknown)
{
    HW_Reg32Bit& reg = SetAgainOnItsFirstWrite(MORVANE_ERROR_IO_DEVICE_OFF);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 2});
    EXPECT_EQ(reg.Set(0x11, UTlAttrA::Consistency::SetOnly).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_FALSE(again);
    EXPECT_EQ(rig.ListRequests().size(), 2u);
    EXPECT_FALSE(reg.HasKnownState());
}

TEST_F(HW_ControlTest, UnknownAndEmptyListsSendNothing)
{
    rig.device->regLogEnabled = true;
    EXPECT_EQ(control.Read("none"), VI_SUCCESS);
    const std::vector<std::string> header = {"--- HW_Control List: 'none' ---\n"};
    EXPECT_EQ(rig.device->regLog, header);
    rig.device->regLog.clear();
    EXPECT_EQ(control.Load("none"), VI_SUCCESS);
    const std::vector<std::string> load = {"--- HW_Control List: 'none' ---\n", "List is empty\n",
                                           "-------------------------------------------------\n"};
    EXPECT_EQ(rig.device->regLog, load);
    HW_Reg32Bit reg(&control, "R", 0x10);
    control.AddToList(&reg, "kept");
    control.ClearList("kept");
    control.ClearList("unknown");
    control.RemoveFromList(&reg, "unknown");
    ASSERT_NE(control.GetList("kept"), nullptr);
    EXPECT_TRUE(control.GetList("kept")->empty());
    EXPECT_EQ(control.Read("kept"), VI_SUCCESS);
    EXPECT_TRUE(rig.ListRequests().empty());
}

TEST_F(HW_ControlTest, TheDirectListCarriesEveryKindOfAccess)
{
    HW_Reg32Bit reg(&control, "R", 0x40);
    rig.Module().WriteDirect(0x44, 0x4444);
    rig.Module().WriteControl(0x50, 0x5050);
    rig.device->regLogEnabled = true;
    control.XListAdd(reg, HW_Control::WriteDev, 0x4040);
    control.XListAdd(0x44u, HW_Control::ReadDevAddr, 2);
    control.XListAdd(0x48u, HW_Control::WriteDevAddr, 0x4848);
    control.XListAdd(0x48u, HW_Control::ReadDevAddrInc, 1);
    control.XListAdd(0x50u, HW_Control::ReadIfc, 1);
    control.XListAdd(0u, HW_Control::Wait1us, 3);
    control.XListAdd(0x00u, HW_Control::ReadConfig, 1);
    control.XListAdd(reg, HW_Control::ReadDev, 1);
    EXPECT_EQ(control.XListSize(), 8u);
    EXPECT_EQ(control.XListReadCount(), 6u);
    EXPECT_EQ(reg.RequestedVal(), 0x4040u) << "a register write passes its value";
    uint32_t words[6] = {};
    EXPECT_EQ(control.XListExe(words, true), 6);
    EXPECT_EQ(words[0], 0x4444u);
    EXPECT_EQ(words[2], 0x4848u);
    EXPECT_EQ(words[3], 0x5050u);
    EXPECT_EQ(words[4] & 0xFFFF, DDrIOCtl::VendorId);
    EXPECT_EQ(words[5], 0x4040u);
    EXPECT_EQ(control.XListSize(), 0u);
    const std::vector<std::string> expected = {
        "XListAdd WriteDev: 0x0040: R: 0x00004040\n",
        "XListAdd ReadDev: 0x0044: 2 time(s)\n",
        "XListAdd WriteDevAddr: 0x0048: 0x00004848\n",
        "XListAdd ReadDevAddrInc: 0x0048: 1 time(s)\n",
        "XListAdd ReadIfc: 0x0050: 1 time(s)\n",
        "XListAdd Wait1us: 3 time(s)\n",
        "XListAdd ReadConfig: 0x0000: 1 time(s)\n",
        "XListAdd ReadDev: 0x0040: R: 1 time(s)\n",
        "XListExe, Nbr read registers:6 0x00004444 0x00004444 0x00004848 0x00005050 0x00004D56 0x00004040 \n",
    };
    EXPECT_EQ(rig.device->regLog, expected);
}

// A readout queues its writes in one call: the list, the registers, the
// module and the log end as with one XListAdd a write, among other entries.
TEST(HW_ControlWrites, QueuedTogetherTheyActAsOneAddAWrite)
{
    struct Outcome
    {
        std::vector<std::string> log;
        std::vector<uint32_t> requested;
        std::vector<uint32_t> module;
        uint32_t size;
        uint32_t reads;
        uint32_t readWord;
    };
    const auto run = [](bool logOn, bool together) {
        RegisterRig rig;
        HW_Control control{*rig.device};
        std::vector<std::unique_ptr<HW_Reg32Bit>> regs;
        for (int32_t i = 0; i < 3; ++i) {
            regs.push_back(
                std::make_unique<HW_Reg32Bit>(&control, ("W" + std::to_string(i)).c_str(), 0x80 + 4 * i));
        }
        rig.Module().WriteDirect(0x44, 0x4444);
        rig.device->regLogEnabled = logOn;
        control.XListAdd(0x44u, HW_Control::ReadDevAddr, 1);
        const std::vector<HW_Control::DirectWrite> writes = {
            {regs[2].get(), 0x22}, {regs[0].get(), 0x10000}, {regs[2].get(), 0x23}, {regs[1].get(), 0}};
        if (together) {
            control.XListAddWrites(writes);
            control.XListAddWrites({});
        } else {
            for (const HW_Control::DirectWrite& write : writes) {
                control.XListAdd(*write.reg, HW_Control::WriteDev, write.value);
            }
        }
        Outcome outcome{};
        outcome.size = control.XListSize();
        outcome.reads = control.XListReadCount();
        EXPECT_EQ(control.XListExe(&outcome.readWord, true), 1);
        outcome.log = rig.device->regLog;
        for (const auto& reg : regs) {
            outcome.requested.push_back(reg->RequestedVal());
            outcome.module.push_back(rig.Direct(static_cast<uint32_t>(reg->GetAddress())));
        }
        return outcome;
    };
    for (const bool logOn : {false, true}) {
        SCOPED_TRACE(logOn ? "log on" : "log off");
        const Outcome single = run(logOn, false);
        const Outcome together = run(logOn, true);
        EXPECT_EQ(together.log, single.log);
        EXPECT_EQ(together.log.empty(), !logOn);
        EXPECT_EQ(together.requested, single.requested);
        EXPECT_EQ(together.module, (std::vector<uint32_t>{0x10000, 0, 0x23}));
        EXPECT_EQ(together.module, single.module);
        EXPECT_EQ(together.size, 5u);
        EXPECT_EQ(together.reads, 1u);
        EXPECT_EQ(together.readWord, 0x4444u);
    }
}

// A client's callback on a register log line may call the library on the
// same board, whose accesses queue and send a direct list of their own: that
// list goes out alone, and the one being queued, or just sent, goes on as if
// the line had not been told.
TEST(HW_ControlDirectList, ACallFromTheLogOfAQueuedOrSentListSendsOnlyItsOwn)
{
    const char* const lines[] = {
        "XListAdd ReadDev: 0x0044",
        "XListAdd WriteDev: 0x0080",
        "XListAdd ReadDev: 0x0080: W",
        "XListExe",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        RegisterRig rig;
        HW_Control control{*rig.device};
        HW_Reg32Bit reg(&control, "W", 0x80);
        rig.Module().WriteDirect(0x44, 0x4444);
        rig.Module().WriteDirect(0x48, 0x4848);
        std::vector<uint32_t> nestedWords(8, 0);
        int32_t nestedReturned = -1;
        rig.device->regLogEnabled = true;
        rig.device->onRegLog = [&](const std::string& told) {
            if (nestedReturned < 0 && told.rfind(line, 0) == 0) {
                nestedReturned = 0;
                control.XListAdd(0x48u, HW_Control::ReadDevAddr, 1);
                nestedReturned = control.XListExe(nestedWords.data(), true);
            }
        };
        control.XListAdd(0x44u, HW_Control::ReadDevAddr, 1);
        control.XListAddWrites(std::vector<HW_Control::DirectWrite>{{&reg, 0x22}});
        control.XListAdd(reg, HW_Control::ReadDev, 1);
        uint32_t words[2] = {};
        EXPECT_EQ(control.XListExe(words, true), 2);
        EXPECT_EQ(words[0], 0x4444u);
        EXPECT_EQ(words[1], 0x22u);
        EXPECT_EQ(nestedReturned, 1);
        EXPECT_EQ(nestedWords[0], 0x4848u);
        EXPECT_EQ(control.XListSize(), 0u);
        EXPECT_EQ(rig.Direct(0x80), 0x22u);
        // Two lists: the callback's and the caller's.
        EXPECT_EQ(rig.ListRequests().size(), 2u);
    }
}

// A bus device tells of a request on the driver log while it serves it (the
// I/O control lines), the list it was handed still in its hands: a client's
// callback there that calls the library on the same board sends a list of
// its own alone, and the list being sent stays the caller's.
TEST(HW_ControlDirectList, ACallFromTheLogOfTheRequestServingTheListSendsOnlyItsOwn)
{
    RegisterRig rig;
    HW_Control control{*rig.device};
    rig.Module().WriteDirect(0x44, 0x4444);
    rig.Module().WriteDirect(0x48, 0x4848);
    std::vector<uint32_t> nestedWords(8, 0);
    int32_t nestedReturned = -1;
    rig.device->onListServed = [&]() {
        if (nestedReturned < 0) {
            nestedReturned = 0;
            control.XListAdd(0x48u, HW_Control::ReadDevAddr, 1);
            nestedReturned = control.XListExe(nestedWords.data(), true);
        }
    };
    control.XListAdd(0x44u, HW_Control::ReadDevAddr, 1);
    uint32_t word = 0;
    EXPECT_EQ(control.XListExe(&word, false), 1);
    EXPECT_EQ(word, 0x4444u);
    EXPECT_EQ(nestedReturned, 1);
    EXPECT_EQ(nestedWords[0], 0x4848u);
    EXPECT_EQ(control.XListSize(), 1u) << "kept, as asked, for another send";
    EXPECT_EQ(control.XListReadCount(), 1u);
}

TEST_F(HW_ControlTest, TheDirectListReportsOnlyTheWordsReturned)
{
    EXPECT_EQ(control.XListExe(nullptr, true), 0);
    EXPECT_TRUE(rig.ListRequests().empty());

    control.XListAdd(0x44u, HW_Control::ReadDevAddr, 1);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    uint32_t word = 0xDEAD;
    EXPECT_EQ(control.XListExe(&word, false), 0);
    EXPECT_EQ(control.XListSize(), 1u) << "kept without clearing";
    EXPECT_EQ(control.XListExe(nullptr, false), 1) << "room for the words even without a caller's buffer";
    control.XListClr();
    EXPECT_EQ(control.XListReadCount(), 0u);
}

TEST_F(HW_ControlTest, FixedAddressBlockWriteRepeatsThePreviousValueForAWait)
{
    control.XListAdd(0x60u, HW_Control::WriteDevAddr, 1);
    control.XListAdd(0x60u, HW_Control::WriteDevAddr, 2);
    control.XListAdd(0u, HW_Control::Wait1us, 5);
    control.XListAdd(0x60u, HW_Control::WriteDevAddr, 3);
    control.XListWriteFixedAddress();
    ASSERT_EQ(rig.device->blockWrites.size(), 1u);
    EXPECT_EQ(rig.device->blockWrites[0].address, 0x60u);
    EXPECT_EQ(rig.device->blockWrites[0].words, (std::vector<uint32_t>{1, 2, 2, 3}));
    EXPECT_EQ(rig.Direct(0x60), 3u);
    EXPECT_EQ(control.XListSize(), 0u);
    control.XListWriteFixedAddress();
    EXPECT_EQ(rig.device->blockWrites.size(), 1u) << "an empty direct list writes nothing";
}

TEST_F(HW_ControlTest, WithoutBlockWritesTheFixedAddressBlockGoesAsListWritesUpToAFailure)
{
    rig.device->servesBlockWrites = false;
    for (uint32_t value = 1; value <= 300; ++value) {
        control.XListAdd(0x60u, HW_Control::WriteDevAddr, value);
    }
    control.XListAdd(0u, HW_Control::Wait1us, 5);
    EXPECT_EQ(control.XListWriteFixedAddress().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.device->blockWrites.empty());
    auto requests = rig.ListRequests();
    ASSERT_EQ(requests.size(), 2u) << "301 words in lists of at most 299";
    EXPECT_EQ(requests[0].inLength, 8u * 300);
    EXPECT_EQ(requests[1].inLength, 8u * 3);
    EXPECT_EQ(rig.Direct(0x60), 300u);
    EXPECT_EQ(control.XListSize(), 0u);

    rig.rig.kernel.ClearJournal();
    for (uint32_t value = 1; value <= 300; ++value) {
        control.XListAdd(0x64u, HW_Control::WriteDevAddr, value);
    }
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    EXPECT_EQ(control.XListWriteFixedAddress().GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(rig.ListRequests().size(), 1u) << "the rest is not sent after a failure";
    EXPECT_EQ(control.XListSize(), 0u);
}

// A client's callback on the request that carries the block may read a
// register of the board through the direct list: the block's writes, sent
// once, must not go out again with that read (a port takes every word).
TEST_F(HW_ControlTest, ARegisterReadWhileTheFixedAddressBlockIsSentSendsOnlyItsRead)
{
    rig.device->servesBlockWrites = false;
    HW_Reg32Bit status(&control, "S", 0x48);
    rig.Module().WriteDirect(0x48, 0x4848);
    bool asked = false;
    uint32_t read = 0;
    rig.device->onListServed = [&]() {
        if (!asked) {
            asked = true;
            read = static_cast<uint32_t>(status.Get());
        }
    };
    for (uint32_t value = 1; value <= 3; ++value) {
        control.XListAdd(0x60u, HW_Control::WriteDevAddr, value);
    }
    EXPECT_EQ(control.XListWriteFixedAddress().GetCode(), VI_SUCCESS);
    EXPECT_EQ(read, 0x4848u);
    const auto requests = rig.ListRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].inLength, 8u * 4) << "the block's three writes";
    EXPECT_EQ(requests[1].inLength, 8u * 2) << "the read alone";
    EXPECT_EQ(control.XListSize(), 0u);
}

TEST_F(HW_ControlTest, PublicFixedAddressWriteTakesTheCallersWords)
{
    const std::vector<uint32_t> words{7, 8, 9};
    EXPECT_EQ(control.WriteFixedAddress(0x70, words.data(), words.size()).GetCode(), VI_SUCCESS);
    ASSERT_EQ(rig.device->blockWrites.size(), 1u);
    EXPECT_EQ(rig.device->blockWrites[0].address, 0x70u);
    EXPECT_EQ(rig.device->blockWrites[0].words, words);
    EXPECT_EQ(control.WriteFixedAddress(0x70, nullptr, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device->blockWrites.size(), 1u) << "no words, no write";

    rig.device->servesBlockWrites = false;
    std::vector<uint32_t> many(600);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i] = static_cast<uint32_t>(i);
    }
    EXPECT_EQ(control.WriteFixedAddress(0x74, many.data(), many.size()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device->blockWrites.size(), 1u);
    EXPECT_EQ(rig.ListRequests().size(), 3u) << "600 words in lists of at most 299";
    EXPECT_EQ(rig.Direct(0x74), 599u);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    EXPECT_EQ(control.WriteFixedAddress(0x74, many.data(), many.size()).GetCode(),
              MORVANE_ERROR_IO_DEVICE_OFF);
}

TEST_F(HW_ControlTest, SleepAWhileGoesToTheDevice)
{
    control.SleepAWhile(250);
    EXPECT_EQ(rig.device->sleeps, std::vector<int32_t>{250});
}

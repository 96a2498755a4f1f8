#include <gtest/gtest.h>

#include "DDrDesc.h"
#include "DDrDevicePci.h"
#include "DDrDevicePcie.h"
#include "DDrDeviceSim.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "FailingAllocationsScope.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TestKmodRig.h"
#include "TestSimBoard.h"
#include "UTlIniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Layout = kmod::KernelModule::Layout;

// The device layer singleton is torn down after each test, before the
// stand-in its driver may use.
class DeviceLayerTest : public ::testing::Test
{
protected:
    DeviceLayerTest() : io(DDrIOInterface::Get()), ini("simboard.ini", nullptr)
    {
        io->CloseAllDevices();
        previousOwn = DDrDeviceSim::RegisterSimBoard(SimFamily, &TestSimBoard::Make);
        previousOther = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &TestSimBoard::Make);
    }
    ~DeviceLayerTest() override
    {
        DDrDeviceSim::RegisterSimBoard(SimFamily, previousOwn);
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, previousOther);
        DDrIOInterface::Delete(false);
    }

    static DDrModel Model(int32_t descKind, MvIface iface)
    {
        DDrModel model = DDrModelList::GetModel(1);
        model.descKind = descKind;
        model.iface = iface;
        model.windowSize = 0x4000;
        return model;
    }

    TestSimBoard* NewSim(const DDrModel& model, const DDrSimOptions& options = DDrSimOptions())
    {
        DDrDevice* device = nullptr;
        EXPECT_LE(io->new_DDrDeviceSim(model, options, ini, device).GetSeverity(), 1);
        return dynamic_cast<TestSimBoard*>(device);
    }

    static constexpr int32_t SimFamily = 0;
    DDrIOInterface* io;
    UTlIniFile ini;
    DDrDeviceSim::Maker previousOwn = nullptr;
    DDrDeviceSim::Maker previousOther = nullptr;
    // Outlives the singleton, whose driver may stand on it.
    std::unique_ptr<TestKmodRig> rig;
};

TEST_F(DeviceLayerTest, SimulatedDevicesAreMadeByDescriptorKindAndNumberedByInterfaceClass)
{
    DDrModel other = Model(5, MvIface(1));
    other.family = SimFamily;
    TestSimBoard* first = NewSim(other);
    TestSimBoard* second = NewSim(other);
    ASSERT_NE(first, nullptr) << "kind 5 takes the other families' board, whatever the family word";
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(io->GetNbrOfDevices(), 2u);
    EXPECT_FALSE(first->IsOpen()) << "opened, read and closed again";
    EXPECT_EQ(first->GetDDrDescP()->GetSerialEnd(), 1 * 200 + 10000);
    EXPECT_EQ(second->GetDDrDescP()->GetSerialEnd(), 1 * 200 + 10001);
    ASSERT_EQ(first->GetInitState(), 3);
    EXPECT_EQ(second->GetResources().controlAddress - first->GetResources().controlAddress, 1024u);
    EXPECT_EQ(first->GetResources().directSize, 0x4000u);
    EXPECT_EQ(first->Memory().size(), 0x1000u);
    EXPECT_EQ(second->GetResources().bus, 0u);
    EXPECT_EQ(second->GetResources().slot, 2u);
    EXPECT_NE(first->GetResources().location.find("75678200"), std::string::npos);
    EXPECT_NE(second->GetResources().location.find("48678200"), std::string::npos);
    EXPECT_EQ(first->GetFutureInstrID().GetId(), first->GetDeviceNb() + 0x70000000);
    EXPECT_EQ(first->GetConfigString(), "BusSimulated has no 'config string' implemented.");

    EXPECT_EQ(io->CloseAllDevices().GetCode(), VI_SUCCESS);
    TestSimBoard* again = NewSim(other);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetDDrDescP()->GetSerialEnd(), 1 * 200 + 10000) << "numbers restart after closing all";

    DDrDevice* none = nullptr;
    EXPECT_EQ(io->new_DDrDeviceSim(Model(9, MvIface(0)), DDrSimOptions(), ini, none).GetCode(),
              MORVANE_ERROR_UNSUPPORTED_DEVICE)
        << "no simulated board is entered for the generator family";
    EXPECT_EQ(none, nullptr);
}

// A module closed out of order leaves its numbers to the next one: no two
// living simulated modules share a serial number, a control window or a
// place, in a crate or not.
TEST_F(DeviceLayerTest, ASimulatedDeviceClosedOutOfOrderLeavesItsNumbersToTheNext)
{
    DDrSimOptions crate;
    ASSERT_EQ(crate.DecodeSimulatedOptionsString("ZKBUSSIMYF383").GetCode(), VI_SUCCESS);
    for (const DDrSimOptions& options : {DDrSimOptions(), crate}) {
        SCOPED_TRACE(options.IsYF383Crate() ? "in a crate" : "alone");
        ASSERT_EQ(io->CloseAllDevices().GetCode(), VI_SUCCESS);
        const DDrModel model = Model(3, MvIface(2));
        std::vector<TestSimBoard*> boards;
        for (int i = 0; i < 3; ++i) {
            boards.push_back(NewSim(model, options));
            ASSERT_NE(boards.back(), nullptr);
        }
        const DDrIOResources middle = boards[1]->GetResources();
        const int32_t middleSerial = boards[1]->GetDDrDescP()->GetSerialEnd();
        io->delete_DDrDevice(boards[1]);
        TestSimBoard* next = NewSim(model, options);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetDDrDescP()->GetSerialEnd(), middleSerial);
        EXPECT_EQ(next->GetResources().controlAddress, middle.controlAddress);
        EXPECT_EQ(next->GetResources().bus, middle.bus);
        EXPECT_EQ(next->GetResources().slot, middle.slot);
        EXPECT_EQ(next->GetResources().location, middle.location);
        for (TestSimBoard* other : {boards[0], boards[2]}) {
            EXPECT_NE(next->GetDDrDescP()->GetSerialEnd(), other->GetDDrDescP()->GetSerialEnd());
            EXPECT_NE(next->GetResources().controlAddress, other->GetResources().controlAddress);
            EXPECT_NE(next->GetResources().slot, other->GetResources().slot);
        }
        TestSimBoard* last = NewSim(model, options);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->GetDDrDescP()->GetSerialEnd(), 2 * 200 + 10003) << "the next free number";
    }
}

TEST_F(DeviceLayerTest, SimulatedPlacementInCratesAndOnTheSyncBus)
{
    DDrSimOptions crate;
    ASSERT_EQ(crate.DecodeSimulatedOptionsString("ZKBUSSIMYF383").GetCode(), VI_SUCCESS);
    TestSimBoard* last = nullptr;
    for (int i = 0; i < 21; ++i) {
        last = NewSim(Model(3, MvIface(2)), crate);
        ASSERT_NE(last, nullptr);
    }
    EXPECT_EQ(last->GetResources().bus, 7u);
    EXPECT_EQ(last->GetResources().slot, 15u);

    DDrSimOptions bus;
    ASSERT_EQ(bus.DecodeSimulatedOptionsString("ZKBUSSIM").GetCode(), VI_SUCCESS);
    TestSimBoard* onBus = NewSim(Model(3, MvIface(4)), bus);
    ASSERT_NE(onBus, nullptr);
    EXPECT_EQ(onBus->GetResources().bus, 0u);
    EXPECT_EQ(onBus->GetResources().slot, 0x80000000u);
}

// Every place a simulated module can take: the crate positions of two
// crates and the start of a third, the plain numbering past one bus, and
// the contiguous sync-bus slots (the not-contiguous option falls back to
// the plain numbering).
TEST_F(DeviceLayerTest, EverySimulatedPlaceFollowsThePlacementTables)
{
    struct Place
    {
        uint32_t bus;
        uint32_t slot;
    };
    const Place crateTable[20] = {{4, 15}, {4, 14}, {4, 13}, {4, 9},  {4, 11}, {4, 10}, {5, 4},
                                  {5, 15}, {5, 14}, {5, 13}, {5, 9},  {5, 11}, {5, 10}, {6, 4},
                                  {6, 15}, {6, 14}, {6, 13}, {6, 12}, {6, 11}, {6, 10}};
    DDrSimOptions crate;
    ASSERT_EQ(crate.DecodeSimulatedOptionsString("ZKBUSSIMYF383").GetCode(), VI_SUCCESS);
    for (uint32_t k = 0; k < 42; ++k) {
        SCOPED_TRACE("crate position " + std::to_string(k));
        TestSimBoard* board = NewSim(Model(3, MvIface(2)), crate);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetResources().bus, 3 * (k / 20) + crateTable[k % 20].bus);
        EXPECT_EQ(board->GetResources().slot, crateTable[k % 20].slot);
    }

    DDrSimOptions notContiguous;
    ASSERT_EQ(notContiguous.DecodeSimulatedOptionsString("ZKBUSSIMNOTCONTIGUOUS").GetCode(), VI_SUCCESS);
    for (const DDrSimOptions& options : {DDrSimOptions(), notContiguous}) {
        ASSERT_EQ(io->CloseAllDevices().GetCode(), VI_SUCCESS);
        for (uint32_t c = 0; c < 18; ++c) {
            SCOPED_TRACE("plain instance " + std::to_string(c));
            TestSimBoard* board = NewSim(Model(3, MvIface(1)), options);
            ASSERT_NE(board, nullptr);
            EXPECT_EQ(board->GetResources().bus, c / 8);
            EXPECT_EQ(board->GetResources().slot, 2 * (c % 8));
            EXPECT_EQ(board->GetResources().controlAddress, 0x80000 + 1024 * c);
            EXPECT_EQ(board->GetResources().controlSize, 256u);
        }
    }

    DDrSimOptions bus;
    ASSERT_EQ(bus.DecodeSimulatedOptionsString("ZKBUSSIM").GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->CloseAllDevices().GetCode(), VI_SUCCESS);
    for (uint32_t c = 0; c < 3; ++c) {
        TestSimBoard* board = NewSim(Model(3, MvIface(4)), bus);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetResources().bus, 0u);
        EXPECT_EQ(board->GetResources().slot, 0x80000000u + c);
    }
}

TEST_F(DeviceLayerTest, SimulatedRequestsGoToTheBoardOnlyWhileOpen)
{
    TestSimBoard* board = NewSim(Model(SimFamily, MvIface(0)));
    ASSERT_NE(board, nullptr);
    uint32_t words[4] = {};
    uint64_t bytes = 0;
    EXPECT_EQ(board->Read(words, 0, 4, &bytes, 0), MORVANE_ERROR_INVALID_HANDLE);

    ASSERT_EQ(board->Open().GetCode(), VI_SUCCESS);
    std::iota(board->Memory().begin(), board->Memory().end(), 100u);
    EXPECT_EQ(board->Read(words, 8, 4, &bytes, 0), VI_SUCCESS);
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(words[0], 102u);
    EXPECT_EQ(words[3], 105u);
    EXPECT_EQ(board->Write(words, 0, 4, 0), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(board->Read(words, 0x4000, 4, &bytes, 0), MORVANE_ERROR_INVALID_WINDOWS_PARAM);

    uint32_t value = 0;
    HW_ListExec list("sim list");
    Write(list, 0x10u, 0xABCDu);
    Read(list, 0x10u, &value);
    EXPECT_EQ(list.Execute(*board).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 0xABCDu);

    uint32_t result = 0;
    board->waitAnswer = DDrIOCtl::WaitTimeOutBit;
    EXPECT_EQ(board->WaitForAcquisitionEnd(250, &result).GetCode(), VI_SUCCESS);
    EXPECT_EQ(result, DDrIOCtl::WaitTimeOutBit);
    EXPECT_EQ(board->lastTimeout, 250u);
    uint32_t version = 0;
    EXPECT_EQ(board->GetVersion(&version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 0xFFFFu);
    EXPECT_EQ(board->ReadWriteConfEEPROM(reinterpret_cast<int32_t*>(words), 4, 1, false), VI_SUCCESS);
}

// A read stages nothing in the device when the caller's array holds whole
// words: the board answers into it. Any other array goes through a copy of
// the read's own length, and both keep the words the board does not answer.
TEST_F(DeviceLayerTest, SimulatedReadsAnswerAnArrayOfWordsInPlaceAndOthersThroughACopy)
{
    TestSimBoard* board = NewSim(Model(SimFamily, MvIface(0)));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->Open().GetCode(), VI_SUCCESS);
    std::iota(board->Memory().begin(), board->Memory().end(), 100u);
    constexpr uint32_t Kept = 0xDEADBEEFu;
    // A one-word answer goes back through the copy like a longer one.
    for (const uint32_t Words : {6u, 2u}) {
        for (const size_t shift : {size_t{0}, size_t{1}, size_t{2}}) {
            SCOPED_TRACE(testing::Message() << Words - 1 << " words, shift " << shift);
            alignas(uint32_t) uint8_t bytes[4 * (6 + 2)];
            uint32_t* const array = reinterpret_cast<uint32_t*>(bytes);
            uint8_t* const start = bytes + shift;
            for (uint32_t k = 0; k <= Words; ++k) {
                std::memcpy(start + 4 * k, &Kept, 4);
            }
            uint64_t returned = 0;
            ASSERT_EQ(board->Read(reinterpret_cast<uint32_t*>(start), 8, Words - 1, &returned, 0),
                      VI_SUCCESS);
            EXPECT_EQ(returned, 4 * (Words - 1));
            if (shift == 0) {
                EXPECT_EQ(board->lastReadOutput, array) << "answered in the caller's array";
            } else {
                EXPECT_NE(board->lastReadOutput, reinterpret_cast<const uint32_t*>(start));
                EXPECT_EQ(board->lastReadOutLength, 4 * (Words - 1))
                    << "the copy is the read's length, no more";
            }
            for (uint32_t k = 0; k < Words - 1; ++k) {
                uint32_t word = 0;
                std::memcpy(&word, start + 4 * k, 4);
                EXPECT_EQ(word, 102u + k);
            }
            uint32_t after = 0;
            std::memcpy(&after, start + 4 * (Words - 1), 4);
            EXPECT_EQ(after, Kept);
        }
    }
}

// A configuration request whose blocks are too short for its answer is
// refused before a word is written, and the words beyond the given length
// stay the caller's.
TEST_F(DeviceLayerTest, SimulatedRequestsWithBlocksTooShortForTheirAnswerAreRefused)
{
    TestSimBoard* board = NewSim(Model(SimFamily, MvIface(0)));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->Open().GetCode(), VI_SUCCESS);
    struct Case
    {
        uint32_t code;
        uint32_t inLength;
        uint32_t outLength;
    };
    const Case cases[] = {
        {IOCTL_GET_VERSION, 0, 0},     {IOCTL_ACQEND_WAITFOR, 0, 4},  {IOCTL_ACQEND_WAITFOR, 4, 0},
        {IOCTL_PROCESS_WAITFOR, 0, 4}, {IOCTL_PROCESS_WAITFOR, 4, 0}, {IOCTL_READ_EEPROM, 0, 508},
        {IOCTL_READ_EEPROM, 0, 0},     {IOCTL_GET_RESOURCES, 0, 100}, {IOCTL_GET_RESOURCES_64, 0, 100},
    };
    constexpr uint32_t Kept = 0xDEADBEEFu;
    for (const Case& request : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << request.code << std::dec << " in " << request.inLength
                                        << " out " << request.outLength);
        const uint32_t in[1] = {10};
        std::vector<uint32_t> out(160, Kept);
        uint32_t returned = 0;
        EXPECT_EQ(board
                      ->DeviceIOControl(request.code, in, request.inLength, out.data(), request.outLength,
                                        &returned)
                      .GetCode(),
                  MORVANE_ERROR_INVALID_WINDOWS_PARAM);
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(std::count(out.begin(), out.end(), Kept), 160);
    }
}

std::vector<std::string> g_simRegisterLines;

ViInt32 CollectSimRegisterLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    const std::string text(line);
    const size_t start = text.find(": ");
    g_simRegisterLines.push_back(start == std::string::npos ? text : text.substr(start + 2));
    return 0;
}

// The register log of a simulated read closes its section like a read of a
// real module, with the last words read (at most 256), also when the
// caller's array is not word aligned.
TEST_F(DeviceLayerTest, SimulatedReadsLogTheLastWordsReadAndCloseTheirSection)
{
    TestSimBoard* board = NewSim(Model(SimFamily, MvIface(0)));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->Open().GetCode(), VI_SUCCESS);
    std::iota(board->Memory().begin(), board->Memory().end(), 100u);
    ASSERT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", CollectSimRegisterLine, nullptr).GetCode(),
              VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), VI_SUCCESS);
    for (const size_t shift : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(shift);
        constexpr int32_t Words = 300;
        std::vector<uint8_t> bytes(4 * Words + 4);
        auto* const array = reinterpret_cast<uint32_t*>(bytes.data() + shift);
        uint64_t returned = 0;
        g_simRegisterLines.clear();
        ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 1, false).GetCode(), VI_SUCCESS);
        EXPECT_EQ(board->Read(array, 8, Words, &returned, 0), VI_SUCCESS);
        ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 0, false).GetCode(), VI_SUCCESS);
        std::vector<std::string> expected = {
            "--- DDrDevice::Read Sim: at addr: 0x0008, nbr longs: 300 ---\n"};
        // Word k of the read is memory word 2 + k, which holds 102 + k.
        for (uint32_t k = Words - 256; k < Words; k += 8) {
            char line[128];
            std::snprintf(line, sizeof line, "    0x%08X 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X\n",
                          102 + k, 103 + k, 104 + k, 105 + k, 106 + k, 107 + k, 108 + k, 109 + k);
            expected.emplace_back(line);
        }
        expected.emplace_back("-------------------------------------------------\n");
        EXPECT_EQ(g_simRegisterLines, expected);
    }
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", nullptr, nullptr).GetCode(), VI_SUCCESS);
}

// A client's callback on the register log that asks for the device layer to
// be deleted, once, on the first line holding a text, and keeps the answer.
struct DeleteOnLine
{
    const char* text;
    bool asked = false;
    DDrStatus answer;
};

ViInt32 DeleteLayerOnLine(const MvAttrDescStruct*, void* user, ViConstString line)
{
    auto* const request = static_cast<DeleteOnLine*>(user);
    if (!request->asked && std::string(line).find(request->text) != std::string::npos) {
        request->asked = true;
        request->answer = DDrIOInterface::Delete(false);
    }
    return 0;
}

// A device tells its register lines while it is at work (a list being sent,
// a block being read): a callback there that deletes the device layer would
// free the device and the log under the call. It is refused as any deletion
// from inside a line, and the call ends as if the line had not been told.
TEST_F(DeviceLayerTest, ADeletionAskedForOnADevicesRegisterLineLeavesTheLayer)
{
    struct Case
    {
        const char* line;
        std::function<DDrStatus(DDrDevice&)> call;
    };
    const std::vector<Case> cases = {
        {"HW_ListExec List: 'ReadBar1Zone'",
         [](DDrDevice& device) {
             uint32_t value = 0;
             const DDrStatus status = device.ReadBar1Zone(0x80, 1, &value);
             EXPECT_EQ(value, 0x1234u);
             return status;
         }},
        {"XListAdd WriteDevAddr", [](DDrDevice& device) { return device.WriteBar1Zone(0x84, 7); }},
        {"DDrDevice::Read Sim",
         [](DDrDevice& device) {
             std::vector<uint32_t> words(4);
             uint64_t bytes = 0;
             const DDrStatus status(device.Read(words.data(), 0, 4, &bytes, 0));
             EXPECT_EQ(bytes, 16u);
             return status;
         }},
    };
    TestSimBoard* board = NewSim(Model(SimFamily, MvIface(0)));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->Open().GetCode(), VI_SUCCESS);
    board->registers[0x80 / 4] = 0x1234;
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 1, false).GetCode(), VI_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DeleteOnLine request{c.line, false, DDrStatus()};
        ASSERT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", DeleteLayerOnLine, &request).GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(c.call(*board).GetCode(), VI_SUCCESS);
        ASSERT_TRUE(request.asked);
        EXPECT_EQ(request.answer.GetCode(), MORVANE_WARN_INSTRUMENT_IN_USE);
        ASSERT_EQ(DDrIOInterface::GetButDontAllocate(), io);
        EXPECT_EQ(io->GetDevice(0, false), board);
    }
    ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 0, false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", nullptr, nullptr).GetCode(), VI_SUCCESS);
}

// A device deleted inside a hold of the layer (a client's callback that
// closed its instrument during a service call on it) is kept until the hold
// ends. Keeping it needs no memory: the deletion is made by the cleanups after
// running out of memory, and a device it left listed would stay with no board
// for good, while one freed at once would be gone under the call at work on it.
TEST_F(DeviceLayerTest, ADeletionInsideAHoldNeedsNoMemoryAndKeepsTheDeviceWholeUntilTheHoldEnds)
{
    TestSimBoard* board = NewSim(Model(SimFamily, MvIface(0)));
    ASSERT_NE(board, nullptr);
    {
        const DDrIOInterface::Hold layer;
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failing(1);
            try {
                io->delete_DDrDevice(board);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        EXPECT_FALSE(thrown);
        EXPECT_EQ(io->GetNbrOfDevices(), 0u);
        EXPECT_EQ(board->Open().GetCode(), VI_SUCCESS);
        EXPECT_EQ(board->Close().GetCode(), VI_SUCCESS);
    }
}

TEST_F(DeviceLayerTest, FindDevicesCreatesPciAndPcieDevicesOnce)
{
    rig = std::make_unique<TestKmodRig>(Layout::PerDeviceNodes, 3);
    io->SetKernelModulePort(rig->port);
    EXPECT_EQ(io->FindDevices(DDrIOInterface::FindVisaOnly).GetCode(), VI_SUCCESS);
    EXPECT_EQ(io->GetNbrOfDevices(), 0u);
    io->CloseAllDevices();
    io->SetKernelModulePort(rig->port);
    EXPECT_EQ(io->FindDevices(DDrIOInterface::FindPciOnly).GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->GetNbrOfDevices(), 3u);
    EXPECT_NE(dynamic_cast<DDrDevicePcie*>(io->GetDevice(1, false)), nullptr);
    EXPECT_EQ(dynamic_cast<DDrDevicePcie*>(io->GetDevice(0, false)), nullptr);
    EXPECT_EQ(io->GetDevice(0, false)->GetBusString(), "BusPCI");
    EXPECT_EQ(io->GetDevice(0, true), nullptr) << "found closed";
    EXPECT_EQ(io->GetDevice(0, false)->Open().GetCode(), VI_SUCCESS);
    EXPECT_EQ(io->GetDevice(0, true)->GetFutureInstrID().GetId(), io->GetDevice(0, true)->GetDeviceNb() + 1);
    EXPECT_EQ(io->FindDevices(DDrIOInterface::FindAll).GetCode(), MORVANE_ERROR_ALREADY_OPEN);
    EXPECT_EQ(io->CloseAllDevices().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig->kernel.OpenDescriptors(), 0u);
    EXPECT_EQ(io->FindDevices(DDrIOInterface::FindAll).GetCode(), VI_SUCCESS) << "a new search after closing";
    EXPECT_EQ(io->GetNbrOfDevices(), 3u);
}

TEST_F(DeviceLayerTest, FindDevicesCreatesDevicesBeyondTheDriversTableAndRefusesTooManyDeclared)
{
    rig = std::make_unique<TestKmodRig>(Layout::SingleNode, 40);
    io->SetKernelModulePort(rig->port);
    EXPECT_EQ(io->FindDevices(DDrIOInterface::FindAll).GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->GetNbrOfDevices(), 40u);
    DDrDevice* last = io->GetDevice(39, false);
    EXPECT_EQ(last->Open().GetCode(), VI_SUCCESS);
    EXPECT_EQ(last->GetResources().bus, 4u);
    io->CloseAllDevices();

    rig->kernel.DeclareModules(257);
    io->SetKernelModulePort(rig->port);
    const DDrStatus status = io->FindDevices(DDrIOInterface::FindAll);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_TOO_MANY_DEVICES);
    EXPECT_EQ(io->GetNbrOfDevices(), 0u);
}

} // namespace

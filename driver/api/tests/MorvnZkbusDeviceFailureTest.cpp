#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcFamilyQuad.h"
#include "TRcSimBoardBrisa.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"
#include "TestRcReadout.h"

namespace morvn_zkbus_device_failure_test {

// The read of a KX823's Main Status Register 1, alone in its list: the
// connection test of the first synchronisation bus asks the second module
// whether it runs through it.
const std::vector<uint32_t> StatusRead = {1, 1, 0x20000300, 1};

// A write of a module's Main Control Register 1 alone in its list: the start
// of a KX858 whose setup is loaded.
bool IsStart(const std::vector<uint32_t>& request)
{
    return request.size() == 4 && request[0] == 1 && request[1] == 0 && request[2] == 0x300;
}

class MorvnZkbusDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override { Enter(DDrDeviceSim::OtherFamilies, {}); }

    // Two simulated KX823 modules that no bus joins, found and left free
    // for the definition. Without the kernel module the search finds no
    // access, and the modules open all the same.
    static void FindTwoModules()
    {
        Morvn_closeAll();
        for (int32_t module = 0; module < 2; ++module) {
            ViSession physical = 0;
            const ViStatus found = Morvn_InitWithOptions("PCI::KX823::PHYSICALONLY", 0, 0,
                                                         "simulate=1,CalSim=1,Cal=0,NoSleep=1", &physical);
            ASSERT_TRUE(found == VI_SUCCESS || found == MORVANE_ERROR_NO_ACCESS) << std::hex << found;
        }
    }

    // A simulated KX858 configured for an acquisition, or two joined on the
    // second synchronisation bus by the automatic definition, with their
    // settings at open.
    static ViSession OpenKX858(bool joined)
    {
        if (!joined) {
            return OpenConfigured("KX858");
        }
        EXPECT_EQ(Morvn_setSimulationOptions("ZKBUSSIM"), VI_SUCCESS);
        for (int32_t module = 0; module < 2; ++module) {
            ViSession physical = 0;
            const ViStatus found = Morvn_InitWithOptions("PCI::KX858::PHYSICALONLY", 0, 0,
                                                         "simulate=1,CalSim=1,Cal=0,NoSleep=1", &physical);
            EXPECT_TRUE(found == VI_SUCCESS || found == MORVANE_ERROR_NO_ACCESS) << std::hex << found;
        }
        ViInt32 count = 0;
        EXPECT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
        EXPECT_EQ(count, 1) << "the simulated modules are not joined";
        EXPECT_EQ(Morvn_setSimulationOptions(""), VI_SUCCESS);
        ViSession handle = 0;
        EXPECT_EQ(Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &handle), VI_SUCCESS);
        return handle;
    }
};

// The connection test starts an acquisition on both modules and takes the
// second for joined when it runs after the start and no longer after the
// stop. A status read the module refused tells nothing of the module, where
// the word of all ones it leaves reads as running: after such a read at the
// start the two modules were taken for joined, and the definition answered
// MORVANE_ERROR_MODULES_NOT_CONTIGUOUS for modules never wired together.
// Each of the definition's status reads is refused in turn.
TEST_F(MorvnZkbusDeviceFailure, AStatusReadTheModuleRefusedJoinsNoModules)
{
    FindTwoModules();
    TestFailingDeviceRequests::requests.clear();
    ViInt32 count = 0;
    ASSERT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
    ASSERT_EQ(count, 2) << "the simulated modules are not joined";
    const auto& made = TestFailingDeviceRequests::requests;
    const auto reads = std::count(made.begin(), made.end(), StatusRead);
    ASSERT_GT(reads, 0) << "the definition reads no status";
    for (int64_t refused = 1; refused <= reads; ++refused) {
        SCOPED_TRACE("status read " + std::to_string(refused) + " of " + std::to_string(reads));
        FindTwoModules();
        TestFailingDeviceRequests::requestCounted = StatusRead;
        TestFailingDeviceRequests::requestsToFail = refused;
        count = 0;
        EXPECT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the read was never made";
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        EXPECT_EQ(count, 2);
    }
}

// Reads a record of the model, opened, acquired and read once, with each
// request of the read refused in turn: a read that answers an error leaves
// the caller's array as it was, and the next read answers the record.
void ExpectRefusedReadsLeaveTheArray(const std::string& model, MvReadDataMode mode, ViInt32 segments)
{
    constexpr ViInt32 Samples = 1000;
    constexpr ViInt8 Untouched = 0x5A;
    SCOPED_TRACE(model + (mode == ReadModeStdW ? " standard" : " sequence"));
    ViSession handle = 0;
    const ViStatus open = Morvn_InitWithOptions(("PCI::" + model).c_str(), 0, 0,
                                                "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ASSERT_GE(MorvnD1_configMemory(handle, Samples, segments), VI_SUCCESS);
    ASSERT_GE(MorvnD1_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    const ViInt32 bytes = (Samples + 64) * segments * 2;
    std::vector<ViInt8> codes(static_cast<size_t>(bytes));
    std::vector<MvSegmentDescriptor> segDescs(static_cast<size_t>(segments));
    MvDataDescriptor descriptor{};
    MvReadParameters request = TestRcReadout::Request(ReadInt8, mode, segments, Samples);
    request.dataArraySize = bytes;
    request.segDescArraySize = segments * static_cast<ViInt32>(sizeof(MvSegmentDescriptor));
    // The first read after the acquisition asks the module more.
    ASSERT_EQ(MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, segDescs.data()), VI_SUCCESS);
    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, segDescs.data()), VI_SUCCESS);
    ASSERT_EQ(descriptor.nbrReturnedSamples, Samples);
    const auto requests = static_cast<int64_t>(TestFailingDeviceRequests::requests.size());
    ASSERT_GT(requests, 0) << "the read asks the module nothing";
    for (int64_t refused = 1; refused <= requests; ++refused) {
        SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests));
        std::fill(codes.begin(), codes.end(), Untouched);
        TestFailingDeviceRequests::requestsToFail = refused;
        const ViStatus read =
            MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, segDescs.data());
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the request was never made";
        TestFailingDeviceRequests::requestsToFail = 0;
        // A refused request once the words came back (the release of the
        // Brisa buffer) takes nothing from them.
        if (read == VI_SUCCESS) {
            EXPECT_EQ(descriptor.nbrReturnedSamples, Samples);
        } else {
            EXPECT_EQ(read, MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), Untouched), bytes)
                << "the caller's array changed";
        }
        EXPECT_EQ(MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, segDescs.data()),
                  VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrReturnedSamples, Samples);
    }
    Morvn_close(handle);
}

// A read moves a record into the caller's array after it has the memory
// controllers set for it and the timebase select their data. When the
// module refused one of those requests, the port served whatever it was
// left on: the read answered the device's error with no samples, yet the
// caller's array held those words in place of what it held before.
TEST_F(MorvnZkbusDeviceFailure, AReadThatAnswersAnErrorLeavesTheCallersArray)
{
    ExpectRefusedReadsLeaveTheArray("KX823", ReadModeStdW, 1);
    ExpectRefusedReadsLeaveTheArray("KX823", ReadModeSeqW, 4);
    ExpectRefusedReadsLeaveTheArray("KX858", ReadModeStdW, 1);
    ExpectRefusedReadsLeaveTheArray("KX858", ReadModeSeqW, 4);
}

// A changed setup is loaded whole into each module, then the modules are
// started, the master last, one request each. When the modules took the
// load and one refused its start, its memory still held the records of the
// setup replaced, and the read served them under the new setup's record
// lengths, segment count and sampling interval as if they had been
// acquired with it. Such records are no longer read; the next start
// acquires under the new setup. The channel read is on the module refused
// (with two modules, the slave carries channels 1 to 4, the master 5 to 8).
TEST_F(MorvnZkbusDeviceFailure, AStartRefusedAfterItsLoadLeavesNoRecordsOfTheSetupReplaced)
{
    struct Case
    {
        const char* refused;
        bool joined;
        ViInt32 channel;
        // The request of the start refused, counted from the first load.
        int64_t request;
        // The master started: its acquisition is waited for.
        ViStatus wait;
    };
    for (const Case& c : {Case{"the start of a module alone", false, 1, 2, MORVANE_ERROR_INSTRUMENT_STOPPED},
                          Case{"the slave's start", true, 1, 3, VI_SUCCESS},
                          Case{"the master's start", true, 8, 4, MORVANE_ERROR_INSTRUMENT_STOPPED}}) {
        SCOPED_TRACE(c.refused);
        const ViSession handle = OpenKX858(c.joined);
        std::vector<ViInt8> codes(100000);
        std::vector<MvSegmentDescriptor> segDescs(4);
        MvDataDescriptor descriptor{};
        const auto read = [&](ViInt32 samples, ViInt32 segments) {
            MvReadParameters request = TestRcReadout::Request(ReadInt8, ReadModeSeqW, segments, samples);
            request.dataArraySize = static_cast<ViInt32>(codes.size());
            request.segDescArraySize = static_cast<ViInt32>(segDescs.size() * sizeof(MvSegmentDescriptor));
            descriptor = MvDataDescriptor{};
            return MorvnD1_readData(handle, c.channel, &request, codes.data(), &descriptor, segDescs.data());
        };
        ASSERT_GE(MorvnD1_configMemory(handle, 600, 2), VI_SUCCESS);
        ASSERT_GE(MorvnD1_configHorizontal(handle, 2e-9, 0.0), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        ASSERT_EQ(read(600, 2), VI_SUCCESS);

        ASSERT_GE(MorvnD1_configMemory(handle, 500, 4), VI_SUCCESS);
        ASSERT_GE(MorvnD1_configHorizontal(handle, 1e-9, 0.0), VI_SUCCESS);
        TestFailingDeviceRequests::requestsToFail = c.request;
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the module was never started";
        EXPECT_TRUE(IsStart(TestFailingDeviceRequests::requests.front()))
            << "the request refused is no start";
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), c.wait);
        EXPECT_EQ(read(500, 4), MORVANE_ERROR_NO_DATA);
        EXPECT_EQ(descriptor.nbrReturnedSegments, 0);

        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        EXPECT_EQ(read(500, 4), VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrReturnedSegments, 4);
        EXPECT_EQ(descriptor.sampInterval, 1e-9);
        Morvn_closeAll();
    }
}

// With the setup loaded, a start only starts each module, the master last,
// one request each. When one module of two refused its start and the other
// took it, the records are of no one acquisition: the module refused still
// holds those of the acquisition before, the one started acquires anew. The
// read no longer serves them (on the slave's channel 1); the next start
// acquires on both modules. A module alone that refused its start acquired
// nothing, and the read still serves the acquisition before.
TEST_F(MorvnZkbusDeviceFailure, AStartOneJoinedModuleRefusedLeavesNoRecordsToRead)
{
    struct Case
    {
        const char* refused;
        bool joined;
        // The request refused, counted from the start's first.
        int64_t request;
        // The master started: its acquisition is waited for.
        ViStatus wait;
        ViStatus read;
    };
    for (const Case& c :
         {Case{"the start of a module alone", false, 1, MORVANE_ERROR_INSTRUMENT_STOPPED, VI_SUCCESS},
          Case{"the slave's start", true, 1, VI_SUCCESS, MORVANE_ERROR_NO_DATA},
          Case{"the master's start", true, 2, MORVANE_ERROR_INSTRUMENT_STOPPED, MORVANE_ERROR_NO_DATA}}) {
        SCOPED_TRACE(c.refused);
        const ViSession handle = OpenKX858(c.joined);
        std::vector<ViInt8> codes(100000);
        std::vector<MvSegmentDescriptor> segDescs(2);
        MvDataDescriptor descriptor{};
        const auto read = [&] {
            MvReadParameters request = TestRcReadout::Request(ReadInt8, ReadModeSeqW, 2, 256);
            request.dataArraySize = static_cast<ViInt32>(codes.size());
            request.segDescArraySize = static_cast<ViInt32>(segDescs.size() * sizeof(MvSegmentDescriptor));
            return MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, segDescs.data());
        };
        ASSERT_GE(MorvnD1_configMemory(handle, 256, 2), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        ASSERT_EQ(read(), VI_SUCCESS);

        TestFailingDeviceRequests::requests.clear();
        TestFailingDeviceRequests::requestsToFail = c.request;
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the module was never started";
        EXPECT_EQ(TestFailingDeviceRequests::requests.size(),
                  static_cast<size_t>(c.joined ? 3 - c.request : 1))
            << "the start is not one request per module";
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), c.wait);
        EXPECT_EQ(read(), c.read);

        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        EXPECT_EQ(read(), VI_SUCCESS);
        Morvn_closeAll();
    }
}

class MorvnBrisaDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardBrisa>
{
protected:
    void SetUp() override { Enter(TRcFamilyQuad::DescKindBrisa, {}); }
};

// A Brisa module's record comes through the firmware's indirect buffer: the
// buffer and its start address are selected, then the data register is read
// as often as the record has words. A selection the module refused left the
// data register where it was, and its words went into the caller's array
// though the read answered the device's error.
TEST_F(MorvnBrisaDeviceFailure, AReadThatAnswersAnErrorLeavesTheCallersArray)
{
    ExpectRefusedReadsLeaveTheArray("R3659E663", ReadModeStdW, 1);
}

} // namespace morvn_zkbus_device_failure_test

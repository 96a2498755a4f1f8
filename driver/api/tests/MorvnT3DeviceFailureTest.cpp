#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "DDrIOCtl.h"
#include "DTmSimulatedDT.h"
#include "MorvnT3Fixture.h"
#include "TestFailingDeviceSim.h"

namespace morvn_t3_device_failure_test {

// The converters opened on a simulated module that refuses the request a
// test names, as a module that stops answering for a moment.
class MorvnT3DeviceFailure : public MorvnT3Fixture
{
protected:
    void SetUp() override
    {
        MorvnT3Fixture::SetUp();
        DDrDeviceSim::RegisterSimBoard(DTmFamily::DescKindTDC, &TestFailingDeviceSim<DTmSimulatedDT>::Make);
    }

    void TearDown() override
    {
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        TestFailingDeviceRequests::requests.clear();
        MorvnT3Fixture::TearDown();
        DDrDeviceSim::RegisterSimBoard(DTmFamily::DescKindTDC, &DTmSimulatedDT::Make);
    }

    // The request of a register list that reads the one register at the
    // address.
    static std::vector<uint32_t> ReadOf(uint32_t address) { return {1, 1, DDR_READ_DEV_FIXED | address, 1}; }

    // Makes the call with each of the given requests equal to `request`
    // refused in turn (1 for the first such request it makes): the call
    // answers the device's error, and again success once nothing is refused.
    template <typename Call>
    // `alsoAnswered`: another error the call may answer in its place, one
    // that outranks the device's.
    static void ExpectRefusalsAnswered(const std::vector<uint32_t>& request,
                                       std::initializer_list<int64_t> refusals, Call call,
                                       ViStatus alsoAnswered = MORVANE_ERROR_IO_DEVICE_OFF)
    {
        for (const int64_t refused : refusals) {
            SCOPED_TRACE("refused request " + std::to_string(refused));
            TestFailingDeviceRequests::requestCounted = request;
            TestFailingDeviceRequests::requestsToFail = refused;
            const ViStatus answered = call();
            EXPECT_TRUE(answered == MORVANE_ERROR_IO_DEVICE_OFF || answered == alsoAnswered)
                << std::hex << answered;
            EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the request was never made";
            TestFailingDeviceRequests::requestsToFail = 0;
            TestFailingDeviceRequests::requestCounted.clear();
            EXPECT_EQ(call(), VI_SUCCESS);
        }
    }
};

// A reset runs the JR576's external-memory self-test and polls its status
// word until the test is done; the simulated test is done at the second
// poll. A poll the module refused tells nothing of the memory: the reset
// answers the device's error, not that the memory failed its test.
TEST_F(MorvnT3DeviceFailure, AJR576MemoryTestWhoseStatusReadTheModuleRefusedAnswersTheDevicesError)
{
    const ViSession handle = Open("PCI::JR576");
    ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
    constexpr uint32_t ExtMemStatus1 = 0x21A8;
    ExpectRefusalsAnswered(ReadOf(ExtMemStatus1), {1, 2}, [handle] { return Morvn_reset(handle); });
}

// The initialisation reads the module's CPLD and FPGA versions once, and the
// version items answer what it read. After a reset whose read of them the
// module refused there is no version to answer: each item is the read's
// error, not a version of all ones, until a reset reads them again.
TEST_F(MorvnT3DeviceFailure, AVersionWhoseReadTheModuleRefusedIsTheReadsError)
{
    const ViSession handle = Open("PCI::JR596");
    ViInt32 cpld = 0;
    ViInt32 fpga = 0;
    ASSERT_EQ(Morvn_getVersion(handle, 4, &cpld), VI_SUCCESS);
    ASSERT_EQ(Morvn_getVersion(handle, 5, &fpga), VI_SUCCESS);
    const std::vector<uint32_t> versionsRead = {4,
                                                4,
                                                DDR_READ_DEV_FIXED | 0x30C,
                                                1,
                                                DDR_READ_DEV_FIXED | 0x43C,
                                                1,
                                                DDR_READ_DEV_FIXED | 0x47C,
                                                1,
                                                DDR_READ_DEV_FIXED | 0x2180,
                                                1};
    // A reset initialises the module more than once: its last read of the
    // versions is the one refused.
    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
    const auto reads = std::count(TestFailingDeviceRequests::requests.begin(),
                                  TestFailingDeviceRequests::requests.end(), versionsRead);
    ASSERT_GT(reads, 0);
    TestFailingDeviceRequests::requestCounted = versionsRead;
    TestFailingDeviceRequests::requestsToFail = reads;
    EXPECT_EQ(Morvn_reset(handle), VI_SUCCESS);
    ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the versions were never read";
    for (const ViInt32 item : {4, 5}) {
        SCOPED_TRACE("item " + std::to_string(item));
        ViInt32 version = 0x5A5A5A5A;
        EXPECT_EQ(Morvn_getVersion(handle, item, &version), MORVANE_ERROR_IO_READ);
        EXPECT_EQ(version, 0x5A5A5A5A);
    }
    TestFailingDeviceRequests::requestCounted.clear();
    ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
    ViInt32 version = 0;
    EXPECT_EQ(Morvn_getVersion(handle, 4, &version), VI_SUCCESS);
    EXPECT_EQ(version, cpld);
    EXPECT_EQ(Morvn_getVersion(handle, 5, &version), VI_SUCCESS);
    EXPECT_EQ(version, fpga);
}

// A read opens the module's memory for the transfer (the internal memory's
// read bit in the control word, the external memory's start address) before
// it moves the records. When the module refused that, what a transfer would
// bring is not the records: the read answers the device's error with no
// values and leaves the caller's words, and the records are read whole once
// the module answers again.
TEST_F(MorvnT3DeviceFailure, AReadWhoseMemoryOpenTheModuleRefusedLeavesTheCallersWords)
{
    struct Row
    {
        const char* resource;
        ViInt32 mode;
        ViInt32 dataType;
        ViInt32 readMode;
        // The register the open of the memory writes first.
        uint32_t openAddress;
    };
    const Row rows[] = {
        {"PCI::JR596", 1, 3, 30, 0x2110},
        {"PCI::JR598", 1, 3, 30, 0x2110},
        {"PCI::JR576", 2, 2, 1, 0x2004},
    };
    constexpr uint32_t Untouched = 0xA5A5A5A5u;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resource);
        const ViSession handle = Open(row.resource);
        ASSERT_EQ(MorvnT3_configMode(handle, row.mode, 1, 0), VI_SUCCESS);
        ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        std::vector<uint32_t> words(4096, Untouched);
        const MvT3ReadParameters request = Request(
            words.data(), static_cast<ViUInt32>(words.size() * sizeof(uint32_t)), row.dataType, row.readMode);
        MvT3DataDescriptor descriptor{};
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
        const ViInt32 values = descriptor.nbrValues;
        ASSERT_GT(values, 0);
        const auto& made = TestFailingDeviceRequests::requests;
        const auto open = std::find_if(made.begin(), made.end(), [&row](const std::vector<uint32_t>& words) {
            return words.size() > 2 && words[1] == 0 && words[2] == row.openAddress;
        });
        ASSERT_NE(open, made.end()) << "the read opened no memory";

        std::fill(words.begin(), words.end(), Untouched);
        TestFailingDeviceRequests::requestsToFail = open - made.begin() + 1;
        EXPECT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0);
        EXPECT_EQ(descriptor.nbrValues, 0);
        EXPECT_EQ(std::count(words.begin(), words.end(), Untouched), static_cast<ptrdiff_t>(words.size()));

        TestFailingDeviceRequests::requestsToFail = 0;
        ASSERT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrValues, values);
        Morvn_close(handle);
    }
}

// A ramp calibration acquires each grid caliber several times: the first
// acquisition starts the board, the others find it started (which answers
// that it runs, no failure) and only arm it again. A rearm the module
// refused is the calibration's error whichever acquisition it arms; the
// records it then read may fit no caliber, which is the calibration's own
// error and the larger one (seen twice in about 1 600 shuffled runs).
TEST_F(MorvnT3DeviceFailure, ACalibrationWhoseRearmTheModuleRefusedAnswersTheDevicesError)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(Morvn_calibrate(handle), VI_SUCCESS);
    const std::vector<uint32_t> rearm = {2, 0, 0x2114, 1, 0x2114, 0};
    ExpectRefusalsAnswered(
        rearm, {1, 2, 3}, [handle] { return Morvn_calibrate(handle); }, MORVANE_ERROR_CALIBRATION_FAILED);
}

// Each acquisition of a calibration measure ends by disarming the board and
// stopping it. An acquisition that ended on its own has left the board
// disarmed, so the disarm answers that it is stopped, which is no failure;
// a stop the module refused is the calibration's error whichever measure it
// ends. The sine calibration of a JR598 answers the device's error; the
// ramp calibration of a JR596 may also find that the records it read fit no
// caliber, which is its own error and the larger one.
TEST_F(MorvnT3DeviceFailure, ACalibrationWhoseStopTheModuleRefusedAnswersAnError)
{
    const std::vector<uint32_t> stop = {1, 0, 0x2110, 0x100};
    const ViSession sine = Open("PCI::JR598");
    ExpectRefusalsAnswered(stop, {1, 2}, [sine] { return Morvn_calibrate(sine); });

    const ViSession ramp = Open("PCI::JR596");
    TestFailingDeviceRequests::requestCounted = stop;
    TestFailingDeviceRequests::requestsToFail = 1;
    const ViStatus calibrated = Morvn_calibrate(ramp);
    EXPECT_TRUE(calibrated == MORVANE_ERROR_IO_DEVICE_OFF || calibrated == MORVANE_ERROR_CALIBRATION_FAILED)
        << std::hex << calibrated;
    EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the stop was never made";
}

// A stop disarms the converter and then loads the list that stops it. When
// the module refused that load it was never stopped: the stop answers the
// device's error, and a stop made again stops it, after which the converter
// starts, ends and reads as before.
TEST_F(MorvnT3DeviceFailure, AStopWhoseLoadTheModuleRefusedIsMadeAgainByTheNextStop)
{
    struct Row
    {
        const char* resource;
        ViInt32 mode;
        ViInt32 dataType;
        ViInt32 readMode;
    };
    const Row rows[] = {{"PCI::JR596", 1, 3, 30}, {"PCI::JR598", 1, 3, 30}, {"PCI::JR576", 2, 2, 1}};
    constexpr uint32_t Control = 0x2110;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resource);
        const ViSession handle = Open(row.resource);
        ASSERT_EQ(MorvnT3_configMode(handle, row.mode, 1, 0), VI_SUCCESS);
        ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
        // The disarm is the stop's first request, the stop its second.
        TestFailingDeviceRequests::requests.clear();
        TestFailingDeviceRequests::requestsToFail = 2;
        EXPECT_EQ(MorvnT3_stopAcquisition(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0);
        const std::vector<uint32_t>& refused = TestFailingDeviceRequests::requests.front();
        ASSERT_GT(refused.size(), 2u);
        EXPECT_EQ(refused[2], Control) << "not the control word's load";

        EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        std::vector<uint32_t> words(4096);
        const MvT3ReadParameters request = Request(
            words.data(), static_cast<ViUInt32>(words.size() * sizeof(uint32_t)), row.dataType, row.readMode);
        MvT3DataDescriptor descriptor{};
        EXPECT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
        EXPECT_GT(descriptor.nbrValues, 0);
        EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
        Morvn_close(handle);
    }
}

// A JR598 fits the sines of two acquisitions to find its caliber. When the
// module refused the rearm of either, the records the calibration meant to
// fit never all came: it answers the device's error and the converter keeps
// the sine caliber it had, not one fitted on part of its records.
TEST_F(MorvnT3DeviceFailure, AJR598CalibrationWhoseRearmTheModuleRefusedKeepsItsCaliber)
{
    const ViSession handle = Open("PCI::JR598");
    std::array<char, 256> before{};
    ASSERT_EQ(Morvn_getInstrumentInfo(handle, "SINEFITFREQUENCIES", before.data()), VI_SUCCESS);
    const std::vector<uint32_t> rearm = {2, 0, 0x2114, 1, 0x2114, 0};
    for (const int64_t refused : {1, 2}) {
        SCOPED_TRACE("refused rearm " + std::to_string(refused));
        TestFailingDeviceRequests::requestCounted = rearm;
        TestFailingDeviceRequests::requestsToFail = refused;
        EXPECT_EQ(Morvn_calibrate(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the rearm was never made";
        std::array<char, 256> after{};
        ASSERT_EQ(Morvn_getInstrumentInfo(handle, "SINEFITFREQUENCIES", after.data()), VI_SUCCESS);
        EXPECT_STREQ(after.data(), before.data());
    }
}

} // namespace morvn_t3_device_failure_test

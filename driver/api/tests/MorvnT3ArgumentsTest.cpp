#include <gtest/gtest.h>

#include "MorvnT3Fixture.h"
#include "MorvnTestRig.h"
#include "TestSb1Family.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Every MorvnT3_ function answers each bad argument with its status, under
// the sanitizers: handles of another family, closed and suspended ones,
// null pointers by position, reserved words, NaN, mode bits, unaligned and
// short arrays, data types, read modes and channels out of range.
namespace morvn_t3_arguments_test {

using Case = MorvnCase;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class MorvnT3Arguments : public MorvnT3Fixture
{
protected:
    static void Run(const std::vector<Case>& cases, ViSession handle)
    {
        for (const Case& c : cases) {
            EXPECT_EQ(c.call(handle), c.expected) << c.what;
        }
    }

    // One call of every function with arguments a converter accepts, each
    // expecting the same status.
    static std::vector<Case> EveryFunction(ViStatus expected)
    {
        static ViInt32 word = 0;
        static ViBoolean flag = 0;
        static ViReal64 real = 0.0;
        static uint32_t array[16] = {};
        static MvT3ReadParameters request = Request(array, sizeof array, 2, 0);
        static MvT3DataDescriptor descriptor = {};
        static ViChar device[] = "EEPROM1DEV1";
        return {
            {"acquire", [](ViSession h) { return MorvnT3_acquire(h); }, expected},
            {"acquireEx", [](ViSession h) { return MorvnT3_acquireEx(h, 0, 0, 0, 0); }, expected},
            {"acquireExUnlock", [](ViSession h) { return MorvnT3_acquireExUnlock(h); }, expected},
            {"acqDone", [](ViSession h) { return MorvnT3_acqDone(h, &flag); }, expected},
            {"getAcqStatus", [](ViSession h) { return MorvnT3_getAcqStatus(h, &word, &flag, &word); },
             expected},
            {"wait", [](ViSession h) { return MorvnT3_waitForEndOfAcquisition(h, 1); }, expected},
            {"stop", [](ViSession h) { return MorvnT3_stopAcquisition(h); }, expected},
            {"forceTrig", [](ViSession h) { return MorvnT3_forceTrig(h, 0, 0, 0); }, expected},
            {"configMode", [](ViSession h) { return MorvnT3_configMode(h, 1, 0, 0); }, expected},
            {"getMode", [](ViSession h) { return MorvnT3_getMode(h, &word, &word, &word); }, expected},
            {"configMemorySwitch", [](ViSession h) { return MorvnT3_configMemorySwitch(h, 1, 1, 1, 0); },
             expected},
            {"getMemorySwitch",
             [](ViSession h) { return MorvnT3_getMemorySwitch(h, &word, &word, &word, &word); }, expected},
            {"configChannel", [](ViSession h) { return MorvnT3_configChannel(h, 1, 0, 0.5, 0); }, expected},
            {"getChannel", [](ViSession h) { return MorvnT3_getChannel(h, 1, &word, &real, &word); },
             expected},
            {"configControlIO", [](ViSession h) { return MorvnT3_configControlIO(h, 1, 0, 0, 0.0); },
             expected},
            {"getControlIO", [](ViSession h) { return MorvnT3_getControlIO(h, 1, &word, &word, &real); },
             expected},
            {"configAcqConditions", [](ViSession h) { return MorvnT3_configAcqConditions(h, 1.0, 0, 0); },
             expected},
            {"getAcqConditions", [](ViSession h) { return MorvnT3_getAcqConditions(h, &real, &word, &word); },
             expected},
            {"readData", [](ViSession h) { return MorvnT3_readData(h, 0, &request, &descriptor); }, expected},
            {"readDataInt32",
             [](ViSession h) {
                 return MorvnT3_readDataInt32(h, 0, &request, reinterpret_cast<ViInt32*>(array), &descriptor);
             },
             expected},
            {"readDataReal64",
             [](ViSession h) {
                 MvT3ReadParameters reals = request;
                 reals.dataType = 3;
                 return MorvnT3_readDataReal64(h, 0, &reals, reinterpret_cast<ViReal64*>(array), &descriptor);
             },
             expected},
            {"readDataLV", [](ViSession h) { return MorvnT3_readDataLV(h, 0, &request, &descriptor, array); },
             expected},
            {"internalDeviceIO",
             [](ViSession h) { return MorvnT3_internalDeviceIO(h, device, 0, 1, &word, 0, 0); }, expected},
        };
    }

    TestSb1Family m_digitizers;
};

// A handle of a digitizer, of a closed converter or of nothing gives
// parameter 1 before any argument is looked at; a suspended converter gives
// the invalid handle, before its null pointers.
TEST_F(MorvnT3Arguments, HandlesOfAnotherFamilyClosedOrSuspended)
{
    ViSession digitizer = 0;
    const ViStatus open =
        Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &digitizer);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS);
    Run(EveryFunction(VI_ERROR_PARAMETER1), digitizer);
    EXPECT_EQ(MorvnT3_acqDone(digitizer, nullptr), VI_ERROR_PARAMETER1);

    const ViSession closed = Open("PCI::JR596");
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    Run(EveryFunction(VI_ERROR_PARAMETER1), closed);
    Run(EveryFunction(VI_ERROR_PARAMETER1), 0x7FFF1234);

    const ViSession suspended = Open("PCI::JR596");
    ASSERT_EQ(Morvn_suspendControl(suspended), VI_SUCCESS);
    Run(EveryFunction(MORVANE_ERROR_INVALID_HANDLE), suspended);
    EXPECT_EQ(MorvnT3_acqDone(suspended, nullptr), MORVANE_ERROR_INVALID_HANDLE);
    ASSERT_EQ(Morvn_resumeControl(suspended), VI_SUCCESS);
    ViBoolean done = 0;
    EXPECT_EQ(MorvnT3_acqDone(suspended, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
}

// The argument checks of the acquisition and configuration functions, in
// their order, on a JR596 (12 stop channels, single shot, no memory switch).
TEST_F(MorvnT3Arguments, AcquisitionAndConfigurationChecks)
{
    static ViInt32 word = 0;
    static ViBoolean flag = 0;
    static ViReal64 real = 0.0;
    const std::vector<Case> cases = {
        {"acquireEx reserved", [](ViSession h) { return MorvnT3_acquireEx(h, 0, 0, 0, 1); },
         VI_ERROR_PARAMETER5},
        {"acquireEx mode 2", [](ViSession h) { return MorvnT3_acquireEx(h, 2, 0, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"acquireEx flag bit 1", [](ViSession h) { return MorvnT3_acquireEx(h, 0, 2, 0, 0); },
         VI_ERROR_PARAMETER3},
        {"acquireEx params", [](ViSession h) { return MorvnT3_acquireEx(h, 0, 0, 1, 0); },
         VI_ERROR_PARAMETER4},
        {"acqDone null", [](ViSession h) { return MorvnT3_acqDone(h, nullptr); }, VI_ERROR_PARAMETER2},
        {"getAcqStatus null 2", [](ViSession h) { return MorvnT3_getAcqStatus(h, nullptr, &flag, &word); },
         VI_ERROR_PARAMETER2},
        {"getAcqStatus null 3", [](ViSession h) { return MorvnT3_getAcqStatus(h, &word, nullptr, &word); },
         VI_ERROR_PARAMETER3},
        {"getAcqStatus null 4", [](ViSession h) { return MorvnT3_getAcqStatus(h, &word, &flag, nullptr); },
         VI_ERROR_PARAMETER4},
        {"wait without start", [](ViSession h) { return MorvnT3_waitForEndOfAcquisition(h, 1); },
         MORVANE_ERROR_INSTRUMENT_STOPPED},
        {"forceTrig type", [](ViSession h) { return MorvnT3_forceTrig(h, 1, 0, 0); }, VI_ERROR_PARAMETER2},
        {"forceTrig modifier", [](ViSession h) { return MorvnT3_forceTrig(h, 0, 1, 0); },
         VI_ERROR_PARAMETER3},
        {"forceTrig flags", [](ViSession h) { return MorvnT3_forceTrig(h, 0, 0, 1); }, VI_ERROR_PARAMETER4},
        {"forceTrig off JR576", [](ViSession h) { return MorvnT3_forceTrig(h, 0, 0, 0); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"configMode modifier", [](ViSession h) { return MorvnT3_configMode(h, 1, 2, 0); },
         VI_ERROR_PARAMETER3},
        {"configMode flags", [](ViSession h) { return MorvnT3_configMode(h, 1, 0, 4); }, VI_ERROR_PARAMETER4},
        {"configMode time of flight", [](ViSession h) { return MorvnT3_configMode(h, 2, 1, 0); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"configMode negative", [](ViSession h) { return MorvnT3_configMode(h, -1, 0, 0); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"getMode null 2", [](ViSession h) { return MorvnT3_getMode(h, nullptr, &word, &word); },
         VI_ERROR_PARAMETER2},
        {"getMode null 3", [](ViSession h) { return MorvnT3_getMode(h, &word, nullptr, &word); },
         VI_ERROR_PARAMETER3},
        {"getMode null 4", [](ViSession h) { return MorvnT3_getMode(h, &word, &word, nullptr); },
         VI_ERROR_PARAMETER4},
        {"configMemorySwitch reserved", [](ViSession h) { return MorvnT3_configMemorySwitch(h, 1, 1, 1, 1); },
         VI_ERROR_PARAMETER5},
        {"configMemorySwitch off JR576",
         [](ViSession h) { return MorvnT3_configMemorySwitch(h, 1, 1, 1, 0); }, MORVANE_ERROR_NOT_SUPPORTED},
        {"getMemorySwitch reserved null",
         [](ViSession h) { return MorvnT3_getMemorySwitch(h, &word, &word, &word, nullptr); },
         VI_ERROR_PARAMETER5},
        {"getMemorySwitch off JR576",
         [](ViSession h) { return MorvnT3_getMemorySwitch(h, nullptr, nullptr, nullptr, &word); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"configChannel 13", [](ViSession h) { return MorvnT3_configChannel(h, 13, 0, 0.5, 0); },
         VI_ERROR_PARAMETER2},
        {"configChannel -3", [](ViSession h) { return MorvnT3_configChannel(h, -3, 0, 0.5, 0); },
         VI_ERROR_PARAMETER2},
        {"configChannel mode bit 2", [](ViSession h) { return MorvnT3_configChannel(h, 1, 4, 0.5, 0); },
         VI_ERROR_PARAMETER3},
        {"configChannel NaN", [](ViSession h) { return MorvnT3_configChannel(h, 1, 0, NaN, 0); },
         VI_ERROR_PARAMETER4},
        {"configChannel reserved", [](ViSession h) { return MorvnT3_configChannel(h, 1, 0, 0.5, 1); },
         VI_ERROR_PARAMETER5},
        {"configChannel veto", [](ViSession h) { return MorvnT3_configChannel(h, -2, 0, 0.5, 0); },
         VI_SUCCESS},
        {"configChannel off, negative edge",
         [](ViSession h) { return MorvnT3_configChannel(h, 12, static_cast<ViInt32>(0x80000001u), 0.5, 0); },
         VI_SUCCESS},
        {"getChannel 13", [](ViSession h) { return MorvnT3_getChannel(h, 13, &word, &real, &word); },
         VI_ERROR_PARAMETER2},
        {"getChannel -3", [](ViSession h) { return MorvnT3_getChannel(h, -3, &word, &real, &word); },
         VI_ERROR_PARAMETER2},
        {"getChannel nulls", [](ViSession h) { return MorvnT3_getChannel(h, -1, nullptr, nullptr, nullptr); },
         VI_SUCCESS},
        {"configControlIO NaN", [](ViSession h) { return MorvnT3_configControlIO(h, 1, 0, 0, NaN); },
         VI_ERROR_PARAMETER5},
        {"getControlIO signal null",
         [](ViSession h) { return MorvnT3_getControlIO(h, 1, nullptr, &word, &real); }, VI_ERROR_PARAMETER3},
        {"configAcqConditions NaN", [](ViSession h) { return MorvnT3_configAcqConditions(h, NaN, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"getAcqConditions nulls",
         [](ViSession h) { return MorvnT3_getAcqConditions(h, nullptr, nullptr, nullptr); }, VI_SUCCESS},
        {"internalDeviceIO",
         [](ViSession h) { return MorvnT3_internalDeviceIO(h, nullptr, 0, 0, nullptr, 0, 0); },
         MORVANE_ERROR_NOT_SUPPORTED},
    };
    Run(cases, Open("PCI::JR596"));
}

// What the checks leave: the channel settings as set, the third status
// output never written, the mode read back.
TEST_F(MorvnT3Arguments, OutputsOfTheChecksThatPass)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configChannel(handle, 12, static_cast<ViInt32>(0x80000001u), 0.5, 0), VI_SUCCESS);
    ViInt32 mode = 0;
    ViReal64 level = 0.0;
    ViInt32 reserved = -1;
    ASSERT_EQ(MorvnT3_getChannel(handle, 12, &mode, &level, &reserved), VI_SUCCESS);
    EXPECT_EQ(static_cast<uint32_t>(mode), 0x80000001u);
    EXPECT_NEAR(level, 0.5, 1e-3);
    EXPECT_EQ(reserved, 0);

    ViInt32 state = -1;
    ViBoolean locked = 7;
    ViInt32 third = 1234;
    ASSERT_EQ(MorvnT3_getAcqStatus(handle, &state, &locked, &third), VI_SUCCESS);
    EXPECT_EQ(third, 1234);
    EXPECT_EQ(locked, 0);

    ViInt32 modifier = -1;
    ViInt32 flags = -1;
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 3), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_getMode(handle, &mode, &modifier, &flags), VI_SUCCESS);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(modifier, 1);
    EXPECT_EQ(flags, 3);
    ViInt32 count = 0;
    ASSERT_EQ(Morvn_getAttributeLong(handle, 0, "tcStartCount", &count), VI_SUCCESS);
    EXPECT_EQ(count, 512);
}

// A start count written by name reads back as the model's count at once, and
// the mode read back says so: a JR576 asked for 1 read 1 and a modifier of
// 0, the single start it does not offer, until a later update.
TEST_F(MorvnT3Arguments, AStartCountWrittenByNameReadsBackAsTheModelsCount)
{
    struct Case
    {
        const char* resource;
        ViInt32 asked;
        ViInt32 count;
        ViInt32 modifier;
    };
    const Case cases[] = {{"PCI::JR576", 1, 0, 1},   {"PCI::JR576", 7, 0, 1},  {"PCI::JR596", 5, 512, 1},
                          {"PCI::JR596", 1, 1, 0},   {"PCI::JR598", 0, 64, 1}, {"PCI::JR598", 1, 1, 0},
                          {"PCI::JR598", 300, 64, 1}};
    for (const Case& row : cases) {
        const ViSession handle = Open(row.resource);
        // Written as a configuration writes, with the updates suspended.
        ASSERT_EQ(Morvn_setAttrOption(handle, "disableUpdate", 1), VI_SUCCESS);
        const ViStatus set = Morvn_setAttributeLong(handle, 0, "tcStartCount", row.asked);
        EXPECT_TRUE(set == VI_SUCCESS || set == MORVANE_WARN_SETUP_ADAPTED) << std::hex << set;
        ViInt32 count = -1;
        ASSERT_EQ(Morvn_getAttributeLong(handle, 0, "tcStartCount", &count), VI_SUCCESS);
        EXPECT_EQ(count, row.count) << row.resource << " " << row.asked;
        ViInt32 mode = -1;
        ViInt32 modifier = -1;
        ViInt32 flags = -1;
        ASSERT_EQ(MorvnT3_getMode(handle, &mode, &modifier, &flags), VI_SUCCESS);
        EXPECT_EQ(modifier, row.modifier) << row.resource << " " << row.asked;
        Morvn_close(handle);
    }
}

// The read functions' checks in their order, and reads of arrays that are
// unaligned or too short for one event.
TEST_F(MorvnT3Arguments, ReadChecks)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 0, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);

    static std::vector<uint32_t> array(64);
    static MvT3DataDescriptor descriptor = {};
    static const MvT3ReadParameters ints = Request(array.data(), 256, 2, 0);
    static const MvT3ReadParameters reals = Request(array.data(), 256, 3, 0);
    static const auto withMode = [](ViInt32 readMode) {
        MvT3ReadParameters request = ints;
        request.readMode = readMode;
        return request;
    };
    static ViInt32* const unaligned =
        reinterpret_cast<ViInt32*>(reinterpret_cast<uint8_t*>(array.data()) + 2);
    const std::vector<Case> cases = {
        {"readData channel -2", [](ViSession h) { return MorvnT3_readData(h, -2, &ints, &descriptor); },
         VI_ERROR_PARAMETER2},
        {"readData channel 13", [](ViSession h) { return MorvnT3_readData(h, 13, &ints, &descriptor); },
         VI_ERROR_PARAMETER2},
        {"readData readPar null", [](ViSession h) { return MorvnT3_readData(h, 12, nullptr, &descriptor); },
         VI_ERROR_PARAMETER3},
        {"readData dataDesc null", [](ViSession h) { return MorvnT3_readData(h, -1, &ints, nullptr); },
         VI_ERROR_PARAMETER4},
        {"readData no array",
         [](ViSession h) {
             const MvT3ReadParameters request = Request(nullptr, 256, 2, 0);
             return MorvnT3_readData(h, 0, &request, &descriptor);
         },
         MORVANE_ERROR_DATA_ARRAY},
        {"readData read mode 32",
         [](ViSession h) {
             const MvT3ReadParameters request = withMode(32);
             return MorvnT3_readData(h, 0, &request, &descriptor);
         },
         MORVANE_ERROR_READMODE},
        {"readData read mode 1 in standard mode",
         [](ViSession h) {
             const MvT3ReadParameters request = withMode(1);
             return MorvnT3_readData(h, 0, &request, &descriptor);
         },
         MORVANE_ERROR_READMODE},
        // Only the low five bits select the mode: -2 reads as 30, raw.
        {"readData read mode -2",
         [](ViSession h) {
             const MvT3ReadParameters request = withMode(-2);
             return MorvnT3_readData(h, 0, &request, &descriptor);
         },
         VI_SUCCESS},
        {"readData data type 4 converts nothing",
         [](ViSession h) {
             MvT3ReadParameters request = ints;
             request.dataType = 4;
             return MorvnT3_readData(h, 0, &request, &descriptor);
         },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"readDataInt32 channel -2",
         [](ViSession h) { return MorvnT3_readDataInt32(h, -2, &ints, nullptr, nullptr); },
         VI_ERROR_PARAMETER2},
        {"readDataInt32 readPar null",
         [](ViSession h) {
             return MorvnT3_readDataInt32(h, 0, nullptr, reinterpret_cast<ViInt32*>(array.data()),
                                          &descriptor);
         },
         VI_ERROR_PARAMETER3},
        {"readDataInt32 array null",
         [](ViSession h) { return MorvnT3_readDataInt32(h, 0, &ints, nullptr, nullptr); },
         VI_ERROR_PARAMETER4},
        {"readDataInt32 unaligned before dataDesc",
         [](ViSession h) { return MorvnT3_readDataInt32(h, 0, &ints, unaligned, nullptr); },
         MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED},
        {"readDataInt32 dataDesc null",
         [](ViSession h) {
             return MorvnT3_readDataInt32(h, 0, &ints, reinterpret_cast<ViInt32*>(array.data()), nullptr);
         },
         VI_ERROR_PARAMETER5},
        {"readDataInt32 data type 3",
         [](ViSession h) {
             return MorvnT3_readDataInt32(h, 0, &reals, reinterpret_cast<ViInt32*>(array.data()),
                                          &descriptor);
         },
         MORVANE_ERROR_DATATYPE},
        {"readDataReal64 data type 2",
         [](ViSession h) {
             return MorvnT3_readDataReal64(h, 0, &ints, reinterpret_cast<ViReal64*>(array.data()),
                                           &descriptor);
         },
         MORVANE_ERROR_DATATYPE},
        {"readDataReal64 unaligned",
         [](ViSession h) {
             return MorvnT3_readDataReal64(h, 0, &reals, reinterpret_cast<ViReal64*>(unaligned), &descriptor);
         },
         MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED},
        {"readDataLV readPar null",
         [](ViSession h) { return MorvnT3_readDataLV(h, 0, nullptr, &descriptor, array.data()); },
         VI_ERROR_PARAMETER3},
    };
    Run(cases, handle);

    // An array too short for one event gives no values and is left alone.
    std::vector<ViInt32> shortArray(12, -7);
    const MvT3ReadParameters shortRequest = Request(nullptr, 12 * sizeof(ViInt32), 2, 0);
    ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &shortRequest, shortArray.data(), &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.nbrValues, 0);
    EXPECT_EQ(shortArray, std::vector<ViInt32>(12, -7));

    // The typed reads never modify the caller's request; the LabVIEW read
    // puts its array into it.
    MvT3ReadParameters request = Request(nullptr, 256, 2, 0);
    ASSERT_EQ(
        MorvnT3_readDataInt32(handle, 0, &request, reinterpret_cast<ViInt32*>(array.data()), &descriptor),
        VI_SUCCESS);
    EXPECT_EQ(request.dataArray, nullptr);
    EXPECT_EQ(descriptor.nbrValues, 12);
    ASSERT_EQ(MorvnT3_readDataLV(handle, 0, &request, &descriptor, array.data()), VI_SUCCESS);
    EXPECT_EQ(request.dataArray, array.data());
}

// An unaligned array whose unrounded size would take one more event: the
// read stops at the array's end (one event of raw ramps), never past it.
TEST_F(MorvnT3Arguments, AnUnalignedArrayIsNeverWrittenPastItsEnd)
{
    constexpr size_t EventBytes = 13 * 8;
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    for (const bool labView : {false, true}) {
        SCOPED_TRACE(labView ? "readDataLV" : "readData");
        // The array is the heap block from its second byte on: the sanitizer
        // sees any byte written past it.
        std::vector<uint8_t> block(1 + 2 * EventBytes);
        MvT3ReadParameters request = Request(block.data() + 1, static_cast<ViUInt32>(2 * EventBytes), 2, 30);
        MvT3DataDescriptor descriptor{};
        const ViStatus status = labView
                                    ? MorvnT3_readDataLV(handle, 0, &request, &descriptor, block.data() + 1)
                                    : MorvnT3_readData(handle, 0, &request, &descriptor);
        ASSERT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(descriptor.dataPtr, block.data() + 4);
        EXPECT_EQ(descriptor.nbrValues, 13);
        EXPECT_EQ(descriptor.valueSize, 8);
    }
}

// The read records have one 64-bit layout, the same as the C99 check finds:
// the address, then seven 32-bit fields in order, 40 bytes.
static_assert(sizeof(MvT3ReadParameters) == 40 && sizeof(MvT3DataDescriptor) == 40);
static_assert(offsetof(MvT3ReadParameters, dataSizeInBytes) == 8 &&
              offsetof(MvT3ReadParameters, reserved1) == 12 && offsetof(MvT3ReadParameters, dataType) == 16 &&
              offsetof(MvT3ReadParameters, readMode) == 20 && offsetof(MvT3ReadParameters, reserved2) == 24 &&
              offsetof(MvT3ReadParameters, reserved4) == 32);
static_assert(offsetof(MvT3DataDescriptor, nbrValues) == 8 && offsetof(MvT3DataDescriptor, valueSize) == 12 &&
              offsetof(MvT3DataDescriptor, valueType) == 16 &&
              offsetof(MvT3DataDescriptor, readFlags) == 20 &&
              offsetof(MvT3DataDescriptor, reserved1) == 24 && offsetof(MvT3DataDescriptor, reserved3) == 32);

} // namespace morvn_t3_arguments_test

#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "DTmCaliberSine.h"
#include "DTmCalibratorTDC.h"
#include "DTmConversion.h"
#include "DTmSample.h"
#include "DTmSimRandom.h"
#include "DTmSine.h"
#include "MissingTool.h"
#include "MorvnT3Fixture.h"
#include "TestGatedWaitClock.h"
#include "TestTempFolder.h"
#include "TestWaitClock.h"
#include "UTlFitSine.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr ViInt32 Stops = 12;
constexpr ViInt32 RecordsPerEvent = 13;
constexpr double MeanStop = 500e-9;
constexpr double InvalidReal = 1e10;
constexpr ViInt32 InvalidInt = 0;
constexpr double TickSeconds = 50e-12;
constexpr ViInt32 JR596Events = 512;

using MorvnT3Flow = MorvnT3Fixture;

// Acquires once and waits for the end.
void AcquireAndWait(ViSession handle)
{
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    ViBoolean done = 0;
    ASSERT_EQ(MorvnT3_acqDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
}

// Starts an acquisition the simulation ends a millisecond later: the first
// poll answers not done, and a poll a while later done.
void AcquireAndPollToTheEnd(ViSession handle)
{
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ViBoolean done = 0;
    ASSERT_EQ(MorvnT3_acqDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0) << "done before its time";
    for (int32_t poll = 0; poll < 20 && done == 0; ++poll) {
        DDrIOInterface::SleepAWhile(100);
        ASSERT_EQ(MorvnT3_acqDone(handle, &done), VI_SUCCESS);
    }
    ASSERT_EQ(done, 1);
}

// The times of a full JR596 memory as reals and as integers: 12 values an
// event, each within a tolerance of the stops' mean or marked invalid;
// with validOnly, none may be invalid.
void ExpectJR596Times(ViSession handle, double tolerance, bool validOnly)
{
    std::vector<ViReal64> reals(JR596Events * RecordsPerEvent);
    const MvT3ReadParameters realRequest =
        MorvnT3Fixture::Request(nullptr, static_cast<ViUInt32>(reals.size() * sizeof(ViReal64)), 3, 0);
    MvT3DataDescriptor descriptor{};
    ASSERT_EQ(MorvnT3_readDataReal64(handle, 0, &realRequest, reals.data(), &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.nbrValues, JR596Events * Stops);
    EXPECT_EQ(descriptor.valueType, 0);
    EXPECT_EQ(descriptor.valueSize, 8);
    EXPECT_EQ(descriptor.dataPtr, reals.data());
    int32_t invalid = 0;
    for (ViInt32 index = 0; index < descriptor.nbrValues; ++index) {
        const double time = reals[index];
        invalid += time == InvalidReal ? 1 : 0;
        EXPECT_TRUE(time == InvalidReal || std::fabs(time - MeanStop) <= tolerance) << index << ": " << time;
    }
    EXPECT_TRUE(!validOnly || invalid == 0) << invalid << " invalid";

    std::vector<ViInt32> integers(JR596Events * RecordsPerEvent * 2);
    const MvT3ReadParameters intRequest =
        MorvnT3Fixture::Request(nullptr, static_cast<ViUInt32>(integers.size() * sizeof(ViInt32)), 2, 0);
    ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &intRequest, integers.data(), &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.nbrValues, JR596Events * Stops);
    EXPECT_EQ(descriptor.valueType, 1);
    EXPECT_EQ(descriptor.valueSize, 4);
    for (ViInt32 index = 0; index < descriptor.nbrValues; ++index) {
        const ViInt32 ticks = integers[index];
        EXPECT_TRUE((!validOnly && ticks == InvalidInt) ||
                    std::fabs(ticks * TickSeconds - MeanStop) <= tolerance)
            << index << ": " << ticks;
        // Both reads convert the same records.
        EXPECT_EQ(ticks == InvalidInt, reals[index] == InvalidReal) << index;
    }
}

// The raw records (read mode 30) of a room of bytes that starts a number of
// bytes past a word: the records start at the next word, and the room
// counts from there.
struct RawRoom
{
    std::vector<uint32_t> storage;
    MvT3DataDescriptor descriptor{};
};

void ReadRawRoom(ViSession handle, ViUInt32 room, size_t skew, ViInt32 dataType, ViInt32 valueType,
                 RawRoom& raw)
{
    raw.storage.assign(room / 4 + 4, 0);
    uint8_t* const array = reinterpret_cast<uint8_t*>(raw.storage.data()) + skew;
    const auto lost = static_cast<ViUInt32>((4 - skew % 4) % 4);
    const MvT3ReadParameters request = MorvnT3Fixture::Request(array, room + lost, dataType, 30);
    ASSERT_EQ(MorvnT3_readData(handle, 0, &request, &raw.descriptor), VI_SUCCESS);
    ASSERT_EQ(raw.descriptor.valueType, valueType);
    ASSERT_EQ(raw.descriptor.dataPtr, array + lost);
}

// A JR596 with a start count of 512: times of a full memory, raw ramps,
// calibration, then only valid times, and calibration-mode samples whose
// ramps sit where the calibration put them.
TEST_F(MorvnT3Flow, JR596MeasuresCalibratesAndMeasuresAgain)
{
    const ViSession handle = Open("PCI::JR596");
    ViInt32 channels = 0;
    ASSERT_EQ(Morvn_getNbrChannels(handle, &channels), VI_SUCCESS);
    EXPECT_EQ(channels, Stops);
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    ExpectJR596Times(handle, 5e-9, false);

    std::vector<uint8_t> raw(JR596Events * RecordsPerEvent * 8);
    const MvT3ReadParameters rawRequest = Request(raw.data(), static_cast<ViUInt32>(raw.size()), 3, 30);
    MvT3DataDescriptor descriptor{};
    ASSERT_EQ(MorvnT3_readData(handle, 0, &rawRequest, &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.valueType, 0x8001);
    EXPECT_EQ(descriptor.valueSize, 8);
    EXPECT_EQ(descriptor.nbrValues, JR596Events * RecordsPerEvent);

    ASSERT_EQ(Morvn_calibrate(handle), VI_SUCCESS);
    AcquireAndWait(handle);
    ExpectJR596Times(handle, 5e-9, true);

    ASSERT_EQ(MorvnT3_configMode(handle, 0, 1, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    std::vector<DTmSample> samples(DTmCalibratorTDC::SamplesPerAcq);
    const MvT3ReadParameters sampleRequest =
        Request(samples.data(), static_cast<ViUInt32>(samples.size() * sizeof(DTmSample)), 3, 31);
    ASSERT_EQ(MorvnT3_readData(handle, 0, &sampleRequest, &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.valueType, 0x8000);
    ASSERT_GT(descriptor.nbrValues, 0);
    std::array<double, DTmCalibratorTDC::NbrTimings> sums{};
    std::array<double, DTmCalibratorTDC::NbrTimings> differences{};
    ASSERT_EQ(DTmCalibratorTDC::CalcAcqStats(samples.data(), static_cast<uint32_t>(descriptor.nbrValues),
                                             &sums, &differences)
                  .GetCode(),
              0);
    for (int32_t timing = 1; timing < DTmCalibratorTDC::NbrTimings; ++timing) {
        EXPECT_NEAR(differences[timing], 100.0, 1.0) << timing;
        EXPECT_NEAR(sums[timing], 255.0, 10.0) << timing;
    }
}

// A channel set after an acquisition reaches the module at the next one:
// switching input 1 (timing channel 12, the high half of the last pair)
// off and on again shows in its enable bit.
TEST_F(MorvnT3Flow, ChannelSettingsReachTheModuleAtTheNextAcquisition)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    const auto enabled = [handle] {
        ViUInt32 word = 0;
        ViBoolean flags = 0;
        EXPECT_EQ(Morvn_getRegister(handle, 0, "Channels_11_12", 0, &word, &flags), VI_SUCCESS);
        return word >> 16 & 1u;
    };
    AcquireAndWait(handle);
    EXPECT_EQ(enabled(), 1u);
    ASSERT_EQ(MorvnT3_configChannel(handle, 1, static_cast<ViInt32>(0x80000000u), 0.5, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    EXPECT_EQ(enabled(), 0u) << "switched off";
    ASSERT_EQ(MorvnT3_configChannel(handle, 1, 0, 0.5, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    EXPECT_EQ(enabled(), 1u) << "switched on again";
}

// A connector set through the C interface reads back at once, the
// clock-output value with it.
TEST_F(MorvnT3Flow, ControlIOSettingsReadBackAtOnce)
{
    const ViSession handle = Open("PCI::JR576");
    ASSERT_EQ(MorvnT3_configControlIO(handle, 1, 34, 0x1234 << 8 | 1, 0.0), VI_SUCCESS);
    ViInt32 signal = 0;
    ViInt32 qualifier = 0;
    ViReal64 second = 5.0;
    ASSERT_EQ(MorvnT3_getControlIO(handle, 1, &signal, &qualifier, &second), VI_SUCCESS);
    EXPECT_EQ(signal, 34);
    EXPECT_EQ(qualifier, 0x123401);
    ASSERT_EQ(MorvnT3_configControlIO(handle, 13, 4, 0, 0.0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_getControlIO(handle, 13, &signal, &qualifier, nullptr), VI_SUCCESS);
    EXPECT_EQ(signal, 4) << "veto input";
}

// A JR598 calibrates its sines; its times are then all valid, and the fitted
// frequencies lie around the module's 141 MHz. The calibration acquires whole
// memories of its own in the mode of the user's single event: a read after it
// finds no data rather than the calibration's events.
TEST_F(MorvnT3Flow, JR598CalibratesItsSines)
{
    const ViSession handle = Open("PCI::JR598");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 0, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    std::vector<ViReal64> times(64 * RecordsPerEvent * 4);
    const MvT3ReadParameters request =
        Request(nullptr, static_cast<ViUInt32>(times.size() * sizeof(double)), 3, 0);
    MvT3DataDescriptor descriptor{};
    ASSERT_EQ(MorvnT3_readDataReal64(handle, 0, &request, times.data(), &descriptor), VI_SUCCESS);
    ASSERT_EQ(descriptor.nbrValues, Stops);
    ASSERT_EQ(Morvn_calibrate(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnT3_readDataReal64(handle, 0, &request, times.data(), &descriptor), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(descriptor.nbrValues, 0);
    // The answer is a text of 13 numbers.
    std::array<char, 256> text{};
    ASSERT_EQ(Morvn_getInstrumentInfo(handle, "SINEFITFREQUENCIES", text.data()), VI_SUCCESS);
    std::istringstream numbers(text.data());
    std::vector<double> frequencies;
    for (double frequency = 0.0; numbers >> frequency;) {
        frequencies.push_back(frequency);
    }
    ASSERT_EQ(frequencies.size(), 13u) << text.data();
    for (const double frequency : frequencies) {
        EXPECT_GT(frequency, 1.3e8);
        EXPECT_LT(frequency, 1.5e8);
    }
    ViReal64 resolution = 0.0;
    ASSERT_EQ(Morvn_getInstrumentInfo(handle, "TDCResolution", &resolution), VI_SUCCESS);
    EXPECT_EQ(resolution, 5e-12);

    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    ASSERT_EQ(MorvnT3_readDataReal64(handle, 0, &request, times.data(), &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.nbrValues, 64 * Stops);
    for (ViInt32 index = 0; index < descriptor.nbrValues; ++index) {
        EXPECT_NEAR(times[index], MeanStop, 10e-9) << index;
    }
    // Integer times do not exist for sines.
    std::vector<ViInt32> integers(64 * RecordsPerEvent * 8);
    const MvT3ReadParameters intRequest =
        Request(nullptr, static_cast<ViUInt32>(integers.size() * sizeof(ViInt32)), 2, 0);
    EXPECT_EQ(MorvnT3_readDataInt32(handle, 0, &intRequest, integers.data(), &descriptor),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(descriptor.nbrValues, 0);
}

// A JR576 in time-of-flight mode switching banks every 100 events: the hits
// of a bank in order, a forced trigger, and a calibration after the stop.

// The sine texts keep their decimal point and blank separators in a program
// that set a locale with a decimal comma.
TEST_F(MorvnT3Flow, JR598SineTextsReadAlikeInACommaLocale)
{
    const ViSession handle = Open("PCI::JR598");
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    std::array<char, 256> text{};
    ASSERT_EQ(Morvn_getInstrumentInfo(handle, "SINEFITFREQUENCIES", text.data()), VI_SUCCESS);
    EXPECT_EQ(std::string(text.data()).substr(0, 9), "1.41e+08 ");
}

TEST_F(MorvnT3Flow, JR576ReadsTheHitsOfABank)
{
    const ViSession handle = Open("PCI::JR576");
    ASSERT_EQ(MorvnT3_configMode(handle, 2, 1, 0), VI_SUCCESS);
    ViInt32 switchEnable = 0;
    ViInt32 countEvent = 0;
    ViInt32 sizeMemory = 0;
    ViInt32 reserved = 0;
    ASSERT_EQ(MorvnT3_getMemorySwitch(handle, nullptr, nullptr, &sizeMemory, &reserved), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_configMemorySwitch(handle, 2, 100, sizeMemory, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_getMemorySwitch(handle, &switchEnable, &countEvent, nullptr, &reserved), VI_SUCCESS);
    EXPECT_EQ(switchEnable, 2);
    EXPECT_EQ(countEvent, 100);
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);

    std::vector<uint32_t> hits(1024);
    const MvT3ReadParameters request =
        Request(hits.data(), static_cast<ViUInt32>(hits.size() * sizeof(uint32_t)), 2, 1);
    MvT3DataDescriptor descriptor{};
    ASSERT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.valueType, 3);
    EXPECT_EQ(descriptor.valueSize, 4);
    ASSERT_EQ(descriptor.nbrValues, 701);
    for (int32_t event = 0; event < 100; ++event) {
        for (uint32_t input = 1; input <= 6; ++input) {
            EXPECT_EQ(hits[event * 7 + input] >> 28, input) << event;
        }
    }
    EXPECT_EQ(hits[700], 0xF0000001u);

    EXPECT_EQ(MorvnT3_forceTrig(handle, 0, 0, 0), VI_SUCCESS);
    EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
    EXPECT_EQ(Morvn_calibrate(handle), VI_SUCCESS);
}

// A JR576 polled from its start: no bank is ready before its acquisition
// has ended, so the poll that first answers done is followed by a read of
// this acquisition's events, and not of those of the one before (or of none).
TEST_F(MorvnT3Flow, JR576PolledFromItsStartReadsItsOwnEvents)
{
    const TestGatedWaitClock clock(true);
    const ViSession handle = Open("PCI::JR576");
    ASSERT_EQ(MorvnT3_configMode(handle, 2, 1, 0), VI_SUCCESS);
    ViInt32 sizeMemory = 0;
    ViInt32 reserved = 0;
    ASSERT_EQ(MorvnT3_getMemorySwitch(handle, nullptr, nullptr, &sizeMemory, &reserved), VI_SUCCESS);
    std::vector<uint32_t> hits(1024);
    for (const ViInt32 events : {100, 50}) {
        SCOPED_TRACE(testing::Message() << events << " events");
        ASSERT_EQ(MorvnT3_configMemorySwitch(handle, 2, events, sizeMemory, 0), VI_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(AcquireAndPollToTheEnd(handle));
        const MvT3ReadParameters request =
            Request(hits.data(), static_cast<ViUInt32>(hits.size() * sizeof(uint32_t)), 2, 1);
        MvT3DataDescriptor descriptor{};
        EXPECT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
        ASSERT_EQ(descriptor.nbrValues, events * 7 + 1);
        EXPECT_EQ(hits[static_cast<size_t>(events) * 7], 0xF0000001u);
    }
}

// A JR576 started again after a wait handed it a full bank switches banks:
// its acquisition goes on into the other bank, so a poll answers done only
// once that bank has filled, and the read after it takes the new bank's
// events; the simulation took no acquisition from the switch, so the first
// poll answered done and the read gave the bank before again.
TEST_F(MorvnT3Flow, JR576PolledAfterABankSwitchReadsTheNextBank)
{
    const TestGatedWaitClock clock(true);
    const ViSession handle = Open("PCI::JR576");
    ASSERT_EQ(MorvnT3_configMode(handle, 2, 1, 0), VI_SUCCESS);
    ViInt32 sizeMemory = 0;
    ViInt32 reserved = 0;
    ASSERT_EQ(MorvnT3_getMemorySwitch(handle, nullptr, nullptr, &sizeMemory, &reserved), VI_SUCCESS);
    constexpr ViInt32 Events = 100;
    ASSERT_EQ(MorvnT3_configMemorySwitch(handle, 2, Events, sizeMemory, 0), VI_SUCCESS);
    const auto readBank = [handle] {
        std::vector<uint32_t> hits(1024);
        const MvT3ReadParameters request =
            Request(hits.data(), static_cast<ViUInt32>(hits.size() * sizeof(uint32_t)), 2, 1);
        MvT3DataDescriptor descriptor{};
        EXPECT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrValues, Events * 7 + 1);
        EXPECT_EQ(hits[static_cast<size_t>(Events) * 7], 0xF0000001u);
        hits.resize(static_cast<size_t>(std::max(0, descriptor.nbrValues)));
        return hits;
    };
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    std::vector<uint32_t> previous = readBank();
    for (int32_t bank = 1; bank <= 2; ++bank) {
        SCOPED_TRACE(testing::Message() << "bank " << bank);
        // Not done before its bank filled.
        ASSERT_NO_FATAL_FAILURE(AcquireAndPollToTheEnd(handle));
        const std::vector<uint32_t> hits = readBank();
        EXPECT_TRUE(hits != previous) << "the bank before read again";
        previous = hits;
        // The next bank is switched after a wait, as the first was.
        if (bank == 1) {
            ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
            ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
            previous = readBank();
        }
    }
}

// A JR576 whose banks switch on their memory size (switch 4) fills a bank
// with the whole events that fit in the size given, less one word kept for
// the trailer, which reports a full memory; switching on events (2) or on
// the auxiliary connector (1) leaves the hit count at its largest and ends
// the bank after the events counted.
TEST_F(MorvnT3Flow, JR576BanksSwitchedOnTheirSizeHoldTheEventsThatFit)
{
    constexpr ViInt32 JR576RecordsPerEvent = 7;
    constexpr ViInt32 Events = 30;
    struct Row
    {
        ViInt32 switchEnable;
        ViInt32 sizeMemory;
        ViStatus configured;
        ViInt32 sizeHeld;
        ViUInt32 control;
        ViUInt32 hitCount;
        ViInt32 values;
        ViUInt32 trailer;
    };
    const Row rows[] = {
        {4, 50 * JR576RecordsPerEvent * 4 + 4, VI_SUCCESS, 1404, 0x2000, 350, 50 * 7 + 1, 0xF0000002},
        {4, 1000, VI_SUCCESS, 1000, 0x2000, 249, 35 * 7 + 1, 0xF0000002},
        {4, 191, MORVANE_WARN_SETUP_ADAPTED, 192, 0x2000, 47, 6 * 7 + 1, 0xF0000002},
        {2, 1000, VI_SUCCESS, 1000, 0x4000, 0x1FFFFF, Events * 7 + 1, 0xF0000001},
        {1, 1000, VI_SUCCESS, 1000, 0x1000, 0x1FFFFF, Events * 7 + 1, 0xF0000001},
    };
    const ViSession handle = Open("PCI::JR576");
    ASSERT_EQ(MorvnT3_configMode(handle, 2, 1, 0), VI_SUCCESS);
    std::vector<uint32_t> hits(4096);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "switch " << row.switchEnable << ", size " << row.sizeMemory);
        ASSERT_EQ(MorvnT3_configMemorySwitch(handle, row.switchEnable, Events, row.sizeMemory, 0),
                  row.configured);
        ViInt32 switchEnable = 0;
        ViInt32 countEvent = 0;
        ViInt32 sizeMemory = 0;
        ViInt32 reserved = 0;
        ASSERT_EQ(MorvnT3_getMemorySwitch(handle, &switchEnable, &countEvent, &sizeMemory, &reserved),
                  VI_SUCCESS);
        EXPECT_EQ(switchEnable, row.switchEnable);
        EXPECT_EQ(countEvent, Events);
        EXPECT_EQ(sizeMemory, row.sizeHeld);
        ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        ViUInt32 word = 0;
        ViBoolean flags = 0;
        ASSERT_EQ(Morvn_getRegister(handle, 0, "ExtMemControl", 0, &word, &flags), VI_SUCCESS);
        EXPECT_EQ(word & 0x7000u, row.control);
        ASSERT_EQ(Morvn_getRegister(handle, 0, "MaxHitCount", 0, &word, &flags), VI_SUCCESS);
        EXPECT_EQ(word, row.hitCount);

        const MvT3ReadParameters request =
            Request(hits.data(), static_cast<ViUInt32>(hits.size() * sizeof(uint32_t)), 2, 1);
        MvT3DataDescriptor descriptor{};
        ASSERT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
        ASSERT_EQ(descriptor.nbrValues, row.values);
        EXPECT_EQ(hits[static_cast<size_t>(row.values) - 1], row.trailer);
        EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
    }
}

// The acquisition conditions read back as the converter holds them and
// reach its time-out register at the next acquisition: the time in ticks of
// 30 ns, bit 30 for a time counted from the arming, bit 31 from the first
// hit; a time shorter than one tick, like 0, leaves the converter without a
// time-out, and a time out of range is adapted. Only bit 0 of the flags
// counts.
TEST_F(MorvnT3Flow, AcquisitionConditionsReachTheTimeOutRegister)
{
    struct Row
    {
        double timeout;
        ViInt32 flags;
        ViStatus configured;
        double timeoutHeld;
        ViInt32 flagsHeld;
        ViUInt32 word;
    };
    const Row rows[] = {
        {0.001, 0, VI_SUCCESS, 0.001, 0, 0x40008235},
        {2.5, 1, VI_SUCCESS, 2.5, 1, 0x84F790D5},
        {2.5, 3, VI_SUCCESS, 2.5, 1, 0x84F790D5},
        {3e-8, 0, VI_SUCCESS, 3e-8, 0, 0x40000001},
        {20.0, 0, MORVANE_WARN_SETUP_ADAPTED, 16.10612733, 0, 0x5FFFFFFE},
        {-1.0, 1, MORVANE_WARN_SETUP_ADAPTED, 0.0, 1, 0},
        {1e-9, 1, VI_SUCCESS, 1e-9, 1, 0},
    };
    for (const char* model : {"PCI::JR596", "PCI::JR576", "PCI::JR598"}) {
        const ViSession handle = Open(model);
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << model << ", " << row.timeout << " s, flags " << row.flags);
            ASSERT_EQ(MorvnT3_configAcqConditions(handle, row.timeout, row.flags, 0), row.configured);
            ViReal64 timeout = -5.0;
            ViInt32 flags = -5;
            ViInt32 reserved = 77;
            ASSERT_EQ(MorvnT3_getAcqConditions(handle, &timeout, &flags, &reserved), VI_SUCCESS);
            EXPECT_EQ(timeout, row.timeoutHeld);
            EXPECT_EQ(flags, row.flagsHeld);
            EXPECT_EQ(reserved, 77);
            AcquireAndWait(handle);
            ViUInt32 word = 0;
            ViBoolean locked = 0;
            ASSERT_EQ(Morvn_getRegister(handle, 0, "TdcTimeout", 0, &word, &locked), VI_SUCCESS);
            EXPECT_EQ(word, row.word);
            // A JR576 goes on into its other bank: a new setting reaches it
            // after a stop.
            EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
        }
        EXPECT_EQ(MorvnT3_configAcqConditions(handle, std::nan(""), 0, 0), VI_ERROR_PARAMETER2);
        Morvn_close(handle);
    }
}

// The wait's time-out is a signed number of milliseconds, as the kernel
// driver reads it: one below 0 is over at once, as 0 is, and the
// acquisition runs on to a wait that lasts. The converter's acquisition
// takes a millisecond of a clock that moves only when a wait sleeps.
TEST_F(MorvnT3Flow, ANegativeWaitTimeOutIsOverAtOnceAsZeroIs)
{
    const TestWaitClock clock;
    const ViSession handle = Open("PCI::JR596");
    for (const ViInt32 timeout : {0, -1, std::numeric_limits<ViInt32>::min()}) {
        ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS) << timeout;
        const int64_t start = TestWaitClock::Slept();
        EXPECT_EQ(MorvnT3_waitForEndOfAcquisition(handle, timeout), MORVANE_ERROR_ACQ_TIMEOUT) << timeout;
        EXPECT_EQ(TestWaitClock::Slept(), start) << timeout;
        EXPECT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS) << timeout;
    }
}

// One JR596 acquisition read in integer ticks and in seconds into rooms of
// random sizes: every read converts the events from the first on, so each
// is the start of the whole memory's times, and each real is its integer
// times 50 ps (1e10 where the integer is the invalid 0).
TEST_F(MorvnT3Flow, JR596IntegerAndRealTimesOfAnyRoomAgree)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    constexpr ViUInt32 EventBytes = RecordsPerEvent * 8;
    std::vector<ViInt32> whole(JR596Events * RecordsPerEvent * 2);
    const MvT3ReadParameters wholeRequest = Request(nullptr, JR596Events * EventBytes, 2, 0);
    MvT3DataDescriptor wholeDescriptor{};
    ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &wholeRequest, whole.data(), &wholeDescriptor), VI_SUCCESS);
    ASSERT_EQ(wholeDescriptor.nbrValues, JR596Events * Stops);

    std::mt19937 random(596);
    for (int32_t trial = 0; trial < 20; ++trial) {
        const auto events = std::uniform_int_distribution<ViUInt32>(1, JR596Events)(random);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", room of " << events << " events");
        std::vector<ViInt32> integers(events * RecordsPerEvent * 2);
        const MvT3ReadParameters intRequest = Request(nullptr, events * EventBytes, 2, 0);
        MvT3DataDescriptor intDescriptor{};
        ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &intRequest, integers.data(), &intDescriptor), VI_SUCCESS);
        std::vector<ViReal64> reals(events * RecordsPerEvent);
        const MvT3ReadParameters realRequest = Request(nullptr, events * EventBytes, 3, 0);
        MvT3DataDescriptor realDescriptor{};
        ASSERT_EQ(MorvnT3_readDataReal64(handle, 0, &realRequest, reals.data(), &realDescriptor), VI_SUCCESS);
        ASSERT_EQ(intDescriptor.nbrValues, static_cast<ViInt32>(events) * Stops);
        ASSERT_EQ(realDescriptor.nbrValues, intDescriptor.nbrValues);
        for (ViInt32 index = 0; index < intDescriptor.nbrValues; ++index) {
            const ViInt32 ticks = integers[index];
            ASSERT_EQ(ticks, whole[index]) << index;
            ASSERT_EQ(reals[index], ticks == InvalidInt ? InvalidReal : ticks * TickSeconds) << index;
        }
    }
}

// The raw ramps of a room of random size, at a random byte past a word,
// decoded by their closed form, give the times the converted read of the
// same room gives: the same events, in the same order, channel 12 first,
// each stop offset by its channel's correction alone.
TEST_F(MorvnT3Flow, JR596RawRampsDecodeToTheConvertedTimesOfTheSameRoom)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    constexpr ViUInt32 RampBytes = 8;
    constexpr ViUInt32 EventBytes = RecordsPerEvent * RampBytes;
    std::array<std::optional<int64_t>, Stops> corrections{};
    std::mt19937 random(13104);
    for (int32_t trial = 0; trial < 20; ++trial) {
        const auto room =
            std::uniform_int_distribution<ViUInt32>(EventBytes, JR596Events * EventBytes + 200)(random);
        const auto skew = std::uniform_int_distribution<size_t>(0, 7)(random);
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << ", room of " << room << " bytes at +" << skew);
        RawRoom raw;
        ASSERT_NO_FATAL_FAILURE(ReadRawRoom(handle, room, skew, 2, 0x8001, raw));
        const MvT3DataDescriptor& rawDescriptor = raw.descriptor;
        std::vector<ViInt32> integers(room / 4 + 2);
        const MvT3ReadParameters intRequest = Request(nullptr, room, 2, 0);
        MvT3DataDescriptor intDescriptor{};
        ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &intRequest, integers.data(), &intDescriptor), VI_SUCCESS);
        const ViInt32 events = rawDescriptor.nbrValues / RecordsPerEvent;
        ASSERT_EQ(rawDescriptor.nbrValues % RecordsPerEvent, 0);
        ASSERT_GT(events, 0);
        ASSERT_EQ(intDescriptor.nbrValues, events * Stops);

        const auto* records = static_cast<const uint8_t*>(rawDescriptor.dataPtr);
        const auto rampTime = [records](size_t record, bool& valid) {
            const uint8_t* ramp = records + record * RampBytes;
            const uint32_t coarse =
                ramp[0] | uint32_t{ramp[1]} << 8 | uint32_t{ramp[2]} << 16 | uint32_t{ramp[3]} << 24;
            valid = 0 < ramp[4] && ramp[4] < ramp[5];
            return 100 * int64_t{coarse} - (ramp[4] + ramp[5]) / 2;
        };
        for (ViInt32 event = 0; event < events; ++event) {
            bool commonValid = false;
            const int64_t common = rampTime(static_cast<size_t>(event) * RecordsPerEvent, commonValid);
            for (ViInt32 timing = 1; timing <= Stops; ++timing) {
                bool stopValid = false;
                const int64_t stop = rampTime(
                    static_cast<size_t>(event) * RecordsPerEvent + static_cast<size_t>(timing), stopValid);
                const ViInt32 ticks = integers[static_cast<size_t>(event * Stops + Stops - timing)];
                if (!commonValid || !stopValid || stop <= common) {
                    ASSERT_EQ(ticks, InvalidInt) << "event " << event << ", timing channel " << timing;
                    continue;
                }
                std::optional<int64_t>& correction = corrections[static_cast<size_t>(timing - 1)];
                if (!correction) {
                    correction = ticks - (stop - common);
                }
                ASSERT_EQ(ticks, stop - common + *correction)
                    << "event " << event << ", timing channel " << timing;
            }
        }
    }
}

// A repeatable source of the C library's range for the simulated
// converters, in place while the object lives. The simulation otherwise
// draws on the process's `rand`, whose state is whatever the tests before
// left; a converter opened meanwhile draws the same channels whatever ran
// before.
class RepeatableSimulation
{
public:
    explicit RepeatableSimulation(uint32_t seed)
    {
        {
            const std::lock_guard lock(s_mutex);
            s_engine.seed(seed);
        }
        m_previous = DTmSimRandom::SetSource(&Draw);
    }
    ~RepeatableSimulation() { DTmSimRandom::SetSource(m_previous); }
    RepeatableSimulation(const RepeatableSimulation&) = delete;
    RepeatableSimulation& operator=(const RepeatableSimulation&) = delete;

private:
    // 1 to 2147483646; the module's records may be made on another thread.
    static int Draw()
    {
        const std::lock_guard lock(s_mutex);
        return static_cast<int>(s_engine());
    }

    static inline std::mutex s_mutex;
    static inline std::minstd_rand s_engine;
    DTmSimRandom::Source m_previous = nullptr;
};

// The raw sines of a room of random size, at a random byte past a word, each
// fitted with the sine caliber the converter answers, give the times the
// converted read of the same room gives: the same events in the same order,
// channel 12 first, 1e10 where the common or the stop fit is not usable or
// the stop has no hit, and each stop offset by its channel's correction.
TEST_F(MorvnT3Flow, JR598RawSinesFitToTheConvertedTimesOfTheSameRoom)
{
    // The fits of a converter not calibrated take a channel whose sine lies
    // within about 2 MHz of the starting 141 MHz; the simulation draws each
    // channel's frequency around it with a spread of 1 MHz, so a few opens
    // in a thousand draw a common channel no fit takes and the room holds no
    // usable event at all. A repeatable draw keeps usable events in the room
    // in any order of the tests.
    const RepeatableSimulation simulation(598);
    const ViSession handle = Open("PCI::JR598");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    AcquireAndWait(handle);
    // The starting caliber of a converter not calibrated reads back exactly
    // from its texts, so the fits below start where the driver's do.
    DTmCaliberSine caliber(0.0, 0.0, 0.0, 0.0);
    const std::pair<const char*, double DTmCaliberSine::Record::*> keys[] = {
        {"SineFitFrequencies", &DTmCaliberSine::Record::frequency},
        {"SineFitAmplitudes", &DTmCaliberSine::Record::amplitude},
        {"SineFitOffsets", &DTmCaliberSine::Record::offset},
        {"SineFitAttenuations", &DTmCaliberSine::Record::attenuation},
        {"SineFitDiscriminants", &DTmCaliberSine::Record::discriminant},
    };
    for (const auto& [key, field] : keys) {
        std::array<char, 256> text{};
        ASSERT_EQ(Morvn_getInstrumentInfo(handle, key, text.data()), VI_SUCCESS) << key;
        std::istringstream numbers(text.data());
        for (DTmCaliberSine::Record& record : caliber.records) {
            ASSERT_TRUE(numbers >> record.*field) << key << ": " << text.data();
        }
    }
    constexpr ViUInt32 SineBytes = 32;
    constexpr ViUInt32 EventBytes = RecordsPerEvent * SineBytes;
    constexpr ViInt32 JR598Events = 64;
    std::array<std::optional<double>, Stops> corrections{};
    int32_t valid = 0;
    std::mt19937 random(13105);
    // Each sine is fitted twice, by the converter and here: a few rooms of
    // up to a quarter of the memory keep the test short.
    for (int32_t trial = 0; trial < 4; ++trial) {
        const auto room =
            std::uniform_int_distribution<ViUInt32>(EventBytes, JR598Events / 4 * EventBytes + 200)(random);
        const auto skew = std::uniform_int_distribution<size_t>(0, 7)(random);
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << ", room of " << room << " bytes at +" << skew);
        RawRoom raw;
        ASSERT_NO_FATAL_FAILURE(ReadRawRoom(handle, room, skew, 3, 0x8002, raw));
        const MvT3DataDescriptor& rawDescriptor = raw.descriptor;
        std::vector<ViReal64> reals(room / 8 + 2);
        const MvT3ReadParameters realRequest = Request(nullptr, room, 3, 0);
        MvT3DataDescriptor realDescriptor{};
        ASSERT_EQ(MorvnT3_readDataReal64(handle, 0, &realRequest, reals.data(), &realDescriptor), VI_SUCCESS);
        const ViInt32 events = rawDescriptor.nbrValues / RecordsPerEvent;
        ASSERT_EQ(rawDescriptor.nbrValues % RecordsPerEvent, 0);
        ASSERT_EQ(events, static_cast<ViInt32>(std::min<ViUInt32>(room / EventBytes, JR598Events)));
        ASSERT_EQ(realDescriptor.nbrValues, events * Stops);

        const auto* records = static_cast<const uint8_t*>(rawDescriptor.dataPtr);
        for (ViInt32 event = 0; event < events; ++event) {
            const auto sineAt = [&](ViInt32 timing) {
                return DTmSine::FromBytes(records + (static_cast<size_t>(event) * RecordsPerEvent + timing) *
                                                        SineBytes);
            };
            const DTmSine common = sineAt(0);
            const UTlFittedSine commonFit = DTmConversion::FitSine(common, caliber, 0);
            for (ViInt32 timing = 1; timing <= Stops; ++timing) {
                SCOPED_TRACE(testing::Message() << "event " << event << ", timing channel " << timing);
                const DTmSine stop = sineAt(timing);
                const double time = reals[static_cast<size_t>(event * Stops + Stops - timing)];
                if (!DTmConversion::IsValid(commonFit) || stop.coarse == 0) {
                    ASSERT_EQ(time, InvalidReal);
                    continue;
                }
                const UTlFittedSine fit = DTmConversion::FitSine(stop, caliber, timing);
                if (!DTmConversion::IsValid(fit)) {
                    ASSERT_EQ(time, InvalidReal);
                    continue;
                }
                const double measured =
                    static_cast<uint32_t>(stop.coarse - common.coarse) * 5e-9 - (fit.delay - commonFit.delay);
                std::optional<double>& correction = corrections[static_cast<size_t>(timing - 1)];
                if (!correction) {
                    correction = time - measured;
                }
                ASSERT_NEAR(time, measured + *correction, 1e-18);
                ++valid;
            }
        }
    }
    EXPECT_GT(valid, 0);
}

// A reset rebuilds the instrument on its module: refused while the
// acquisition lock is held, then the settings are the defaults again and
// the converter acquires.
TEST_F(MorvnT3Flow, ResetRebuildsTheInstrument)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_acquireEx(handle, 0, 1, 0, 0), VI_SUCCESS);
    EXPECT_EQ(Morvn_reset(handle), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_acquireExUnlock(handle), VI_SUCCESS);
    ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
    ViInt32 mode = -1;
    ViInt32 modifier = -1;
    ViInt32 flags = -1;
    ASSERT_EQ(MorvnT3_getMode(handle, &mode, &modifier, &flags), VI_SUCCESS);
    EXPECT_EQ(modifier, 0);
    AcquireAndWait(handle);
    // The raw ramps (8 bytes each) are read into the array first.
    std::vector<ViInt32> times(RecordsPerEvent * 2);
    const MvT3ReadParameters request =
        Request(nullptr, static_cast<ViUInt32>(times.size() * sizeof(ViInt32)), 2, 0);
    MvT3DataDescriptor descriptor{};
    ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &request, times.data(), &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.nbrValues, Stops);
}

// A converter switched off loses what it acquired, and so does one whose
// device was closed and opened again, that was reset, whose calibration
// acquired in its memory or that was given its logic again: once it is back
// and initialised, a read finds no data, as in a freshly opened converter,
// instead of answering success with what the module held before. The next
// acquisition reads again.
TEST_F(MorvnT3Flow, APowerCycleAResumeAResetACalibrationOrAFirmwareLoadLeavesNoDataToRead)
{
    const TestTempFolder folder;
    std::vector<uint8_t> stream(1000, 0x5A);
    std::fill_n(stream.begin(), 4, 0xFF);
    std::string firmware = folder.Write("user.bit", stream);
    const std::pair<const char*, std::function<ViStatus(ViSession)>> cycles[] = {
        {"Morvn_powerInstr",
         [](ViSession h) {
             const ViStatus off = Morvn_powerInstr(h, 0, 0);
             return off != VI_SUCCESS ? off : Morvn_powerInstr(h, 1, 0);
         }},
        {"Morvn_restoreAfterPowerOff",
         [](ViSession h) {
             const ViStatus off = Morvn_restoreAfterPowerOff(h, 0);
             return off != VI_SUCCESS ? off : Morvn_restoreAfterPowerOff(h, 1);
         }},
        {"Morvn_resumeControl",
         [](ViSession h) {
             const ViStatus suspended = Morvn_suspendControl(h);
             return suspended != VI_SUCCESS ? suspended : Morvn_resumeControl(h);
         }},
        {"Morvn_powerSystem",
         [](ViSession) {
             const ViStatus off = Morvn_powerSystem(0, 0);
             return off != VI_SUCCESS ? off : Morvn_powerSystem(1, 0);
         }},
        {"Morvn_reset", Morvn_reset},
        {"Morvn_calibrate", Morvn_calibrate},
        {"Morvn_configLogicDevice",
         [&firmware](ViSession h) {
             std::string device = "Block1DevAll";
             return Morvn_configLogicDevice(h, device.data(), firmware.data(), 0);
         }},
    };
    const ViSession handle = Open("PCI::JR596");
    std::vector<ViInt32> times(JR596Events * RecordsPerEvent * 2);
    const MvT3ReadParameters request =
        Request(nullptr, static_cast<ViUInt32>(times.size() * sizeof(ViInt32)), 2, 0);
    for (const auto& [name, cycle] : cycles) {
        SCOPED_TRACE(name);
        // A reset takes the mode of a fresh converter again.
        ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(AcquireAndWait(handle));
        MvT3DataDescriptor descriptor{};
        ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &request, times.data(), &descriptor), VI_SUCCESS);
        ASSERT_EQ(descriptor.nbrValues, JR596Events * Stops);
        ASSERT_EQ(cycle(handle), VI_SUCCESS);
        EXPECT_EQ(MorvnT3_readDataInt32(handle, 0, &request, times.data(), &descriptor),
                  MORVANE_ERROR_NO_DATA);
        EXPECT_EQ(descriptor.nbrValues, 0);
        ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(AcquireAndWait(handle));
        ASSERT_EQ(MorvnT3_readDataInt32(handle, 0, &request, times.data(), &descriptor), VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrValues, JR596Events * Stops);
    }
    // A resume whose reset is refused for a locked acquisition keeps it:
    // its data still read.
    ASSERT_EQ(MorvnT3_acquireEx(handle, 0, 1, 0, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    ASSERT_EQ(Morvn_suspendControl(handle), VI_SUCCESS);
    EXPECT_EQ(Morvn_resumeControl(handle), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
    MvT3DataDescriptor descriptor{};
    EXPECT_EQ(MorvnT3_readDataInt32(handle, 0, &request, times.data(), &descriptor), VI_SUCCESS);
    EXPECT_EQ(descriptor.nbrValues, JR596Events * Stops);
    EXPECT_EQ(MorvnT3_acquireExUnlock(handle), VI_SUCCESS);
}

} // namespace

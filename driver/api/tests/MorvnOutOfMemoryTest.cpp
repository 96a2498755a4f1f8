#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "DDrBitfileManager.h"
#include "ChildTempFolder.h"
#include "DDrBoardList.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "FailingAllocations.h"
#include "ManagerLogOn.h"
#include "MorvnLibraryFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvA0Devices.h"
#include "MvDrvA0Eeprom.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvG2.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvDrvT3.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "PciModule.h"
#include "TRcBoardKX823.h"
#include "TRcBoardKX858.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcFamilySb1.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcSimChanDig.h"
#include "TRcTbSetup.h"
#include "TestKmodPort.h"
#include "TestKmodRig.h"
#include "TestTempFolder.h"

namespace morvn_out_of_memory_test {

using failing_allocations::failed;
using failing_allocations::FailingAllocations;

// What a call answered with its allocation `number` and every later one
// failing, and whether an exception left it.
struct FailedCall
{
    ViStatus status = VI_SUCCESS;
    bool thrown = false;
};

// With `alone`, the later allocations are served again, as when memory
// comes back at once.
FailedCall CallFailing(long number, const std::function<ViStatus()>& call, bool alone = false)
{
    FailedCall answer;
    const FailingAllocations failing(number, alone);
    try {
        answer.status = call();
    } catch (...) {
        answer.thrown = true;
    }
    return answer;
}

// The allocations a whole call makes on this thread: none fails.
long AllocationsOf(const std::function<ViStatus()>& call, ViStatus& status)
{
    constexpr long armed = 1L << 40;
    const FailingAllocations counting(armed);
    status = call();
    return armed - failing_allocations::allocationsUntilFailure;
}

constexpr ViInt32 Samples = 2000;

// A call, named in the failures' messages.
struct NamedCall
{
    const char* what;
    std::function<ViStatus()> call;
};

// Each call made on a library without its device layer and manager, as the
// first call of a process is, with allocation 1, 2, 8 or 32 and every later
// one failing: it meets the failure and answers that it is out of memory,
// with no exception. With `thenWithMemory`, the call once memory is there
// again answers anything else.
void ExpectOutOfMemoryBeforeTheLayerIsBuilt(const std::vector<NamedCall>& calls, bool thenWithMemory)
{
    for (const NamedCall& c : calls) {
        for (const long number : {1L, 2L, 8L, 32L}) {
            Morvn_closeAll();
            DDrMgrDelete();
            DDrIOInterface::Delete(false);
            const FailedCall answer = CallFailing(number, c.call);
            EXPECT_TRUE(failed) << c.what << ", allocation " << number;
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_EQ(answer.status, MORVANE_ERROR_OUT_OF_MEMORY)
                << c.what << ", allocation " << number << ": " << std::hex << answer.status;
        }
        if (thenWithMemory) {
            EXPECT_NE(c.call(), MORVANE_ERROR_OUT_OF_MEMORY) << c.what;
        }
    }
}

class MorvnOutOfMemory : public MorvnLibraryFixture
{
protected:
    // The simulated KX823 on channel 1 with an edge trigger on it, acquired
    // once so that there is a record to read. Only the forced trigger ends
    // an acquisition: the simulated trigger would come a millisecond after
    // the start on the real clock, and a forced trigger after it answers
    // that the acquisition stopped.
    ViSession OpenAcquired()
    {
        const ViSession handle = Open();
        EXPECT_EQ(MorvnD1_setAttrDouble(handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configVertical(handle, 1, 1.0, 0.0, 3, 0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configHorizontal(handle, 1e-9, 0.0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configMemory(handle, Samples, 1), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configTrigClass(handle, 0, 1, 0, 0, 0.0, 0.0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configTrigSource(handle, 1, 0, 0, 0.0, 0.0), VI_SUCCESS);
        Acquire(handle);
        return handle;
    }

    // A simulated KX996 whose reset ran with its allocation `number`
    // failing alone; reached tells whether the reset came to that one.
    static ViSession ResetRunningOutOfMemory(long number, bool& reached)
    {
        ViSession handle = 0;
        // Without the kernel module the search finds no access; the
        // simulated module opens all the same.
        const ViStatus open = Morvn_InitWithOptions("PCI::KX996", VI_FALSE, VI_FALSE,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        const FailedCall answer = CallFailing(number, [&] { return Morvn_reset(handle); });
        reached = failed;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        return handle;
    }

    static void Acquire(ViSession handle)
    {
        EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_forceTrig(handle), VI_SUCCESS);
        const ViStatus wait = MorvnD1_waitForEndOfAcquisition(handle, 1000);
        EXPECT_TRUE(wait == VI_SUCCESS || wait == MORVANE_ERROR_INSTRUMENT_STOPPED) << std::hex << wait;
    }

    ViStatus ReadVolts(ViSession handle, MvDataDescriptor* read = nullptr)
    {
        MvReadParameters request{};
        request.dataType = ReadReal64;
        request.readMode = ReadModeStdW;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = Samples;
        request.dataArraySize = static_cast<ViInt32>(m_volts.size() * sizeof(ViReal64));
        request.segDescArraySize = static_cast<ViInt32>(sizeof(MvSegmentDescriptor));
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segment{};
        return MorvnD1_readData(handle, 1, &request, m_volts.data(), read != nullptr ? read : &descriptor,
                                &segment);
    }

    // Without the kernel module the search for physical modules reports
    // that it found no access; the simulated module opens all the same.
    static ViSession Open()
    {
        ViSession handle = 0;
        const ViStatus status = Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                      "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_TRUE(status == VI_SUCCESS || status == MORVANE_ERROR_NO_ACCESS) << std::hex << status;
        return handle;
    }

    std::vector<ViReal64> m_volts = std::vector<ViReal64>(Samples + 64);
};

// A C caller cannot catch an exception: whichever allocation of a call
// fails, the call answers that the system is out of memory, and the same
// call succeeds once memory is there again.
TEST_F(MorvnOutOfMemory, ACallWhoseAllocationFailsAnswersOutOfMemory)
{
    const ViSession handle = OpenAcquired();
    struct Case
    {
        const char* what;
        std::function<ViStatus()> call;
    };
    const std::vector<Case> cases = {
        {"MorvnD1_configVertical", [&] { return MorvnD1_configVertical(handle, 1, 0.5, 0.1, 3, 0); }},
        {"MorvnD1_acquire", [&] { return MorvnD1_acquire(handle); }},
        {"Morvn_setAttrLong", [&] { return Morvn_setAttrLong(handle, 1, "chCoupling", 3, 0); }},
        {"MorvnD1_readData", [&] { return ReadVolts(handle); }},
    };
    for (const Case& c : cases) {
        long number = 1;
        for (;; ++number) {
            const FailedCall answer = CallFailing(number, c.call);
            MorvnD1_stopAcquisition(handle);
            if (!failed) {
                break;
            }
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status >= VI_SUCCESS)
                << c.what << ", allocation " << number << ": " << std::hex << answer.status;
        }
        EXPECT_GT(number, 1) << c.what << " allocates nothing";
        Acquire(handle);
        const ViStatus again = c.call();
        EXPECT_GE(again, VI_SUCCESS) << c.what << ": " << std::hex << again;
        MorvnD1_stopAcquisition(handle);
    }
}

// The library-wide text functions, asked for the text of the very status a
// caller out of memory holds, answer that status when their own allocation
// fails, and the text once memory is there again.
TEST_F(MorvnOutOfMemory, ATextWhoseAllocationFailsAnswersOutOfMemory)
{
    const ViSession handle = Open();
    std::vector<ViChar> text(4096);
    const ViInt32 size = static_cast<ViInt32>(text.size());
    struct Case
    {
        const char* what;
        std::function<ViStatus()> call;
    };
    const std::vector<Case> cases = {
        {"Morvn_errorMessage",
         [&] { return Morvn_errorMessage(handle, MORVANE_ERROR_OUT_OF_MEMORY, text.data(), size); }},
        {"Morvn_getStatusString",
         [&] { return Morvn_getStatusString(MORVANE_ERROR_OUT_OF_MEMORY, text.data(), size); }},
        {"Morvn_getModelList", [&] { return Morvn_getModelList(0, text.data(), size); }},
        {"Morvn_getModelOptions", [&] { return Morvn_getModelOptions("KX823", text.data(), size); }},
    };
    for (const Case& c : cases) {
        long number = 1;
        for (;; ++number) {
            const FailedCall answer = CallFailing(number, c.call);
            if (!failed) {
                break;
            }
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_EQ(answer.status, MORVANE_ERROR_OUT_OF_MEMORY) << c.what << ", allocation " << number;
        }
        const ViStatus again = c.call();
        EXPECT_GE(again, VI_SUCCESS) << c.what << ": " << std::hex << again;
    }
}

// The call line comes before a call's own guard, and the first call of a
// process builds the device layer to learn whether the line is wanted: a
// line that finds no memory is left out, and the call answers for itself.
TEST_F(MorvnOutOfMemory, AFirstCallLineThatFindsNoMemoryIsLeftOut)
{
    std::vector<ViChar> text(512);
    const ViInt32 size = static_cast<ViInt32>(text.size());
    long number = 1;
    for (;; ++number) {
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        const FailedCall answer = CallFailing(
            number, [&] { return Morvn_errorMessage(0, MORVANE_ERROR_OUT_OF_MEMORY, text.data(), size); });
        if (!failed) {
            break;
        }
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        EXPECT_EQ(answer.status, MORVANE_ERROR_OUT_OF_MEMORY) << "allocation " << number;
    }
    EXPECT_GT(number, 1) << "the first call builds nothing";
}

// An open whose allocation fails answers that the system is out of memory;
// once memory is there again, the instrument opens.
TEST_F(MorvnOutOfMemory, AnOpenWhoseAllocationFailsAnswersOutOfMemory)
{
    for (const long number : {1L, 2L, 20L, 200L}) {
        ViSession handle = 0;
        const FailedCall answer = CallFailing(number, [&] {
            return Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                         "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        });
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        EXPECT_EQ(answer.status, MORVANE_ERROR_OUT_OF_MEMORY) << "allocation " << number;
        Morvn_closeAll();
    }
    EXPECT_NE(Open(), 0u);
}

// The allocation numbers tried in a call that makes many: every one at its
// start, then spread out to its end.
long NextNumber(long number)
{
    return number < 64 ? number + 1 : number + number / 4;
}

// A call whose allocation fails leaves the instruments it touched whole or
// gone: the close-all after it frees every one without reading freed memory
// (AddressSanitizer) and leaves nothing allocated (LeakSanitizer at exit), and
// an instrument opens again.
TEST_F(MorvnOutOfMemory, ACallWhoseAllocationFailsLeavesTheInstrumentsWhole)
{
    struct Case
    {
        const char* what;
        std::function<ViStatus(ViSession)> call;
        // The instruments there after the call answered that it ran out of
        // memory; any number when negative.
        ViInt32 instrumentsLeft = -1;
    };
    const std::vector<Case> cases = {
        {"Morvn_close", [](ViSession handle) { return Morvn_close(handle); }},
        {"Morvn_reset", [](ViSession handle) { return Morvn_reset(handle); }, 1},
        {"Morvn_InitWithOptions",
         [](ViSession) {
             ViSession second = 0;
             return Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                          "simulate=1,CalSim=1,Cal=0,NoSleep=1", &second);
         },
         1},
        {"Morvn_closeAll", [](ViSession) { return Morvn_closeAll(); }},
    };
    for (const Case& c : cases) {
        for (long number = 1;; number = NextNumber(number)) {
            const ViSession handle = Open();
            const FailedCall answer = CallFailing(number, [&] { return c.call(handle); });
            const bool reached = failed;
            const bool answered = !answer.thrown && (answer.status == MORVANE_ERROR_OUT_OF_MEMORY ||
                                                     answer.status >= VI_SUCCESS);
            EXPECT_TRUE(answered) << c.what << ", allocation " << number << ": "
                                  << (answer.thrown ? "thrown" : "") << std::hex << answer.status;
            if (answer.status == MORVANE_ERROR_OUT_OF_MEMORY && c.instrumentsLeft >= 0) {
                ViInt32 instruments = -1;
                EXPECT_GE(Morvn_getNbrInstruments(&instruments), VI_SUCCESS);
                EXPECT_EQ(instruments, c.instrumentsLeft) << c.what << ", allocation " << number;
            }
            const ViStatus closed = Morvn_closeAll();
            EXPECT_EQ(closed, VI_SUCCESS) << c.what << ", allocation " << number;
            if (!reached || !answered || closed != VI_SUCCESS) {
                break;
            }
        }
    }
    EXPECT_NE(Open(), 0u);
}

// The calls that work inside each open instrument in turn, under its lock,
// without a handle from the caller: whichever allocation fails, the call
// answers, and it gives every lock back. A lock kept would leave the
// instrument in use for ever: the close-all after it would free nothing.
TEST_F(MorvnOutOfMemory, ACallOverEveryInstrumentThatRunsOutOfMemoryGivesTheLocksBack)
{
    struct Case
    {
        const char* what;
        std::function<ViStatus()> before;
        std::function<ViStatus()> call;
        std::function<ViStatus()> after;
    };
    ViInt32 count = 0;
    const auto nothing = [] { return ViStatus{VI_SUCCESS}; };
    const auto powerOff = [] { return Morvn_powerSystem(0, 0); };
    const auto powerOn = [] { return Morvn_powerSystem(1, 0); };
    const std::vector<Case> cases = {
        {"Morvn_multiInstrAutoDefine", nothing, [&] { return Morvn_multiInstrAutoDefine("", &count); },
         nothing},
        {"MorvnD1_multiInstrAutoDefine", nothing, [&] { return MorvnD1_multiInstrAutoDefine("", &count); },
         nothing},
        {"Morvn_powerSystem off", nothing, powerOff, powerOn},
        {"Morvn_powerSystem on", powerOff, powerOn, powerOn},
    };
    for (const Case& c : cases) {
        for (long number = 1;; number = NextNumber(number)) {
            ASSERT_NE(Open(), 0u) << c.what << ", allocation " << number;
            EXPECT_GE(c.before(), VI_SUCCESS) << c.what << ", allocation " << number;
            const FailedCall answer = CallFailing(number, c.call);
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status >= VI_SUCCESS)
                << c.what << ", allocation " << number << ": " << std::hex << answer.status;
            EXPECT_GE(c.after(), VI_SUCCESS) << c.what << ", allocation " << number;
            const ViStatus closed = Morvn_closeAll();
            EXPECT_EQ(closed, VI_SUCCESS)
                << c.what << ", allocation " << number << ": " << std::hex << closed;
            if (!reached || answer.thrown || closed != VI_SUCCESS) {
                break;
            }
        }
    }
}

// The allocations that a call makes when none fails.
long AllocationsOf(const std::function<ViStatus()>& call)
{
    constexpr long Plenty = 1L << 40;
    const FailingAllocations counting(Plenty);
    call();
    return Plenty - failing_allocations::allocationsUntilFailure;
}

// An open that runs out of memory after its instrument was registered, while
// the instrument initialises, takes the instrument back with its module: the
// caller has no handle to close it with.
TEST_F(MorvnOutOfMemory, AnOpenThatRunsOutOfMemoryWhileItInitialisesLeavesNoInstrument)
{
    ASSERT_NE(Open(), 0u);
    ViSession second = 0;
    const auto open = [&] {
        second = 0;
        return Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1",
                                     &second);
    };
    const long allocations = AllocationsOf(open);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(Morvn_close(second), VI_SUCCESS);
    // The initialisation makes the last few tens of an open's allocations.
    for (long number = std::max(1L, allocations - 128);; ++number) {
        const FailedCall answer = CallFailing(number, open);
        if (!failed) {
            EXPECT_EQ(Morvn_close(second), VI_SUCCESS);
            break;
        }
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        EXPECT_EQ(answer.status, MORVANE_ERROR_OUT_OF_MEMORY) << "allocation " << number;
        EXPECT_EQ(second, 0u) << "allocation " << number;
        ViInt32 instruments = -1;
        EXPECT_GE(Morvn_getNbrInstruments(&instruments), VI_SUCCESS);
        EXPECT_EQ(instruments, 1) << "allocation " << number;
    }
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    EXPECT_NE(Open(), 0u);
}

// The board of a module, made when memory has run out.
DDrBoard* BoardWithoutMemory(DDrDevice&, const UTlIniFile&, const DDrGeoMap&)
{
    throw std::bad_alloc();
}

// An open of a simulated module whose board finds no memory takes the
// module back: however many such opens there were, each answers that it is
// out of memory, never that there are too many modules, and a module opens
// once memory is there.
TEST_F(MorvnOutOfMemory, ASimulatedOpenWhoseBoardFindsNoMemoryLeavesNoModule)
{
    const DDrBoardList::BoardFactory kept =
        DDrBoardList::RegisterBoardFactory(TRcFamilySb1::BoardTypeKX823, &BoardWithoutMemory);
    std::vector<ViStatus> answers;
    for (size_t open = 0; open <= DDrIOInterface::MaxDevices; ++open) {
        ViSession handle = 0;
        answers.push_back(Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle));
    }
    DDrBoardList::RegisterBoardFactory(TRcFamilySb1::BoardTypeKX823, kept);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), MORVANE_ERROR_OUT_OF_MEMORY),
              static_cast<std::ptrdiff_t>(answers.size()));
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    EXPECT_NE(Open(), 0u);
}

// A time-to-digital converter that runs out of memory near the end of its
// open, while its instrument is made and discarded again, answers that it is
// out of memory without ending the process, and leaves the instruments as
// they were: the discard frees every attribute it had published.
TEST_F(MorvnOutOfMemory, ATimeToDigitalOpenThatRunsOutOfMemoryLeavesTheInstrumentsAsTheyWere)
{
    ASSERT_NE(Open(), 0u);
    ViSession second = 0;
    const auto open = [&] {
        second = 0;
        return Morvn_InitWithOptions("PCI::JR596", VI_FALSE, VI_FALSE, "simulate=1,Cal=0,NoSleep=1", &second);
    };
    const long allocations = AllocationsOf(open);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(Morvn_close(second), VI_SUCCESS);
    for (long number = std::max(1L, allocations - 128);; ++number) {
        const FailedCall answer = CallFailing(number, open);
        const bool reached = failed;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        if (answer.status == MORVANE_ERROR_OUT_OF_MEMORY) {
            EXPECT_EQ(second, 0u) << "allocation " << number;
            ViInt32 instruments = -1;
            EXPECT_GE(Morvn_getNbrInstruments(&instruments), VI_SUCCESS);
            EXPECT_EQ(instruments, 1) << "allocation " << number;
        } else {
            EXPECT_GE(answer.status, VI_SUCCESS)
                << "allocation " << number << ": " << std::hex << answer.status;
            EXPECT_EQ(Morvn_close(second), VI_SUCCESS) << "allocation " << number;
        }
        if (!reached) {
            break;
        }
    }
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    EXPECT_NE(Open(), 0u);
}

// The first open or count of a process, or the first after a close-all,
// builds the device layer, and so would the status line of its answer: a
// call that finds no memory for it answers that it is out of memory.
TEST_F(MorvnOutOfMemory, ACallBeforeTheDeviceLayerIsBuiltAnswersOutOfMemory)
{
    constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
    static char g4Resource[] = "PCI::ZNT8966";
    ViSession handle = 0;
    ViInt32 count = 0;
    const std::vector<NamedCall> cases = {
        {"Morvn_InitWithOptions",
         [&] { return Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, Options, &handle); }},
        {"Morvn_init", [&] { return Morvn_init("PCI::KX823", VI_FALSE, VI_FALSE, &handle); }},
        {"MorvnD1_InitWithOptions",
         [&] { return MorvnD1_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, Options, &handle); }},
        {"MorvnD1_init", [&] { return MorvnD1_init("PCI::KX823", VI_FALSE, VI_FALSE, &handle); }},
        {"MorvnG2_InitWithOptions",
         [&] { return MorvnG2_InitWithOptions("PCI::NF866", VI_FALSE, VI_FALSE, Options, &handle); }},
        {"MvG4_InitWithOptions",
         [&] { return MvG4_InitWithOptions(g4Resource, VI_FALSE, VI_FALSE, Options, &handle); }},
        {"MvG4_init", [&] { return MvG4_init(g4Resource, VI_FALSE, VI_FALSE, &handle); }},
        {"Morvn_close", [] { return Morvn_close(1); }},
        {"MorvnD1_close", [] { return MorvnD1_close(1); }},
        {"MvG4_close", [] { return MvG4_close(1); }},
        {"Morvn_getNbrInstruments", [&] { return Morvn_getNbrInstruments(&count); }},
        {"MorvnD1_getNbrPhysicalInstruments", [&] { return MorvnD1_getNbrPhysicalInstruments(&count); }},
        {"MorvnG2_getNbrPhysicalInstruments", [&] { return MorvnG2_getNbrPhysicalInstruments(&count); }},
    };
    ExpectOutOfMemoryBeforeTheLayerIsBuilt(cases, false);
    Morvn_closeAll();
    EXPECT_NE(Open(), 0u);
}

// A call on the driver-wide list that is the first of a process builds the
// device layer too, without a call line: one that finds no memory for it
// answers that it is out of memory, and the list's answer once memory is
// there again.
TEST_F(MorvnOutOfMemory, ADriverWideCallBeforeTheDeviceLayerIsBuiltAnswersOutOfMemory)
{
    constexpr ViAttr GenChannelCount = 1050203;
    std::vector<ViChar> text(256);
    const ViInt32 size = static_cast<ViInt32>(text.size());
    ViInt32 value = 0;
    const std::vector<NamedCall> cases = {
        {"Morvn_getAttrString", [&] { return Morvn_getAttrString(0, 0, "nothing", text.data(), size); }},
        {"MorvnD1_getAttrString",
         [&] { return MorvnD1_getAttrString(0xFFFFFFFFu, 0, "nothing", text.data(), size); }},
        {"MvG4_GetAttributeViInt32",
         [&] { return MvG4_GetAttributeViInt32(0, "", GenChannelCount, &value); }},
        {"MvG4_GetAttributeViString",
         [&] { return MvG4_GetAttributeViString(0, "", GenChannelCount, size, text.data()); }},
        {"MvG4_SetAttributeViInt32", [&] { return MvG4_SetAttributeViInt32(0, "", GenChannelCount, 1); }},
    };
    ExpectOutOfMemoryBeforeTheLayerIsBuilt(cases, true);
    EXPECT_NE(Open(), 0u);
}

// The library's calls outside an instrument build the device layer and the
// manager when they are not there, as the first call of a process or the
// first after a close-all does: one that finds no memory for them, or for
// its own work, answers that it is out of memory, and the library's answer
// once memory is there again.
TEST_F(MorvnOutOfMemory, ALibraryCallOutsideAnInstrumentAnswersOutOfMemory)
{
    ViInt32 count = 0;
    const ViSession handles[1] = {1};
    ViSession joined = 0;
    std::vector<ViChar> text(256);
    const ViInt32 size = static_cast<ViInt32>(text.size());
    const std::vector<NamedCall> cases = {
        {"Morvn_addInLog", [] { return Morvn_addInLog("a line of the host"); }},
        {"Morvn_setSimulationOptions", [] { return Morvn_setSimulationOptions("ZKBUSSIM"); }},
        {"Morvn_multiInstrAutoDefine", [&] { return Morvn_multiInstrAutoDefine("", &count); }},
        {"Morvn_getDevTypeByIndex", [&] { return Morvn_getDevTypeByIndex(0, &count); }},
        {"Morvn_calibrateCancel", [] { return Morvn_calibrateCancel(1); }},
        {"MorvnD1_errorMessage",
         [&] { return MorvnD1_errorMessage(0, MORVANE_ERROR_OUT_OF_MEMORY, text.data()); }},
        {"MorvnD1_errorMessageEx",
         [&] { return MorvnD1_errorMessageEx(0, MORVANE_ERROR_OUT_OF_MEMORY, text.data(), size); }},
        {"MorvnD1_getModelList", [&] { return MorvnD1_getModelList(text.data(), size); }},
        {"MorvnD1_getModelOptions", [&] { return MorvnD1_getModelOptions("KX823", text.data(), size); }},
        {"MorvnD1_setSimulationOptions", [] { return MorvnD1_setSimulationOptions("ZKBUSSIM"); }},
        {"MorvnD1_multiInstrAutoDefine", [&] { return MorvnD1_multiInstrAutoDefine("", &count); }},
        {"MorvnD1_multiInstrUndefineAll", [] { return MorvnD1_multiInstrUndefineAll(""); }},
        {"MorvnD1_multiInstrDefine", [&] { return MorvnD1_multiInstrDefine(handles, 1, 1, &joined); }},
        {"MorvnG2_errorMessage",
         [&] { return MorvnG2_errorMessage(0, MORVANE_ERROR_OUT_OF_MEMORY, text.data()); }},
    };
    ExpectOutOfMemoryBeforeTheLayerIsBuilt(cases, true);
    Morvn_setSimulationOptions("");
    Morvn_closeAll();
    EXPECT_NE(Open(), 0u);
}

// A version query looks for the safety-lock key in the manager's ini file,
// and a query of the start-up information asks the manager, before any
// instrument is looked up: one that is the first of a process builds the
// device layer and the manager, and one that finds no memory for them
// answers that it is out of memory.
TEST_F(MorvnOutOfMemory, AQueryThatAsksTheManagerFirstAnswersOutOfMemory)
{
    ViInt32 version = 0;
    std::vector<ViChar> text(256);
    const std::vector<NamedCall> cases = {
        {"Morvn_getVersion", [&] { return Morvn_getVersion(1, 1, &version); }},
        {"MorvnD1_getVersion", [&] { return MorvnD1_getVersion(1, 1, &version); }},
        {"Morvn_getInstrumentInfo", [&] { return Morvn_getInstrumentInfo(0, "#STARTUPINFO", text.data()); }},
        {"MorvnD1_getInstrumentInfo",
         [&] { return MorvnD1_getInstrumentInfo(0, "#STARTUPINFO", text.data()); }},
    };
    ExpectOutOfMemoryBeforeTheLayerIsBuilt(cases, true);
    EXPECT_NE(Open(), 0u);
}

// The register calls by address and the sequence reads look their
// instrument up before the frame of their work, and a look-up that is the
// first of a process builds the device layer and the manager: one that
// finds no memory for them answers that it is out of memory.
TEST_F(MorvnOutOfMemory, ACallThatLooksItsInstrumentUpFirstAnswersOutOfMemory)
{
    ViUInt32 value = 0;
    ViBoolean flags = VI_FALSE;
    std::vector<ViInt8> samples(1024);
    std::vector<ViReal64> volts(1024);
    ViReal64 horPos = 0.0;
    ViReal64 interval = 0.0;
    ViReal64 gain = 0.0;
    ViReal64 offset = 0.0;
    ViUInt32 stampLo = 0;
    ViUInt32 stampHi = 0;
    const std::vector<NamedCall> cases = {
        {"Morvn_getRegisterByAddr", [&] { return Morvn_getRegisterByAddr(1, 0, 0, 0, 0, &value, &flags); }},
        {"Morvn_getRegisterByAddrMulti",
         [&] { return Morvn_getRegisterByAddrMulti(1, 0, 0, 0, 0, 1, &value, &flags); }},
        {"Morvn_setRegisterByAddr", [] { return Morvn_setRegisterByAddr(1, 0, 0, 0, 0, 0, VI_FALSE); }},
        {"MorvnD1_readCharSequenceW",
         [&] {
             return MorvnD1_readCharSequenceW(1, 1, 0, 1, 0, 100, 100, 1024, samples.data(), &horPos,
                                              &interval, &gain, &offset, &stampLo, &stampHi);
         }},
        {"MorvnD1_readRealSequenceW",
         [&] {
             return MorvnD1_readRealSequenceW(1, 1, 0, 1, 0, 100, 100, 1024, volts.data(), &horPos, &interval,
                                              &stampLo, &stampHi);
         }},
    };
    ExpectOutOfMemoryBeforeTheLayerIsBuilt(cases, true);
    EXPECT_NE(Open(), 0u);
}

// A reopen with reset of a module behind the kernel module's stand-in that
// runs out of memory while it resets gives the instrument's lock back: the
// close-all frees the instrument, and the module opens again.
TEST_F(MorvnOutOfMemory, AResetAtOpenThatRunsOutOfMemoryLeavesTheInstrumentUnlocked)
{
    m_kernel.AddModule(TestKmodRig::MakeModule(0));
    for (long number = 1;; number = NextNumber(number)) {
        DDrIOInterface::Get()->SetKernelModulePort(m_port);
        ViSession first = 0;
        ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0", &first), VI_SUCCESS)
            << "allocation " << number;
        ViSession second = 0;
        const FailedCall answer = CallFailing(number, [&] {
            return Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_TRUE, "Cal=0", &second);
        });
        const bool reached = failed;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status >= VI_SUCCESS)
            << "allocation " << number << ": " << std::hex << answer.status;
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
}

// The kernel module's port, whose first call of one kind finds no memory:
// the control calls of one request, or with request 0 the opens of a node.
class PortOutOfMemoryOnce : public TestKmodPort
{
public:
    PortOutOfMemoryOnce(kmod::KernelModule& kernel, unsigned long request)
        : TestKmodPort(kernel), m_request(request), m_armed(true)
    {}
    int Open(const char* path, int flags) override
    {
        Fail(0);
        return TestKmodPort::Open(path, flags);
    }
    int Ioctl(int descriptor, unsigned long request, void* argument) override
    {
        Fail(request);
        return TestKmodPort::Ioctl(descriptor, request, argument);
    }

private:
    void Fail(unsigned long request)
    {
        if (request == m_request && std::exchange(m_armed, false)) {
            throw std::bad_alloc();
        }
    }

    unsigned long m_request;
    bool m_armed;
};

// An open of a module behind the kernel module's stand-in whose search for
// the modules runs out of memory, in the device search, the device's open or
// the making of the module's board, leaves the search undone: once memory is
// there again the module is counted and opens.
TEST_F(MorvnOutOfMemory, AModuleWhoseSearchFoundNoMemoryIsFoundAgain)
{
    m_kernel.AddModule(TestKmodRig::MakeModule(0));
    struct Case
    {
        const char* what;
        unsigned long request;
        DDrBoardList::BoardFactory board;
    };
    constexpr unsigned long Unfailed = ~0UL;
    const std::vector<Case> cases = {
        {"device search", 0, &TRcBoardKX823::Make},
        {"device's open", IOCTL_GET_RESOURCES, &TRcBoardKX823::Make},
        {"board", Unfailed, &BoardWithoutMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortOutOfMemoryOnce port(m_kernel, c.request);
        DDrIOInterface::Get()->SetKernelModulePort(port);
        const DDrBoardList::BoardFactory kept =
            DDrBoardList::RegisterBoardFactory(TRcFamilySb1::BoardTypeKX823, c.board);
        ViSession handle = 0;
        const ViStatus failedOpen =
            Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0", &handle);
        DDrBoardList::RegisterBoardFactory(TRcFamilySb1::BoardTypeKX823, kept);
        EXPECT_EQ(failedOpen, MORVANE_ERROR_OUT_OF_MEMORY) << std::hex << failedOpen;
        ViInt32 count = -1;
        EXPECT_EQ(Morvn_getNbrInstruments(&count), VI_SUCCESS);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0", &handle), VI_SUCCESS);
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }
}

// A service search whose open of a module runs out of memory once the node
// is open leaves the module closed: the next search opens it and reads it,
// and lists it as a search that met no failure does. Left open unread, it was
// listed as one whose resources could not be read for as long as the search
// lived.
TEST_F(MorvnOutOfMemory, AServiceSearchWhoseOpenFoundNoMemoryOpensTheModuleAtTheNextSearch)
{
    m_kernel.AddModule(TestKmodRig::MakeModule(0));
    ViInt32 devices = 0;
    std::vector<ViChar> text(4096);
    ASSERT_EQ(MorvnA0_findDevices(0, &devices), VI_SUCCESS);
    ASSERT_EQ(MorvnA0_showDevices(0, &devices, text.data(), static_cast<ViInt32>(text.size())), VI_SUCCESS);
    const std::string listed(text.data());
    ASSERT_EQ(MorvnA0_deviceCloseAll(), VI_SUCCESS);
    {
        PortOutOfMemoryOnce port(m_kernel, IOCTL_GET_RESOURCES);
        DDrIOInterface::Get()->SetKernelModulePort(port);
        EXPECT_EQ(MorvnA0_findDevices(0, &devices), MORVANE_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(MorvnA0_findDevices(0, &devices), MORVANE_ERROR_ALREADY_OPEN);
        std::fill(text.begin(), text.end(), '\0');
        EXPECT_EQ(MorvnA0_showDevices(0, &devices, text.data(), static_cast<ViInt32>(text.size())),
                  VI_SUCCESS);
        EXPECT_EQ(std::string(text.data()), listed);
        EXPECT_EQ(MorvnA0_deviceCloseAll(), VI_SUCCESS);
    }
    EXPECT_EQ(m_kernel.OpenDescriptors(), 0u);
}

// An open of a module behind the kernel module's stand-in whose calibration
// at open runs out of memory gives the instrument's lock and the init mutex
// back: the close-all frees the instrument, and the module opens again.
TEST_F(MorvnOutOfMemory, ACalibrationAtOpenThatRunsOutOfMemoryLeavesTheInstrumentUnlocked)
{
    m_kernel.AddModule(TestKmodRig::MakeModule(0));
    for (long number = 1;; number = NextNumber(number)) {
        DDrIOInterface::Get()->SetKernelModulePort(m_port);
        ViSession handle = 0;
        const FailedCall answer = CallFailing(number, [&] {
            return Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "NoSleep=1", &handle);
        });
        const bool reached = failed;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        // The calibration's failure is merged into the open's answer; the
        // instrument is never left taken.
        EXPECT_NE(answer.status, MORVANE_ERROR_INSTRUMENT_IN_USE) << "allocation " << number;
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
}

// The configuration port of a converter's FPGA, which reads DONE: a bit
// file loads into the module, at its open and at each reset.
class FpgaDone : public pcimodel::PciModule::RegisterLogic
{
public:
    static constexpr uint32_t Port = 0xC00;
    static constexpr uint32_t DoneBit = 1u << 18;

    bool Read(uint32_t address, uint32_t* words, uint32_t count) override
    {
        if (address != Port || count != 1) {
            return false;
        }
        words[0] = DoneBit;
        return true;
    }
    void Written(uint32_t, uint32_t) override {}
};

// The converters' bit file in the folder the ini names: the process-wide
// list of search folders reads the ini again after its clear, and is
// cleared again at the end so that no later test looks in this folder.
class ConverterBitFile
{
public:
    ConverterBitFile(TestHQ896Folder& folder, const char* model)
    {
        DDrBitfileManager::ClearSearchPath();
        folder.Write(std::string("fw/") + model + ".bit",
                     std::string("MORVANE_HDR_BEGIN\n[version=\"4.5\"]\nMORVANE_HDR_END\n") +
                         std::string(2000, '\xff'));
    }
    ConverterBitFile(const ConverterBitFile&) = delete;
    ConverterBitFile& operator=(const ConverterBitFile&) = delete;
    ~ConverterBitFile() { DDrBitfileManager::ClearSearchPath(); }
};

// A reset that runs out of memory part way has cleaned the instrument and
// not yet made it again on its module. An open of the module after it, as
// a program opens it to have the instrument back, makes the instrument
// again before it initialises it, instead of initialising one without its
// setups, and the instrument then acquires: a digitizer's and a
// time-to-digital converter's.
TEST_F(MorvnOutOfMemory, AnOpenAfterAResetThatRanOutOfMemoryMakesTheInstrumentAgain)
{
    struct Row
    {
        const char* model;
        bool converter;
        ViInt32 channels;
        std::function<ViStatus(ViSession)> acquire;
    };
    const Row rows[] = {
        {"KV360", false, 1,
         [](ViSession handle) {
             EXPECT_EQ(MorvnD1_configMemory(handle, Samples, 1), VI_SUCCESS);
             const ViStatus status = MorvnD1_acquire(handle);
             MorvnD1_stopAcquisition(handle);
             return status;
         }},
        {"JR596", true, 12,
         [](ViSession handle) {
             const ViStatus status = MorvnT3_acquire(handle);
             MorvnT3_stopAcquisition(handle);
             return status;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        std::optional<ConverterBitFile> bitFile;
        FpgaDone done;
        // Each model on a kernel module of its own.
        kmod::KernelModule kernel(kmod::KernelModule::Layout::SingleNode);
        TestKmodPort port(kernel);
        const std::shared_ptr<pcimodel::PciModule> module = TestKmodRig::MakeModule(0, row.model);
        if (row.converter) {
            bitFile.emplace(m_folder, row.model);
            module->AttachRegisterLogic(&done);
        }
        kernel.AddModule(module);
        // The layer that opened it goes with the kernel module, on every
        // path out of the row.
        struct LayerGone
        {
            TestKmodPort& fixturePort;
            ~LayerGone()
            {
                Morvn_closeAll();
                DDrMgrDelete();
                DDrIOInterface::Delete(false);
                DDrIOInterface::Get()->SetKernelModulePort(fixturePort);
            }
        } layerGone{m_port};
        for (long number = 1;; number = NextNumber(number)) {
            DDrIOInterface::Get()->SetKernelModulePort(port);
            ViSession handle = 0;
            ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0,NoSleep=1", &handle),
                      VI_SUCCESS);
            const FailedCall answer = CallFailing(number, [&] { return Morvn_reset(handle); });
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << "allocation " << number;
            EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status >= VI_SUCCESS)
                << "allocation " << number << ": " << std::hex << answer.status;
            ViSession again = 0;
            EXPECT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0,NoSleep=1", &again),
                      VI_SUCCESS)
                << "allocation " << number;
            ViInt32 channels = 0;
            EXPECT_EQ(Morvn_getNbrChannels(again, &channels), VI_SUCCESS) << "allocation " << number;
            EXPECT_EQ(channels, row.channels) << "allocation " << number;
            EXPECT_GE(row.acquire(again), VI_SUCCESS) << "allocation " << number;
            EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << "allocation " << number;
            if (!reached) {
                break;
            }
        }
    }
}

// The instrument a reset left cleaned when it ran out of memory has its
// modules' devices closed, as a suspended one has, but nothing to resume:
// its close frees it, and a simulated module with it, instead of refusing
// the handle as that of a suspended instrument and keeping it until a
// close-all.
TEST_F(MorvnOutOfMemory, AnInstrumentWhoseResetRanOutOfMemoryCloses)
{
    for (long number = 1;; number = NextNumber(number)) {
        bool reached = false;
        const ViSession handle = ResetRunningOutOfMemory(number, reached);
        const ViStatus closed = Morvn_close(handle);
        EXPECT_EQ(closed, VI_SUCCESS) << "allocation " << number << ": " << std::hex << closed;
        ViInt32 instruments = -1;
        Morvn_getNbrInstruments(&instruments);
        EXPECT_EQ(instruments, 0) << "allocation " << number;
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << "allocation " << number;
        if (!reached || closed != VI_SUCCESS) {
            break;
        }
    }
}

// The automatic definition resets every instrument it counts. One whose
// reset ran out of memory before it was made again, which has no setups,
// stays counted and is left for its next initialisation to make; the
// instrument then closes.
TEST_F(MorvnOutOfMemory, AnAutomaticDefinitionAfterAResetThatRanOutOfMemoryResetsWhatIsMade)
{
    for (long number = 1;; number = NextNumber(number)) {
        bool reached = false;
        const ViSession handle = ResetRunningOutOfMemory(number, reached);
        ViInt32 defined = -1;
        const ViStatus definition = Morvn_multiInstrAutoDefine("", &defined);
        EXPECT_GE(definition, VI_SUCCESS) << "allocation " << number << ": " << std::hex << definition;
        EXPECT_EQ(defined, 1) << "allocation " << number;
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS) << "allocation " << number;
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
}

// With the calibration file handled automatically, the clean that begins a
// reset saves the instrument's values; one that runs out of memory after it
// leaves an instrument whose modules hold none of them any more. The open
// that makes that instrument again, or its close, leaves the file as the
// reset saved it, and the instrument opens with it. A file written over
// stays so: the first allocation that shows it ends the test.
TEST_F(MorvnOutOfMemory, AResetThatRanOutOfMemoryLeavesTheCalibrationFileAsItSavedIt)
{
    m_folder.Write("MvDrv4.ini", "FPGAPATH=" + m_folder.PathOf("fw") + "\nCALPATH=" + m_folder.Path() + "\n");
    m_kernel.AddModule(TestKmodRig::MakeModule(0));
    const auto open = [this] {
        DDrIOInterface::Get()->SetKernelModulePort(m_port);
        ViSession handle = 0;
        EXPECT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0,NoSleep=1,CalFileAuto=1",
                                        &handle),
                  VI_SUCCESS);
        return handle;
    };
    const std::string file = m_folder.PathOf("Data/sn0_calVal.bin");
    const auto contents = [&file] {
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    ASSERT_EQ(Morvn_reset(open()), VI_SUCCESS);
    const std::string saved = contents();
    ASSERT_FALSE(saved.empty());
    // The allocations take turns at the two ways on, which each meet
    // instruments that every part of the reset has left.
    bool openedAgain = true;
    for (long number = 1;; number = NextNumber(number), openedAgain = !openedAgain) {
        const ViSession handle = open();
        const FailedCall answer = CallFailing(number, [&] { return Morvn_reset(handle); });
        const bool reached = failed;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        if (openedAgain) {
            ViInt32 channels = 0;
            EXPECT_EQ(Morvn_getNbrChannels(open(), &channels), VI_SUCCESS) << "allocation " << number;
        } else {
            EXPECT_EQ(Morvn_close(handle), VI_SUCCESS) << "allocation " << number;
        }
        ASSERT_EQ(contents(), saved) << (openedAgain ? "opened again" : "closed") << ", allocation "
                                     << number;
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
}

// A reset that runs out of memory, of an instrument of each family found
// on its simulated modules (of three joined KX823 modules for a chain),
// answers that it ran out of memory or that it reset the instrument. One
// left cleaned answers no call but its close; the open of its modules after
// it makes it again, and it reads what an instrument never reset reads; a
// close frees it. Every part a module builds again registers its
// attributes in the instrument's list, and one whose construction ran out
// of memory leaves none behind, which the creation would read freed. The
// calibration files stay as the last whole reset saved them. The
// allocations take turns at the two ways on.
TEST_F(MorvnOutOfMemory, AResetThatRanOutOfMemoryLeavesEachFamilyWhole)
{
    const TRcSimChanDig::RandomSource source =
        TRcSimChanDig::SetRandomSource([] { return TRcSimChanDig::NoNoise; });
    struct SourceBack
    {
        TRcSimChanDig::RandomSource source;
        ~SourceBack() { TRcSimChanDig::SetRandomSource(source); }
    } sourceBack{source};
    for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
        m_folder.Write(std::string("fw/KX858") + fpga + ".bit",
                       std::string(4, '\xff') + std::string(996, 'Z'));
    }
    m_folder.Write("MvDrv4.ini", "FPGAPATH=" + m_folder.PathOf("fw") + "\nCALPATH=" + m_folder.Path() + "\n");
    // What an instrument reads: its channels, then the volts of channel 1
    // of a forced acquisition, or a converter's count and type of values.
    using Read = std::vector<double>;
    const auto digitized = [this](ViSession handle, Read& read) {
        EXPECT_EQ(MorvnD1_setAttrDouble(handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
        EXPECT_GE(MorvnD1_configVertical(handle, 1, 1.0, 0.0, 3, 0), VI_SUCCESS);
        EXPECT_GE(MorvnD1_configHorizontal(handle, 1e-9, 0.0), VI_SUCCESS);
        EXPECT_GE(MorvnD1_configMemory(handle, Samples, 1), VI_SUCCESS);
        EXPECT_GE(MorvnD1_acquire(handle), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_forceTrig(handle), VI_SUCCESS);
        const ViStatus wait = MorvnD1_waitForEndOfAcquisition(handle, 1000);
        EXPECT_TRUE(wait == VI_SUCCESS || wait == MORVANE_ERROR_INSTRUMENT_STOPPED) << std::hex << wait;
        MvDataDescriptor descriptor{};
        EXPECT_EQ(ReadVolts(handle, &descriptor), VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrReturnedSamples, Samples);
        const auto first = m_volts.begin() + descriptor.indexFirstPoint;
        read.insert(read.end(), first, first + descriptor.nbrReturnedSamples);
    };
    // The JR576 reads its hits in time-of-flight mode.
    const auto converted = [](ViInt32 mode, ViInt32 dataType, ViInt32 readMode) {
        return [=](ViSession handle, Read& read) {
            if (mode >= 0) {
                EXPECT_EQ(MorvnT3_configMode(handle, mode, 1, 0), VI_SUCCESS);
            }
            EXPECT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
            EXPECT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
            std::vector<uint8_t> values(200000);
            MvT3ReadParameters request{};
            request.dataArray = values.data();
            request.dataSizeInBytes = static_cast<ViUInt32>(values.size());
            request.dataType = dataType;
            request.readMode = readMode;
            MvT3DataDescriptor descriptor{};
            EXPECT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), VI_SUCCESS);
            EXPECT_GT(descriptor.nbrValues, 0);
            read.insert(read.end(), {double(descriptor.nbrValues), double(descriptor.valueType)});
        };
    };
    struct Row
    {
        const char* model;
        ViInt32 modules;
        ViInt32 channels;
        std::function<void(ViSession, Read&)> read;
        // Above 0, the failures start that many allocations before the
        // whole reset's last and step by one over a short span: the span
        // where a reset runs out of memory in its load of the calibration
        // file, which the spread-out steps pass over. Counted from the end,
        // the span stays where it is when the allocations before it change.
        long beforeEnd = 0;
    };
    const Row rows[] = {
        {"JR598", 1, 12, converted(-1, 3, 30)},
        {"JR576", 1, 6, converted(2, 2, 1)},
        {"KX858", 1, 4, digitized},
        {"KX858", 1, 4, digitized, 63},
        {"HQ896", 1, 2, digitized},
        {"R3659E663", 1, 2, digitized},
        {"FRT3066", 1, 2, digitized},
        {"NF866", 1, 1, digitized},
        {"XNT9966", 1, 2, digitized},
        {"KX996", 1, 2, digitized},
        {"KX823", 3, 12, digitized},
    };
    const auto findModules = [](const Row& row) {
        const std::string resource = std::string("PCI::") + row.model + "::PHYSICALONLY";
        for (ViInt32 module = 0; module < row.modules; ++module) {
            ViSession none = 0;
            const ViStatus found = Morvn_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE,
                                                         "simulate=1,CalSim=1,Cal=0,NoSleep=1", &none);
            ASSERT_TRUE(found == VI_SUCCESS || found == MORVANE_ERROR_NO_ACCESS) << std::hex << found;
        }
        if (row.modules > 1) {
            std::vector<ViSession> handles(static_cast<size_t>(row.modules));
            for (ViInt32 module = 0; module < row.modules; ++module) {
                ASSERT_EQ(Morvn_InitWithOptions(("PCI::INSTR" + std::to_string(module)).c_str(), VI_FALSE,
                                                VI_FALSE, "Cal=0,NoSleep=1", &handles[module]),
                          VI_SUCCESS);
            }
            ViSession joined = 0;
            ASSERT_EQ(MorvnD1_multiInstrDefine(handles.data(), row.modules, handles[0], &joined), VI_SUCCESS);
        }
    };
    const auto open = [] {
        ViSession handle = 0;
        EXPECT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0,NoSleep=1,CalFileAuto=1",
                                        &handle),
                  VI_SUCCESS);
        return handle;
    };
    const auto read = [](const Row& row, ViSession handle) {
        ViInt32 channels = 0;
        EXPECT_EQ(Morvn_getNbrChannels(handle, &channels), VI_SUCCESS);
        Read values = {double(channels)};
        if (channels > 0) {
            row.read(handle, values);
        }
        return values;
    };
    const auto files = [this] {
        std::map<std::string, std::string> all;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(m_folder.PathOf("Data"), error)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream stream(entry.path(), std::ios::binary);
            all[entry.path().string()] = std::string(std::istreambuf_iterator<char>(stream), {});
        }
        return all;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        ASSERT_NO_FATAL_FAILURE(findModules(row));
        const Read never = read(row, open());
        EXPECT_EQ(never.front(), row.channels);
        const ViSession first = open();
        ViStatus reset = VI_ERROR_PARAMETER1;
        const long whole = AllocationsOf([&] { return Morvn_reset(first); }, reset);
        ASSERT_EQ(reset, VI_SUCCESS);
        ASSERT_GT(whole, row.beforeEnd);
        ASSERT_EQ(Morvn_closeAll(), VI_SUCCESS);
        const std::map<std::string, std::string> saved = files();
        bool openedAgain = true;
        // A reset that ran out of memory with its instrument ready again: in
        // the load, the span's reason to be.
        bool failedReady = false;
        const long from = row.beforeEnd > 0 ? whole - row.beforeEnd : 1;
        for (long number = from;;
             number = from > 1 ? number + 1 : NextNumber(number), openedAgain = !openedAgain) {
            ASSERT_NO_FATAL_FAILURE(findModules(row));
            const ViSession handle = open();
            const FailedCall answer = CallFailing(number, [&] { return Morvn_reset(handle); });
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << "allocation " << number;
            EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status == VI_SUCCESS)
                << "allocation " << number << ": " << std::hex << answer.status;
            ViInt32 channels = 0;
            const ViStatus left = Morvn_getNbrChannels(handle, &channels);
            // Whole when the reset ended before its clean, or reset.
            EXPECT_TRUE(left == VI_SUCCESS || (answer.status != VI_SUCCESS && left == VI_ERROR_PARAMETER1))
                << "allocation " << number << ": " << std::hex << left;
            failedReady = failedReady || (answer.status != VI_SUCCESS && left == VI_SUCCESS);
            if (openedAgain || answer.status == VI_SUCCESS) {
                const ViSession again = answer.status == VI_SUCCESS ? handle : open();
                EXPECT_EQ(read(row, again), never) << "allocation " << number;
            } else {
                EXPECT_EQ(Morvn_close(handle), VI_SUCCESS) << "allocation " << number;
            }
            ASSERT_EQ(Morvn_closeAll(), VI_SUCCESS) << "allocation " << number;
            ASSERT_EQ(files(), saved)
                << (openedAgain ? "opened again" : "closed") << ", allocation " << number;
            if (!reached || (from > 1 && number >= from + 40)) {
                break;
            }
        }
        EXPECT_TRUE(from == 1 || failedReady) << "from allocation " << from << " of " << whole;
    }
}

// The self-tests are C functions too: whichever allocation of one fails,
// in the library's calls or in the test's own report, the test answers
// with a status and the host goes on.
TEST_F(MorvnOutOfMemory, ASelfTestWhoseAllocationFailsAnswersWithAStatus)
{
    struct Case
    {
        const char* what;
        std::function<ViStatus()> call;
    };
    const std::vector<Case> cases = {
        {"MorvnA0_testErrorMessage_LogCb",
         [] { return MorvnA0_testErrorMessage_LogCb(&MorvnReportLines::Keep); }},
        {"MorvnA0_testReadData_LogCb", [] { return MorvnA0_testReadData_LogCb(&MorvnReportLines::Keep); }},
        {"MorvnA0_testWait1us_LogCb", [] { return MorvnA0_testWait1us_LogCb(&MorvnReportLines::Keep); }},
        {"MorvnA0_testBenchmark_LogCb", [] { return MorvnA0_testBenchmark_LogCb(&MorvnReportLines::Keep); }},
    };
    for (const Case& c : cases) {
        for (long number = 1;; number = NextNumber(number)) {
            MorvnReportLines::lines.clear();
            const FailedCall answer = CallFailing(number, c.call);
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY ||
                        answer.status == MORVANE_ERROR_UNKNOWN_ERROR || answer.status == VI_SUCCESS)
                << c.what << ", allocation " << number << ": " << std::hex << answer.status;
            EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << c.what << ", allocation " << number;
            if (!reached) {
                break;
            }
        }
    }
}

// The service functions without an instrument, on the bus devices and on
// EEPROM images, answer an allocation that fails as every other call does.
TEST_F(MorvnOutOfMemory, AServiceCallWhoseAllocationFailsAnswersOutOfMemory)
{
    constexpr ViUInt32 KX858 = 53;
    const std::array<ViUInt8, 13> corrections{};
    std::array<ViInt32, 128> image{};
    std::array<ViInt32, 128> built{};
    ViInt32 address = 0;
    ViInt32 devices = 0;
    ViInt32 model = 0;
    ViInt32 serial = 0;
    ViInt32 cpld = 0;
    MvModelInfo info{};
    std::vector<ViChar> text(4096);
    std::vector<ViChar> options(4096);
    std::vector<ViChar> version(256);
    std::vector<ViChar> tdc(16);
    const ViInt32 size = static_cast<ViInt32>(text.size());
    struct Case
    {
        const char* what;
        std::function<ViStatus()> call;
    };
    const std::vector<Case> cases = {
        {"MorvnA0_findDevices", [&] { return MorvnA0_findDevices(0, &devices); }},
        {"MorvnA0_showDevices", [&] { return MorvnA0_showDevices(0, &devices, text.data(), size); }},
        {"MorvnA0_eepromBuildEx",
         [&] {
             return MorvnA0_eepromBuildEx(KX858, "CH000", 42, 9, nullptr, corrections.data(), nullptr,
                                          image.data(), 512, &address);
         }},
        {"MorvnA0_eepromInterpretEx",
         [&] {
             return MorvnA0_eepromInterpretEx(built.data(), 512, &model, text.data(), size, &serial, &cpld,
                                              options.data(), size, tdc.data(),
                                              static_cast<ViUInt32>(tdc.size()), nullptr, 0, version.data(),
                                              static_cast<ViInt32>(version.size()));
         }},
        {"MorvnA0_eepromGetVarsInfo",
         [&] { return MorvnA0_eepromGetVarsInfo(built.data(), 512, 0, text.data(), size); }},
        {"MorvnA0_eepromGetInfo", [&] { return MorvnA0_eepromGetInfo(KX858, 0, text.data(), size); }},
        {"MorvnA0_eepromGetMvModel",
         [&] { return MorvnA0_eepromGetMvModel(KX858, &info, options.data(), size); }},
    };
    for (const Case& c : cases) {
        for (long number = 1;; number = NextNumber(number)) {
            DDrIOInterface::Delete(false);
            DDrIOInterface::Get()->SetKernelModulePort(m_port);
            Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &model);
            ASSERT_EQ(MorvnA0_eepromBuildEx(KX858, "CH000", 42, 9, nullptr, corrections.data(), nullptr,
                                            built.data(), 512, &address),
                      VI_SUCCESS);
            const FailedCall answer = CallFailing(number, c.call);
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status >= VI_SUCCESS)
                << c.what << ", allocation " << number << ": " << std::hex << answer.status;
            if (!reached) {
                EXPECT_GE(answer.status, VI_SUCCESS) << c.what << ": " << std::hex << answer.status;
                break;
            }
        }
    }
}

// A calibration ended part-way by an allocation that fails leaves the
// instrument as the user set it: the simulated trigger rate reads back as
// set, and the next acquisition runs on the user's settings and reads.
TEST_F(MorvnOutOfMemory, ACalibrationThatRunsOutOfMemoryLeavesTheInstrumentAsBefore)
{
    const ViSession handle = OpenAcquired();
    int32_t ended = 0;
    // Every failure runs a calibration up to it: the points spread over the
    // whole calibration four times apart.
    for (long number = 1;; number = number * 4 + 1) {
        const FailedCall answer = CallFailing(number, [&] { return MorvnD1_calibrateEx(handle, 0, 0, 0); });
        if (!failed) {
            break;
        }
        ++ended;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status >= VI_SUCCESS)
            << "allocation " << number << ": " << std::hex << answer.status;
        ViReal64 rate = -1.0;
        EXPECT_EQ(MorvnD1_getAttrDouble(handle, 0, "simTrigRate", &rate), VI_SUCCESS);
        EXPECT_EQ(rate, 0.0) << "allocation " << number;
        Acquire(handle);
        const ViStatus read = ReadVolts(handle);
        EXPECT_GE(read, VI_SUCCESS) << "allocation " << number << ": " << std::hex << read;
    }
    EXPECT_GT(ended, 5);
}

// The first acquisition of a simulated Brisa module measures the trigger
// delay at a trigger rate of its own, at which every acquisition triggers
// at once. Whichever allocation of that acquisition fails, the user's rate
// stays: a rate of 0 leaves the next acquisition waiting for a trigger that
// never comes.
TEST_F(MorvnOutOfMemory, ABrisaAcquisitionThatRunsOutOfMemoryLeavesTheUsersTriggerRate)
{
    int32_t ended = 0;
    for (long number = 1;; number = number * 4 + 1) {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions("PCI::R3659E663", VI_FALSE, VI_FALSE,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        ASSERT_EQ(MorvnD1_setAttrDouble(handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
        const FailedCall answer = CallFailing(
            number, [&] { return MorvnD1_acquire(handle); }, true);
        if (!failed) {
            Morvn_closeAll();
            break;
        }
        ++ended;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        ViReal64 rate = -1.0;
        EXPECT_EQ(MorvnD1_getAttrDouble(handle, 0, "simTrigRate", &rate), VI_SUCCESS);
        EXPECT_EQ(rate, 0.0) << "allocation " << number;
        Morvn_closeAll();
    }
    EXPECT_GT(ended, 5);
}

// The calibration test reads and the capture-window test load the modules
// with settings of their own, and the user's setup is loaded whole by the
// next start; a capture adjustment cut short leaves the converters on their
// test signal. Whichever allocation of such a test fails, the setup counts
// as changed: counted as loaded, the next start would acquire on the
// test's settings.
TEST_F(MorvnOutOfMemory, AModuleTestThatRunsOutOfMemoryHasTheNextStartLoadTheUsersSetup)
{
    using Test = std::function<ViStatus(ViSession, const TRcInstrSetup&)>;
    struct Case
    {
        const char* what;
        const char* resource;
        Test test;
    };
    const auto combination = [](const TRcInstrSetup& user, ViInt32& converters, ViInt32& mask) {
        user.GetLUVSetup().GetChannelCombination(&converters, &mask);
        return user.GetTbSetup()->GetSampInterval(UTlVar::Status::Coherent);
    };
    const auto curve = [&](ViInt32 kind) -> Test {
        return [&, kind](ViSession handle, const TRcInstrSetup& user) {
            ViInt32 converters = 0;
            ViInt32 mask = 0;
            const double interval = combination(user, converters, mask);
            std::array<ViReal64, 8> x{};
            std::array<ViReal64, 8> y{};
            return MorvnD1_readTestCalCurve(handle, 1, kind, 0, 0.0, 0, 0, converters, mask, 1, interval, 0,
                                            0, 2, 3.0, 9.0, x.data(), y.data());
        };
    };
    const Case cases[] = {
        {"delay curve", "PCI::KX996", curve(0)},
        {"current delays", "PCI::KX996", curve(1)},
        {"calibration parameter", "PCI::KX996",
         [&](ViSession handle, const TRcInstrSetup& user) {
             ViInt32 converters = 0;
             ViInt32 mask = 0;
             const double interval = combination(user, converters, mask);
             ViInt32 value = 0;
             ViReal64 real = 0.0;
             return MorvnD1_readTestCalParam(handle, 1, 0, 0, 0.0, 0, 0, converters, mask, 0, interval, 0, 0,
                                             &value, &real);
         }},
        {"capture window", "PCI::R3659E663",
         [](ViSession handle, const TRcInstrSetup&) {
             ViInt32 windows[8][9] = {};
             std::array<MvTOR166CaptureMarginInfo, 16> margins{};
             return MorvnD1_testAdcCaptureWindow(handle, "TOR0", windows, margins.data());
         }},
        {"capture adjustment", "PCI::R3659E663",
         [](ViSession handle, const TRcInstrSetup&) { return MorvnD1_adjustTorAdcCapture(handle, "TOR0"); }},
    };
    for (const Case& c : cases) {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions(c.resource, VI_FALSE, VI_FALSE,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS)
            << c.what << ": " << std::hex << open;
        auto* instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(handle)));
        ASSERT_NE(instrument, nullptr) << c.what;
        TRcInstrSetup& user = *instrument->GetSetupP(TRcInstr::SetupUser);
        int32_t ended = 0;
        for (long number = 1;; ++number) {
            user.SetHasBeenLoaded();
            const FailedCall answer = CallFailing(
                number, [&] { return c.test(handle, user); }, true);
            if (!failed) {
                break;
            }
            ++ended;
            EXPECT_EQ(answer.status, MORVANE_ERROR_OUT_OF_MEMORY) << c.what << ", allocation " << number;
            EXPECT_TRUE(user.IsDirty()) << c.what << ", allocation " << number;
        }
        EXPECT_GT(ended, 10) << c.what;
        Morvn_closeAll();
    }
}

// A generation start loads the generator's setup into the module and marks
// the user setup changed, so that the next load puts the user's settings
// back. Whichever allocation of the start fails, the setup still counts as
// changed: counted as loaded, the next acquisition would run on what the
// start left in the module.
TEST_F(MorvnOutOfMemory, AGenerationStartThatRunsOutOfMemoryHasTheNextLoadTheUsersSetup)
{
    ViSession handle = 0;
    const ViStatus open = MvG4_InitWithOptions(const_cast<char*>("PCI::ZNT8966"), VI_FALSE, VI_FALSE,
                                               "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    auto* instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(handle)));
    ASSERT_NE(instrument, nullptr);
    TRcInstrSetup& user = *instrument->GetSetupP(TRcInstr::SetupUser);
    int32_t ended = 0;
    for (long number = 1;; ++number) {
        ASSERT_EQ(MvG4_AbortGeneration(handle), VI_SUCCESS);
        user.SetHasBeenLoaded();
        const FailedCall answer = CallFailing(
            number, [&] { return MvG4_InitiateGeneration(handle); }, true);
        if (!failed) {
            break;
        }
        ++ended;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        EXPECT_TRUE(user.IsDirty()) << "allocation " << number;
    }
    EXPECT_GT(ended, 10);
    Morvn_closeAll();
}

// A KX858's test read or test curve runs on the combination it names.
// Whichever of its allocations fails, the calibration setup is back on its
// own combination, which the copy of the user's settings before a
// calibration leaves as it finds it.
TEST_F(MorvnOutOfMemory, AKX858TestReadThatRunsOutOfMemoryPutsTheCombinationBack)
{
    ViSession handle = 0;
    const ViStatus open = Morvn_InitWithOptions("PCI::KX858", VI_FALSE, VI_FALSE,
                                                "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    DDrInstr* instrument = DDrMgr()->GetDDrP(handle);
    ASSERT_NE(nullptr, instrument);
    auto* board = dynamic_cast<TRcBoardKX858*>(instrument->GetMasterP());
    DDrMgr()->ReleaseDDrP(instrument);
    ASSERT_NE(nullptr, board);
    ASSERT_NE(nullptr, board->GetMeasures());
    TRcLUVSetup& luv = *board->GetMeasures()->GetLUVSetup();
    const auto combination = [&luv] {
        std::pair<int32_t, int32_t> now{-1, -1};
        luv.GetChannelCombination(&now.first, &now.second);
        return now;
    };
    const std::pair<int32_t, int32_t> kept = combination();
    std::array<ViReal64, 4> x{};
    std::array<ViReal64, 4> y{};
    const NamedCall reads[] = {
        {"parameter",
         [&] {
             ViInt32 out = 0;
             ViReal64 outValue = 0.0;
             return MorvnD1_readTestCalParam(handle, 1, 0, 0, 0.0, 0, 0, 2, 3, 0, 1e-9, 0, 0, &out,
                                             &outValue);
         }},
        {"curve",
         [&] {
             return MorvnD1_readTestCalCurve(handle, 1, 1, 0, 0.0, 0, 0, 2, 3, 0, 1e-9, 0, 0, 4, 0.0, 1.0,
                                             x.data(), y.data());
         }},
    };
    for (const NamedCall& c : reads) {
        int32_t ended = 0;
        for (long number = 1;; ++number) {
            CallFailing(number, c.call, true);
            if (!failed) {
                break;
            }
            ++ended;
            // A put-back whose own update failed is made coherent by the
            // update that comes before any use of the setup.
            luv.Update();
            EXPECT_EQ(kept, combination()) << c.what << ", allocation " << number;
        }
        EXPECT_GT(ended, 10) << c.what;
    }
    Morvn_closeAll();
}

// A wait named in the failures' messages, and the start of what it waits
// for on an instrument opened for it.
struct NamedWait
{
    const char* what;
    std::function<ViSession()> start;
    std::function<ViStatus(ViSession)> wait;
};

// A wait for the end of an acquisition or a generation gives the
// instrument's lock up while it waits and takes it back after: whichever
// allocation of the wait fails, the wait answers, the lock is given back
// whole, and the close-all after it frees the instrument.
TEST_F(MorvnOutOfMemory, AWaitThatRunsOutOfMemoryGivesTheLockBack)
{
    constexpr const char* Options = "simulate=1,Cal=0,NoSleep=1";
    const auto openRunning = [&](const char* resource, ViStatus (*start)(ViSession)) {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions(resource, VI_FALSE, VI_FALSE, Options, &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        EXPECT_EQ(start(handle), VI_SUCCESS) << resource;
        return handle;
    };
    const std::vector<NamedWait> cases = {
        {"MorvnT3_waitForEndOfAcquisition", [&] { return openRunning("PCI::JR596", &MorvnT3_acquire); },
         [](ViSession handle) { return MorvnT3_waitForEndOfAcquisition(handle, 1000); }},
        {"MorvnD1_waitForEndOfAcquisition", [&] { return openRunning("PCI::KX823", &MorvnD1_acquire); },
         [](ViSession handle) { return MorvnD1_waitForEndOfAcquisition(handle, 10); }},
        {"MorvnG2_waitForEndOfGeneration",
         [&] { return openRunning("PCI::NF866", &MorvnG2_startGeneration); },
         [](ViSession handle) { return MorvnG2_waitForEndOfGeneration(handle, 10); }},
    };
    for (const NamedWait& c : cases) {
        for (long number = 1;; ++number) {
            const ViSession handle = c.start();
            const FailedCall answer = CallFailing(number, [&] { return c.wait(handle); });
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS) << c.what << ", allocation " << number;
            // Without the kernel module the count answers that it found no
            // access, and counts the instruments all the same.
            ViInt32 instruments = -1;
            Morvn_getNbrInstruments(&instruments);
            EXPECT_EQ(instruments, 0) << c.what << ", allocation " << number;
            if (!reached || instruments != 0) {
                break;
            }
        }
    }
}

// A calibration save that runs out of memory part way answers that it is
// out of memory and leaves the folder as it was: the file saved before,
// and no temporary file beside it.
TEST_F(MorvnOutOfMemory, ACalibrationSaveThatRunsOutOfMemoryLeavesNoTemporaryFile)
{
    constexpr ViInt32 IntoFolder = 1;
    const TestTempFolder folder;
    const ViSession handle = Open();
    ASSERT_EQ(Morvn_calSave(handle, folder.Path().c_str(), IntoFolder), VI_SUCCESS);
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    const std::vector<std::string> saved = files();
    ASSERT_EQ(saved.size(), 1u);
    for (long number = 1;; ++number) {
        const FailedCall answer =
            CallFailing(number, [&] { return Morvn_calSave(handle, folder.Path().c_str(), IntoFolder); });
        const bool reached = failed;
        EXPECT_FALSE(answer.thrown) << "allocation " << number;
        EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status >= VI_SUCCESS)
            << "allocation " << number << ": " << std::hex << answer.status;
        EXPECT_EQ(files(), saved) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
    EXPECT_EQ(Morvn_calLoad(handle, folder.Path().c_str(), IntoFolder), VI_SUCCESS);
}

// A start that locks the acquisition mode takes the lock before it starts,
// and a start that fails gives it back: whichever allocation of the start
// fails alone (the load of a changed setup among them), in either start
// mode, the start answers, and the acquisition after the failure is not
// refused as locked.
TEST_F(MorvnOutOfMemory, ALockingStartThatRunsOutOfMemoryLeavesTheAcquisitionUnlocked)
{
    constexpr ViInt32 LockFlag = 1;
    const ViSession handle = Open();
    for (const ViInt32 mode : {0, 1}) {
        for (long number = 1;; ++number) {
            EXPECT_EQ(MorvnD1_configMemory(handle, Samples + 16 * (number % 2), 1), VI_SUCCESS);
            const FailedCall answer = CallFailing(
                number, [&] { return MorvnD1_acquireEx(handle, mode, LockFlag, 0, 0); }, true);
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << "mode " << mode << ", allocation " << number;
            MorvnD1_stopAcquisition(handle);
            if (answer.status >= VI_SUCCESS) {
                EXPECT_EQ(MorvnD1_acquireExUnlock(handle), VI_SUCCESS)
                    << "mode " << mode << ", allocation " << number;
            }
            const ViStatus again = MorvnD1_acquire(handle);
            EXPECT_EQ(again, VI_SUCCESS)
                << "mode " << mode << ", allocation " << number << ": " << std::hex << again;
            MorvnD1_stopAcquisition(handle);
            if (!reached || again != VI_SUCCESS) {
                break;
            }
        }
    }
}

// With the call lines on, the status line of a call's answer needs memory
// too, and some functions write it outside the frame that catches a failed
// allocation (those that answer another function's status, or refuse their
// arguments first). Whichever allocation fails from one on, the call
// answers without an exception; the line is the last thing a call with a
// status to report allocates, and when that alone fails the call still
// answers its status, not that it ran out of memory.
TEST_F(MorvnOutOfMemory, ACallWhoseStatusLineFindsNoMemoryAnswersForItself)
{
    const ViSession handle = OpenSimulated("PCI::KX996");
    const ManagerLogOn log(true);
    struct Case
    {
        const char* what;
        std::function<ViStatus()> call;
        ViStatus normal;
    };
    const std::vector<Case> cases = {
        {"MorvnD1_configTrigClass", [&] { return MorvnD1_configTrigClass(handle, 0, 1, 0, 0, 0.0, 0.0); },
         VI_SUCCESS},
        {"MorvnD1_configTrigClass refused",
         [&] {
             return MorvnD1_configTrigClass(handle, 0, 1, 0, 0, 0.0,
                                            std::numeric_limits<double>::quiet_NaN());
         },
         VI_ERROR_PARAMETER7},
        {"MorvnD1_configMemory", [&] { return MorvnD1_configMemory(handle, Samples, 1); }, VI_SUCCESS},
        // An interval the module does not have is adapted, with a warning.
        {"MorvnD1_configHorizontal", [&] { return MorvnD1_configHorizontal(handle, 2e-9, 0.0); },
         MORVANE_WARN_SETUP_ADAPTED},
    };
    for (const Case& c : cases) {
        for (long number = 1;; ++number) {
            const FailedCall answer = CallFailing(number, c.call);
            const bool reached = failed;
            EXPECT_FALSE(answer.thrown) << c.what << ", allocation " << number;
            EXPECT_TRUE(answer.status == MORVANE_ERROR_OUT_OF_MEMORY || answer.status == c.normal)
                << c.what << ", allocation " << number << ": " << std::hex << answer.status;
            if (!reached) {
                break;
            }
        }
        if (c.normal != VI_SUCCESS) {
            const FailedCall answer = CallFailing(AllocationsOf(c.call), c.call, true);
            EXPECT_TRUE(failed) << c.what;
            EXPECT_FALSE(answer.thrown) << c.what;
            EXPECT_EQ(answer.status, c.normal) << c.what << ": " << std::hex << answer.status;
        }
    }
}

// The folder a child of the test below saves its log into: the child runs
// the test again from its start, and keeps the parent's.
constexpr const char* ExitFolderVariable = "MORVN_TEST_EXIT_FOLDER";

// Opens and closes an instrument with the driver log to be saved at the
// process's end, then ends the process with every allocation of its end
// failing, from the folder the log is saved into.
[[noreturn]] void ExitOutOfMemoryWithTheLogToSave()
{
    constexpr int NotOpened = 2;
    const char* const folder = getenv(ExitFolderVariable);
    if (folder == nullptr || chdir(folder) != 0) {
        std::_Exit(NotOpened);
    }
    for (const char* variable :
         {"MVDRV_LOGAPPEND", "MVDRV_LOGAUTOWRITE", "MVDRV_LOGAUTOFLUSH", "MVDRV_DEBUG"}) {
        unsetenv(variable);
    }
    for (const char* variable : {"MVDRV_SPYFILE", "MVDRV_APISPY", "MVDRV_MGRSPY"}) {
        setenv(variable, "1", 1);
    }
    ViSession handle = 0;
    const ViStatus opened = Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                  "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    if ((opened != VI_SUCCESS && opened != MORVANE_ERROR_NO_ACCESS) || Morvn_close(handle) != VI_SUCCESS) {
        std::_Exit(NotOpened);
    }
    failing_allocations::allocationsUntilFailure = 1;
    std::exit(0);
}

// The process's end saves the driver log from a handler the C library
// calls, which an exception cannot leave: a save that finds no memory leaves
// the log unsaved, and the process ends as the program asked instead of
// being aborted. Run in a fresh child, whose end is its own.
TEST(MorvnOutOfMemoryDeathTest, AProcessEndWhoseLogSaveFindsNoMemoryEndsAsAsked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again and ends by exit, past the removal of
    // the folder it makes: that folder lies in this one, which goes.
    const ChildTempFolder childTemp;
    const TestTempFolder folder;
    setenv(ExitFolderVariable, folder.Path().c_str(), 0);
    EXPECT_EXIT(ExitOutOfMemoryWithTheLogToSave(), ::testing::ExitedWithCode(0), "");
    unsetenv(ExitFolderVariable);
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("MvDrv4.log")));
}
// Loads the library, opens an instrument through it and unloads it with the
// unload's allocation of that number and every later one failing: 0 once
// the library is gone.
[[noreturn]] void UnloadOutOfMemoryWithAnInstrumentOpen(long number)
{
    constexpr int NotOpened = 2;
    constexpr int StillLoaded = 3;
    void* const library = dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::_Exit(NotOpened);
    }
    auto* const open =
        reinterpret_cast<decltype(Morvn_InitWithOptions)*>(dlsym(library, "Morvn_InitWithOptions"));
    ViSession handle = 0;
    const ViStatus opened =
        open("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    if ((opened != VI_SUCCESS && opened != MORVANE_ERROR_NO_ACCESS) || handle == 0) {
        std::_Exit(NotOpened);
    }
    failing_allocations::allocationsUntilFailure = number;
    dlclose(library);
    failing_allocations::allocationsUntilFailure = 0;
    std::_Exit(dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : StillLoaded);
}

// An unload closes what the program left open from the library's
// finaliser, which the loader calls and no exception may leave: an unload
// that finds no memory leaves the instrument unclosed, and the library goes
// without the exception reaching the program.
TEST(MorvnOutOfMemoryDeathTest, AnUnloadThatRunsOutOfMemoryUnloadsTheLibrary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const long number : {1L, 2L, 8L, 32L}) {
        EXPECT_EXIT(UnloadOutOfMemoryWithAnInstrumentOpen(number), ::testing::ExitedWithCode(0), "")
            << "allocation " << number;
    }
}

} // namespace morvn_out_of_memory_test

#include "DDrMemoryTestRig.h"
#include "FailingAllocationsScope.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcChanDesc.h"
#include "TRcDDrMemoryLikeKX858.h"
#include "TRcTOR866.h"
#include "TestCalPayload.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <new>

namespace kx858_test {

constexpr uint32_t kx858DirectAddr = 0x1000 + TRcTOR866::DPortDirectAddr;
constexpr uint32_t kx858DirectData = 0x1000 + TRcTOR866::DPortDirectData;
constexpr uint32_t kx858DPortSetting = 0x1000 + TRcTOR866::DPortSetting;
constexpr uint32_t kx858DPortReset = 1u << 24;

// The memory FPGA behind port D: its phases follow the shift requests, and
// a self-test counts the errors the test's zone gives at the phases.
struct Kx858Fpga
{
    uint32_t version = 0x310;
    uint32_t status = 1;
    int32_t x = TRcDDrMemoryLikeKX858::ResetX;
    int32_t y = TRcDDrMemoryLikeKX858::ResetY;
    // Errors of each memory at a phase position.
    std::function<uint32_t(int32_t, int32_t)> errors = [](int32_t, int32_t) { return 0u; };
    // Polls a shift stays pending.
    int32_t shiftPolls = 0;
    std::vector<uint32_t> shiftRequests;
    int32_t selfTests = 0;
    std::function<void()> onSelfTest;

    uint32_t address = 0;
    int32_t pending = 0;
    uint32_t lastErrors = 0;

    void Write(uint32_t value)
    {
        const auto steps = static_cast<int32_t>(value & 0xFF) * ((value & 0x100) != 0 ? 1 : -1);
        if (address == 14 || address == 15) {
            shiftRequests.push_back(value);
            (address == 14 ? x : y) += steps;
            pending = shiftPolls;
        } else if (address == 6) {
            ++selfTests;
            lastErrors = errors(x, y);
            if (onSelfTest) {
                onSelfTest();
            }
        }
    }
    uint32_t Read()
    {
        switch (address) {
        case 0:
            return version;
        case 2:
            return status;
        case 12:
        case 28:
            return lastErrors;
        case 14:
            return pending > 0 ? 0x101 : 0x100;
        case 15:
            // One poll reads both states, Y last.
            if (pending > 0) {
                --pending;
                return 0x101;
            }
            return 0x100;
        default:
            return 0;
        }
    }
};

class Kx858Rig : public DDrMemoryTestRig
{
protected:
    explicit Kx858Rig(DDrDevice::BusType bus = DDrDevice::BusPCI) : DDrMemoryTestRig(bus)
    {
        device.written = [this](uint32_t address, uint32_t value) {
            if (address == kx858DirectAddr) {
                fpga.address = value;
            } else if (address == kx858DirectData) {
                fpga.Write(value);
            } else if (address == kx858DPortSetting && (value & kx858DPortReset) != 0) {
                fpga.x = TRcDDrMemoryLikeKX858::ResetX;
                fpga.y = TRcDDrMemoryLikeKX858::ResetY;
            }
        };
        device.answer = [this](uint32_t address) -> std::optional<uint32_t> {
            if (address == kx858DirectData) {
                return fpga.Read();
            }
            return std::nullopt;
        };
    }

    TRcDDrMemoryLikeKX858& Memory()
    {
        if (!memory) {
            tor866 = std::make_unique<TRcTOR866>(attributes, ini, desc, &device.GetControl(), nullptr, 0, 0,
                                                 false);
            memory = std::make_unique<TRcDDrMemoryLikeKX858>(parts, calParts, attributes, tor866.get(),
                                                             &device.GetControl(), TRcDDrMemoryA::PositionAB);
        }
        return *memory;
    }
    // A memory whose self-check passed: its phases at the reset position.
    TRcDDrMemoryLikeKX858& Checked()
    {
        EXPECT_EQ(Memory().SelfCheck().GetCode(), VI_SUCCESS);
        fpga.shiftRequests.clear();
        return *memory;
    }

    // A checked memory, its calibration record saved.
    TRcDDrMemoryLikeKX858& CheckedWithRecord(TRcCalBinFileBufferOut& record)
    {
        TRcDDrMemoryLikeKX858& checked = Checked();
        EXPECT_EQ(checked.CalSaveTo(record).GetCode(), VI_SUCCESS);
        return checked;
    }

    // One of the memory's own tests, which stop the conversion while they
    // run.
    struct OwnTest
    {
        const char* what;
        std::function<void()> run;
    };

    // The memory passes inside the rectangle and fails with 50 errors
    // outside.
    void PassInside(int32_t xLow, int32_t xHigh, int32_t yLow, int32_t yHigh)
    {
        fpga.errors = [=](int32_t x, int32_t y) {
            return x >= xLow && x <= xHigh && y >= yLow && y <= yHigh ? 0u : 50u;
        };
    }

    Kx858Fpga fpga;
    TestIniFile ini;
    std::unique_ptr<TRcTOR866> tor866;
    std::unique_ptr<TRcDDrMemoryLikeKX858> memory;
};

class Kx858SimulatedRig : public Kx858Rig
{
protected:
    Kx858SimulatedRig() : Kx858Rig(DDrDevice::BusSimulated) {}
};

TEST_F(Kx858Rig, NewMemoryHoldsTheSearchSettingsOfItsVariant)
{
    TRcDDrMemoryLikeKX858& memory = Memory();
    // Published under their descriptions.
    const std::pair<const char*, int32_t> expected[] = {{"ddrMemA_B X Min", 20},
                                                        {"ddrMemA_B X Max", 140},
                                                        {"ddrMemA_B Y Min", -140},
                                                        {"ddrMemA_B Y Max", -30},
                                                        {"ddrMemA_B X BigStep", -1},
                                                        {"ddrMemA_B Y BigStep", -1},
                                                        {"ddrMemA_B X FineStep", 8},
                                                        {"ddrMemA_B Y FineStep", 6},
                                                        {"ddrMemA_B X (EXT) CalWindow", -1},
                                                        {"ddrMemA_B Y (SMP) CalWindow", -1},
                                                        {"ddrMemA_B ErrorTolerance", 10},
                                                        {"ddrMemA_B pos X", 0},
                                                        {"ddrMemA_B pos Y", 0},
                                                        {"ddrMemA_B InitSelfTest Status", 0},
                                                        {"ddrMemA_B CalSelfTest Type", 0},
                                                        {"ddrMemA_B FinalCalSelfTest Type", 0}};
    for (const auto& [name, value] : expected) {
        int32_t read = 99;
        EXPECT_EQ(attributes.GetAttrLong(0, name, &read).GetCode(), VI_SUCCESS) << name;
        EXPECT_EQ(read, value) << name;
    }
    EXPECT_EQ(memory.GetFinalSelfTestType(), TRcDDrMemoryA::Short);
    EXPECT_EQ(memory.TRcPart::GetId(), TRcPart::IdDDrMemory0);
    EXPECT_EQ(calParts.Get(TRcCal::IdDDrMemory00), static_cast<TRcCal*>(&memory));
}

TEST_F(Kx858Rig, SelfCheckGradesTheMemoryByReadinessAndVersion)
{
    struct Case
    {
        uint32_t status;
        uint32_t version;
        int32_t code;
        TRcDDrMemoryA::SelfCheckStatus grade;
        size_t readyWaits;
    };
    const Case cases[] = {
        {1, 0x310, VI_SUCCESS, TRcDDrMemoryA::SelfCheckSuccess, 0},
        {1, 0x30F, VI_SUCCESS, TRcDDrMemoryA::SelfCheckSuccessCalNotSupported, 0},
        {0, 0x310, MORVANE_ERROR_SELFCHECK_MEMORY, TRcDDrMemoryA::SelfCheckFailed, 11},
        {0xFFFFFFFF, 0x310, MORVANE_ERROR_SELFCHECK_MEMORY, TRcDDrMemoryA::SelfCheckFailed, 0},
    };
    for (const Case& c : cases) {
        memory.reset();
        fpga.status = c.status;
        fpga.version = c.version;
        device.TakeTrace();
        EXPECT_EQ(Memory().SelfCheck().GetCode(), c.code) << c.status << ' ' << c.version;
        EXPECT_EQ(Memory().GetSelfCheckStatus(), c.grade);
        const std::vector<std::string> trace = device.TakeTrace();
        EXPECT_EQ(static_cast<size_t>(std::count(trace.begin(), trace.end(), "sleep 100000")), c.readyWaits);
        // The bookkeeping sits where the FPGA's reset put the phases, as
        // far as a memory that answered told.
        const bool answered = c.grade != TRcDDrMemoryA::SelfCheckFailed;
        EXPECT_EQ(Memory().GetX(), answered ? 81 : 0);
        EXPECT_EQ(Memory().GetY(), answered ? -81 : 0);
    }
}

TEST_F(Kx858SimulatedRig, SimulatedMemoryPassesItsSelfCheckWithoutWaiting)
{
    fpga.status = 0;
    fpga.version = 0;
    EXPECT_EQ(Memory().SelfCheck().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Memory().GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckSuccess);
    EXPECT_EQ(Memory().GetX(), 81);
    EXPECT_EQ(Memory().GetY(), -81);
    const std::vector<std::string> trace = device.TakeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "sleep 100000"), 0);
}

// A memory that failed its self-check, never ran it, or cannot move its
// phases is not calibrated; only the working one is skipped as such.
TEST_F(Kx858Rig, CalibrationOfAMemoryThatCannotBeCalibrated)
{
    EXPECT_EQ(Calibrate(Memory()).Get(), TRcCalStatus::CalFailed);
    EXPECT_TRUE(Logged("DDR Memory Controller A_B\r\n\tSelftest at Init was failed, skip calibration.\r\n"))
        << Log();

    fpga.status = 0;
    Memory().SelfCheck();
    EXPECT_EQ(Calibrate(Memory()).Get(), TRcCalStatus::CalFailed);

    fpga.status = 1;
    fpga.version = 0x30F;
    Memory().SelfCheck();
    EXPECT_EQ(Calibrate(Memory()).Get(), TRcCalStatus::CalSucceed);
    EXPECT_TRUE(
        Logged("\tSelftest at Init saw a version of DDr FPGA wich don't support calibration, skip it.\r\n"));
    int32_t errorsA = 7;
    EXPECT_EQ(Memory().TestDDrMemory(0, 80, -80, &errorsA, nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(errorsA, 7);
    EXPECT_EQ(fpga.selfTests, 0);
}

TEST_F(Kx858Rig, MovesAreSentInRequestsOfAtMost255Steps)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    EXPECT_TRUE(memory.Move(0, 0));
    EXPECT_EQ(fpga.shiftRequests, (std::vector<uint32_t>{0x000, 0x000}));

    fpga.shiftRequests.clear();
    EXPECT_TRUE(memory.Move(-5, 300));
    EXPECT_EQ(fpga.shiftRequests, (std::vector<uint32_t>{0x005, 0x1FF, 0x000, 0x12D}));
    EXPECT_EQ(memory.GetX(), 76);
    EXPECT_EQ(memory.GetY(), 219);
    EXPECT_EQ(fpga.x, 76);
    EXPECT_EQ(fpga.y, 219);

    fpga.shiftRequests.clear();
    EXPECT_TRUE(memory.Move(-600, 0));
    EXPECT_EQ(fpga.shiftRequests, (std::vector<uint32_t>{0x0FF, 0, 0x0FF, 0, 0x05A, 0}));
    EXPECT_EQ(memory.GetX(), -524);
}

TEST_F(Kx858Rig, AMoveThatDoesNotCompleteBooksNothingOfIt)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    // The shift still pending at the 10,001st poll never completed; one
    // seen done at any poll up to that one moved the phases.
    fpga.shiftPolls = 10001;
    EXPECT_FALSE(memory.Move(3, 0));
    EXPECT_EQ(memory.GetX(), 81);
}

TEST_F(Kx858Rig, AMoveSeenDoneAtItsLastPollsIsBooked)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    struct Case
    {
        int32_t pendingPolls;
        int32_t x;
    };
    // Done at the 9,999th, 10,000th and 10,001st poll.
    for (const Case& c : {Case{9998, 84}, Case{9999, 87}, Case{10000, 90}}) {
        fpga.shiftPolls = c.pendingPolls;
        EXPECT_TRUE(memory.Move(3, 0)) << c.pendingPolls;
        EXPECT_EQ(memory.GetX(), c.x) << c.pendingPolls;
        EXPECT_EQ(fpga.x, c.x) << c.pendingPolls;
    }
}

// A shift request that fails reaches nothing: the memory keeps its phase
// and the position booked stays the memory's own.
TEST_F(Kx858Rig, AMoveWhoseShiftRequestFailsBooksOnlyWhatWasSent)
{
    struct Case
    {
        uint32_t failing;
        int32_t movedX;
        std::vector<uint32_t> requests;
    };
    TRcDDrMemoryLikeKX858& memory = Checked();
    // The requests of a move: X, then Y, then the state reads.
    for (const Case& c : {Case{0, 0, {}}, Case{1, 3, {0x103}}}) {
        const int32_t x = fpga.x;
        const int32_t y = fpga.y;
        fpga.shiftRequests.clear();
        device.FailRequest(c.failing, MORVANE_ERROR_IO_WRITE);
        EXPECT_FALSE(memory.Move(3, 4)) << c.failing;
        EXPECT_EQ(fpga.shiftRequests, c.requests) << c.failing;
        EXPECT_EQ(fpga.x, x + c.movedX) << c.failing;
        EXPECT_EQ(fpga.y, y) << c.failing;
        EXPECT_EQ(memory.GetX(), fpga.x) << c.failing;
        EXPECT_EQ(memory.GetY(), fpga.y) << c.failing;
    }
}

// A state read that fails is no answer: the shift still pending in every
// state read does not complete.
TEST_F(Kx858Rig, AStateReadThatFailsDoesNotCompleteAMove)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    device.answer = [this](uint32_t address) -> std::optional<uint32_t> {
        if (address != kx858DirectData) {
            return std::nullopt;
        }
        return fpga.address == 14 ? 0x101u : fpga.Read();
    };
    device.FailRequest(2, MORVANE_ERROR_IO_READ);
    EXPECT_FALSE(memory.Move(3, 0));
    EXPECT_EQ(memory.GetX(), 81);
}

// A self-test that was not started, or whose state or error count was not
// read, did not complete: it counts none of its errors as none.
TEST_F(Kx858Rig, ASelfTestWhoseRequestsFailCountsNoErrorsAsNone)
{
    struct Case
    {
        uint32_t failing;
        int32_t errorsA;
        int32_t errorsB;
    };
    TRcDDrMemoryLikeKX858& memory = Checked();
    fpga.errors = [](int32_t, int32_t) { return 50u; };
    // The requests of a self-test: the starts of A and B, the states of A
    // and B, then the error counts of A and B. A state read that fails is
    // read again at the next poll.
    for (const Case& c : {Case{0, -1, -1}, Case{1, -1, -1}, Case{2, 50, 50}, Case{3, 50, 50}, Case{4, -1, 50},
                          Case{5, 50, -1}, Case{6, 50, 50}}) {
        device.FailRequest(c.failing, MORVANE_ERROR_IO_READ);
        int32_t errorsA = 0;
        int32_t errorsB = 0;
        memory.ErrorsOnSelfTest(TRcDDrMemoryA::Short, false, log, errorsA, errorsB);
        EXPECT_EQ(errorsA, c.errorsA) << c.failing;
        EXPECT_EQ(errorsB, c.errorsB) << c.failing;
        device.FailRequest(1000000, VI_SUCCESS);
    }
}

TEST_F(Kx858Rig, SweepsInWhichEveryPointPassesCentreOnTheRange)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    int32_t ideal = 0;
    int32_t width = 0;
    memory.FindIdealXPos(progress, status, false, log, 20, 140, 8, ideal, width);
    EXPECT_EQ(ideal, 80);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(fpga.selfTests, 16);
    memory.FindIdealYPos(progress, status, false, log, -140, -30, 6, ideal, width);
    EXPECT_EQ(ideal, -85);
    EXPECT_EQ(width, 114);
    EXPECT_EQ(fpga.selfTests, 16 + 19);
}

TEST_F(Kx858Rig, SweepsThatFindNothingKeepTheInitialPosition)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    fpga.errors = [](int32_t, int32_t) { return 50u; };
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    int32_t ideal = 0;
    int32_t width = -1;
    memory.FindIdealXPos(progress, status, true, log, 20, 140, 8, ideal, width);
    EXPECT_EQ(ideal, 81);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(
        Logged("\tNOT Found Interpolated X, kept initial X = 81. Height = 0, because the valid range is "
               "too small.\r\n"));
    // A step of 0 finds nothing and tests nothing.
    fpga.errors = [](int32_t, int32_t) { return 0u; };
    fpga.selfTests = 0;
    memory.FindIdealYPos(progress, status, false, log, -140, -30, 0, ideal, width);
    EXPECT_EQ(ideal, -81);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(fpga.selfTests, 0);
}

TEST_F(Kx858Rig, AShortConfirmationStopsAtItsFirstFailure)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    memory.ErrorsOnSelfTestFinal(false, log, errorsA, errorsB);
    EXPECT_EQ(fpga.selfTests, 3);
    fpga.errors = [](int32_t, int32_t) { return 11u; };
    memory.ErrorsOnSelfTestFinal(false, log, errorsA, errorsB);
    EXPECT_EQ(fpga.selfTests, 4);
    EXPECT_EQ(errorsA, 11);
}

TEST_F(Kx858Rig, CalibrationCentresInAPassingZone)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    PassInside(44, 116, -128, -40);
    const TRcCalStatus status = Calibrate(memory);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed) << Log();
    EXPECT_GE(memory.GetX(), 60);
    EXPECT_LE(memory.GetX(), 100);
    EXPECT_GE(memory.GetY(), -110);
    EXPECT_LE(memory.GetY(), -60);
    EXPECT_EQ(fpga.x, memory.GetX());
    EXPECT_EQ(fpga.y, memory.GetY());
    EXPECT_GE(memory.GetXCalWindow(), 40);
    EXPECT_GE(memory.GetYCalWindow(), 25);
    EXPECT_TRUE(Logged("\tAssume that initial pos is X = 81, Y = -81. Start Scan.\r\n"));
    EXPECT_TRUE(Logged(" -> Success.\r\n"));
    // Conversion is stopped while the memory is tested and running after.
    EXPECT_NE(device.LastWritten(kx858DPortSetting) & (3u << 20), 0u);
}

TEST_F(Kx858Rig, CalibrationThatFindsNoPassingPositionGoesBack)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    fpga.errors = [](int32_t, int32_t) { return 50u; };
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalFailed);
    EXPECT_EQ(Log(),
              "FAILED, DDR Memory Controller A_B, did not find a correct DCM phase position. The DDr memory "
              "may not work as expected.\r\n");
    EXPECT_EQ(memory.GetX(), 81);
    EXPECT_EQ(memory.GetY(), -81);
    EXPECT_EQ(fpga.x, 81);
}

TEST_F(Kx858Rig, ASmallPassingWindowCalibratesWithAWarning)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    PassInside(70, 95, -90, -70);
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_TRUE(Logged("WarningSuccess, DDR Memory Controller A_B, DCM calibration found too small ranges "))
        << Log();
}

TEST_F(Kx858Rig, ACancelStopsTheSearchAndGoesBack)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    fpga.onSelfTest = [this] {
        if (fpga.selfTests == 5) {
            progress.Cancel();
        }
    };
    EXPECT_EQ(Calibrate(memory).Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(fpga.selfTests, 5);
    EXPECT_EQ(memory.GetX(), 81);
    EXPECT_EQ(memory.GetY(), -81);
    EXPECT_FALSE(Logged("Now confirm"));
}

// An exception (out of memory) at a self-test of the search or at the
// final one goes on to the caller; the memory is back at its initial
// position, as after a search that found nothing, and converts again.
TEST_F(Kx858Rig, AnExceptionPartWayGoesBackAndConvertsAgain)
{
    // The whole calibration runs 57 self-tests; the last is the final one.
    for (const int32_t failing : {1, 5, 57}) {
        SCOPED_TRACE(failing);
        TRcDDrMemoryLikeKX858& memory = Checked();
        PassInside(44, 116, -128, -40);
        fpga.selfTests = 0;
        fpga.onSelfTest = [this, failing] {
            if (fpga.selfTests == failing) {
                throw std::bad_alloc();
            }
        };
        const TRcCalFlags flags(0, -1, 0, nullptr);
        progress.Start();
        EXPECT_THROW(memory.Calibrate(flags, setup, measures, log, 0, 25.0, progress), std::bad_alloc);
        progress.End();
        fpga.onSelfTest = nullptr;
        EXPECT_EQ(memory.GetX(), 81);
        EXPECT_EQ(memory.GetY(), -81);
        EXPECT_EQ(fpga.x, 81);
        EXPECT_EQ(fpga.y, -81);
        EXPECT_NE(device.LastWritten(kx858DPortSetting) & (3u << 20), 0u);
    }
}

// The service test and the load of a calibration record stop the
// conversion while they test the memory; an exception (out of memory) at
// their self-test goes on to the caller with the conversion running again.
TEST_F(Kx858Rig, AnExceptionInAServiceTestOrALoadConvertsAgain)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    ASSERT_EQ(Calibrate(memory).Get(), TRcCalStatus::CalSucceed);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(memory.CalSaveTo(out).GetCode(), VI_SUCCESS);
    TestCalPayload payload;
    ASSERT_EQ(payload.Open(out).GetCode(), VI_SUCCESS);
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"service test", [&] { memory.TestDDrMemory(1, 90, -80, nullptr, nullptr); }},
        {"load", [&] { memory.CalLoadFrom(payload.in); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first self-test only: the conversion's write comes after it.
        bool thrown = false;
        fpga.onSelfTest = [&thrown] {
            if (!thrown) {
                thrown = true;
                throw std::bad_alloc();
            }
        };
        EXPECT_THROW(c.call(), std::bad_alloc);
        fpga.onSelfTest = nullptr;
        EXPECT_NE(device.LastWritten(kx858DPortSetting) & (3u << 20), 0u);
    }
}

TEST_F(Kx858Rig, RecordRoundTripRestoresThePositionAndChecksIt)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    ASSERT_EQ(Calibrate(memory).Get(), TRcCalStatus::CalSucceed);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(memory.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out.GetLength(), 20u);

    TestCalPayload payload;
    ASSERT_EQ(payload.Open(out).GetCode(), VI_SUCCESS);
    Kx858Rig::memory.reset();
    TRcDDrMemoryLikeKX858& loaded = Memory();
    const int32_t selfTestsBefore = fpga.selfTests;
    EXPECT_EQ(loaded.CalLoadFrom(payload.in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckSuccess);
    EXPECT_EQ(loaded.GetX(), 80);
    EXPECT_EQ(loaded.GetY(), -85);
    EXPECT_EQ(loaded.GetXCalWindow(), 128);
    EXPECT_EQ(loaded.GetYCalWindow(), 114);
    EXPECT_EQ(fpga.selfTests, selfTestsBefore + 1);

    // Any error, even within the tolerance, fails the check.
    TestCalPayload again;
    ASSERT_EQ(again.Open(out).GetCode(), VI_SUCCESS);
    fpga.errors = [](int32_t, int32_t) { return 1u; };
    EXPECT_EQ(loaded.CalLoadFrom(again.in).GetCode(), MORVANE_ERROR_SELFCHECK_MEMORY);
}

// A simulated board answers the self-test's counters with numbers that are
// no errors of any memory: the record of a simulated memory loads as that
// memory's self-check passed it, the test still run at the loaded position.
TEST_F(Kx858SimulatedRig, ASimulatedMemoryLoadsItsRecordWhateverItsSelfTestCounts)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(memory.CalSaveTo(out).GetCode(), VI_SUCCESS);
    TestCalPayload payload;
    ASSERT_EQ(payload.Open(out).GetCode(), VI_SUCCESS);
    fpga.errors = [](int32_t, int32_t) { return 12u << 16; };
    const int32_t selfTestsBefore = fpga.selfTests;
    EXPECT_EQ(memory.CalLoadFrom(payload.in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(fpga.selfTests, selfTestsBefore + 1);
    EXPECT_EQ(memory.GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckSuccess);
}

TEST_F(Kx858Rig, ServiceTestRunsAtTheGivenPosition)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    PassInside(0, 100, -100, 0);
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    EXPECT_EQ(memory.TestDDrMemory(1, 120, -40, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(errorsA, 50);
    EXPECT_EQ(errorsB, 50);
    EXPECT_EQ(fpga.x, 120);
    EXPECT_EQ(memory.TestDDrMemory(0, 50, -40, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(errorsA, 0);
    EXPECT_EQ(memory.TestDDrMemory(-1, 0, 0, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(memory.GetX(), 81);
}

// In the modes that feed an FPGA the setup keeps the chip's conversion off.
// The memory stops the conversion for its own tests and lets it run again
// afterwards as the setup had it: switched on, the chip's next start of the
// same setup would write its D-port with the conversion on.
TEST_F(Kx858Rig, TheMemorysOwnTestsLeaveTheConversionAsTheSetupHadIt)
{
    desc.SetMemDepthPerChanInSamples(uint64_t{1} << 30, 1000);
    desc.values.addedModes = 1u << TRcDescBoardA::AcqFpgaDDr2 | 1u << TRcDescBoardA::AcqFpgaInternal;
    UTlAttrList setupList{1};
    TestRcInstrSetup setups(setupList, desc);
    const TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    TRcChannelSetup& channel = setups.AddChannel(chanDesc);
    ASSERT_LT(setups.acq.MaskAcqModes(~0u).GetSeverity(), 2);
    TRcCalBinFileBufferOut record;
    TRcDDrMemoryLikeKX858& memory = CheckedWithRecord(record);
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    HW_ListExec list("Reset");
    const OwnTest cases[] = {
        {"service test", [&] { memory.TestDDrMemory(0, 90, -70, &errorsA, &errorsB); }},
        {"service reset", [&] { memory.TestDDrMemory(-1, 0, 0, &errorsA, &errorsB); }},
        {"calibration", [&] { Calibrate(memory); }},
        {"calibration load",
         [&] {
             TestCalPayload payload;
             ASSERT_EQ(payload.Open(record).GetCode(), VI_SUCCESS);
             memory.CalLoadFrom(payload.in);
         }},
        {"self-check", [&] { memory.SelfCheck(); }},
        {"reset", [&] { memory.Reset(list); }},
    };
    for (const int32_t mode :
         {TRcDescBoardA::AcqDigitizer, TRcDescBoardA::AcqFpgaDDr2, TRcDescBoardA::AcqFpgaInternal}) {
        setups.acq.SetAcqMode(mode);
        ASSERT_LT(setups.Update().GetSeverity(), 2);
        ASSERT_EQ(setups.acq.GetAcqMode(UTlVar::Status::Coherent), mode);
        tor866->ConfigureForNewSetup(channel, setups.luv, setups.zkbus, *setups.tb, setups.conf,
                                     setups.trigger, setups.acq, TRcBoardDelay());
        tor866->ConfigureForSetupReload();
        const uint32_t shadow = tor866->GetDPortShadow();
        const uint32_t reloaded = tor866->Reg(TRcTOR866::DPortSetting).RequestedVal();
        for (const OwnTest& c : cases) {
            c.run();
            EXPECT_EQ(tor866->GetDPortShadow(), shadow) << c.what << " in mode " << mode;
            tor866->ConfigureForSetupReload();
            EXPECT_EQ(tor866->Reg(TRcTOR866::DPortSetting).RequestedVal(), reloaded)
                << c.what << " in mode " << mode;
        }
    }
}

// The same tests where the memory runs out part way: they stop the
// conversion first, and the one that ends there leaves it as it found it.
// Left stopped, the chip's next start of the setup wrote its D-port so.
TEST_F(Kx858Rig, TheMemorysOwnTestsThatRunOutOfMemoryLeaveTheConversionAsItWas)
{
    TRcCalBinFileBufferOut record;
    TRcDDrMemoryLikeKX858& memory = CheckedWithRecord(record);
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    HW_ListExec list("Reset");
    std::unique_ptr<TestCalPayload> payload;
    const OwnTest cases[] = {
        {"self-check", [&] { memory.SelfCheck(); }},
        {"reset", [&] { memory.Reset(list); }},
        {"service test", [&] { memory.TestDDrMemory(0, 90, -70, &errorsA, &errorsB); }},
        {"service reset", [&] { memory.TestDDrMemory(-1, 0, 0, &errorsA, &errorsB); }},
        {"calibration load", [&] { memory.CalLoadFrom(payload->in); }},
    };
    ASSERT_TRUE(tor866->IsPortDConversionEnabled());
    const uint32_t shadow = tor866->GetDPortShadow();
    for (const OwnTest& c : cases) {
        // Each case starts converting, whatever the one before left.
        tor866->PortDConversionEnabled(true);
        ASSERT_EQ(tor866->GetDPortShadow(), shadow);
        // Each load reads a record of its own, opened before the failures
        // are armed.
        const auto open = [&] {
            payload = std::make_unique<TestCalPayload>();
            ASSERT_EQ(payload->Open(record).GetCode(), VI_SUCCESS);
        };
        open();
        const long failures = failing_allocations::EachAllocationFailing(c.run, [&](long number) {
            EXPECT_EQ(tor866->GetDPortShadow(), shadow) << c.what << ", allocation " << number;
            open();
        });
        EXPECT_GT(failures, 0) << c.what;
    }
}

// A reset that runs out of memory once its pulse has put the phases back
// at the reset position books them there, as a reset that ends does: left
// where they were before, every later move would start from phases the
// memory no longer holds. One that runs out inside the pulse still sends
// it whole, and books them there too.
TEST_F(Kx858Rig, AResetThatRunsOutOfMemoryBooksThePhasesWhereTheMemoryHasThem)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    UTlAttrList secondList{1};
    TRcTOR866 second(secondList, ini, desc, &device.GetControl(), nullptr, 0, 1, false);
    HW_ListExec list("Reset");
    const OwnTest cases[] = {
        {"reset", [&] { memory.Reset(list); }},
        {"self-check", [&] { memory.SelfCheck(); }},
    };
    // The phases move through the first chip alone: a second chip's reset
    // that runs out of memory after the first one's pulse books them there
    // too.
    for (TRcTOR866* secondChip : {static_cast<TRcTOR866*>(nullptr), &second}) {
        memory.SetTor866Nb1(secondChip);
        SCOPED_TRACE(secondChip != nullptr ? "two chips" : "one chip");
        for (const OwnTest& c : cases) {
            ASSERT_TRUE(memory.Move(9, 11));
            const long failures = failing_allocations::EachAllocationFailing(c.run, [&](long number) {
                EXPECT_EQ(device.LastWritten(kx858DPortSetting) & kx858DPortReset, 0u)
                    << c.what << ", allocation " << number;
                EXPECT_EQ(memory.GetX(), fpga.x) << c.what << ", allocation " << number;
                EXPECT_EQ(memory.GetY(), fpga.y) << c.what << ", allocation " << number;
                ASSERT_EQ(memory.Reset(list).GetCode(), VI_SUCCESS);
                ASSERT_TRUE(memory.Move(9, 11));
            });
            EXPECT_GT(failures, 0) << c.what;
        }
    }
    memory.SetTor866Nb1(nullptr);
}

// A memory behind two chips resets through both: a reset that runs out of
// memory in the first chip's pulse still sends the second chip's, or the
// part of the memory behind it kept its phases while the reset booked them
// at the reset position.
TEST_F(Kx858Rig, AResetThatRunsOutOfMemoryInTheFirstChipsPulseStillResetsTheSecond)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    TRcTOR866 second(attributes, ini, desc, &device.GetControl(), nullptr, 0, 1, false);
    memory.SetTor866Nb1(&second);
    // The second chip's registers follow the first's.
    const uint32_t secondDPortSetting = kx858DPortSetting + 0x100;
    std::array<int32_t, 2> pulses{};
    const auto model = device.written;
    device.written = [&](uint32_t address, uint32_t value) {
        if ((value & kx858DPortReset) != 0 &&
            (address == kx858DPortSetting || address == secondDPortSetting)) {
            ++pulses[address == kx858DPortSetting ? 0 : 1];
        }
        if (model) {
            model(address, value);
        }
    };
    HW_ListExec list("Reset");
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            pulses = {};
            memory.Reset(list);
        },
        [&](long number) {
            EXPECT_EQ(pulses[0] > 0, pulses[1] > 0) << "allocation " << number;
            EXPECT_EQ(device.LastWritten(secondDPortSetting) & kx858DPortReset, 0u)
                << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
    memory.SetTor866Nb1(nullptr);
    device.written = model;
}

// A memory behind two chips stops the conversion of both for its own tests:
// a test that runs out of memory as it lets the first chip convert again
// still lets the second, or the second chip's next start of the setup wrote
// its D-port without the conversion.
TEST_F(Kx858Rig, TheMemorysOwnTestsThatRunOutOfMemoryLetBothChipsConvertAgain)
{
    TRcDDrMemoryLikeKX858& memory = Checked();
    TRcTOR866 second(attributes, ini, desc, &device.GetControl(), nullptr, 0, 1, false);
    memory.SetTor866Nb1(&second);
    HW_ListExec list("Reset");
    const OwnTest cases[] = {
        {"self-check", [&] { memory.SelfCheck(); }},
        {"reset", [&] { memory.Reset(list); }},
    };
    ASSERT_TRUE(tor866->IsPortDConversionEnabled());
    ASSERT_TRUE(second.IsPortDConversionEnabled());
    const std::array<uint32_t, 2> shadows{tor866->GetDPortShadow(), second.GetDPortShadow()};
    for (const OwnTest& c : cases) {
        const long failures = failing_allocations::EachAllocationFailing(c.run, [&](long number) {
            EXPECT_EQ(tor866->GetDPortShadow(), shadows[0]) << c.what << ", allocation " << number;
            EXPECT_EQ(second.GetDPortShadow(), shadows[1]) << c.what << ", allocation " << number;
            tor866->PortDConversionEnabled(true);
            second.PortDConversionEnabled(true);
        });
        EXPECT_GT(failures, 0) << c.what;
    }
    memory.SetTor866Nb1(nullptr);
}

// A setup that leaves the D-port out still sends the chip's direct D-port
// registers with every start. The memory's own port-D accesses must not
// leave their address and word there: the last move's phase-shift request
// would go to the memory again at every start of the setup, moving the
// phases away from where the memory's bookkeeping has them.
TEST_F(Kx858Rig, StartsOfASetupWithoutTheDPortSendTheMemoryNoPhaseShift)
{
    UTlAttrList setupList{1};
    TestRcInstrSetup setups(setupList, desc);
    const TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    TRcChannelSetup& channel = setups.AddChannel(chanDesc);
    TRcDDrMemoryLikeKX858& memory = Checked();
    tor866->AddToDigLoadLists(&device.GetControl());
    ASSERT_LT(setups.Update().GetSeverity(), 2);
    tor866->ConfigureForNewSetup(channel, setups.luv, setups.zkbus, *setups.tb, setups.conf, setups.trigger,
                                 setups.acq, TRcBoardDelay());
    ASSERT_LT(DDrStatus(device.GetControl().Load("FullSetup")).GetSeverity(), 2);
    ASSERT_TRUE(memory.Move(5, 7));
    const size_t requests = fpga.shiftRequests.size();
    const int32_t x = fpga.x;
    const int32_t y = fpga.y;
    for (const char* list : {"ReloadSetup", "FullSetup"}) {
        tor866->ConfigureForSetupReload();
        ASSERT_LT(DDrStatus(device.GetControl().Load(list)).GetSeverity(), 2);
        EXPECT_EQ(fpga.shiftRequests.size(), requests) << list;
        EXPECT_EQ(fpga.x, x) << list;
        EXPECT_EQ(fpga.y, y) << list;
    }
    EXPECT_EQ(memory.GetY() - TRcDDrMemoryLikeKX858::ResetY, fpga.y - TRcDDrMemoryLikeKX858::ResetY);
}

TEST_F(Kx858Rig, MemoryOfTheSecondControllerCarriesItsOwnNames)
{
    TRcTOR866 chip(attributes, ini, desc, &device.GetControl(), nullptr, 0, 0, false);
    TRcDDrMemoryLikeKX858 second(parts, calParts, attributes, &chip, &device.GetControl(),
                                 TRcDDrMemoryA::PositionCD);
    EXPECT_EQ(second.TRcPart::GetId(), TRcPart::IdDDrMemory0 + 1);
    EXPECT_EQ(second.TRcCal::GetId(), TRcCal::IdDDrMemory01);
    EXPECT_STREQ(second.GetPositionName(), "DDR Memory Controller C_D");
    int32_t value = 0;
    EXPECT_EQ(attributes.GetAttrLong(0, "ddrMemC_D X Max", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 140);
    EXPECT_EQ(attributes.GetAttrLong(0, "ddrMemA_B X Max", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
}

} // namespace kx858_test

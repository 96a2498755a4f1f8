#include "DDrFpgaFirmwareGeneric.h"
#include "DDrLogicDevFPGA.h"
#include "DDrMemoryTestRig.h"
#include "FailingAllocationsScope.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcDDrMemoryLikeHZ896.h"
#include "TestCalPart.h"
#include "TestCalPayload.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace hz896_test {

// The DDR logic of the board FPGA, in the coordinates the driver uses once
// the phases are centred (a phase limit at -255 and +256): the phases
// follow the shift requests up to their limits, and a self-test counts the
// errors of the phases.
struct Hz896Fpga
{
    bool ready = true;
    int32_t x = 0;
    int32_t y = 0;
    std::function<uint32_t(int32_t, int32_t)> errors = [](int32_t, int32_t) { return 0u; };
    std::vector<std::pair<int32_t, int32_t>> tested;
    std::function<void()> onSelfTest;
    int32_t largestRequest = 0;
    // Reads a shift stays busy, for the next `slowShifts` requests.
    int32_t shiftReads = 0;
    int32_t slowShifts = 0;
    int32_t busyReads = 0;

    static constexpr int32_t Lower = -255;
    static constexpr int32_t Upper = 256;
    uint32_t lastErrors = 0;

    static int32_t Apply(int32_t& phase, uint32_t field)
    {
        const int32_t steps = static_cast<int32_t>(field & 0xFF) * ((field & 0x100) != 0 ? 1 : -1);
        phase = std::clamp(phase + steps, Lower, Upper);
        return steps < 0 ? -steps : steps;
    }
    void Write(int32_t reg, uint32_t value)
    {
        if (reg == TRcDDrMemoryLikeHZ896::RegShift) {
            largestRequest = std::max({largestRequest, Apply(x, value & 0xFFFF), Apply(y, value >> 16)});
            busyReads = slowShifts > 0 ? shiftReads : 0;
            slowShifts = std::max(slowShifts - 1, 0);
        } else if (reg == TRcDDrMemoryLikeHZ896::RegSelfTestA) {
            tested.emplace_back(x, y);
            lastErrors = errors(x, y);
            if (onSelfTest) {
                onSelfTest();
            }
        }
    }
    uint32_t Read(int32_t reg)
    {
        switch (reg) {
        case TRcDDrMemoryLikeHZ896::RegReadyA:
        case TRcDDrMemoryLikeHZ896::RegReadyB:
            return ready ? 1 : 0;
        case TRcDDrMemoryLikeHZ896::RegCheck:
            return ready ? 1u << 17 : 0;
        case TRcDDrMemoryLikeHZ896::RegErrorsA:
        case TRcDDrMemoryLikeHZ896::RegErrorsB:
            return lastErrors;
        case TRcDDrMemoryLikeHZ896::RegShift: {
            uint32_t busy = 0;
            if (busyReads > 0) {
                --busyReads;
                busy = TRcDDrMemoryLikeHZ896::XBusyBit | TRcDDrMemoryLikeHZ896::YBusyBit;
            }
            return busy | (x == Lower || x == Upper ? 1u << 1 : 0) |
                   (y == Lower || y == Upper ? 1u << 17 : 0);
        }
        default:
            return 0;
        }
    }
};

class Hz896Rig : public DDrMemoryTestRig
{
protected:
    explicit Hz896Rig(DDrDevice::BusType bus = DDrDevice::BusPCI)
        : DDrMemoryTestRig(bus), fpgaDevice(&device.GetControl(), 0, MvFPGATypeXC2VP7, 1, 0),
          memory(parts, calParts, attributes, &fpgaDevice, &device.GetControl(), TRcDDrMemoryA::PositionAB)
    {
        for (int32_t reg = 0; reg < 128; ++reg) {
            userRegs[static_cast<uint32_t>(fpgaDevice.GetFirmwareP()->GetUserRegP(reg)->GetAddress())] = reg;
        }
        device.written = [this](uint32_t address, uint32_t value) {
            if (const auto reg = userRegs.find(address); reg != userRegs.end()) {
                fpga.Write(reg->second, value);
            }
        };
        device.answer = [this](uint32_t address) -> std::optional<uint32_t> {
            if (const auto reg = userRegs.find(address); reg != userRegs.end()) {
                return fpga.Read(reg->second);
            }
            return std::nullopt;
        };
    }

    // The memory passes inside the rectangle and fails with 9 errors
    // outside.
    void PassInside(int32_t xLow, int32_t xHigh, int32_t yLow, int32_t yHigh)
    {
        fpga.errors = [=](int32_t x, int32_t y) {
            return x >= xLow && x <= xHigh && y >= yLow && y <= yHigh ? 0u : 9u;
        };
    }
    TRcCalStatus CheckedCalibration(bool verbose = true)
    {
        EXPECT_EQ(memory.SelfCheck().GetCode(), VI_SUCCESS);
        return Calibrate(memory, verbose);
    }

    Hz896Fpga fpga;
    std::map<uint32_t, int32_t> userRegs;
    DDrLogicDevFPGA fpgaDevice;
    TRcDDrMemoryLikeHZ896 memory;
};

class Hz896SimulatedRig : public Hz896Rig
{
protected:
    Hz896SimulatedRig() : Hz896Rig(DDrDevice::BusSimulated) {}
};

TEST_F(Hz896Rig, SelfCheckOfAMemoryThatIsNotReadyIsAWarning)
{
    EXPECT_EQ(memory.SelfCheck().GetCode(), VI_SUCCESS);
    EXPECT_EQ(memory.GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckSuccess);
    fpga.ready = false;
    EXPECT_EQ(memory.SelfCheck().GetCode(), MORVANE_WARN_SELFCHECK_MEMORY);
    EXPECT_EQ(memory.GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckFailed);
    // The board calibrates with a warning, not as if all were well.
    EXPECT_EQ(Calibrate(memory).Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_EQ(Log(), "DDR Memory Controller A_B\r\n\tSelftest at Init was failed, skip calibration.\r\n");
    EXPECT_TRUE(fpga.tested.empty());
}

// A module gone off the bus answers every read with all bits set: its
// ready and check words then pass nothing, alone or together.
TEST_F(Hz896Rig, SelfCheckThatReadsAllOnesFails)
{
    struct Case
    {
        std::vector<int32_t> lost;
    };
    const std::vector<Case> cases{
        {{TRcDDrMemoryLikeHZ896::RegReadyA, TRcDDrMemoryLikeHZ896::RegReadyB,
          TRcDDrMemoryLikeHZ896::RegCheck}},
        {{TRcDDrMemoryLikeHZ896::RegReadyA}},
        {{TRcDDrMemoryLikeHZ896::RegReadyB}},
        {{TRcDDrMemoryLikeHZ896::RegCheck}},
    };
    for (const Case& c : cases) {
        device.answer = [this, &c](uint32_t address) -> std::optional<uint32_t> {
            const auto reg = userRegs.find(address);
            if (reg == userRegs.end()) {
                return std::nullopt;
            }
            if (std::find(c.lost.begin(), c.lost.end(), reg->second) != c.lost.end()) {
                return 0xFFFFFFFFu;
            }
            return fpga.Read(reg->second);
        };
        EXPECT_EQ(memory.SelfCheck().GetCode(), MORVANE_WARN_SELFCHECK_MEMORY)
            << c.lost.size() << " " << c.lost[0];
        EXPECT_EQ(memory.GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckFailed)
            << c.lost.size() << " " << c.lost[0];
    }
}

TEST_F(Hz896SimulatedRig, SimulatedSelfCheckSucceedsWhateverItReads)
{
    fpga.ready = false;
    EXPECT_EQ(memory.SelfCheck().GetCode(), VI_SUCCESS);
    EXPECT_EQ(memory.GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckSuccess);
}

TEST_F(Hz896Rig, MemoryThatNeverRanItsSelfCheckCalibratesWithAWarning)
{
    EXPECT_EQ(Calibrate(memory).Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_TRUE(fpga.tested.empty());
}

TEST_F(Hz896Rig, GoToMiddleFindsWhereThePhasesStood)
{
    fpga.x = 30;
    fpga.y = -200;
    int32_t xInitial = 0;
    int32_t yInitial = 0;
    EXPECT_TRUE(memory.MoveToCenter(xInitial, yInitial));
    EXPECT_EQ(xInitial, 29);
    EXPECT_EQ(yInitial, -201);
    EXPECT_EQ(fpga.x, 0);
    EXPECT_EQ(fpga.y, 0);
    EXPECT_EQ(memory.GetX(), 0);
    EXPECT_TRUE(memory.IsCentred());
}

// A step down whose request fails moved neither phase: counted, it would
// put the middle found one step off the phases' own. A state read that
// fails is read again, and the step it waits for was made.
TEST_F(Hz896Rig, GoToMiddleCountsOnlyTheStepsTheMemoryMade)
{
    struct Case
    {
        const char* what;
        uint32_t failing;
    };
    // A step is its request, then its state reads.
    for (const Case& c : {Case{"first request", 0}, Case{"first state read", 1}, Case{"second request", 2}}) {
        fpga.x = 30;
        fpga.y = -200;
        device.FailRequest(c.failing, MORVANE_ERROR_IO_WRITE);
        int32_t xInitial = 0;
        int32_t yInitial = 0;
        EXPECT_TRUE(memory.MoveToCenter(xInitial, yInitial)) << c.what;
        EXPECT_EQ(xInitial, 29) << c.what;
        EXPECT_EQ(yInitial, -201) << c.what;
        EXPECT_EQ(fpga.x, 0) << c.what;
        EXPECT_EQ(fpga.y, 0) << c.what;
    }
}

// A go-to-middle that runs out of memory leaves the phases somewhere on
// their walk, away from the middle the memory had before: the next service
// test finds the middle again, instead of moving from the old one to
// phases it never reaches.
TEST_F(Hz896Rig, AGoToMiddleThatRunsOutOfMemoryIsFoundAgainByTheNextTest)
{
    const auto nearTheLowerLimits = [this] {
        int32_t xInitial = 0;
        int32_t yInitial = 0;
        ASSERT_TRUE(memory.MoveToCenter(xInitial, yInitial));
        ASSERT_TRUE(memory.Move(-250, -250));
    };
    nearTheLowerLimits();
    const long failures = failing_allocations::EachAllocationFailing(
        [this] {
            int32_t xInitial = 0;
            int32_t yInitial = 0;
            memory.MoveToCenter(xInitial, yInitial);
        },
        [&](long number) {
            int32_t errorsA = 0;
            int32_t errorsB = 0;
            EXPECT_EQ(memory.TestDDrMemory(0, 20, 30, &errorsA, &errorsB).GetCode(), VI_SUCCESS) << number;
            ASSERT_FALSE(fpga.tested.empty());
            EXPECT_EQ(fpga.tested.back(), (std::pair<int32_t, int32_t>{20, 30})) << "allocation " << number;
            nearTheLowerLimits();
        });
    EXPECT_GT(failures, 0);
}

TEST_F(Hz896Rig, AShiftSeenDoneAtItsLastReadsIsBooked)
{
    struct Case
    {
        int32_t busyReads;
        bool moved;
    };
    // Done at the 9,999th, 10,000th and 10,001st read; still busy at the
    // last read.
    int32_t x = 0;
    for (const Case& c : {Case{9998, true}, Case{9999, true}, Case{10000, true}, Case{10001, false}}) {
        fpga.shiftReads = c.busyReads;
        fpga.slowShifts = 1;
        EXPECT_EQ(memory.Move(3, 0), c.moved) << c.busyReads;
        x += c.moved ? 3 : 0;
        EXPECT_EQ(memory.GetX(), x) << c.busyReads;
    }
}

// A shift request that fails reaches nothing, and a state read that fails
// is no answer: neither books a move the memory did not make.
TEST_F(Hz896Rig, AMoveWhoseRequestOrStateReadFailsIsNotBooked)
{
    struct Case
    {
        uint32_t failing;
        int32_t x;
    };
    // The request goes first, then the state reads; the shift stays busy in
    // every state that is read.
    for (const Case& c : {Case{0, 0}, Case{1, 3}}) {
        fpga.shiftReads = 20000;
        fpga.slowShifts = 1;
        device.FailRequest(c.failing, MORVANE_ERROR_IO_READ);
        EXPECT_FALSE(memory.Move(3, 0)) << c.failing;
        EXPECT_EQ(fpga.x, c.x) << c.failing;
        EXPECT_EQ(memory.GetX(), 0) << c.failing;
        fpga.x = 0;
    }
}

// A self-test that was not started, or whose state or error count was not
// read, did not complete: it counts none of its errors as none.
TEST_F(Hz896Rig, ASelfTestWhoseRequestsFailCountsNoErrorsAsNone)
{
    struct Case
    {
        uint32_t failing;
        int32_t errorsA;
        int32_t errorsB;
    };
    fpga.errors = [](int32_t, int32_t) { return 9u; };
    // The requests of a self-test: the start, the states, then the error
    // counts of A and B. A state read that fails is read again at the next
    // poll.
    for (const Case& c : {Case{0, -1, -1}, Case{1, 9, 9}, Case{2, -1, 9}, Case{3, 9, -1}, Case{4, 9, 9}}) {
        device.FailRequest(c.failing, MORVANE_ERROR_IO_READ);
        int32_t errorsA = 0;
        int32_t errorsB = 0;
        memory.ErrorsOnSelfTest(TRcDDrMemoryA::Short, false, log, errorsA, errorsB);
        EXPECT_EQ(errorsA, c.errorsA) << c.failing;
        EXPECT_EQ(errorsB, c.errorsB) << c.failing;
        device.FailRequest(1000000, VI_SUCCESS);
    }
}

TEST_F(Hz896Rig, GoToMiddleGoesOnAfterAStepSeenDoneAtItsLastReads)
{
    struct Case
    {
        int32_t busyReads;
        int32_t xInitial;
        int32_t yInitial;
    };
    // The first step done at the 1,000th and 1,001st read; still busy at
    // the last read, which ends the walk after that step.
    for (const Case& c : {Case{999, 29, -201}, Case{1000, 29, -201}, Case{1001, -254, -254}}) {
        fpga.x = 30;
        fpga.y = -200;
        fpga.shiftReads = c.busyReads;
        fpga.slowShifts = 1;
        int32_t xInitial = 0;
        int32_t yInitial = 0;
        memory.MoveToCenter(xInitial, yInitial);
        EXPECT_EQ(xInitial, c.xInitial) << c.busyReads;
        EXPECT_EQ(yInitial, c.yInitial) << c.busyReads;
    }
}

TEST_F(Hz896Rig, CoarseSearchVisitsASevenBySevenGridThenGoesBack)
{
    fpga.x = -120;
    fpga.y = -150;
    fpga.errors = [](int32_t, int32_t) { return 9u; };
    EXPECT_EQ(CheckedCalibration().Get(), TRcCalStatus::CalFailed);
    std::vector<std::pair<int32_t, int32_t>> grid;
    for (int32_t x = 16; x <= 208; x += 32) {
        for (int32_t y = 16; y <= 208; y += 32) {
            grid.emplace_back(x, y);
        }
    }
    EXPECT_EQ(fpga.tested, grid);
    EXPECT_TRUE(Logged("\tSequential Search with Big Steps -> FAILED.\r\n"));
    EXPECT_TRUE(Logged("FAILED, DDR Memory Controller A_B, did not find a correct DCM phase position."));
    // Back where the phases stood (go-to-middle counts one step less than
    // the phases moved): a move of 361 steps in X, sent in requests of at
    // most 255.
    EXPECT_EQ(memory.GetX(), memory.GetInitialX());
    EXPECT_EQ(fpga.x, -121);
    EXPECT_EQ(fpga.y, -151);
    EXPECT_EQ(fpga.largestRequest, 255);
}

TEST_F(Hz896Rig, CrossSearchSettlesInTheMiddleOfTheWindow)
{
    fpga.x = 71;
    fpga.y = 81;
    PassInside(40, 120, 60, 100);
    EXPECT_EQ(CheckedCalibration().Get(), TRcCalStatus::CalSucceed) << Log();
    EXPECT_TRUE(Logged("\tFound Top at Y = 104\r\n"));
    EXPECT_TRUE(Logged("\tFound Bottom at Y = 56\r\n"));
    EXPECT_TRUE(Logged("\tFound Right at X = 124\r\n"));
    EXPECT_TRUE(
        Logged("\tFound Left at X = 36. Ended 'Cross Search with Fine Steps'. Range is 88 Width and 44 "
               "Height\r\n"));
    EXPECT_EQ(memory.GetX(), 80);
    EXPECT_EQ(memory.GetY(), 78);
    EXPECT_EQ(memory.GetXCalWindow(), 88);
    EXPECT_EQ(memory.GetYCalWindow(), 44);
    EXPECT_TRUE(Logged("\tFinal Memory Check at pos X = 80, Y = 78 -> Success.\r\n"));
}

TEST_F(Hz896Rig, SmallOrFarWindowsCalibrateWithAWarning)
{
    struct Case
    {
        int32_t xHigh;
        int32_t startX;
        const char* line;
    };
    const Case cases[] = {
        {60, 51,
         "WarningSuccess, DDR Memory Controller A_B, DCM calibration found too small ranges Width = 28, "
         "Height = 44"},
        {120, -150,
         "WarningSuccess, DDR Memory Controller A_B, DCM calibration found that calibrated values X = "
         "80, Y = 78 are too far from initial values (expected X = -151 +/-40, Y = 80 +/-25)."},
    };
    for (const Case& c : cases) {
        fpga.x = c.startX;
        fpga.y = 81;
        lines.clear();
        PassInside(40, c.xHigh, 60, 100);
        EXPECT_EQ(CheckedCalibration(false).Get(), TRcCalStatus::CalWarningSuccess) << Log();
        EXPECT_TRUE(Logged(c.line)) << Log();
    }
}

TEST_F(Hz896Rig, ACancelDuringTheCoarseSearchGoesBack)
{
    fpga.x = 10;
    fpga.y = 20;
    fpga.errors = [](int32_t, int32_t) { return 9u; };
    fpga.onSelfTest = [this] {
        if (fpga.tested.size() == 3) {
            progress.Cancel();
        }
    };
    EXPECT_EQ(CheckedCalibration().Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(fpga.tested.size(), 3u);
    EXPECT_EQ(fpga.x, 9);
    EXPECT_EQ(fpga.y, 19);
}

// An exception (out of memory) at a self-test of the coarse search, of the
// cross search or at the final check goes on to the caller; the phases are
// back in the middle found first, as after a search that found nothing.
TEST_F(Hz896Rig, AnExceptionPartWayGoesBackToTheMiddle)
{
    for (const size_t failing : {size_t{1}, size_t{30}, size_t{0}}) {
        SCOPED_TRACE(failing);
        fpga.x = 10;
        fpga.y = 20;
        PassInside(-30, 50, -10, 50);
        fpga.tested.clear();
        fpga.onSelfTest = nullptr;
        ASSERT_GE(CheckedCalibration(false).Get(), TRcCalStatus::CalWarningSuccess) << Log();
        ASSERT_NE(memory.GetX(), 9);
        // 0 stands for the last self-test of a whole calibration.
        const size_t last = fpga.tested.size();
        fpga.x = 10;
        fpga.y = 20;
        fpga.tested.clear();
        fpga.onSelfTest = [this, at = failing == 0 ? last : failing] {
            if (fpga.tested.size() == at) {
                throw std::bad_alloc();
            }
        };
        EXPECT_EQ(memory.SelfCheck().GetCode(), VI_SUCCESS);
        const TRcCalFlags flags(0, -1, 0, nullptr);
        progress.Start();
        EXPECT_THROW(memory.Calibrate(flags, setup, measures, log, 0, 25.0, progress), std::bad_alloc);
        progress.End();
        fpga.onSelfTest = nullptr;
        EXPECT_EQ(fpga.x, 9);
        EXPECT_EQ(fpga.y, 19);
        EXPECT_EQ(memory.GetX(), 9);
        EXPECT_EQ(memory.GetY(), 19);
    }
}

TEST_F(Hz896Rig, ServiceTestCentresFirstAndGoesBackOnRequest)
{
    fpga.x = -40;
    fpga.y = 5;
    PassInside(0, 50, 0, 50);
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    EXPECT_EQ(memory.TestDDrMemory(1, 20, 30, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(fpga.tested, (std::vector<std::pair<int32_t, int32_t>>{{20, 30}}));
    EXPECT_EQ(errorsA, 0);
    EXPECT_EQ(memory.TestDDrMemory(0, 100, 30, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(errorsB, 9);
    EXPECT_EQ(memory.TestDDrMemory(-1, 0, 0, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(fpga.x, -41);
    EXPECT_EQ(fpga.y, 4);
}

// The memory keeps no calibration record, yet it stands in the board's
// calibration part list: the board's file holds an empty block for it and
// the parts after it, and loads back whole. A record refused as not
// supported ended the list, and the board saved no file at all.
TEST_F(Hz896Rig, TheCalibrationFileHoldsAnEmptyBlockForTheMemory)
{
    std::vector<std::string> journal;
    TestCalPart after(TRcCal::IdDDrMemory01, journal);
    after.block = {0x5A, 0xA5};
    calParts.Add(&after);
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(calParts.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(TestCalPayload::BytesOf(out),
              (std::vector<uint8_t>{TRcCal::IdDDrMemory00, 0x0A, TRcCal::IdDDrMemory01, 0x5A, 0xA5, 0x0A}));
    TestCalPayload payload;
    ASSERT_EQ(payload.Open(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(calParts.CalLoadFrom(payload.in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(after.loaded, after.block);
    calParts.Remove(&after);
}

TEST_F(Hz896Rig, WithoutItsUserRegistersTheMemoryAnswersNotSupported)
{
    DDrLogicDevFPGA small(&device.GetControl(), 1, MvFPGATypeXC2VP7, 0, 0);
    TRcDDrMemoryLikeHZ896 orphan(parts, calParts, attributes, &small, &device.GetControl(),
                                 TRcDDrMemoryA::PositionCD);
    EXPECT_EQ(orphan.SelfCheck().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(orphan.Move(1, 1));
    int32_t errorsA = 0;
    EXPECT_EQ(orphan.TestDDrMemory(0, 0, 0, &errorsA, nullptr).GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(errorsA, -3);
}

} // namespace hz896_test

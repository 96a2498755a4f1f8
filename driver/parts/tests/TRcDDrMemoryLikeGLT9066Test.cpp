#include "DDrFpgaFirmwareGltComm.h"
#include "DDr2MemoryTestRig.h"
#include "HW_ListExec.h"
#include "HW_RegInd32Bit.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcDDr2Registers.h"
#include "TRcDDrMemoryLikeGLT9066.h"
#include "TRcLUVSetup.h"
#include "TestCalPayload.h"

#include <array>
#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>

namespace glt9066_test {

class Glt9066Rig : public DDr2MemoryTestRig
{
protected:
    explicit Glt9066Rig(DDrDevice::BusType bus = DDrDevice::BusPCI)
        : DDr2MemoryTestRig(bus), comm(desc, &device.GetControl()),
          memory(parts, calParts, attributes, &device.GetControl(), &comm, TRcDDrMemoryA::PositionAB)
    {
        const std::pair<DDrFpgaFirmwareGltComm::Register, pcimodel::Ddr2Controller::Role> roles[] = {
            {DDrFpgaFirmwareGltComm::DDrCtrlA, pcimodel::Ddr2Controller::Control},
            {DDrFpgaFirmwareGltComm::DDrStatusA, pcimodel::Ddr2Controller::Status},
            {DDrFpgaFirmwareGltComm::DDrMemCfgA, pcimodel::Ddr2Controller::Configuration},
            {DDrFpgaFirmwareGltComm::DDrErrCountA, pcimodel::Ddr2Controller::ErrorCount},
            {DDrFpgaFirmwareGltComm::DcmCS, pcimodel::Ddr2Controller::Dcm}};
        for (const auto& [reg, role] : roles) {
            const auto* paged = dynamic_cast<HW_RegInd32Bit*>(comm.GetRegP(reg));
            pageAddress = static_cast<uint32_t>(paged->GetIndirectRegAddrP()->GetAddress());
            places[{static_cast<uint32_t>(paged->GetAddress()), paged->GetIndirectAddress()}] = role;
        }
        device.written = [this](uint32_t address, uint32_t value) {
            if (address == pageAddress) {
                page = value;
            } else if (const auto role = places.find({address, page}); role != places.end()) {
                controller.Write(role->second, value, device.requests);
            }
        };
        device.answer = [this](uint32_t address) -> std::optional<uint32_t> {
            if (const auto role = places.find({address, page}); role != places.end()) {
                return controller.Read(role->second);
            }
            return std::nullopt;
        };
    }

    GEnMemoryDDR2Caliber Caliber() const { return CaliberOf(memory); }

    uint32_t pageAddress = 0;
    uint32_t page = 0;
    std::map<std::pair<uint32_t, uint32_t>, pcimodel::Ddr2Controller::Role> places;
    DDrFpgaFirmwareGltComm comm;
    TRcDDrMemoryLikeGLT9066 memory;
};

class Glt9066SimulatedRig : public Glt9066Rig
{
protected:
    Glt9066SimulatedRig() : Glt9066Rig(DDrDevice::BusSimulated) {}
};

TEST_F(Glt9066SimulatedRig, SimulatedScanCentresEveryLaneInTheSquare)
{
    EXPECT_EQ(Calibrate(memory).Get(), TRcCalStatus::CalSucceed) << Log();
    EXPECT_EQ(Caliber(), GEnMemoryDDR2Caliber(16, 16));
    EXPECT_TRUE(HardwareAt(GEnMemoryDDR2Caliber(16, 16)));
    EXPECT_EQ(memory.GetXCalWindow(), 4);
    EXPECT_EQ(memory.GetYCalWindow(), 4);
    for (uint32_t lane = 0; lane < 8; ++lane) {
        EXPECT_EQ(memory.GetXCalWindowOfByte(lane), 4);
        EXPECT_EQ(memory.GetYCalWindowOfByte(lane), 4);
    }
    // One list per step up and one per new column.
    int32_t upSteps = 0;
    int32_t columns = 0;
    for (const auto& [request, steps] : controller.stepsPerRequest) {
        upSteps += steps == 8 ? 1 : 0;
        columns += steps == 8 + 8 * 32 ? 1 : 0;
    }
    EXPECT_EQ(upSteps, 1024);
    EXPECT_EQ(columns, 32);
    EXPECT_EQ(controller.selfTests, 1025);
    EXPECT_TRUE(
        Logged("DDR2 Bank A\n\tCheck memory configuration\n\tStart scan\n\tAnalyze scan results\n\tFound "
               "caliber: {{16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}}\n"
               "\tPerform final self test\n\tFinal self test OK.\n"));
}

TEST_F(Glt9066Rig, EachLaneIsCentredInItsOwnZone)
{
    Delays centres{};
    for (int32_t lane = 0; lane < 8; ++lane) {
        centres[lane] = {static_cast<int8_t>(8 + 2 * lane), static_cast<int8_t>(20 - lane)};
    }
    PassAround(centres, 5);
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalSucceed) << Log();
    const GEnMemoryDDR2Caliber caliber = Caliber();
    for (int32_t lane = 0; lane < 8; ++lane) {
        EXPECT_EQ(caliber[lane], (GEnMemoryDDR2DelayPerByte{centres[lane].x, centres[lane].y})) << lane;
    }
    EXPECT_TRUE(HardwareAt(caliber));
    EXPECT_EQ(memory.GetXCalWindow(), 5);
    EXPECT_EQ(memory.GetYCalWindow(), 5);
    EXPECT_FALSE(controller.locked);
}

TEST_F(Glt9066Rig, ASmallZoneInTheFirstRowsIsIgnored)
{
    controller.pass = [](uint32_t, int32_t x, int32_t y) {
        return (x >= 1 && x <= 2 && y == 3) || (std::abs(x - 15) <= 6 && std::abs(y - 12) <= 6);
    };
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalSucceed) << Log();
    EXPECT_EQ(Caliber(), GEnMemoryDDR2Caliber(15, 12));
}

// A failed or cancelled run keeps the caliber it had and puts the
// hardware back on it.
TEST_F(Glt9066Rig, AFailedOrCancelledCalibrationKeepsTheStoredCaliber)
{
    const GEnMemoryDDR2Caliber stored(5, 9);
    HW_ListExec unused("unused");
    ASSERT_EQ(memory.Reset(unused).GetCode(), VI_SUCCESS);
    ASSERT_EQ(memory.SetCaliber(stored).GetCode(), VI_SUCCESS);
    const auto finalTestFails = [this] {
        controller.pass = [](uint32_t, int32_t x, int32_t y) {
            return std::abs(x - 10) <= 4 && std::abs(y - 10) <= 4;
        };
        controller.onSelfTest = [this] {
            if (controller.selfTests == 1025) {
                controller.failed = 0x21;
            }
        };
    };
    ExpectStoredCaliberKept(
        memory, stored,
        {{"lane without zone", DeadLane(3), TRcCalStatus::CalFailed,
          "FAILED, DDR2 Bank A, Couldn't find valid delay values for byte 3 of DDR2.\n"},
         {"final test fails", finalTestFails, TRcCalStatus::CalFailed,
          "FAILED, DDR2 Bank A, Couldn't find valid delay values for DDR2 (Failed Bytes: 0x21).\n"},
         // After the last scan test: the step up, the next column, the delay
         // reset, then the final move.
         {"final move cannot run", FailAfterScan(3), TRcCalStatus::CalFailed,
          "FAILED, DDR2 Bank A, DDR2 final self test returned 0xbffa48a0.\n"},
         {"cancel", CancelDuringScan(), TRcCalStatus::CalCancelled, "\tFound caliber: {{0, 0}"}});
}

// A self-test that could not run, or that never ended, tested nothing: its
// status holds no failed lane, yet no lane passed it. Taken for a pass, the
// scan found every position good and the final test confirmed one, so the
// calibration answered success and stored delays no test had tried.
TEST_F(Glt9066Rig, ASelfTestThatDidNotCompletePassesNoLane)
{
    const GEnMemoryDDR2Caliber stored(5, 9);
    HW_ListExec unused("unused");
    ASSERT_EQ(memory.Reset(unused).GetCode(), VI_SUCCESS);
    ASSERT_EQ(memory.SetCaliber(stored).GetCode(), VI_SUCCESS);
    const auto testing = [this](bool runs, int32_t hangsFrom) {
        return [this, runs, hangsFrom] {
            controller.selfTestRuns = runs;
            controller.selfTestEnds = true;
            controller.onSelfTest = [this, hangsFrom] {
                controller.selfTestEnds = controller.selfTests < hangsFrom;
            };
        };
    };
    ExpectStoredCaliberKept(
        memory, stored,
        {{"no test runs", testing(false, 2000), TRcCalStatus::CalFailed,
          "FAILED, DDR2 Bank A, Couldn't find valid delay values for byte 0 of DDR2.\n"},
         {"the final test never ends", testing(true, 1025), TRcCalStatus::CalFailed,
          "FAILED, DDR2 Bank A, Couldn't find valid delay values for DDR2 (Failed Bytes: 0xff).\n"}});
    controller.selfTestRuns = true;
    controller.selfTestEnds = true;
}

// An exception (out of memory) at a self-test of the scan, at its last one
// or at the final test goes on to the caller, and the memory is left as
// before the calibration: the stored delays on the hardware and the local
// bus lock given up.
TEST_F(Glt9066Rig, AnExceptionPartWayKeepsTheStoredCaliberAndGivesUpTheLock)
{
    const GEnMemoryDDR2Caliber stored(5, 9);
    HW_ListExec unused("unused");
    ASSERT_EQ(memory.Reset(unused).GetCode(), VI_SUCCESS);
    ASSERT_EQ(memory.SetCaliber(stored).GetCode(), VI_SUCCESS);
    for (const int32_t failing : {1, 100, 1024, 1025}) {
        SCOPED_TRACE(failing);
        controller.selfTests = 0;
        controller.onSelfTest = [this, failing] {
            if (controller.selfTests == failing) {
                throw std::bad_alloc();
            }
        };
        const TRcCalFlags flags(0, -1, 0, nullptr);
        progress.Start();
        EXPECT_THROW(memory.Calibrate(flags, setup, measures, log, 0, 25.0, progress), std::bad_alloc);
        progress.End();
        controller.onSelfTest = nullptr;
        EXPECT_EQ(controller.selfTests, failing);
        EXPECT_FALSE(controller.locked);
        EXPECT_EQ(CaliberOf(memory), stored);
        EXPECT_TRUE(HardwareAt(stored));
    }
}

TEST_F(Glt9066Rig, ControllerTroubleFailsTheCalibrationWithItsLine)
{
    controller.dcm = 0x3F000F;
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalFailed);
    EXPECT_EQ(Log(), "FAILED, DDR2 Bank A, FPGA COM DCMs not locked. (0x003f000f)\n");
    controller.dcm = 0xBF000F;
    controller.grantLock = false;
    lines.clear();
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalFailed);
    EXPECT_EQ(Log(), "FAILED, DDR2 Bank A, Failed to obtain local bus access (0xbffa4808).\n");
    EXPECT_EQ(controller.selfTests, 0);
}

// A controller gone off the bus answers every read with all bits set: its
// DCMs count as not locked and its status grants no lock, so neither the
// calibration nor the service test runs a self-test on it.
TEST_F(Glt9066Rig, WordsReadAsAllOnesLockNothing)
{
    struct Case
    {
        std::set<pcimodel::Ddr2Controller::Role> lost;
        const char* line;
    };
    const Case cases[] = {
        {{pcimodel::Ddr2Controller::Dcm, pcimodel::Ddr2Controller::Status,
          pcimodel::Ddr2Controller::Configuration, pcimodel::Ddr2Controller::ErrorCount},
         "FAILED, DDR2 Bank A, FPGA COM DCMs not locked. (0xffffffff)\n"},
        {{pcimodel::Ddr2Controller::Status},
         "FAILED, DDR2 Bank A, Failed to obtain local bus access (0xbffa4808).\n"},
    };
    for (const Case& c : cases) {
        device.answer = [this, &c](uint32_t address) -> std::optional<uint32_t> {
            const auto role = places.find({address, page});
            if (role == places.end()) {
                return std::nullopt;
            }
            return c.lost.count(role->second) != 0 ? 0xFFFFFFFFu : controller.Read(role->second);
        };
        lines.clear();
        EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalFailed) << c.line;
        EXPECT_EQ(Log(), c.line);
        EXPECT_EQ(controller.selfTests, 0) << c.line;
    }
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    EXPECT_EQ(memory.TestDDrMemory(0, 1, 1, &errorsA, &errorsB).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(errorsA, -4);
    EXPECT_EQ(controller.selfTests, 0);
}

TEST_F(Glt9066Rig, ACalibrationCancelledBeforeItStartsTouchesNothing)
{
    progress.Start();
    progress.Cancel();
    const TRcCalFlags flags(0, -1, 2, nullptr);
    const TRcCalStatus status = memory.Calibrate(flags, setup, measures, log, 0, 25.0, progress);
    progress.End();
    EXPECT_EQ(status.GetDDrStatus().GetCode(), MORVANE_ERROR_OPERATION_CANCELLED);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(controller.selfTests, 0);
}

TEST_F(Glt9066Rig, LaneBookkeeping)
{
    ASSERT_EQ(memory.SetCaliber(GEnMemoryDDR2Caliber(3, 4)).GetCode(), VI_SUCCESS);
    GEnMemoryDDR2DelayPerByte delay{9, 9};
    memory.GetByteDelay(8, &delay);
    EXPECT_EQ(delay, (GEnMemoryDDR2DelayPerByte{0, 0}));
    memory.SetCalWindowPerByte(8, 1, 1);
    memory.UpdateByteDelay(0, 2, -1);
    EXPECT_EQ(memory.GetX(), 5);
    EXPECT_EQ(memory.GetY(), 3);
    memory.GetByteDelay(5, &delay);
    EXPECT_EQ(delay, (GEnMemoryDDR2DelayPerByte{3, 4}));
    memory.UpdateByteDelay(5, -1, 2);
    memory.GetByteDelay(5, &delay);
    EXPECT_EQ(delay, (GEnMemoryDDR2DelayPerByte{2, 6}));
}

TEST_F(Glt9066Rig, ServiceTestAnswersForBankAOnly)
{
    PassAround(Delays{}, 2);
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    EXPECT_EQ(memory.TestDDrMemory(0, 1, 1, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(errorsA, 0);
    EXPECT_EQ(errorsB, -4);
    EXPECT_EQ(memory.TestDDrMemory(1, 5, 1, &errorsA, &errorsB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(errorsA, 8);
    EXPECT_FALSE(controller.locked);
}

// A self-test that failed, whose error count cannot be read, counts no
// errors as none: the service test answers the read's failure and no
// count, the calibration's test no pass.
TEST_F(Glt9066Rig, AnErrorCountThatIsNotReadIsNoCount)
{
    PassAround(Delays{}, 2);
    // The count is read in the request after the test's start.
    controller.onSelfTest = [this] { device.FailRequest(0, MORVANE_ERROR_IO_READ); };
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    EXPECT_EQ(memory.TestDDrMemory(0, 5, 1, &errorsA, &errorsB).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(errorsA, -4);
    memory.ErrorsOnSelfTest(TRcDDrMemoryA::Short, false, log, errorsA, errorsB);
    EXPECT_EQ(errorsA, -1);
    EXPECT_EQ(errorsB, -1);
    EXPECT_FALSE(controller.locked);
}

// An exception (out of memory) while the local bus lock is held, in a reset,
// a service test or a module self-test, goes on to the caller with the lock
// given up: held, it would keep the memory away from the acquisitions that
// follow.
TEST_F(Glt9066Rig, AnExceptionWhileTheLockIsHeldGivesItUp)
{
    PassAround(Delays{}, 2);
    int32_t errorsA = 0;
    int32_t errorsB = 0;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"reset",
         [this] {
             HW_ListExec unused("unused");
             memory.Reset(unused);
         }},
        {"service test", [&] { memory.TestDDrMemory(0, 5, 1, &errorsA, &errorsB); }},
        {"module self-test",
         [&] { memory.ErrorsOnSelfTest(TRcDDrMemoryA::Short, false, log, errorsA, errorsB); }},
    };
    // The first write served with the lock held fails.
    bool armed = false;
    const auto served = device.written;
    device.written = [&](uint32_t address, uint32_t value) {
        served(address, value);
        if (armed && controller.locked && value != TRcDDr2Registers::AcquireAccessLock) {
            armed = false;
            throw std::bad_alloc();
        }
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        armed = true;
        EXPECT_THROW(call(), std::bad_alloc);
        EXPECT_FALSE(armed);
        EXPECT_FALSE(controller.locked);
    }
    device.written = served;
}

TEST_F(Glt9066Rig, CaliberRoundTripAppliesOnlyWhatWasReadWhole)
{
    ASSERT_EQ(memory.SetCaliber(GEnMemoryDDR2Caliber(-2, 17)).GetCode(), VI_SUCCESS);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(memory.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out.GetLength(), 16u);
    ASSERT_EQ(memory.SetCaliber(GEnMemoryDDR2Caliber()).GetCode(), VI_SUCCESS);

    TestCalPayload payload;
    ASSERT_EQ(payload.Open(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(memory.CalLoadFrom(payload.in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Caliber(), GEnMemoryDDR2Caliber(-2, 17));
    EXPECT_TRUE(HardwareAt(GEnMemoryDDR2Caliber(-2, 17)));

    std::vector<uint8_t> cut = TestCalPayload::BytesOf(out);
    cut.resize(15);
    TestCalPayload shortPayload;
    ASSERT_EQ(shortPayload.Open(cut).GetCode(), VI_SUCCESS);
    ASSERT_EQ(memory.SetCaliber(GEnMemoryDDR2Caliber()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(memory.CalLoadFrom(shortPayload.in).GetSeverity(), 2);
    EXPECT_EQ(Caliber(), GEnMemoryDDR2Caliber());
    EXPECT_TRUE(HardwareAt(GEnMemoryDDR2Caliber()));
}

TEST_F(Glt9066Rig, CsvLinesListShiftsAndWindowsLaneByLane)
{
    memory.SetCalWindowPerByte(0, 3, 4);
    UTlAttrList setupList{1};
    const TRcLUVSetup luv(setupList, desc, UTlSetupBase::Visibility::Calibration, false);
    memory.CalCsvOutput(luv, log);
    EXPECT_EQ(
        Log().rfind(",,,,,,,,Byte 0,DDrMemory,XCalWindow,,,,,,3\n,,,,,,,,Byte 0,DDrMemory,YCalWindow,,,,,,4\n"
                    ",,,,,,,,Byte 1,DDrMemory,XShift,,,,,,0\n",
                    0),
        0u);
}

} // namespace glt9066_test

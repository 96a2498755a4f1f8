#include "TRcDDrMemoryLikeHZ896.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrFpgaFirmwareGeneric.h"
#include "DDrLog.h"
#include "DDrLogicDevFpgaA.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcCalFlags.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int32_t hz896SelfCheckWait = 100000;
constexpr int32_t hz896SelfTestPolls = 100000;
constexpr int32_t hz896SelfTestWait = 10;
constexpr int32_t hz896MoveReads = 10001;
constexpr int32_t hz896MoveWait = 10;
constexpr int32_t hz896CentreSteps = 512;
constexpr int32_t hz896CentreReads = 1001;
constexpr int32_t hz896CentreWait = 100;

const DDrDevice* Hz896Device(const HW_Control* control)
{
    return control != nullptr ? dynamic_cast<const DDrDevice*>(&control->GetDevice()) : nullptr;
}

bool Hz896NoError(const DDrStatus& status)
{
    return status.GetSeverity() <= 1;
}

} // namespace

// One arm of the fine cross search.
struct TRcDDrMemoryLikeHZ896::Edge
{
    bool isX;
    // +1 up or right, -1 down or left.
    int32_t sign;
    // The first step of the arms that walk back over known ground is not
    // tested.
    bool testFirst;
};

TRcDDrMemoryLikeHZ896::TRcDDrMemoryLikeHZ896(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                                             DDrLogicDevFpgaA* fpga, HW_Control* control,
                                             const ControllerPosition& position)
    : TRcDDrMemoryA(parts, attrs, control, position), m_fpga(fpga)
{
    EnterCalList(calParts);
    SetLong(m_xStart, 16);
    SetLong(m_xEnd, 220);
    SetLong(m_yStart, 16);
    SetLong(m_yEnd, 220);
    SetLong(m_xBigStep, 32);
    SetLong(m_yBigStep, 32);
    SetLong(m_xFineStep, 4);
    SetLong(m_yFineStep, 4);
    SetLong(m_errorTolerance, 0);
}

DDrStatus TRcDDrMemoryLikeHZ896::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcDDrMemoryLikeHZ896::ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcDDrMemoryLikeHZ896::ConfReload(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void TRcDDrMemoryLikeHZ896::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) {}

void TRcDDrMemoryLikeHZ896::CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) {}

// The memory keeps no record, yet it stands in the board's calibration
// part list: its block in the board's file is empty. Refused, it would end
// the list, and the board would save no file and load none past it.
DDrStatus TRcDDrMemoryLikeHZ896::CalSaveTo(TRcCalBinFileBufferOut&) const
{
    return DDrStatus();
}

DDrStatus TRcDDrMemoryLikeHZ896::CalLoadFrom(TRcCalBinFileBufferIn&)
{
    return DDrStatus();
}

HW_RegisterA* TRcDDrMemoryLikeHZ896::UserReg(int32_t number) const
{
    if (m_fpga == nullptr) {
        return nullptr;
    }
    const auto* firmware = dynamic_cast<const DDrFpgaFirmwareGeneric*>(m_fpga->GetFirmwareP());
    return firmware != nullptr ? firmware->GetUserRegP(number) : nullptr;
}

bool TRcDDrMemoryLikeHZ896::HasRegisters() const
{
    if (m_control == nullptr) {
        return false;
    }
    for (const int32_t number : {RegInit, RegCheck, RegReadyA, RegSelfTestA, RegErrorsA, RegReadyB,
                                 RegSelfTestB, RegErrorsB, RegShift, RegStart}) {
        if (UserReg(number) == nullptr) {
            return false;
        }
    }
    return true;
}

DDrStatus TRcDDrMemoryLikeHZ896::Send(uint32_t* results)
{
    m_control->XListExe(results, true);
    return m_control->XListStatus();
}

DDrStatus TRcDDrMemoryLikeHZ896::SelfCheck()
{
    m_centred = false;
    if (!HasRegisters()) {
        SetSelfCheckStatus(SelfCheckFailed);
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    m_control->XListAdd(0u, HW_Control::Wait1us, hz896SelfCheckWait);
    m_control->XListAdd(*UserReg(RegInit), HW_Control::WriteDev, InitFirst);
    m_control->XListAdd(*UserReg(RegInit), HW_Control::WriteDev, InitSecond);
    m_control->XListAdd(*UserReg(RegStart), HW_Control::WriteDev, 1);
    for (const int32_t number : {RegReadyA, RegReadyB, RegCheck}) {
        m_control->XListAdd(*UserReg(number), HW_Control::ReadDev, 1);
    }
    uint32_t read[3] = {};
    DDrStatus status = Send(read);
    if (IsSimulated()) {
        SetSelfCheckStatus(SelfCheckSuccess);
        return DDrStatus();
    }
    // A word with all bits set is what a module gone off the bus answers:
    // its ready and check bits would pass a memory that was never reached.
    auto set = [](uint32_t word, uint32_t bit) { return word != 0xFFFFFFFFu && (word & bit) != 0; };
    if (set(read[0], ReadyBit) && set(read[1], ReadyBit) && set(read[2], CheckBit)) {
        SetSelfCheckStatus(SelfCheckSuccess);
    } else {
        SetSelfCheckStatus(SelfCheckFailed);
        HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_SELFCHECK_MEMORY));
    }
    return status;
}

void TRcDDrMemoryLikeHZ896::ErrorsOnSelfTest(const SelfTestType& type, bool log, UTlLogFile& logFile,
                                             int32_t& errorsA, int32_t& errorsB)
{
    if (!HasRegisters()) {
        errorsA = errorsB = -1;
        return;
    }
    // A self-test that was not started, or whose states or error count were
    // not read, counts no errors: taken as none, they would pass a position
    // that was never tested. It reads as not completed.
    constexpr int32_t notCompleted = -1;
    m_control->XListAdd(*UserReg(RegSelfTestA), HW_Control::WriteDev, SelfTestStart(type));
    m_control->XListAdd(*UserReg(RegSelfTestB), HW_Control::WriteDev, SelfTestStart(type));
    const bool started = Hz896NoError(Send(nullptr));
    uint32_t states[2] = {};
    bool read = false;
    for (int32_t poll = 0; started && poll < hz896SelfTestPolls; ++poll) {
        m_control->XListAdd(0u, HW_Control::Wait1us, hz896SelfTestWait);
        m_control->XListAdd(*UserReg(RegSelfTestA), HW_Control::ReadDev, 1);
        m_control->XListAdd(*UserReg(RegSelfTestB), HW_Control::ReadDev, 1);
        read = Hz896NoError(Send(states));
        const bool running = SelfTestRunning(states[0]) || SelfTestRunning(states[1]);
        if (read && (!running || (SelfTestNotCompleted(states[0]) && SelfTestNotCompleted(states[1])) ||
                     (running && IsSimulated()))) {
            break;
        }
    }
    auto errors = [this, read](uint32_t state, int32_t countRegister) {
        if (!read) {
            return notCompleted;
        }
        uint32_t count = 0;
        if (!SelfTestRunning(state) && !SelfTestNotCompleted(state)) {
            m_control->XListAdd(*UserReg(countRegister), HW_Control::ReadDev, 1);
            if (!Hz896NoError(Send(&count))) {
                return notCompleted;
            }
        }
        return SelfTestErrors(state, count);
    };
    errorsA = errors(states[0], RegErrorsA);
    errorsB = errors(states[1], RegErrorsB);
    if (log) {
        logFile.Printf("\t\tSelftest %s at X (EXT) = %d, Y (SMP) = %d -> \terrors DDR A: %d, \tB: %d.\r\n",
                       SelfTestTypeName(type), GetX(), GetY(), errorsA, errorsB);
    }
}

bool TRcDDrMemoryLikeHZ896::WaitShift(int32_t maxReads, int32_t waitMicroseconds, uint32_t& state)
{
    for (int32_t reads = 0; reads < maxReads; ++reads) {
        m_control->XListAdd(0u, HW_Control::Wait1us, static_cast<uint32_t>(waitMicroseconds));
        m_control->XListAdd(*UserReg(RegShift), HW_Control::ReadDev, 1);
        // A state that was not read tells nothing of the shift.
        if (Hz896NoError(Send(&state)) && (state & (XBusyBit | YBusyBit)) == 0) {
            return true;
        }
    }
    return false;
}

bool TRcDDrMemoryLikeHZ896::Move(int32_t dx, int32_t dy)
{
    DDrLogReg(Hz896Device(m_control), "TRcDDrMemoryLikeHZ896::Move x = %d, y = %d\n", dx, dy);
    if (!HasRegisters()) {
        return false;
    }
    return MoveInRequests(dx, dy, MaxStepsPerRequest,
                          [this](int32_t x, int32_t y) { return MoveOnce(x, y); });
}

bool TRcDDrMemoryLikeHZ896::MoveOnce(int32_t dx, int32_t dy)
{
    m_control->XListAdd(*UserReg(RegShift), HW_Control::WriteDev, ShiftRequest(dx, dy));
    // A request that did not reach the memory shifts nothing, yet the state
    // read after it shows no shift busy: booked, it would move the position
    // known here away from the one the memory holds.
    if (!Hz896NoError(Send(nullptr))) {
        return false;
    }
    uint32_t state = 0;
    // The state read decides: a shift seen done at the last read has moved
    // the phases, and a move not booked would leave the position known here
    // away from the one the memory holds.
    const bool done = WaitShift(hz896MoveReads, hz896MoveWait, state);
    if ((state & (XAtLimitBit | YAtLimitBit)) != 0 && !IsSimulated()) {
        static bool reported = false;
        UTlFunc::_assert_HW(
            "psRead.b.smpPSovfl == 0 && psRead.b.extPSovfl == 0", __FILE__, __LINE__,
            "This error indicates that one of the DDR Memory Mezzanine of the device did NOT "
            "return in a 'Normal' state within the allowed 1ms delay.\nIt is usually caused by a "
            "memory which stopped responding.\n",
            reported);
    }
    if (!done) {
        return false;
    }
    TRcDDrMemoryA::Move(dx, dy);
    return true;
}

bool TRcDDrMemoryLikeHZ896::MoveToCenter(int32_t& xInitial, int32_t& yInitial)
{
    DDrLogReg(Hz896Device(m_control), "TRcDDrMemoryLikeHZ896::MoveToCenter\n");
    xInitial = 0;
    yInitial = 0;
    if (!HasRegisters()) {
        return false;
    }
    // A walk that an exception (out of memory) ends leaves the phases away
    // from the middle known before: the next test finds it again.
    m_centred = false;
    uint32_t request = StepDownBoth;
    for (int32_t step = 0; step < hz896CentreSteps; ++step) {
        m_control->XListAdd(*UserReg(RegShift), HW_Control::WriteDev, request);
        // A request that did not reach the memory moved neither phase:
        // counted, it would put the middle found a step off the phases'.
        if (!Hz896NoError(Send(nullptr))) {
            continue;
        }
        uint32_t state = 0;
        const bool timedOut = !WaitShift(hz896CentreReads, hz896CentreWait, state);
        if ((state & XAtLimitBit) != 0) {
            request &= ~XRequestMask;
        } else {
            ++xInitial;
        }
        if ((state & YAtLimitBit) != 0) {
            request &= ~YRequestMask;
        } else {
            ++yInitial;
        }
        if (timedOut || (state & (XAtLimitBit | YAtLimitBit)) == (XAtLimitBit | YAtLimitBit)) {
            break;
        }
    }
    xInitial -= PhaseSpan / 2;
    yInitial -= PhaseSpan / 2;
    const bool moved = Move(PhaseSpan / 2, PhaseSpan / 2);
    SetPosition(0, 0);
    m_centred = true;
    return moved;
}

bool TRcDDrMemoryLikeHZ896::FindBigZone(UTlLogFile& logFile, DDrCalProgress& progress, TRcCalStatus& status,
                                        bool log)
{
    bool moved = Move(m_xStart.Get(), m_yStart.Get());
    bool found = false;
    // The budgets bound the loops whatever steps a client set.
    int64_t columns = static_cast<int64_t>(m_xEnd.Get()) - m_xStart.Get();
    while (!found && GetX() <= m_xEnd.Get() && moved && !IsCalibrateCancel(progress, status) &&
           --columns > 0) {
        int64_t rows = static_cast<int64_t>(m_yEnd.Get()) - m_yStart.Get();
        while (GetY() <= m_yEnd.Get() && moved && !IsCalibrateCancel(progress, status) && --rows > 0) {
            const DDrDevice* device = Hz896Device(m_control);
            DDrLogReg(device, "TRcDDrMemoryLikeHZ896::ErrorsOnSelfTest (Short Test) at pos x = %d, y = %d\n",
                      GetX(), GetY());
            int32_t errorsA = 0;
            int32_t errorsB = 0;
            ErrorsOnSelfTest(GetSearchSelfTestType(), log, logFile, errorsA, errorsB);
            if (ErrorsInsideTolerance(errorsA, errorsB)) {
                DDrLogReg(
                    device,
                    "TRcDDrMemoryLikeHZ896::ErrorsOnSelfTest (Safety Long Test) at pos x = %d, y = %d\n",
                    GetX(), GetY());
                ErrorsOnSelfTestFinal(log, logFile, errorsA, errorsB);
            }
            found = ErrorsInsideTolerance(errorsA, errorsB);
            if (found) {
                break;
            }
            moved = Move(0, m_yBigStep.Get());
        }
        if (!found) {
            moved = Move(m_xBigStep.Get(), Distance(m_yStart.Get(), GetY()));
        }
    }
    if (!moved) {
        // The phases are not where the search believes: nothing it found
        // can be trusted.
        found = false;
        if (log) {
            logFile.Append("\tUnable to change DDR phases. Make sure you have the right bit file.\r\n");
        }
    }
    if (log) {
        logFile.Append(found ? "\tSequential Search with Big Steps -> Success. Start 'Cross Search with Fine "
                               "Steps'.\r\n"
                             : "\tSequential Search with Big Steps -> FAILED.\r\n");
    }
    return found;
}

TRcDDrMemoryLikeHZ896::Walk TRcDDrMemoryLikeHZ896::WalkEdge(const Edge& edge, DDrCalProgress& progress,
                                                            TRcCalStatus& status, bool log,
                                                            UTlLogFile& logFile)
{
    Walk walk;
    int32_t steps = 0;
    for (bool first = true;; first = false) {
        const int32_t step = (edge.isX ? m_xFineStep : m_yFineStep).Get();
        if (step <= 0) {
            break;
        }
        const int64_t position = edge.isX ? GetX() : GetY();
        const bool inRange = edge.sign > 0 ? position + step < (edge.isX ? m_xEnd : m_yEnd).Get()
                                           : position - step > (edge.isX ? m_xStart : m_yStart).Get();
        if (!inRange || IsCalibrateCancel(progress, status) || steps >= PhaseSpan / step) {
            break;
        }
        ++steps;
        const int32_t delta = edge.sign * step;
        if (edge.isX) {
            Move(delta, 0);
        } else {
            Move(0, delta);
        }
        walk.distance += step;
        if (first && !edge.testFirst) {
            continue;
        }
        int32_t errorsA = 0;
        int32_t errorsB = 0;
        ErrorsOnSelfTest(GetSearchSelfTestType(), log, logFile, errorsA, errorsB);
        // A test that did not run to its end does not mark an edge.
        if (errorsA > m_errorTolerance.Get() || errorsB > m_errorTolerance.Get()) {
            walk.outside = true;
            break;
        }
    }
    return walk;
}

bool TRcDDrMemoryLikeHZ896::FindFineZone(UTlLogFile& logFile, DDrCalProgress& progress, TRcCalStatus& status,
                                         TRcCalStatus& stepStatus, bool log, int32_t xInitial,
                                         int32_t yInitial)
{
    auto edgeLine = [&](const Walk& walk, const char* name, char axis, int32_t position) {
        if (log) {
            logFile.Printf("\t%s %s at %c = %d\r\n", walk.outside ? "Found" : "Reach limit", name, axis,
                           position);
        }
    };
    if (m_yFineStep.Get() > 0) {
        const Walk top = WalkEdge(Edge{false, +1, true}, progress, status, log, logFile);
        edgeLine(top, "Top", 'Y', GetY());
        Move(0, -m_yFineStep.Get());
    }
    int32_t height = 0;
    if (m_yFineStep.Get() > 0) {
        const Walk bottom = WalkEdge(Edge{false, -1, false}, progress, status, log, logFile);
        height = bottom.distance;
        edgeLine(bottom, "Bottom", 'Y', GetY());
        Move(0, height / 2);
    }
    if (m_xFineStep.Get() > 0) {
        const Walk right = WalkEdge(Edge{true, +1, true}, progress, status, log, logFile);
        edgeLine(right, "Right", 'X', GetX());
    }
    int32_t width = 0;
    if (m_xFineStep.Get() > 0) {
        const Walk left = WalkEdge(Edge{true, -1, false}, progress, status, log, logFile);
        width = left.distance;
        if (log) {
            logFile.Printf(
                "\t%s Left at X = %d. Ended 'Cross Search with Fine Steps'. Range is %d Width and %d "
                "Height\r\n",
                left.outside ? "Found" : "Reach limit", GetX(), width, height);
        }
        Move(width / 2, 0);
    }
    stepStatus.Set(TRcCalStatus::CalSucceed);
    if (width < MinimalValidXRange || height < MinimalValidYRange) {
        stepStatus.Set(TRcCalStatus::CalWarningSuccess);
        LogTooSmallWindow(logFile, stepStatus, width, height);
    }
    SetLong(m_xCalWindow, width);
    SetLong(m_yCalWindow, height);
    if (std::abs(static_cast<int64_t>(xInitial) - GetX()) > MinimalValidXRange ||
        std::abs(static_cast<int64_t>(yInitial) - GetY()) > MinimalValidYRange) {
        stepStatus.Set(TRcCalStatus::CalWarningSuccess);
        logFile.Printf(
            "%s, %s, DCM calibration found that calibrated values X = %d, Y = %d are too far from "
            "initial values (expected X = %d +/-%d, Y = %d +/-%d). The DDr FPGA default values should "
            "be rewieved.\r\n",
            stepStatus.GetString().c_str(), GetPositionName(), GetX(), GetY(), xInitial, MinimalValidXRange,
            yInitial, MinimalValidYRange);
    }
    int32_t errorsA = -1;
    int32_t errorsB = -1;
    if (!IsCalibrateCancel(progress, status)) {
        ErrorsOnSelfTestFinal(log, logFile, errorsA, errorsB);
    }
    const bool good = ErrorsInsideTolerance(errorsA, errorsB);
    if (log) {
        LogFinalCheck(logFile, good);
        LogCalibrated(logFile, stepStatus, xInitial, yInitial, width, height);
    }
    return good;
}

TRcCalStatus TRcDDrMemoryLikeHZ896::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                              TRcCalibratorMeasuresA&, UTlLogFile& logFile, int32_t, double,
                                              DDrCalProgress& progress)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    if (CancelledBeforeStart(progress, result)) {
        return result;
    }
    SetLong(m_xCalWindow, -1);
    SetLong(m_yCalWindow, -1);
    const bool verbose = flags.IsVerbose();
    if (verbose) {
        logFile.Printf("%s\r\n", GetPositionName());
    }
    if (GetSelfCheckStatus() <= SelfCheckFailed || !HasRegisters()) {
        // A memory whose self-check failed or never ran may not work; the
        // board calibrates with a warning.
        LogSkip(logFile, verbose);
        result |= TRcCalStatus::CalWarningSuccess;
        return result;
    }
    if (GetSelfCheckStatus() == SelfCheckSuccessCalNotSupported) {
        LogSkip(logFile, verbose);
        return result;
    }
    HW_ListExec empty("Reset DDR (Empty)");
    result |= Reset(empty);
    const bool centred = MoveToCenter(m_initialX, m_initialY);
    if (verbose) {
        if (centred) {
            logFile.Printf(
                "\tGo to middle -> Success. Initial pos found is X = %d, Y = %d. Start 'Sequential Search "
                "with Big Steps'.\r\n",
                m_initialX, m_initialY);
        } else {
            logFile.Printf(
                "\tGo to middle -> FAILED. Initial pos found is X = %d, Y = %d (might be invalid)\r\n",
                m_initialX, m_initialY);
        }
    }
    TRcCalStatus stepStatus(TRcCalStatus::CalInProgress);
    bool big = false;
    bool fine = false;
    try {
        big = FindBigZone(logFile, progress, result, verbose);
        if (big && !IsCalibrateCancel(progress, result)) {
            fine = FindFineZone(logFile, progress, result, stepStatus, verbose, m_initialX, m_initialY);
        }
    } catch (...) {
        // An exception (out of memory) part-way leaves the phases where the
        // search had them: they go back to the middle found first, as after
        // a failed search, before it goes on.
        Move(Distance(m_initialX, GetX()), Distance(m_initialY, GetY()));
        throw;
    }
    if (!centred || !big || !fine) {
        stepStatus.Set(TRcCalStatus::CalFailed);
        LogNoPosition(logFile, stepStatus);
        Move(Distance(m_initialX, GetX()), Distance(m_initialY, GetY()));
    }
    result |= stepStatus.Get();
    return result;
}

DDrStatus TRcDDrMemoryLikeHZ896::TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA,
                                               int32_t* errorsB)
{
    DDrStatus status;
    if (testType == -1) {
        if (m_centred && !Move(Distance(m_initialX, GetX()), Distance(m_initialY, GetY()))) {
            HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_WRITE));
        }
        return status;
    }
    if (!m_centred) {
        MoveToCenter(m_initialX, m_initialY);
    }
    int32_t a = -3;
    int32_t b = -3;
    if (Move(Distance(x, GetX()), Distance(y, GetY()))) {
        UTlLogFile scratch("Useless", "Useless", 0, 0);
        ErrorsOnSelfTest(testType == 0 ? Short : Long, false, scratch, a, b);
    } else {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_WRITE));
    }
    if (errorsA != nullptr) {
        *errorsA = a;
    }
    if (errorsB != nullptr) {
        *errorsB = b;
    }
    return status;
}

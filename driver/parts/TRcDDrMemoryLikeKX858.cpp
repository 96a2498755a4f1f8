#include "TRcDDrMemoryLikeKX858.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrLog.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcTOR866.h"
#include "UTlFunc.h"
#include "UTlInterpolator.h"
#include "UTlLogFile.h"
#include "UTlRunEachStep.h"
#include "Z_Exception.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t kx858ReadyWaits = 11;
constexpr int32_t kx858ReadyWaitMicroseconds = 100000;
constexpr int32_t kx858PollMicroseconds = 100;
constexpr int32_t kx858MovePolls = 10001;
constexpr int32_t kx858SelfTestPolls = 100000;
constexpr const char* kx858ResetListName = "TRcDDrMemoryLikeKX858 Reset (Empty)";

const DDrDevice* Kx858Device(const HW_Control* control)
{
    return control != nullptr ? dynamic_cast<const DDrDevice*>(&control->GetDevice()) : nullptr;
}

bool IsNoError(const DDrStatus& status)
{
    return status.GetSeverity() <= 1;
}

// Runs the step on each chip there is, the other chip's too when one runs
// out of memory, then lets the first exception go on: the part of the memory
// behind the chip left out kept what the step was to put right.
template <typename Step> void OnEachChip(const std::array<TRcTOR866*, 2>& chips, Step step)
{
    const auto onChip = [&](size_t i) {
        if (chips[i] != nullptr) {
            step(*chips[i], i);
        }
    };
    UTlRunEachStep([&] { onChip(0); }, [&] { onChip(1); });
}

} // namespace

// What differs between the X and the Y sweep.
struct TRcDDrMemoryLikeKX858::Axis
{
    bool isX;
    char name;
    const UTlAttrLong& rangeStart;
    const UTlAttrLong& rangeEnd;
    int32_t minimalRange;
    int32_t fallback;
};

TRcDDrMemoryLikeKX858::TRcDDrMemoryLikeKX858(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                                             TRcTOR866* tor866, HW_Control* control,
                                             const ControllerPosition& position)
    : TRcDDrMemoryA(parts, attrs, control, position), m_tor866(tor866)
{
    EnterCalList(calParts);
    SetLong(m_xStart, 20);
    SetLong(m_xEnd, 140);
    SetLong(m_yStart, -140);
    SetLong(m_yEnd, -30);
    SetLong(m_xBigStep, -1);
    SetLong(m_yBigStep, -1);
    SetLong(m_xFineStep, 8);
    SetLong(m_yFineStep, 6);
    SetLong(m_errorTolerance, 10);
    SetFinalSelfTestType(Short);
}

void TRcDDrMemoryLikeKX858::SetCalEnabled(bool enable)
{
    if (m_tor866 == nullptr) {
        return;
    }
    // The modes that feed an FPGA keep the conversion off: switched on after
    // a test, the next start of the same setup would write the D-port so.
    if (enable) {
        m_convertingBeforeTest = m_tor866->IsPortDConversionEnabled();
        try {
            m_tor866->PortDConversionEnabled(false);
        } catch (...) {
            // Stopped in the chip's shadow before the write ran out of
            // memory: as the stop of a test below.
            m_tor866->PortDConversionEnabled(m_convertingBeforeTest);
            throw;
        }
    } else {
        m_tor866->PortDConversionEnabled(m_convertingBeforeTest);
    }
}

// A test that runs out of memory once it has stopped the conversion lets
// the chips convert again as they did: left stopped in a chip's shadow, the
// next start of the setup wrote its D-port without the conversion.
std::array<bool, 2> TRcDDrMemoryLikeKX858::StopConversion()
{
    std::array<bool, 2> converting{};
    const std::array<TRcTOR866*, 2> chips{m_tor866, m_tor866Nb1};
    for (size_t i = 0; i < chips.size(); ++i) {
        converting[i] = chips[i] != nullptr && chips[i]->IsPortDConversionEnabled();
    }
    try {
        for (TRcTOR866* chip : chips) {
            if (chip != nullptr) {
                chip->PortDConversionEnabled(false);
            }
        }
    } catch (...) {
        RestoreConversion(converting);
        throw;
    }
    return converting;
}

void TRcDDrMemoryLikeKX858::RestoreConversion(const std::array<bool, 2>& converting)
{
    // The second chip converts again too when the first one's write runs
    // out of memory.
    OnEachChip({m_tor866, m_tor866Nb1},
               [&](TRcTOR866& chip, size_t i) { chip.PortDConversionEnabled(converting[i]); });
}

DDrStatus TRcDDrMemoryLikeKX858::ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&)
{
    return DDrStatus();
}

DDrStatus TRcDDrMemoryLikeKX858::ConfReload(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void TRcDDrMemoryLikeKX858::SetUnlessAbove(DDrStatus& status, int32_t code) const
{
    HW_KeepLargerCode(status, DDrStatus(code));
}

void TRcDDrMemoryLikeKX858::PlaceAtInitial()
{
    SetPosition(0, 0);
    TRcDDrMemoryA::Move(m_initialX, m_initialY);
}

uint32_t TRcDDrMemoryLikeKX858::WaitReady(TRcTOR866& chip, DDrStatus& status, bool stopWhenSimulated)
{
    uint32_t value = 0;
    status.KeepWorse(chip.PortDRead(AddrStatus, value));
    for (int32_t wait = 0; wait < kx858ReadyWaits && (value & StatusReadyBit) == 0; ++wait) {
        if (stopWhenSimulated && IsSimulated()) {
            break;
        }
        m_control->SleepAWhile(kx858ReadyWaitMicroseconds);
        status.KeepWorse(chip.PortDRead(AddrStatus, value));
    }
    return value;
}

// The pulse has put the phases at the reset position: booked anywhere
// else when what follows it runs out of memory, every later move would
// start from phases the memory no longer holds.
template <typename AfterReset> void TRcDDrMemoryLikeKX858::PlacedAtInitialAfterReset(AfterReset afterReset)
{
    try {
        afterReset();
    } catch (...) {
        PlaceAtInitial();
        throw;
    }
    PlaceAtInitial();
}

DDrStatus TRcDDrMemoryLikeKX858::SelfCheck()
{
    if (m_tor866 == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = ResetChips();
    PlacedAtInitialAfterReset([&] { GradeAfterReset(status); });
    return status;
}

void TRcDDrMemoryLikeKX858::GradeAfterReset(DDrStatus& status)
{
    const std::array<bool, 2> converting = StopConversion();
    try {
        auto isReady = [](uint32_t value) { return value != 0xFFFFFFFF && (value & StatusReadyBit) != 0; };
        bool ready = isReady(WaitReady(*m_tor866, status, true));
        if (m_tor866Nb1 != nullptr) {
            ready = isReady(WaitReady(*m_tor866Nb1, status, true)) && ready;
        }
        if (IsSimulated() || ready) {
            uint32_t version = 0;
            status.KeepWorse(m_tor866->PortDRead(AddrVersion, version));
            m_initialX = ResetX;
            m_initialY = ResetY;
            const bool calibratable = (version & 0xFFFF) >= CalibratableVersion || IsSimulated();
            SetSelfCheckStatus(calibratable ? SelfCheckSuccess : SelfCheckSuccessCalNotSupported);
        } else {
            SetSelfCheckStatus(SelfCheckFailed);
            SetUnlessAbove(status, MORVANE_ERROR_SELFCHECK_MEMORY);
        }
    } catch (...) {
        RestoreConversion(converting);
        throw;
    }
    RestoreConversion(converting);
}

DDrStatus TRcDDrMemoryLikeKX858::ResetChips()
{
    DDrStatus status;
    // The other chip's pulse goes too when one runs out of memory: the part
    // of the memory behind it would keep its phases.
    try {
        OnEachChip({m_tor866, m_tor866Nb1},
                   [&](TRcTOR866& chip, size_t) { status.KeepWorse(chip.PortDReset()); });
    } catch (...) {
        // A chip's pulse that runs out of memory is still sent whole: the
        // phases are at the reset position as after one that ends.
        PlaceAtInitial();
        throw;
    }
    return status;
}

DDrStatus TRcDDrMemoryLikeKX858::Reset(HW_ListExec&)
{
    if (m_tor866 == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = ResetChips();
    PlacedAtInitialAfterReset([&] {
        for (TRcTOR866* chip : {m_tor866, m_tor866Nb1}) {
            if (chip != nullptr) {
                const bool converting = chip->IsPortDConversionEnabled();
                try {
                    chip->PortDConversionEnabled(false);
                    WaitReady(*chip, status, false);
                } catch (...) {
                    // As the stop of a test that runs out of memory.
                    chip->PortDConversionEnabled(converting);
                    throw;
                }
                chip->PortDConversionEnabled(converting);
            }
        }
    });
    return status;
}

bool TRcDDrMemoryLikeKX858::Move(int32_t dx, int32_t dy)
{
    DDrLogReg(Kx858Device(m_control), "TRcDDrMemoryLikeKX858::Move x = %d, y = %d\n", dx, dy);
    if (m_tor866 == nullptr) {
        return false;
    }
    return MoveInRequests(dx, dy, MaxStepsPerRequest,
                          [this](int32_t x, int32_t y) { return MoveOnce(x, y); });
}

bool TRcDDrMemoryLikeKX858::MoveOnce(int32_t dx, int32_t dy)
{
    // A request that did not reach the memory shifts nothing, yet the states
    // read after it show no shift pending: booked, it would move the
    // position known here away from the one the memory holds. The Y request
    // is not sent after a lost X request, so that nothing moves unbooked.
    const bool xSent = IsNoError(m_tor866->PortDWrite(AddrShiftX, static_cast<int32_t>(ShiftRequest(dx))));
    const bool ySent =
        xSent && IsNoError(m_tor866->PortDWrite(AddrShiftY, static_cast<int32_t>(ShiftRequest(dy))));
    if (!xSent) {
        return false;
    }
    uint32_t xState = 0;
    uint32_t yState = 0;
    // The states read decide: a shift seen done at the last poll has moved
    // the phases, and a move not booked would leave the position known
    // here away from the one the memory holds. A state that was not read
    // tells nothing of its shift.
    bool done = false;
    for (int32_t polls = 0; polls < kx858MovePolls && !done; ++polls) {
        m_control->SleepAWhile(kx858PollMicroseconds);
        const bool xRead = IsNoError(m_tor866->PortDRead(AddrShiftX, xState));
        const bool yRead = IsNoError(m_tor866->PortDRead(AddrShiftY, yState));
        done = xRead && yRead && ShiftPending(xState) == 0 && ShiftPending(yState) == 0;
    }
    CheckShiftStates(xState, yState);
    if (!done) {
        return false;
    }
    TRcDDrMemoryA::Move(dx, ySent ? dy : 0);
    return ySent;
}

void TRcDDrMemoryLikeKX858::CheckShiftStates(uint32_t xState, uint32_t yState)
{
    if (IsSimulated()) {
        return;
    }
    static bool overflowReported = false;
    static bool clockReported = false;
    static bool lockReported = false;
    if (((xState | yState) & ShiftOverflowBit) != 0) {
        UTlFunc::_assert_HW(
            "(extRead.b.DCMStatusOvrflw == 0) && (smpRead.b.DCMStatusOvrflw == 0)", __FILE__, __LINE__,
            "This error indicates that one (or more) of the DDR Memory Controller has its 'DCMStatusOvrflw' "
            "bit "
            "set to 1.\nIt means that the DCM phase change requested put the DCM outside the -256 +255 "
            "boundaries, which is an impossible case.\nIt may be caused by a memory which stopped "
            "responding.\n",
            overflowReported);
    }
    if (((xState | yState) & ShiftClockStoppedBit) != 0) {
        UTlFunc::_assert_HW(
            "(extRead.b.DCMStatusClkInTgl == 0) && (smpRead.b.DCMStatusClkInTgl == 0)", __FILE__, __LINE__,
            "This error indicates that one (or more) of the DDR Memory Controller has its "
            "'DCMStatusClkInTgl' "
            "bit set to 1.\nIt means that the CLKIN clock doesn't toggle. Since the CLKIN is used in our "
            "design, "
            "the memory may not work at all.\nIt may be caused by a memory which stopped responding.\n",
            clockReported);
    }
    if (ShiftLockState(xState) != 1 || ShiftLockState(yState) != 1) {
        UTlFunc::_assert_HW(
            "extRead.b.DCMLocked == 1 && smpRead.b.DCMLocked == 1", __FILE__, __LINE__,
            "This error indicates that one of the DDR Memory Mezzanine DCM did not enter in "
            "'lock' state.\nSince the DCM DLL phase lock is used in our design, the memory may "
            "not work at all.\nIt is usually caused by a memory which stopped responding.\n",
            lockReported);
    }
}

void TRcDDrMemoryLikeKX858::ErrorsOnSelfTest(const SelfTestType& type, bool log, UTlLogFile& logFile,
                                             int32_t& errorsA, int32_t& errorsB)
{
    if (m_tor866 == nullptr) {
        errorsA = errorsB = -1;
        return;
    }
    // A self-test that was not started, or whose states or error count were
    // not read, counts no errors: taken as none, they would pass a position
    // that was never tested. It reads as not completed.
    constexpr int32_t notCompleted = -1;
    const auto start = static_cast<int32_t>(SelfTestStart(type));
    bool started = IsNoError(m_tor866->PortDWrite(AddrSelfTestA, start));
    started = IsNoError(m_tor866->PortDWrite(AddrSelfTestB, start)) && started;
    uint32_t stateA = 0;
    uint32_t stateB = 0;
    bool read = false;
    for (int32_t poll = 0; started && poll < kx858SelfTestPolls; ++poll) {
        m_control->SleepAWhile(kx858PollMicroseconds);
        read = IsNoError(m_tor866->PortDRead(AddrSelfTestA, stateA));
        read = IsNoError(m_tor866->PortDRead(AddrSelfTestB, stateB)) && read;
        if (read && ((!SelfTestRunning(stateA) && !SelfTestRunning(stateB)) ||
                     (SelfTestNotCompleted(stateA) && SelfTestNotCompleted(stateB)))) {
            break;
        }
    }
    auto errors = [this, read](uint32_t state, int32_t countAddress) {
        if (!read) {
            return notCompleted;
        }
        uint32_t count = 0;
        if (!SelfTestRunning(state) && !SelfTestNotCompleted(state) &&
            !IsNoError(m_tor866->PortDRead(countAddress, count))) {
            return notCompleted;
        }
        return SelfTestErrors(state, count);
    };
    errorsA = errors(stateA, AddrErrorsA);
    errorsB = errors(stateB, AddrErrorsB);
    if (log) {
        logFile.Printf(
            "\t\tSelftest %s at X (EXT) = %d, Y (SMP) = %d -> \terrors DDR A: 0x%X, \tB: 0x%X.\r\n",
            SelfTestTypeName(type), GetX(), GetY(), static_cast<uint32_t>(errorsA),
            static_cast<uint32_t>(errorsB));
    }
}

void TRcDDrMemoryLikeKX858::FindIdealXPos(DDrCalProgress& progress, TRcCalStatus& status, bool log,
                                          UTlLogFile& logFile, int32_t start, int32_t end, int32_t step,
                                          int32_t& ideal, int32_t& width)
{
    FindIdealPos(AxisOf(true), progress, status, log, logFile, start, end, step, ideal, width);
}

void TRcDDrMemoryLikeKX858::FindIdealYPos(DDrCalProgress& progress, TRcCalStatus& status, bool log,
                                          UTlLogFile& logFile, int32_t start, int32_t end, int32_t step,
                                          int32_t& ideal, int32_t& height)
{
    FindIdealPos(AxisOf(false), progress, status, log, logFile, start, end, step, ideal, height);
}

TRcDDrMemoryLikeKX858::Axis TRcDDrMemoryLikeKX858::AxisOf(bool isX) const
{
    if (isX) {
        return Axis{true, 'X', m_xStart, m_xEnd, MinimalValidXRange, m_initialX};
    }
    return Axis{false, 'Y', m_yStart, m_yEnd, MinimalValidYRange, m_initialY};
}

void TRcDDrMemoryLikeKX858::FindIdealPos(const Axis& axis, DDrCalProgress& progress, TRcCalStatus& status,
                                         bool log, UTlLogFile& logFile, int32_t start, int32_t end,
                                         int32_t step, int32_t& ideal, int32_t& width)
{
    UTlInterpolator lowerEdge(axis.rangeStart.Get());
    UTlInterpolator upperEdge(axis.rangeEnd.Get());
    auto moveBy = [&](int32_t delta) { return axis.isX ? Move(delta, 0) : Move(0, delta); };
    const auto position = [&] { return axis.isX ? GetX() : GetY(); };
    moveBy(Distance(start, position()));
    width = 0;
    bool found = false;
    // A step of 0 would never leave its place; a negative one runs away from
    // the range.
    const int64_t count = step > 0 ? (static_cast<int64_t>(end) - start) / step : -1;
    for (int64_t i = 0; i <= count; ++i) {
        if (IsCalibrateCancel(progress, status)) {
            break;
        }
        int32_t errorsA = 0;
        int32_t errorsB = 0;
        ErrorsOnSelfTest(GetSearchSelfTestType(), log, logFile, errorsA, errorsB);
        found = width > axis.minimalRange;
        if (ErrorsInsideTolerance(errorsA, errorsB)) {
            width += step;
        } else {
            UTlInterpolator& edge = found ? upperEdge : lowerEdge;
            edge.Add(static_cast<double>(errorsA) + errorsB, position());
        }
        if (axis.rangeStart.Get() + i * step <= axis.rangeEnd.Get()) {
            moveBy(step);
        }
    }
    if (found) {
        ideal = static_cast<int32_t>(
            (static_cast<int64_t>(lowerEdge.GetY_AsLong(0)) + upperEdge.GetY_AsLong(0)) / 2);
    } else {
        ideal = axis.fallback;
    }
    if (log) {
        if (found) {
            logFile.Printf("\tFound Interpolated %c = %d. Height = %d\r\n", axis.name, ideal, width);
        } else {
            logFile.Printf(
                "\tNOT Found Interpolated %c, kept initial %c = %d. Height = %d, because the valid range "
                "is too small.\r\n",
                axis.name, axis.name, ideal, width);
        }
    }
}

TRcCalStatus TRcDDrMemoryLikeKX858::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                              TRcCalibratorMeasuresA&, UTlLogFile& logFile, int32_t, double,
                                              DDrCalProgress& progress)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    SetLong(m_xCalWindow, -1);
    SetLong(m_yCalWindow, -1);
    const bool verbose = flags.IsVerbose();
    if (verbose) {
        logFile.Printf("%s\r\n", GetPositionName());
    }
    if (GetSelfCheckStatus() < SelfCheckSuccessCalNotSupported || m_tor866 == nullptr) {
        // A memory whose self-check failed or never ran is not working.
        LogSkip(logFile, verbose);
        result |= TRcCalStatus::CalFailed;
        return result;
    }
    if (GetSelfCheckStatus() == SelfCheckSuccessCalNotSupported) {
        LogSkip(logFile, verbose);
        result |= TRcCalStatus::CalSkipped;
        return result;
    }
    HW_ListExec empty(kx858ResetListName);
    result |= Reset(empty);
    TRcCalStatus stepStatus(TRcCalStatus::CalFailed);
    SetCalEnabled(true);
    try {
        if (verbose) {
            logFile.Printf("\tAssume that initial pos is X = %d, Y = %d. Start Scan.\r\n", m_initialX,
                           m_initialY);
        }
        int32_t idealX = m_initialX;
        int32_t idealY = m_initialY;
        int32_t width = 0;
        int32_t height = 0;
        FindIdealYPos(progress, result, verbose, logFile, m_yStart.Get(), m_yEnd.Get(), m_yFineStep.Get(),
                      idealY, height);
        Move(0, Distance(idealY, GetY()));
        FindIdealXPos(progress, result, verbose, logFile, m_xStart.Get(), m_xEnd.Get(), m_xFineStep.Get(),
                      idealX, width);
        Move(Distance(idealX, GetX()), 0);
        FindIdealYPos(progress, result, verbose, logFile, m_yStart.Get(), m_yEnd.Get(), m_yFineStep.Get(),
                      idealY, height);
        Move(0, Distance(idealY, GetY()));

        int32_t errorsA = -1;
        int32_t errorsB = -1;
        if (!IsCalibrateCancel(progress, result)) {
            ErrorsOnSelfTestFinal(verbose, logFile, errorsA, errorsB);
        }
        const bool good = ErrorsInsideTolerance(errorsA, errorsB);
        if (good) {
            stepStatus.Set(TRcCalStatus::CalSucceed);
            if (width < MinimalValidXRange || height < MinimalValidYRange) {
                stepStatus.Set(TRcCalStatus::CalWarningSuccess);
                LogTooSmallWindow(logFile, stepStatus, width, height);
            }
        }
        if (verbose) {
            LogFinalCheck(logFile, good);
            LogCalibrated(logFile, stepStatus, m_initialX, m_initialY, width, height);
        }
        if (!good) {
            stepStatus.Set(TRcCalStatus::CalFailed);
            LogNoPosition(logFile, stepStatus);
            Move(Distance(m_initialX, GetX()), Distance(m_initialY, GetY()));
        }
        SetLong(m_xCalWindow, width);
        SetLong(m_yCalWindow, height);
    } catch (...) {
        // An exception (out of memory) part-way leaves the phases where the
        // search had them and the conversion stopped: the memory goes back
        // to its initial position, as after a failed search, and converts
        // again before it goes on.
        Move(Distance(m_initialX, GetX()), Distance(m_initialY, GetY()));
        SetCalEnabled(false);
        throw;
    }
    SetCalEnabled(false);
    result |= stepStatus.Get();
    return result;
}

void TRcDDrMemoryLikeKX858::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) {}

void TRcDDrMemoryLikeKX858::CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) {}

DDrStatus TRcDDrMemoryLikeKX858::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    try {
        buffer.PutLong(GetSelfCheckStatus());
        buffer.PutLong(GetX());
        buffer.PutLong(GetY());
        buffer.PutLong(GetXCalWindow());
        buffer.PutLong(GetYCalWindow());
    } catch (const Z_Exception& exception) {
        return DDrStatus(static_cast<int32_t>(exception.ErrorCode()));
    }
    return DDrStatus();
}

DDrStatus TRcDDrMemoryLikeKX858::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    HW_ListExec empty(kx858ResetListName);
    DDrStatus status = Reset(empty);
    int32_t values[5] = {};
    for (int32_t& value : values) {
        status.KeepWorse(buffer.Get_s32(&value));
    }
    if (status.GetSeverity() > 1) {
        return status;
    }
    SetCalEnabled(true);
    try {
        SetSelfCheckStatus(static_cast<SelfCheckStatus>(values[0]));
        SetLong(m_xCalWindow, values[3]);
        SetLong(m_yCalWindow, values[4]);
        if (!Move(Distance(values[1], GetX()), Distance(values[2], GetY()))) {
            SetUnlessAbove(status, MORVANE_ERROR_IO_WRITE);
        }
        UTlLogFile scratch("Useless", "Useless", 0, 0);
        int32_t errorsA = 0;
        int32_t errorsB = 0;
        ErrorsOnSelfTest(Short, false, scratch, errorsA, errorsB);
        // A simulated board has no self-test engine behind port D: its
        // counters answer with their addresses, no errors of a memory. The
        // self-check at initialisation takes a simulated memory for working,
        // and so does the load, or a simulated module would never load its
        // own record (nor open again with its file loaded automatically).
        if ((errorsA != 0 || errorsB != 0) && !IsSimulated()) {
            SetUnlessAbove(status, MORVANE_ERROR_SELFCHECK_MEMORY);
        }
    } catch (...) {
        // The memory controller converts again whatever ends the check.
        SetCalEnabled(false);
        throw;
    }
    SetCalEnabled(false);
    return status;
}

DDrStatus TRcDDrMemoryLikeKX858::TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA,
                                               int32_t* errorsB)
{
    if (GetSelfCheckStatus() == SelfCheckSuccessCalNotSupported || m_tor866 == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status;
    SetCalEnabled(true);
    try {
        if (testType == -1) {
            HW_ListExec empty(kx858ResetListName);
            status.KeepWorse(Reset(empty));
        } else if (Move(Distance(x, GetX()), Distance(y, GetY()))) {
            UTlLogFile scratch("Useless", "Useless", 0, 0);
            int32_t a = 0;
            int32_t b = 0;
            ErrorsOnSelfTest(testType == 0 ? Short : Long, false, scratch, a, b);
            if (errorsA != nullptr) {
                *errorsA = a;
            }
            if (errorsB != nullptr) {
                *errorsB = b;
            }
        } else {
            if (errorsA != nullptr) {
                *errorsA = -3;
            }
            if (errorsB != nullptr) {
                *errorsB = -3;
            }
            SetUnlessAbove(status, MORVANE_ERROR_IO_WRITE);
        }
    } catch (...) {
        // The memory controller converts again whatever ends the test.
        SetCalEnabled(false);
        throw;
    }
    SetCalEnabled(false);
    return status;
}

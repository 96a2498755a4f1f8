#include "TRcDDrMemoryDDr2.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrLog.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcCalFlags.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t ddr2SettleMicroseconds = 1000;
constexpr uint32_t ddr2PollMicroseconds = 100;
constexpr int32_t ddr2StatusReReads = 9999;
// The simulated module passes exactly in this square of every lane.
constexpr int32_t ddr2SimulatedLow = 12;
constexpr int32_t ddr2SimulatedHigh = 20;
// A zone of fewer area units in its first rows is noise.
constexpr int32_t ddr2MinimalArea = 7;

bool DDr2IsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

bool DDr2Initialising(uint32_t value)
{
    return !TRcDDr2Registers::DDr2Status(value).IsInitialised();
}

bool DDr2SelfTestRunning(uint32_t value)
{
    return TRcDDr2Registers::DDr2Status(value).IsSelfTestRunning();
}

} // namespace

TRcDDrMemoryDDr2::TRcDDrMemoryDDr2(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                                   HW_Control* control, const ControllerPosition& position,
                                   const GEnMemoryDDR2Caliber& initialCaliber, size_t moveChunkEntries)
    : TRcDDrMemoryA(parts, attrs, control, position), m_caliber(initialCaliber),
      m_moveChunkEntries(moveChunkEntries)
{
    try {
        MakeLaneAttributes();
        EnterCalList(calParts);
    } catch (...) {
        // A constructor that throws (an allocation that fails) runs no
        // destructor of its own: the list would keep the lanes' attributes
        // registered so far, which go with their owners.
        RemoveLaneAttributes();
        throw;
    }
    SetLong(m_xStart, 0);
    SetLong(m_xEnd, 63);
    SetLong(m_yStart, 0);
    SetLong(m_yEnd, 63);
    SetLong(m_xBigStep, 4);
    SetLong(m_yBigStep, 4);
    SetLong(m_xFineStep, 1);
    SetLong(m_yFineStep, 1);
    SetLong(m_errorTolerance, 0);
}

TRcDDrMemoryDDr2::~TRcDDrMemoryDDr2()
{
    RemoveLaneAttributes();
}

void TRcDDrMemoryDDr2::MakeLaneAttributes()
{
    auto make = [this](const char* name, const std::string& description, int32_t initial) {
        return std::make_unique<UTlAttrLong>(initial, name, MvAttrAccessReadOnly, MvAttrCategoryInternal,
                                             MvAttrVisibilityPrivate, AttrNumber(),
                                             Description(description).c_str());
    };
    for (uint32_t lane = 1; lane < NbrLanes; ++lane) {
        const std::string number = std::to_string(lane);
        m_xShift[lane] = make(("m_xShiftByte" + number).c_str(), "X Shift Byte " + number, 0);
        m_yShift[lane] = make(("m_yShiftByte" + number).c_str(), "Y Shift Byte " + number, 0);
        GetAttrList().AddAttribute(m_xShift[lane].get());
        GetAttrList().AddAttribute(m_yShift[lane].get());
    }
    for (uint32_t lane = 0; lane < NbrLanes; ++lane) {
        const std::string number = std::to_string(lane);
        m_xCalWindowByte[lane] = make("m_xCalWindowByte0", "X CalWindow Byte " + number, -1);
        m_yCalWindowByte[lane] = make("m_yCalWindowByte0", "Y CalWindow Byte " + number, -1);
        GetAttrList().AddAttribute(m_xCalWindowByte[lane].get());
        GetAttrList().AddAttribute(m_yCalWindowByte[lane].get());
    }
}

void TRcDDrMemoryDDr2::RemoveLaneAttributes()
{
    for (auto* attributes : {&m_xShift, &m_yShift, &m_xCalWindowByte, &m_yCalWindowByte}) {
        for (const std::unique_ptr<UTlAttrLong>& attribute : *attributes) {
            if (attribute) {
                GetAttrList().RemoveAttribute(attribute.get());
            }
        }
    }
}

const char* TRcDDrMemoryDDr2::GetBankName() const
{
    return m_position == PositionAB ? "DDR2 Bank A" : "DDR2 Bank B";
}

HW_RegisterA& TRcDDrMemoryDDr2::Control() const
{
    return *GetDDr2Register(RoleControl);
}

HW_RegisterA& TRcDDrMemoryDDr2::Status() const
{
    return *GetDDr2Register(RoleStatus);
}

bool TRcDDrMemoryDDr2::HasRegisters() const
{
    return GetDDr2Register(RoleControl) != nullptr;
}

DDrStatus TRcDDrMemoryDDr2::Exec(HW_ListExec& list)
{
    if (!HasRegisters() || m_control == nullptr) {
        list.Clear();
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrStatus status = list.Execute(m_control->GetDevice());
    list.Clear();
    return status;
}

bool TRcDDrMemoryDDr2::PollStatus(HW_ListExec& list, DDrStatus& status, uint32_t& value,
                                  bool (*busy)(uint32_t))
{
    for (int32_t reRead = 0; reRead < ddr2StatusReReads && busy(value); ++reRead) {
        Wait1us(list, ddr2PollMicroseconds);
        Read(list, Status(), &value);
        status.KeepWorse(Exec(list));
        if (DDr2IsError(status)) {
            return true;
        }
    }
    return !busy(value);
}

DDrStatus TRcDDrMemoryDDr2::InternalConfigure(HW_ListExec& list)
{
    if (!HasRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_RegisterA& configuration = *GetDDr2Register(RoleConfiguration);
    uint32_t readBack = 0;
    Wait1us(list, ddr2SettleMicroseconds);
    Write(list, configuration, MemoryConfiguration, " -> Configure DDR2");
    Wait1us(list, ddr2SettleMicroseconds);
    Read(list, configuration, &readBack);
    DDrStatus status = Exec(list);
    if (DDr2IsError(status)) {
        return status;
    }
    if ((readBack & 0xFF) != MemoryConfigurationAccepted && !IsSimulated()) {
        return MORVANE_WARN_SELFCHECK_MEMORY;
    }
    uint32_t value = 0;
    Write(list, Control(), StartController, " -> Start DDR2");
    Read(list, Status(), &value, " -> Check for init done");
    status.KeepWorse(Exec(list));
    if (DDr2IsError(status) || IsSimulated()) {
        return status;
    }
    if (!PollStatus(list, status, value, DDr2Initialising)) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_SELFCHECK_MEMORY));
    }
    return status;
}

DDrStatus TRcDDrMemoryDDr2::RequestAccessLock(HW_ListExec& list)
{
    if (!HasRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t value = 0;
    Write(list, Control(), AcquireAccessLock, " -> Acquire DDR access lock");
    Wait1us(list, ddr2SettleMicroseconds);
    Read(list, Status(), &value, " -> Check for lock acquired");
    DDrStatus status = Exec(list);
    if (!IsSimulated() && !DDr2Status(value).IsAccessLockHeld()) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_NO_ACCESS));
    }
    return status;
}

DDrStatus TRcDDrMemoryDDr2::ReleaseAccessLock(HW_ListExec& list)
{
    if (!HasRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t value = 0;
    Write(list, Control(), TRcDDr2Registers::ReleaseAccessLock, " -> Release DDR access lock");
    Wait1us(list, ddr2SettleMicroseconds);
    Read(list, Status(), &value, " -> Check for lock released");
    return Exec(list);
}

template <typename Step> DDrStatus TRcDDrMemoryDDr2::WhileLocked(const Step& step)
{
    try {
        return step();
    } catch (...) {
        // Left held, the lock would keep the memory away from its users for
        // good; the step's list may still hold its requests, so the lock is
        // given up by a list of its own.
        HW_ListExec release("ReleaseDDR2");
        ReleaseAccessLock(release);
        throw;
    }
}

DDrStatus TRcDDrMemoryDDr2::InternalResetDelays(HW_ListExec& list)
{
    if (!HasRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    for (uint32_t lane = 0; lane < NbrLanes; ++lane) {
        Write(list, Control(), ResetLaneDelays(lane));
    }
    const DDrStatus status = Exec(list);
    if (DDr2IsError(status)) {
        return status;
    }
    SetPosition(0, 0);
    TRcDDrMemoryA::Move(TRcDDr2Registers::ResetX, TRcDDr2Registers::ResetY);
    for (uint32_t lane = 1; lane < NbrLanes; ++lane) {
        SetLong(*m_xShift[lane], 0);
        SetLong(*m_yShift[lane], 0);
    }
    m_delaysReset = true;
    return status;
}

void TRcDDrMemoryDDr2::QueueSteps(HW_ListExec& list, uint32_t lane, int32_t dx, int32_t dy) const
{
    for (int32_t step = 0; step < std::abs(dx); ++step) {
        Write(list, Control(), dx < 0 ? LaneXDown(lane) : LaneXUp(lane));
    }
    for (int32_t step = 0; step < std::abs(dy); ++step) {
        Write(list, Control(), dy < 0 ? LaneYDown(lane) : LaneYUp(lane));
    }
}

DDrStatus TRcDDrMemoryDDr2::InternalMove(HW_ListExec& list, int32_t dx, int32_t dy)
{
    if (m_moveChunkEntries == 0) {
        int32_t laneDx[NbrLanes];
        int32_t laneDy[NbrLanes];
        std::fill(std::begin(laneDx), std::end(laneDx), dx);
        std::fill(std::begin(laneDy), std::end(laneDy), dy);
        return InternalMove(list, laneDx, laneDy);
    }
    if (!HasRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // Each part sent moves whole lanes, and the delays cannot be read back:
    // the lanes of a part that went out are booked even when a later part
    // fails, or their delays would stay known where they no longer are.
    DDrStatus status;
    uint32_t firstQueued = 0;
    const auto send = [&](uint32_t endLane) {
        const DDrStatus sent = Exec(list);
        status.KeepWorse(sent);
        for (uint32_t lane = firstQueued; lane < endLane && !DDr2IsError(sent); ++lane) {
            UpdateByteDelay(lane, dx, dy);
        }
        firstQueued = endLane;
    };
    for (uint32_t lane = 0; lane < NbrLanes; ++lane) {
        QueueSteps(list, lane, dx, dy);
        if (list.Size() >= m_moveChunkEntries) {
            send(lane + 1);
        }
    }
    send(NbrLanes);
    return status;
}

DDrStatus TRcDDrMemoryDDr2::InternalMove(HW_ListExec& list, const int32_t* dx, const int32_t* dy)
{
    if (!HasRegisters() || dx == nullptr || dy == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    for (uint32_t lane = 0; lane < NbrLanes; ++lane) {
        QueueSteps(list, lane, dx[lane], dy[lane]);
    }
    const DDrStatus status = Exec(list);
    if (!DDr2IsError(status)) {
        TRcDDrMemoryA::Move(dx[0], dy[0]);
        for (uint32_t lane = 1; lane < NbrLanes; ++lane) {
            UpdateByteDelay(lane, dx[lane] - dx[0], dy[lane] - dy[0]);
        }
    }
    return status;
}

DDrStatus TRcDDrMemoryDDr2::InternalMoveTo(HW_ListExec& list, const GEnMemoryDDR2Caliber& target)
{
    if (!HasRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    for (uint32_t lane = 0; lane < NbrLanes; ++lane) {
        GEnMemoryDDR2DelayPerByte current;
        GetByteDelay(lane, &current);
        QueueSteps(list, lane, target[static_cast<int32_t>(lane)].x - current.x,
                   target[static_cast<int32_t>(lane)].y - current.y);
    }
    const DDrStatus status = Exec(list);
    if (!DDr2IsError(status)) {
        SetPosition(target[0].x, target[0].y);
        for (uint32_t lane = 1; lane < NbrLanes; ++lane) {
            SetLong(*m_xShift[lane], target[static_cast<int32_t>(lane)].x - target[0].x);
            SetLong(*m_yShift[lane], target[static_cast<int32_t>(lane)].y - target[0].y);
        }
    }
    return status;
}

DDrStatus TRcDDrMemoryDDr2::InternalExecTest(HW_ListExec& list, int32_t testType, DDr2Status* status)
{
    if (!HasRegisters()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t value = 0;
    Write(list, Control(), testType == Short ? StartShortSelfTest : StartLongSelfTest, " -> Start self test");
    Read(list, Status(), &value);
    DDrStatus result = Exec(list);
    if (DDr2IsError(result)) {
        return result;
    }
    if (!IsSimulated() && !PollStatus(list, result, value, DDr2SelfTestRunning)) {
        HW_KeepLargerCode(result, DDrStatus(MORVANE_WARN_SELFCHECK_MEMORY));
    }
    if (status != nullptr) {
        *status = DDr2Status(value);
    }
    return result;
}

DDrStatus TRcDDrMemoryDDr2::InternalErrorsOnTest(HW_ListExec& list, int32_t testType, int32_t* errors)
{
    DDr2Status value;
    DDrStatus status = InternalExecTest(list, testType, &value);
    if (DDr2IsError(status)) {
        return status;
    }
    int32_t result = 0;
    if (value.IsSelfTestFailedToRun()) {
        result = -1;
    } else if (!value.IsSelfTestPassed()) {
        uint32_t count = 0;
        Read(list, *GetDDr2Register(RoleErrorCount), &count, " -> SelfTest error count");
        status.KeepWorse(Exec(list));
        // A count that was not read is no count: taken as none, it would
        // pass a position whose test failed.
        if (DDr2IsError(status)) {
            return status;
        }
        result = static_cast<int32_t>(count);
    }
    if (errors != nullptr) {
        *errors = result;
    }
    return status;
}

void TRcDDrMemoryDDr2::GetCaliber(GEnMemoryDDR2Caliber* out) const
{
    if (out != nullptr) {
        *out = m_caliber;
    }
}

DDrStatus TRcDDrMemoryDDr2::SetCaliber(const GEnMemoryDDR2Caliber& caliber)
{
    m_caliber = caliber;
    return ApplyCaliber(m_caliber);
}

DDrStatus TRcDDrMemoryDDr2::ApplyCaliber(const GEnMemoryDDR2Caliber& caliber)
{
    HW_ListExec list("ApplyCaliber");
    DDrStatus status;
    if (!m_delaysReset) {
        status = InternalResetDelays(list);
    }
    if (!DDr2IsError(status)) {
        status.KeepWorse(InternalMoveTo(list, caliber));
    }
    return status;
}

void TRcDDrMemoryDDr2::GetByteDelay(uint32_t lane, GEnMemoryDDR2DelayPerByte* out) const
{
    if (out == nullptr) {
        return;
    }
    if (lane >= NbrLanes) {
        *out = GEnMemoryDDR2DelayPerByte{};
        return;
    }
    int32_t x = GetX();
    int32_t y = GetY();
    if (lane > 0) {
        x += m_xShift[lane]->Get();
        y += m_yShift[lane]->Get();
    }
    *out = GEnMemoryDDR2DelayPerByte{UTlFunc::Clip_s32Tos8(x), UTlFunc::Clip_s32Tos8(y)};
}

void TRcDDrMemoryDDr2::UpdateByteDelay(uint32_t lane, int32_t dx, int32_t dy)
{
    if (lane == 0) {
        TRcDDrMemoryA::Move(dx, dy);
        for (uint32_t other = 1; other < NbrLanes; ++other) {
            SetLong(*m_xShift[other], m_xShift[other]->Get() - dx);
            SetLong(*m_yShift[other], m_yShift[other]->Get() - dy);
        }
    } else if (lane < NbrLanes) {
        SetLong(*m_xShift[lane], m_xShift[lane]->Get() + dx);
        SetLong(*m_yShift[lane], m_yShift[lane]->Get() + dy);
    }
}

void TRcDDrMemoryDDr2::SetCalWindowPerByte(uint32_t lane, int32_t xWindow, int32_t yWindow)
{
    if (lane < NbrLanes) {
        SetLong(*m_xCalWindowByte[lane], xWindow);
        SetLong(*m_yCalWindowByte[lane], yWindow);
    }
}

int32_t TRcDDrMemoryDDr2::GetXCalWindowOfByte(uint32_t lane) const
{
    return lane < NbrLanes ? m_xCalWindowByte[lane]->Get() : -1;
}

int32_t TRcDDrMemoryDDr2::GetYCalWindowOfByte(uint32_t lane) const
{
    return lane < NbrLanes ? m_yCalWindowByte[lane]->Get() : -1;
}

bool TRcDDrMemoryDDr2::ScanPlane(HW_ListExec& list, DDrCalProgress& progress, TRcCalStatus& result,
                                 Scan& scan, DDrStatus& hardware)
{
    for (int32_t x = 0; x < ScanSize; ++x) {
        if (IsCalibrateCancel(progress, result)) {
            return false;
        }
        for (int32_t y = 0; y < ScanSize; ++y) {
            DDr2Status value;
            hardware.KeepWorse(InternalExecTest(list, GetSearchSelfTestType(), &value));
            const bool simulatedPass = x >= ddr2SimulatedLow && x <= ddr2SimulatedHigh &&
                                       y >= ddr2SimulatedLow && y <= ddr2SimulatedHigh;
            scan[x][y] =
                static_cast<uint8_t>(IsSimulated() ? (simulatedPass ? 0 : 0xFF) : value.GetLanesNotPassed());
            hardware.KeepWorse(InternalMove(list, 0, 1));
            if (DDr2IsError(hardware)) {
                break;
            }
        }
        hardware.KeepWorse(InternalMove(list, 1, -ScanSize));
        if (DDr2IsError(hardware)) {
            return false;
        }
    }
    return true;
}

TRcDDrMemoryDDr2::Intervals TRcDDrMemoryDDr2::RowIntervals(const Scan& scan, uint32_t lane)
{
    const auto pass = [&](int32_t x, int32_t y) { return (scan[x][y] & (1u << lane)) == 0; };
    constexpr Interval none{ScanSize, -1};
    Intervals rows{};
    int32_t lo = none.lo;
    int32_t hi = none.hi;
    int32_t area = 0;
    bool tracking = false;
    bool started = false;
    for (int32_t x = 0; x < ScanSize;) {
        if (lo == none.lo) {
            if (!tracking && !started) {
                for (int32_t y = 0; y < ScanSize; ++y) {
                    if (pass(x, y)) {
                        lo = lo == none.lo ? y : lo;
                        hi = std::max(hi, y);
                        area += hi - lo + 1;
                        tracking = started = true;
                    }
                }
            }
            rows[x++] = Interval{lo, hi};
            continue;
        }
        if (pass(x, lo)) {
            while (lo > 0 && pass(x, lo - 1)) {
                --lo;
            }
        } else if (hi <= lo) {
            lo = none.lo;
        } else {
            do {
                ++lo;
            } while (lo <= hi && !pass(x, lo));
            lo = lo > hi ? none.lo : lo;
        }
        if (pass(x, hi)) {
            while (hi < ScanSize - 1 && pass(x, hi + 1)) {
                ++hi;
            }
        } else if (lo >= hi) {
            hi = none.hi;
        } else {
            do {
                --hi;
            } while (hi >= lo && !pass(x, hi));
            hi = hi < lo ? none.hi : hi;
        }
        if (lo == none.lo && hi == none.hi) {
            tracking = false;
            if (area <= ddr2MinimalArea) {
                // Too small to be the zone: look for it again from this row.
                area = 0;
                started = false;
                continue;
            }
            rows[x++] = none;
            continue;
        }
        area += hi - lo + 1;
        rows[x++] = Interval{lo, hi};
    }
    return rows;
}

GEnMemoryDDR2DelayPerByte TRcDDrMemoryDDr2::BestCentre(const Intervals& rows)
{
    double best = -1.0;
    int32_t bestX = -1;
    int32_t bestY = -1;
    for (int32_t x = 0; x < ScanSize; ++x) {
        for (int32_t y = rows[x].lo; y <= rows[x].hi; ++y) {
            const int32_t s = std::min({x, ScanSize - 1 - x, std::min(y - rows[x].lo, rows[x].hi - y)});
            int32_t reach = s * s;
            for (int32_t r = x - s; r <= x + s; ++r) {
                for (int32_t c = y - s; c <= y + s; ++c) {
                    if (!rows[r].Holds(c)) {
                        reach = std::min(reach, std::abs(r - x) * std::abs(c - y));
                    }
                }
            }
            const double score = reach / (1.0 + ((x - 4) * (x - 4) + (y - 6) * (y - 6)) / 64.0);
            if (score > best) {
                best = score;
                bestX = x;
                bestY = y;
            }
        }
    }
    return GEnMemoryDDR2DelayPerByte{UTlFunc::Clip_s32Tos8(bestX), UTlFunc::Clip_s32Tos8(bestY)};
}

int32_t TRcDDrMemoryDDr2::XWindow(const Intervals& rows, int32_t x, int32_t y)
{
    int32_t window = 0;
    for (int32_t i = 1; i <= std::min(x, ScanSize - 1 - x); ++i) {
        if (!rows[x - i].Holds(y) || !rows[x + i].Holds(y)) {
            break;
        }
        ++window;
    }
    return window;
}

TRcCalStatus& TRcDDrMemoryDDr2::InternalCalibrate(HW_ListExec& list, UTlLogFile& logFile,
                                                  const TRcCalFlags& flags, DDrCalProgress& progress,
                                                  TRcCalStatus& result)
{
    const bool verbose = flags.IsVerbose();
    if (verbose) {
        logFile.Append("\tStart scan\n");
    }
    DDrStatus hardware = InternalResetDelays(list);
    hardware.KeepWorse(InternalMoveTo(list, GEnMemoryDDR2Caliber()));
    Scan scan{};
    ScanPlane(list, progress, result, scan, hardware);
    hardware.KeepWorse(InternalResetDelays(list));
    if (DDr2IsError(hardware)) {
        // The device's error goes with the verdict: a calibration that
        // failed for it answers it, not a failure a simulated module would
        // take for success.
        result |= TRcCalStatus::CalFailed;
        result |= hardware;
        logFile.Printf("%s, %s, Error during scan (0x%08lx).\n", result.GetString().c_str(), GetBankName(),
                       static_cast<unsigned long>(static_cast<uint32_t>(hardware.GetCode())));
        return result;
    }
    if (verbose) {
        logFile.Append("\tAnalyze scan results\n");
    }
    GEnMemoryDDR2Caliber found;
    int32_t smallestX = ScanSize;
    int32_t smallestY = ScanSize;
    for (uint32_t lane = 0; lane < NbrLanes; ++lane) {
        if (IsCalibrateCancel(progress, result)) {
            break;
        }
        const Intervals rows = RowIntervals(scan, lane);
        GEnMemoryDDR2DelayPerByte& delays = found[static_cast<int32_t>(lane)];
        delays = BestCentre(rows);
        if (delays.x < 0 || delays.x >= ScanSize) {
            result |= TRcCalStatus::CalFailed;
            logFile.Printf("%s, %s, Couldn't find valid delay values for byte %i of DDR2.\n",
                           result.GetString().c_str(), GetBankName(), static_cast<int>(lane));
            continue;
        }
        const Interval& row = rows[delays.x];
        const int32_t yWindow = std::min(delays.y - row.lo, row.hi - delays.y);
        const int32_t xWindow = XWindow(rows, delays.x, delays.y);
        SetCalWindowPerByte(lane, xWindow, yWindow);
        DDrLogCal(dynamic_cast<const DDrDevice*>(&m_control->GetDevice()),
                  "Bank%c byte%d - delays %02d/%02d\n", m_position == PositionAB ? 'A' : 'B',
                  static_cast<int>(lane), delays.y, delays.x);
        smallestX = std::min(smallestX, xWindow);
        smallestY = std::min(smallestY, yWindow);
    }
    SetLong(m_xCalWindow, smallestX);
    SetLong(m_yCalWindow, smallestY);
    if (verbose) {
        std::string text = "\tFound caliber: {";
        for (int32_t lane = 0; lane < GEnMemoryDDR2Caliber::NbrLanes; ++lane) {
            text += (lane > 0 ? ", {" : "{") + std::to_string(found[lane].x) + ", " +
                    std::to_string(found[lane].y) + "}";
        }
        logFile.Append((text + "}\n\tPerform final self test\n").c_str());
    }
    DDr2Status final;
    DDrStatus finalCheck = InternalMoveTo(list, found);
    if (!DDr2IsError(finalCheck)) {
        finalCheck.KeepWorse(InternalExecTest(list, GetFinalSelfTestType(), &final));
    }
    if (DDr2IsError(finalCheck)) {
        // No tested set: nothing says the lanes work where they stand.
        LogFailure(logFile, result, "%s, %s, DDR2 final self test returned 0x%08lx.\n",
                   static_cast<uint32_t>(finalCheck.GetCode()));
        result |= finalCheck;
    } else if (!IsSimulated() && final.GetLanesNotPassed() != 0) {
        result |= TRcCalStatus::CalFailed;
        logFile.Printf("%s, %s, Couldn't find valid delay values for DDR2 (Failed Bytes: 0x%02x).\n",
                       result.GetString().c_str(), GetBankName(), final.GetLanesNotPassed());
    } else {
        if (verbose) {
            logFile.Append("\tFinal self test OK.\n");
        }
        result |= TRcCalStatus::CalSucceed;
    }
    if (result.Get() == TRcCalStatus::CalSucceed) {
        m_caliber = found;
    } else {
        // A failed or cancelled run keeps the delays that worked before.
        InternalMoveTo(list, m_caliber);
    }
    return result;
}

TRcCalStatus TRcDDrMemoryDDr2::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                         TRcCalibratorMeasuresA&, UTlLogFile& logFile, int32_t, double,
                                         DDrCalProgress& progress)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    if (CancelledBeforeStart(progress, result)) {
        return result;
    }
    if (!HasRegisters() || m_control == nullptr) {
        result |= TRcCalStatus::CalFailed;
        return result;
    }
    if (flags.IsVerbose()) {
        logFile.Printf("%s\n\tCheck memory configuration\n", GetBankName());
    }
    auto fail = [&](const char* what, uint32_t code) {
        LogFailure(logFile, result, what, code);
        return result;
    };
    HW_ListExec list("CalibrateDDR2");
    if (!CheckBeforeCalibration(list, logFile, result)) {
        return result;
    }
    const auto code = [&] { return static_cast<uint32_t>(result.GetDDrStatus().GetCode()); };
    if (!m_delaysReset) {
        result |= InternalConfigure(list);
        if (DDr2IsError(result.GetDDrStatus())) {
            return fail("%s, %s, DDR2 Configure returned 0x%08lx.\n", code());
        }
        result |= InternalResetDelays(list);
        if (DDr2IsError(result.GetDDrStatus())) {
            return fail("%s, %s, DDR2 ResetDelays returned 0x%08lx.\n", code());
        }
    }
    result |= RequestAccessLock(list);
    if (!DDr2IsError(result.GetDDrStatus())) {
        try {
            InternalCalibrate(list, logFile, flags, progress, result);
        } catch (...) {
            // An exception (out of memory) part-way leaves the delay lines
            // where the scan or the final test had them and the local bus
            // locked away from the memory's users: the delays that worked
            // before go back and the lock is given up before it goes on.
            HW_ListExec restore("RestoreDDR2");
            InternalMoveTo(restore, m_caliber);
            ReleaseAccessLock(restore);
            throw;
        }
        ReleaseAccessLock(list);
        return result;
    }
    ReleaseAccessLock(list);
    return fail("%s, %s, Failed to obtain local bus access (0x%08lx).\n", code());
}

bool TRcDDrMemoryDDr2::Move(int32_t dx, int32_t dy)
{
    HW_ListExec list("MoveDDR2");
    return !DDr2IsError(InternalMove(list, dx, dy));
}

DDrStatus TRcDDrMemoryDDr2::Reset(HW_ListExec&)
{
    HW_ListExec list("ResetDDR2");
    DDrStatus status = InternalConfigure(list);
    if (DDr2IsError(status)) {
        return status;
    }
    RequestAccessLock(list);
    status.KeepWorse(WhileLocked([&] { return InternalResetDelays(list); }));
    ReleaseAccessLock(list);
    return status;
}

DDrStatus TRcDDrMemoryDDr2::ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&)
{
    HW_ListExec list("ConfigureDDR2");
    return InternalConfigure(list);
}

DDrStatus TRcDDrMemoryDDr2::ConfReload(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcDDrMemoryDDr2::SelfCheck()
{
    return DDrStatus();
}

DDrStatus TRcDDrMemoryDDr2::TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA,
                                          int32_t* errorsB)
{
    int32_t errors = -4;
    if (errorsB != nullptr) {
        *errorsB = -4;
    }
    HW_ListExec list("TestMemoryDDR2");
    DDrStatus status;
    if (!m_delaysReset) {
        status.KeepWorse(InternalConfigure(list));
        status.KeepWorse(InternalResetDelays(list));
    }
    if (!DDr2IsError(status)) {
        status.KeepWorse(InternalMove(list, Distance(x, GetX()), Distance(y, GetY())));
    }
    if (!DDr2IsError(status)) {
        status.KeepWorse(RequestAccessLock(list));
        if (!DDr2IsError(status)) {
            status.KeepWorse(WhileLocked([&] { return InternalErrorsOnTest(list, testType, &errors); }));
        }
        status.KeepWorse(ReleaseAccessLock(list));
    }
    if (errorsA != nullptr) {
        *errorsA = errors;
    }
    return status;
}

void TRcDDrMemoryDDr2::ErrorsOnSelfTest(const SelfTestType& type, bool, UTlLogFile&, int32_t& errorsA,
                                        int32_t& errorsB)
{
    HW_ListExec list("TestMemoryDDR2");
    errorsA = -1;
    if (!DDr2IsError(RequestAccessLock(list))) {
        WhileLocked([&] { return InternalErrorsOnTest(list, type, &errorsA); });
    }
    ReleaseAccessLock(list);
    errorsB = errorsA;
}

void TRcDDrMemoryDDr2::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) {}

void TRcDDrMemoryDDr2::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    for (uint32_t lane = 0; lane < NbrLanes; ++lane) {
        const int number = static_cast<int>(lane);
        if (lane > 0) {
            logFile.Printf(",,,,,,,,Byte %d,DDrMemory,XShift,,,,,,%d\n", number, m_xShift[lane]->Get());
            logFile.Printf(",,,,,,,,Byte %d,DDrMemory,YShift,,,,,,%d\n", number, m_yShift[lane]->Get());
        }
        logFile.Printf(",,,,,,,,Byte %d,DDrMemory,XCalWindow,,,,,,%d\n", number,
                       m_xCalWindowByte[lane]->Get());
        logFile.Printf(",,,,,,,,Byte %d,DDrMemory,YCalWindow,,,,,,%d\n", number,
                       m_yCalWindowByte[lane]->Get());
    }
}

DDrStatus TRcDDrMemoryDDr2::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_caliber.CalSaveTo(buffer);
}

DDrStatus TRcDDrMemoryDDr2::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    GEnMemoryDDR2Caliber read;
    DDrStatus status = read.CalLoadFrom(buffer);
    if (!DDr2IsError(status)) {
        status.KeepWorse(SetCaliber(read));
    }
    return status;
}

void TRcDDrMemoryDDr2::LogFailure(UTlLogFile& logFile, TRcCalStatus& result, const char* format,
                                  uint32_t code) const
{
    result |= TRcCalStatus::CalFailed;
    logFile.Printf(format, result.GetString().c_str(), GetBankName(), static_cast<unsigned long>(code));
}

bool TRcDDrMemoryDDr2::CheckBeforeCalibration(HW_ListExec&, UTlLogFile&, TRcCalStatus&)
{
    return true;
}

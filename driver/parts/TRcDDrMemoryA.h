#pragma once

#include "TRcCal.h"
#include "TRcPart.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrLong.h"

#include <algorithm>
#include <cstdint>
#include <string>

class DDrCalProgress;
class HW_Control;
class TRcCalPartList;
class UTlAttrList;
class UTlLogFile;

// The common base of the DDR memories behind a memory-controller FPGA: a
// board part and a calibratable item at once. The FPGA samples the memory
// data with two adjustable clock phases, X (the external phase) and Y (the
// sampling phase); calibration searches the phase plane for the zone where
// the memory's self-test passes and settles in its middle. The base owns
// the attributes of that search and books the phase position; the variants
// drive the hardware.
class TRcDDrMemoryA : public TRcPart, public TRcCal
{
public:
    enum ControllerPosition : int32_t
    {
        // The controller of memories A and B.
        PositionAB = 0,
        // The controller of memories C and D.
        PositionCD = 1
    };

    enum SelfTestType : int32_t
    {
        Short = 0,
        Long = 1
    };

    // Values of "m_selfCheckStatus".
    enum SelfCheckStatus : int32_t
    {
        SelfCheckInvalid = 0,
        SelfCheckFailed = 1,
        // The memory works, but its FPGA cannot move its phases.
        SelfCheckSuccessCalNotSupported = 2,
        SelfCheckSuccess = 3
    };

    TRcDDrMemoryA(DDrPartList& parts, UTlAttrList& attrs, HW_Control* control,
                  const ControllerPosition& position);
    ~TRcDDrMemoryA() override;

    // The memories take no power or initialisation of their own and offer
    // no part I/O or registers; a variant may say otherwise.
    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;

    virtual DDrStatus SelfCheck() = 0;
    // testType -1 resets (or returns) the phases; 0 runs a short and any
    // other value a long self-test at the phase position (x, y).
    virtual DDrStatus TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA,
                                    int32_t* errorsB) = 0;
    // Books a phase move; the variants move the hardware first and book only
    // what moved.
    virtual bool Move(int32_t dx, int32_t dy);
    // One self-test of both memories at the current phases. Each error
    // value is a count, -1 when the test could not be completed or -2 when
    // it did not finish.
    virtual void ErrorsOnSelfTest(const SelfTestType& type, bool log, UTlLogFile& logFile, int32_t& errorsA,
                                  int32_t& errorsB) = 0;

    // Both counts at least 0 and at most "m_errorTolerance".
    bool ErrorsInsideTolerance(int32_t errorsA, int32_t errorsB) const;
    // The confirmation of a found position: one test of the final type, or
    // up to three short ones while they stay inside the tolerance.
    void ErrorsOnSelfTestFinal(bool log, UTlLogFile& logFile, int32_t& errorsA, int32_t& errorsB);

    // Sets the status to "Cancelled" (not a merge) when a cancel was
    // requested.
    bool IsCalibrateCancel(DDrCalProgress& progress, TRcCalStatus& status);
    // A calibration cancelled before it started carries
    // MORVANE_ERROR_OPERATION_CANCELLED.
    static bool CancelledBeforeStart(DDrCalProgress& progress, TRcCalStatus& result);

    ControllerPosition GetPosition() const { return m_position; }
    // "DDR Memory Controller A_B" or "DDR Memory Controller C_D".
    const char* GetPositionName() const;
    int32_t GetX() const { return m_x.Get(); }
    int32_t GetY() const { return m_y.Get(); }
    SelfCheckStatus GetSelfCheckStatus() const
    {
        return static_cast<SelfCheckStatus>(m_selfCheckStatus.Get());
    }
    SelfTestType GetSearchSelfTestType() const
    {
        return static_cast<SelfTestType>(m_searchSelfTestType.Get());
    }
    SelfTestType GetFinalSelfTestType() const { return static_cast<SelfTestType>(m_finalSelfTestType.Get()); }
    int32_t GetXCalWindow() const { return m_xCalWindow.Get(); }
    int32_t GetYCalWindow() const { return m_yCalWindow.Get(); }

    static const char* SelfTestTypeName(SelfTestType type) { return type == Short ? "Short" : "Long"; }

protected:
    // The memory FPGAs' self-test: the start values and the state read back.
    static constexpr uint32_t SelfTestShortStart = 0x80000089;
    static constexpr uint32_t SelfTestLongStart = 0x00000089;
    static constexpr uint32_t SelfTestRunningBit = 1u << 29;
    static constexpr uint32_t SelfTestNotCompletedBit = 1u << 30;
    static uint32_t SelfTestStart(SelfTestType type)
    {
        return type == Short ? SelfTestShortStart : SelfTestLongStart;
    }
    // The error value of one memory from its final state and error count.
    static int32_t SelfTestErrors(uint32_t state, uint32_t count);
    static bool SelfTestRunning(uint32_t state) { return (state & SelfTestRunningBit) != 0; }
    static bool SelfTestNotCompleted(uint32_t state) { return (state & SelfTestNotCompletedBit) != 0; }
    // The smallest valid window a phase calibration expects.
    static constexpr int32_t MinimalValidXRange = 40;
    static constexpr int32_t MinimalValidYRange = 25;
    // The calibration lines the variants share, with the step status's text
    // and the position's name.
    void LogTooSmallWindow(UTlLogFile& logFile, const TRcCalStatus& stepStatus, int32_t width,
                           int32_t height) const;
    void LogFinalCheck(UTlLogFile& logFile, bool good) const;
    void LogCalibrated(UTlLogFile& logFile, const TRcCalStatus& stepStatus, int32_t initialX,
                       int32_t initialY, int32_t width, int32_t height) const;
    void LogNoPosition(UTlLogFile& logFile, const TRcCalStatus& stepStatus) const;
    // The lines of a calibration that does not run.
    void LogSkip(UTlLogFile& logFile, bool verbose) const;

    // Splits a move into requests of at most `maxSteps` steps per axis, sent
    // one after the other by `request` (true when it completed); stops at the
    // first request that did not complete.
    template <typename Request>
    static bool MoveInRequests(int32_t dx, int32_t dy, int32_t maxSteps, Request request)
    {
        int64_t restX = dx;
        int64_t restY = dy;
        do {
            const auto stepX = static_cast<int32_t>(std::clamp<int64_t>(restX, -maxSteps, maxSteps));
            const auto stepY = static_cast<int32_t>(std::clamp<int64_t>(restY, -maxSteps, maxSteps));
            if (!request(stepX, stepY)) {
                return false;
            }
            restX -= stepX;
            restY -= stepY;
        } while (restX != 0 || restY != 0);
        return true;
    }

    // Enters the calibratable item in the board's list; the base takes it
    // out again when it goes.
    void EnterCalList(TRcCalPartList& calParts);
    // The attribute identifier of the variants' own attributes.
    int32_t AttrNumber() const;
    // The description with the position's prefix ("ddrMemA_B ..." or
    // "ddrMemC_D ...").
    std::string Description(const std::string& text) const;
    static void SetLong(UTlAttrLong& attribute, int32_t value);
    void SetSelfCheckStatus(SelfCheckStatus status);
    void SetFinalSelfTestType(SelfTestType type);
    // The move from one position to another, kept within 32 bits.
    static int32_t Distance(int64_t to, int64_t from);
    // Places the bookkeeping at (x, y) without touching the hardware.
    void SetPosition(int32_t x, int32_t y);
    // Whether the board's device runs on the simulated bus.
    bool IsSimulated() const;

    HW_Control* GetControl() const { return m_control; }
    UTlAttrList& GetAttrList() const { return *m_attrList; }

    ControllerPosition m_position;
    UTlAttrList* m_attrList;
    UTlAttrCoherentEnum m_selfCheckStatus;
    HW_Control* m_control;
    UTlAttrLong m_xBigStep;
    UTlAttrLong m_yBigStep;
    UTlAttrLong m_xFineStep;
    UTlAttrLong m_yFineStep;
    UTlAttrLong m_xCalWindow;
    UTlAttrLong m_yCalWindow;
    UTlAttrLong m_xStart;
    UTlAttrLong m_xEnd;
    UTlAttrLong m_yStart;
    UTlAttrLong m_yEnd;
    UTlAttrCoherentEnum m_searchSelfTestType;
    UTlAttrCoherentEnum m_finalSelfTestType;
    UTlAttrLong m_errorTolerance;
    UTlAttrLong m_x;
    UTlAttrLong m_y;

private:
    void RemoveAttributes();
    TRcCalPartList* m_calParts = nullptr;
};

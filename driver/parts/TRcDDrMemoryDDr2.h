#pragma once

#include "GEnMemoryDDR2Caliber.h"
#include "TRcDDr2Registers.h"
#include "TRcDDrMemoryA.h"

#include <array>
#include <cstddef>
#include <memory>

class HW_RegisterA;

// A DDR2 controller inside a module's FPGA, whichever firmware carries it.
// Each of its eight byte lanes has its own pair of delay lines; calibration
// scans the whole 32 x 32 delay plane, picks the best centre of every lane's
// passing zone and keeps the result as a DDR2 caliber that can be saved,
// loaded and applied. The bookkeeping holds lane 0's delays in "m_x"/"m_y"
// and the other lanes' delays as shifts from them. The variants give the
// controller's four registers and what their firmware checks before a
// calibration.
class TRcDDrMemoryDDr2 : public TRcDDrMemoryA, public TRcDDr2Registers
{
public:
    // The scanned delays run from 0 to 31 on both axes.
    static constexpr int32_t ScanSize = 32;

    enum Role : int32_t
    {
        RoleControl = 0,
        RoleStatus = 1,
        RoleConfiguration = 2,
        RoleErrorCount = 3
    };

    // A move of all lanes is sent whenever it holds moveChunkEntries step
    // words or more; 0 sends it as one list.
    TRcDDrMemoryDDr2(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs, HW_Control* control,
                     const ControllerPosition& position, const GEnMemoryDDR2Caliber& initialCaliber,
                     size_t moveChunkEntries);
    ~TRcDDrMemoryDDr2() override;

    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;
    // The controller checks nothing at start-up.
    DDrStatus SelfCheck() override;
    // Only errorsA receives a result; errorsB is set to -4.
    DDrStatus TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA,
                            int32_t* errorsB) override;
    // Moves every lane by the same amount.
    bool Move(int32_t dx, int32_t dy) override;
    // One self-test of the whole bank; the error count in errorsA and
    // errorsB alike.
    void ErrorsOnSelfTest(const SelfTestType& type, bool log, UTlLogFile& logFile, int32_t& errorsA,
                          int32_t& errorsB) override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    // A caliber read whole is set and applied.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    void GetCaliber(GEnMemoryDDR2Caliber* out) const;
    // Keeps the delays and applies them.
    DDrStatus SetCaliber(const GEnMemoryDDR2Caliber& caliber);
    DDrStatus ApplyCaliber(const GEnMemoryDDR2Caliber& caliber);
    // Lanes 0 to 7; any other lane gives {0, 0}.
    void GetByteDelay(uint32_t lane, GEnMemoryDDR2DelayPerByte* out) const;
    // Bookkeeping only: a move of lane 0 keeps the other lanes where they
    // are.
    void UpdateByteDelay(uint32_t lane, int32_t dx, int32_t dy);
    void SetCalWindowPerByte(uint32_t lane, int32_t xWindow, int32_t yWindow);
    int32_t GetXCalWindowOfByte(uint32_t lane) const;
    int32_t GetYCalWindowOfByte(uint32_t lane) const;
    bool AreDelaysReset() const { return m_delaysReset; }
    // "DDR2 Bank A" or "DDR2 Bank B".
    const char* GetBankName() const;

    DDrStatus RequestAccessLock(HW_ListExec& list);
    DDrStatus ReleaseAccessLock(HW_ListExec& list);
    DDrStatus InternalConfigure(HW_ListExec& list);
    DDrStatus InternalResetDelays(HW_ListExec& list);
    DDrStatus InternalMoveTo(HW_ListExec& list, const GEnMemoryDDR2Caliber& target);
    DDrStatus InternalMove(HW_ListExec& list, int32_t dx, int32_t dy);
    DDrStatus InternalMove(HW_ListExec& list, const int32_t* dx, const int32_t* dy);
    DDrStatus InternalExecTest(HW_ListExec& list, int32_t testType, DDr2Status* status);
    DDrStatus InternalErrorsOnTest(HW_ListExec& list, int32_t testType, int32_t* errors);
    TRcCalStatus& InternalCalibrate(HW_ListExec& list, UTlLogFile& logFile, const TRcCalFlags& flags,
                                    DDrCalProgress& progress, TRcCalStatus& result);

protected:
    // The register of a role, null when the firmware has none.
    virtual HW_RegisterA* GetDDr2Register(Role role) const = 0;
    // What the firmware needs before a calibration; false (after a logged
    // failure) ends the calibration. Nothing by default.
    virtual bool CheckBeforeCalibration(HW_ListExec& list, UTlLogFile& logFile, TRcCalStatus& result);
    // Merges "FAILED" and logs the line with the result's text, the bank's
    // name and the code.
    void LogFailure(UTlLogFile& logFile, TRcCalStatus& result, const char* format, uint32_t code) const;
    DDrStatus Exec(HW_ListExec& list);

private:
    // Runs a step with the access lock held: an exception part-way (out of
    // memory) gives the lock up before it goes on.
    template <typename Step> DDrStatus WhileLocked(const Step& step);
    void MakeLaneAttributes();
    void RemoveLaneAttributes();
    using Scan = std::array<std::array<uint8_t, ScanSize>, ScanSize>;
    struct Interval
    {
        int32_t lo;
        int32_t hi;
        bool Holds(int32_t y) const { return y >= lo && y <= hi; }
    };
    using Intervals = std::array<Interval, ScanSize>;

    HW_RegisterA& Control() const;
    HW_RegisterA& Status() const;
    bool HasRegisters() const;
    // Re-reads the status until `busy` turns false; false when it gave up.
    bool PollStatus(HW_ListExec& list, DDrStatus& status, uint32_t& value, bool (*busy)(uint32_t));
    void QueueSteps(HW_ListExec& list, uint32_t lane, int32_t dx, int32_t dy) const;
    bool ScanPlane(HW_ListExec& list, DDrCalProgress& progress, TRcCalStatus& result, Scan& scan,
                   DDrStatus& hardware);
    static Intervals RowIntervals(const Scan& scan, uint32_t lane);
    static GEnMemoryDDR2DelayPerByte BestCentre(const Intervals& rows);
    static int32_t XWindow(const Intervals& rows, int32_t x, int32_t y);

    bool m_delaysReset = false;
    GEnMemoryDDR2Caliber m_caliber;
    size_t m_moveChunkEntries;
    // Index 0 stays empty: lane 0's delays are "m_x"/"m_y".
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_xShift;
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_yShift;
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_xCalWindowByte;
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_yCalWindowByte;
};

#pragma once

#include "GEnMemoryDDR2Caliber.h"
#include "TRcDDr2Registers.h"
#include "TRcDDrMemoryA.h"

#include <array>
#include <memory>

class DDrFpgaFirmwareGltComm;
class HW_RegisterA;

// One DDR2 controller of the communication FPGA of the GLT9066 VME boards
// (bank A at position 0, bank B at position 1). Each of its eight byte
// lanes has its own pair of delay lines; calibration scans the whole 32 x 32
// delay plane, picks the best centre of every lane's passing zone and keeps
// the result as a DDR2 caliber that can be saved, loaded and applied. The
// bookkeeping holds lane 0's delays in "m_x"/"m_y" and the other lanes'
// delays as shifts from them.
class TRcDDrMemoryLikeGLT9066 : public TRcDDrMemoryA, public TRcDDr2Registers
{
public:
    // The delays every lane gets until a caliber is set or calibrated.
    static constexpr int8_t DefaultX = 4;
    static constexpr int8_t DefaultY = 6;
    // The scanned delays run from 0 to 31 on both axes.
    static constexpr int32_t ScanSize = 32;

    TRcDDrMemoryLikeGLT9066(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                            HW_Control* control, DDrFpgaFirmwareGltComm* comm,
                            const ControllerPosition& position);
    ~TRcDDrMemoryLikeGLT9066() override;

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

private:
    using Scan = std::array<std::array<uint8_t, ScanSize>, ScanSize>;
    struct Interval
    {
        int32_t lo;
        int32_t hi;
        bool Holds(int32_t y) const { return y >= lo && y <= hi; }
    };
    using Intervals = std::array<Interval, ScanSize>;

    HW_RegisterA* Register(int32_t bankA, int32_t bankB) const;
    HW_RegisterA& Control() const;
    HW_RegisterA& Status() const;
    DDrStatus Exec(HW_ListExec& list);
    // Re-reads the status until `busy` turns false; false when it gave up.
    bool PollStatus(HW_ListExec& list, DDrStatus& status, uint32_t& value, bool (*busy)(uint32_t));
    void QueueSteps(HW_ListExec& list, uint32_t lane, int32_t dx, int32_t dy) const;
    bool ScanPlane(HW_ListExec& list, DDrCalProgress& progress, TRcCalStatus& result, Scan& scan,
                   DDrStatus& hardware);
    static Intervals RowIntervals(const Scan& scan, uint32_t lane);
    static GEnMemoryDDR2DelayPerByte BestCentre(const Intervals& rows);
    static int32_t XWindow(const Intervals& rows, int32_t x, int32_t y);

    DDrFpgaFirmwareGltComm* m_comm;
    bool m_delaysReset = false;
    GEnMemoryDDR2Caliber m_caliber;
    // Index 0 stays empty: lane 0's delays are "m_x"/"m_y".
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_xShift;
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_yShift;
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_xCalWindowByte;
    std::array<std::unique_ptr<UTlAttrLong>, NbrLanes> m_yCalWindowByte;
};

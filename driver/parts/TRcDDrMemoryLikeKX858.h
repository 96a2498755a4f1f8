#pragma once

#include "TRcDDrMemoryA.h"
#include "TRcDDrMemoryLikeKX858Registers.h"

#include <array>

class TRcTOR866;

// The DDR memory mezzanine of the KX858 digitizers. Its FPGA is reached
// only through port D of the controller's first TOR866 chip; a second chip
// of the controller takes part in resets and in the conversion switch. The
// phases are calibrated by one-axis sweeps (Y, X, then Y again) whose
// window edges are interpolated from the error counts around them.
class TRcDDrMemoryLikeKX858 : public TRcDDrMemoryA, public TRcDDrMemoryLikeKX858Registers
{
public:
    // The phases after a reset of the memory FPGA, recorded by a successful
    // self-check.
    static constexpr int32_t ResetX = 81;
    static constexpr int32_t ResetY = -81;

    TRcDDrMemoryLikeKX858(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs, TRcTOR866* tor866,
                          HW_Control* control, const ControllerPosition& position);

    void SetTor866Nb1(TRcTOR866* tor866Nb1) { m_tor866Nb1 = tor866Nb1; }
    // Stops the chip's data conversion while the memory is tested, and lets
    // it convert again as it did before.
    void SetCalEnabled(bool enable);

    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;
    DDrStatus SelfCheck() override;
    DDrStatus TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA,
                            int32_t* errorsB) override;
    // Moves in requests of at most 255 steps per axis, each waited for;
    // only the requests that completed are booked.
    bool Move(int32_t dx, int32_t dy) override;
    void ErrorsOnSelfTest(const SelfTestType& type, bool log, UTlLogFile& logFile, int32_t& errorsA,
                          int32_t& errorsB) override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    // Self-check status, position and windows: five 32-bit values.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // One-axis sweeps from start to end; a step of 0 or less finds nothing.
    void FindIdealXPos(DDrCalProgress& progress, TRcCalStatus& status, bool log, UTlLogFile& logFile,
                       int32_t start, int32_t end, int32_t step, int32_t& ideal, int32_t& width);
    void FindIdealYPos(DDrCalProgress& progress, TRcCalStatus& status, bool log, UTlLogFile& logFile,
                       int32_t start, int32_t end, int32_t step, int32_t& ideal, int32_t& height);

    int32_t GetInitialX() const { return m_initialX; }
    int32_t GetInitialY() const { return m_initialY; }

private:
    struct Axis;
    Axis AxisOf(bool isX) const;
    void FindIdealPos(const Axis& axis, DDrCalProgress& progress, TRcCalStatus& status, bool log,
                      UTlLogFile& logFile, int32_t start, int32_t end, int32_t step, int32_t& ideal,
                      int32_t& width);
    bool MoveOnce(int32_t dx, int32_t dy);
    void CheckShiftStates(uint32_t xState, uint32_t yState);
    // Waits for the ready bit of one chip's memory.
    uint32_t WaitReady(TRcTOR866& chip, DDrStatus& status, bool stopWhenSimulated);
    DDrStatus ResetChips();
    // Runs what follows a reset pulse, then books the phases at the reset
    // position, also when it throws.
    template <typename AfterReset> void PlacedAtInitialAfterReset(AfterReset afterReset);
    // The readiness and version check of a self-check.
    void GradeAfterReset(DDrStatus& status);
    // Stops the conversion of both chips; the answer says which converted.
    std::array<bool, 2> StopConversion();
    void RestoreConversion(const std::array<bool, 2>& converting);
    // The base bookkeeping placed at the recorded reset position.
    void PlaceAtInitial();
    void SetUnlessAbove(DDrStatus& status, int32_t code) const;

    TRcTOR866* m_tor866;
    TRcTOR866* m_tor866Nb1 = nullptr;
    int32_t m_initialY = 0;
    int32_t m_initialX = 0;
    // Whether the chip converted when a test stopped it.
    bool m_convertingBeforeTest = true;
};

#pragma once

#include "TRcDDrMemoryA.h"
#include "TRcDDrMemoryLikeHZ896Registers.h"

class DDrLogicDevFpgaA;
class HW_RegisterA;

// The DDR memory of the HZ896 boards, hanging on the board FPGA and reached
// through that FPGA's user registers. Its phases span -256 to +255 on both
// axes. Calibration first drives both phases to their lower limits to find
// the middle of the range, then looks for a first passing point with coarse
// steps, then measures the passing window with fine steps along Y and X
// through it and settles in its middle. It keeps no calibration record.
class TRcDDrMemoryLikeHZ896 : public TRcDDrMemoryA, public TRcDDrMemoryLikeHZ896Registers
{
public:
    TRcDDrMemoryLikeHZ896(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                          DDrLogicDevFpgaA* fpga, HW_Control* control, const ControllerPosition& position);

    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;
    // A failed check is graded as the warning MORVANE_WARN_SELFCHECK_MEMORY.
    DDrStatus SelfCheck() override;
    // x and y count from the middle of the range; testType -1 returns the
    // phases to where they stood before the last go-to-middle.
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
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // Drives both phases to their lower limits and up to the middle, which
    // becomes the origin; the initial values tell where the phases stood
    // relative to it.
    bool MoveToCenter(int32_t& xInitial, int32_t& yInitial);
    // The coarse search for a first passing point; the phases stay there.
    bool FindBigZone(UTlLogFile& logFile, DDrCalProgress& progress, TRcCalStatus& status, bool log);
    // The fine cross search through the point found; settles in the middle
    // of the window and confirms it.
    bool FindFineZone(UTlLogFile& logFile, DDrCalProgress& progress, TRcCalStatus& status,
                      TRcCalStatus& stepStatus, bool log, int32_t xInitial, int32_t yInitial);

    bool IsCentred() const { return m_centred; }
    int32_t GetInitialX() const { return m_initialX; }
    int32_t GetInitialY() const { return m_initialY; }

private:
    struct Edge;
    // The number of fine steps a scan walked, and whether it stopped on a
    // point outside the tolerance.
    struct Walk
    {
        int32_t distance = 0;
        bool outside = false;
    };
    Walk WalkEdge(const Edge& edge, DDrCalProgress& progress, TRcCalStatus& status, bool log,
                  UTlLogFile& logFile);
    bool MoveOnce(int32_t dx, int32_t dy);
    // Null when the firmware has no such user register.
    HW_RegisterA* UserReg(int32_t number) const;
    bool HasRegisters() const;
    // Sends the direct list; the values read land in `results`.
    DDrStatus Send(uint32_t* results);
    // Polls the shift state until neither axis is busy; whether a read saw
    // it so.
    bool WaitShift(int32_t maxReads, int32_t waitMicroseconds, uint32_t& state);

    DDrLogicDevFpgaA* m_fpga;
    int32_t m_initialY = 0;
    int32_t m_initialX = 0;
    bool m_centred = false;
};

#pragma once

#include "TRcCal.h"
#include "TRcCalibratorTDCBrisa.h"
#include "TRcFEN863.h"
#include "UTlAttrCoherentDouble.h"

class TRcCalDescBrisa;
class TRcCalPartList;
class TRcCalTimers;

// The FEN863 clock, trigger and TDC chip of a Brisa board: the general chip
// driver, calibratable through its TDC calibrator (the board's TDC
// calibration, identifier IdFEN863_BaseBoard_CalTDC), which also answers the
// TDC width and time per bin at a sampling frequency.
class TRcFEN863Brisa : public TRcFEN863, public TRcCal
{
public:
    TRcFEN863Brisa(UTlAttrList& attrList, DDrPartList& parts, const TRcCalTimers& timers,
                   const TRcCalDescBrisa& calDesc, const TRcDescBoardA& boardDesc, HW_Control* control,
                   const DelayRegisterNaming& naming, const char* name, uint32_t base);
    ~TRcFEN863Brisa() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    DDrStatus ConfReload(HW_ListExec& list) override;

    // Seconds per TDC code at the sampling frequency.
    double GetTDCTimePerBin(double frequency) const;
    // The TDC width in codes at the sampling frequency.
    int32_t GetTDCWidth(double frequency) const;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t channel,
                           double frequency, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    // The calibration read replaces the held one whole.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    TRcCalibratorTDCBrisa& GetTDCCalibrator() { return m_tdc; }

private:
    TRcCalibratorTDCBrisa m_tdc;
    UTlAttrCoherentDouble m_tdcPeriodsMeasured;
};

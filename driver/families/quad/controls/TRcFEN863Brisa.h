#pragma once

#include "TRcCal.h"
#include "TRcCalibratorTDCBrisa.h"
#include "TRcFEN863.h"
#include "UTlAttrCoherentDouble.h"

class TRcCalDescBrisa;
class TRcCalPartList;
class TRcCalTimers;
class TRcInstrSetup;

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
    // Codes the clock, delay, distribution, sync-bus, trigger and TAC words
    // of a new setup; a TDC without calibration codes all the same and
    // answers MORVANE_WARN_NOT_CALIBRATED.
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;

    // The clock words of the acquisition's initialisation, the chip's
    // initialisation, then the clock words once more.
    DDrSettlingTime ConfigureForInitAndStart(HW_ListExec& list, const TRcInstrSetup& setup,
                                             const TRcDescBoardA& boardDesc);
    DDrStatus CodeTrigAndTac_Brisaian(HW_ListExec& list, const TRcInstrSetup& setup,
                                      const TRcDescBoardA& boardDesc, const TRcBoardConfA& conf);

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
    // The clock selection, delay and sync-bus words, shared by the new
    // setup and the initialisation.
    DDrSettlingTime CodeClockSelection(HW_ListExec& list, const TRcInstrSetup& setup, bool vcoDiv4,
                                       bool clockOption);
    DDrSettlingTime CodeDelay(HW_ListExec& list, const TRcInstrSetup& setup);
    DDrSettlingTime CodeZKBus(HW_ListExec& list, const TRcInstrSetup& setup);
    // The Trigger Source word; inputs tells whether any input was enabled.
    uint32_t CodeTriggerSource(const TRcInstrSetup& setup, const TRcBoardConfA& conf, bool& inputs) const;
    uint32_t CodeTriggerSyncTac(const TRcInstrSetup& setup, const TRcBoardConfA& conf, bool inputs,
                                DDrStatus& status);

    const TRcDescBoardA& m_boardDesc;
    TRcCalibratorTDCBrisa m_tdc;
    UTlAttrCoherentDouble m_tdcPeriodsMeasured;
};

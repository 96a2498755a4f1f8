#pragma once

#include "TRcCal.h"
#include "TRcCalibratorTDCFenS863.h"
#include "TRcFEN863.h"
#include "UTlAttrCoherentDouble.h"

#include <cstdint>
#include <string>

class GEnCaliber;
class GEnCommonCntrl;
class TRcCalDescKX858;
class TRcCalTimers;
class TRcCalibratorA;
class TRcDescBoardA;

// The FEN863 clock, trigger and TDC chip of the KX858 and GLT boards: the
// chip's registers and codings, its trigger and TAC coding for a digitizer
// setup and its fixed words for a generator setup. It is also the
// calibratable part of the board's TDC, whose calibrator it holds.
class TRcFEN863KX858 : public TRcFEN863, public TRcCal
{
public:
    // The part id of the chip among the board's parts, unless the board
    // gives another.
    static constexpr TRcPart::Id PartId = 1;

    // The TDC calibrator takes the timer of the TDC, the board's module and
    // the description's TDC constants; "CALTDCPERIODS" publishes its
    // measured periods.
    TRcFEN863KX858(UTlAttrList& attrList, DDrPartList& parts, const TRcCalTimers& timers,
                   const TRcCalDescKX858& calDesc, HW_Control* control, const DelayRegisterNaming& naming,
                   const std::string& name, uint32_t base, uint32_t nbrConverters, bool hasTac,
                   bool extraClockOut, TRcPart::Id partId = PartId);
    ~TRcFEN863KX858() override;

    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    // Clears the values before loading them.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    double GetTDCTimePerBin(double samplingRate);
    // The trigger source, function, synchronisation and TAC words of a
    // digitizer setup. sourcesAtFirst codes every enabled internal source
    // at position 0; tacAt16 puts the TAC offset at bit 16 instead of 20.
    // The calibrator is not read.
    DDrSettlingTime CodeTrigAndTac_Digitizers(HW_ListExec* list, bool sourcesAtFirst, bool tacAt16,
                                              const TRcInstrSetup& setup, const TRcDescBoardA& boardDesc,
                                              const TRcBoardConfA& conf, const TRcCalibratorA* calibrator);
    // The fixed words of a generator setup, by the generator's reference
    // clock, whether the generator board is a processor, and whether the
    // acquisition clocks the mezzanine I/O.
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcDescBoardA& genDesc, const GEnCommonCntrl& common,
                                         const GEnCaliber& caliber);
    // Nothing to write.
    DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrSettlingTime ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrSettlingTime ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);

    TRcCalibratorTDCFenS863& GetCalTdc() { return m_calTdc; }
    const TRcCalibratorTDCFenS863& GetCalTdc() const { return m_calTdc; }

private:
    uint32_t CodeTriggerSource(const TRcInstrSetup& setup, bool sourcesAtFirst, bool* coded) const;
    uint32_t CodeTriggerSync(const TRcInstrSetup& setup, const TRcDescBoardA& boardDesc,
                             const TRcBoardConfA& conf, bool coded);

    TRcCalibratorTDCFenS863 m_calTdc;
    UTlAttrCoherentDouble m_tdcPeriodsMeasured;
};

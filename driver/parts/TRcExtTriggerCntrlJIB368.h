#pragma once

#include "TRcCal.h"
#include "TRcCalExtTrigMap.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerRegistersJIB368.h"

#include <cstdint>

class TRcCalDescA;
class TRcCalTimers;
class TRcDescTrigA;

// The trigger controller of the boards whose external trigger input has its
// own front-end chip: the standard roles plus the input's amplifier and
// attenuator, two comparators with their own levels, the offset DAC, a
// hold-off counter of three registers, the calibration of the input (a
// calibratable part whose values live in an external-trigger map) and the
// version of the trigger circuit's CPLD. The part enters the board's
// calibration part list and leaves it when it goes.
class TRcExtTriggerCntrlJIB368 : public TRcTriggerCntrlA, public TRcCal, private TRcTriggerRegistersJIB368
{
public:
    TRcExtTriggerCntrlJIB368(DDrPartList& partList, TRcCalPartList& calPartList, TRcCalTimers& timers,
                             TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc,
                             const TRcDescTrigA& trigDesc, const TRcChanDesc& trigIn,
                             const TRcChanDesc& trigIn2, HW_Control* control);
    ~TRcExtTriggerCntrlJIB368() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcCalibratorA* calibrator,
                                         const TRcBoardConfA& conf) override;
    // 0 and 1 the interrupt status's version bits, 4 and 5 the attenuation
    // register's; -1 for any other item or a failed read.
    int32_t GetCPLDInfo(int32_t item) override;
    DDrStatus RetrieveCPLDValues() override;
    // The other comparator's field takes a fixed value.
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    // The external input's calibration at an accepted full scale.
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparators,
                           int32_t couplAndImp, int32_t* outLong, double* outDouble) override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // Reads a CPLD register twice, 30 us apart, and answers the second
    // reading.
    uint32_t GetCPLDReg(HW_RegisterA* reg);
    // 0.5 V, 1 V, 2 V and 5 V.
    static bool IsFSAccepted(const MvFixedFS& fullScale);

    TRcCalExtTrigMap& GetExtTrigCal() { return m_extTrigCal; }

private:
    bool ReadCPLDReg(HW_RegisterA& reg, uint32_t* value);
    uint32_t TriggerUsage(const TRcInstrSetup& setup) const;

    TRcCalPartList& m_calPartList;
    TRcCalExtTrigMap m_extTrigCal;
    HW_Control* m_control;
    bool m_hasHoldOff;
    // Until a word is coded the relay is where the board's reset put it;
    // once one is, a list that failed may have left it anywhere.
    bool m_amplifierCoded = false;
};

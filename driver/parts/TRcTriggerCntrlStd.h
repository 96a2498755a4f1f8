#pragma once

#include "TRcCalIntTrigMap.h"
#include "TRcDescTrigA.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerRegistersStd.h"

#include <cstdint>

class TRcCalDescA;
class TRcCalTimers;
class TRcTbSetup;
class TRcTriggerSetup;
class TRcTriggerSource;

// The standard trigger controller of the boards whose trigger circuit is on
// the main board: the source and its routing, an 8-bit threshold (12 bits on
// trigger type 3) from the internal-trigger calibration of the source's
// channel, the use of the trigger input, the TV line and the hold-off.
class TRcTriggerCntrlStd : public TRcTriggerCntrlA, private TRcTriggerRegistersStd
{
public:
    // The hardware numbers of the external input and of the TV trigger.
    static constexpr int32_t SourceExternal = 7;
    static constexpr int32_t SourceTV = 6;

    TRcTriggerCntrlStd(DDrPartList& partList, TRcCalPartList& calPartList, TRcCalTimers& timers,
                       TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc, const TRcDescTrigA& trigDesc,
                       const TRcChanDesc& trigIn, const TRcChanDesc& trigIn2, HW_Control* control);
    ~TRcTriggerCntrlStd() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcCalibratorA* calibrator,
                                         const TRcBoardConfA& conf) override;
    // The circuit has no CPLD: -1 for any item, nothing to retrieve.
    int32_t GetCPLDInfo(int32_t item) override;
    DDrStatus RetrieveCPLDValues() override;
    // One threshold for both comparators; the load list "TrigLevel" writes
    // it.
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    // The internal trigger of a channel on boards of trigger type 1 only.
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparators,
                           int32_t couplAndImp, int32_t* outLong, double* outDouble) override;

    DDrSettlingTime CodeThresholdStd(HW_ListExec* list, const TRcInstrSetup& setup,
                                     const TRcTriggerSetup& trigger, const TRcTriggerSource* source,
                                     int32_t sourceIndex, const TRcCalibratorA* calibrator);
    DDrSettlingTime CodeThresholdExtTrigSimplified_AdvTrig(HW_ListExec* list, const TRcInstrSetup& setup,
                                                           const TRcTriggerSetup& trigger,
                                                           const TRcTriggerSource* source,
                                                           int32_t sourceIndex,
                                                           const TRcCalibratorA* calibrator);
    DDrSettlingTime CodeTVTrig(HW_ListExec* list, const TRcTriggerSetup& trigger,
                               const TRcTriggerSource* source);
    DDrSettlingTime CodeKobHoldOff(HW_ListExec* list, const TRcTriggerSetup& trigger, const TRcTbSetup* tb);

    TRcCalIntTrigMap& GetIntTrigCal() { return m_intTrigCal; }

private:
    struct GainAndOffset
    {
        double gain;
        double offset;
    };

    // The gain and offset of an internal source's channel: the calibrator's
    // on combined channels, else the internal-trigger calibration's; 1.75
    // and 128 without either.
    GainAndOffset InternalGainAndOffset(const TRcInstrSetup& setup, const TRcTriggerSource& source,
                                        int32_t sourceIndex, const TRcCalibratorA* calibrator) const;
    int32_t ModuleFullScale(const TRcInstrSetup& setup, int32_t channel) const;

    HW_Control* m_control;
    TRcCalIntTrigMap m_intTrigCal;
    bool m_combinedChannels;
    bool m_hasTV;
    bool m_hasHoldOff;
    int32_t m_extTrigRange;
    // The coupling mask of the internal inputs, which tells their impedances.
    int32_t m_intTrigCouplings;
};

#pragma once

#include "TRcChannelCntrlJIB368.h"

class TRcDescBoardA;

// The Jib368 front end of one channel of the quad-ADC mezzanine, whose CPLD
// holds the channel's factory constants: it keeps no load lists and codes
// gain, bandwidth, trigger, coupling and offset straight into the caller's
// list at a full configuration. The attenuator counts as exact (factor 1.0)
// until the constants were read; a failed read keeps those before.
class TRcChannelCntrlJibManConst : public TRcChannelCntrlJIB368
{
public:
    TRcChannelCntrlJibManConst(DDrPartList& partList, TRcCalPartList& calPartList, TRcCalTimers& timers,
                               const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc,
                               const TRcChanDesc& chanDesc, HW_Control* control, TRcCalAdcMap& calMap);

    DDrStatus Init(HW_ListExec& list) override;
    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    // A missing offset calibration of a channel in use codes delta offset 0
    // and warns MORVANE_WARN_NOT_CALIBRATED.
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    // Reads the constants and writes the two correction words back.
    DDrStatus RetrieveCPLDValues() override;
};

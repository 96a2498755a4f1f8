#pragma once

#include "AWgTriggerCntrlA.h"

class AWgDesc;

// The trigger control of the NF866 and NF863: it owns no register and codes
// nothing; the class, couplings, levels and slopes are not applied.
class AWgTriggerCntrlStd : public AWgTriggerCntrlA
{
public:
    AWgTriggerCntrlStd(const AWgDesc& desc, HW_Control& control);
    ~AWgTriggerCntrlStd() override;

    void AddToLoadLists(HW_Control& control) override;
    int32_t ConfigureForNewSetup(const AWgTriggerSetupA& setup, const AWgCommonCntrlA& boardConf,
                                 AWgChannelSetupA* const* channelSetups) override;
};

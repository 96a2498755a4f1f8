#include "AWgTriggerCntrlStd.h"

AWgTriggerCntrlStd::AWgTriggerCntrlStd(const AWgDesc&, HW_Control&) {}

AWgTriggerCntrlStd::~AWgTriggerCntrlStd() = default;

void AWgTriggerCntrlStd::AddToLoadLists(HW_Control&) {}

int32_t AWgTriggerCntrlStd::ConfigureForNewSetup(const AWgTriggerSetupA&, const AWgCommonCntrlA&,
                                                 AWgChannelSetupA* const*)
{
    return 0;
}

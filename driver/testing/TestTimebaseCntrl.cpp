#include "TestTimebaseCntrl.h"

#include "DDrStatus.h"

void TestTimebaseCntrl::AddToLoadLists(HW_Control* control)
{
    TRcBaseCntrl::AddToLoadLists(control);
}

DDrSettlingTime TestTimebaseCntrl::ConfigureForNewSetup(HW_ListExec*, const TRcInstrSetup&,
                                                        const TRcBoardConfA&, const TRcCalibratorA*,
                                                        RequiredOperation* required)
{
    if (required != nullptr) {
        *required = 0;
    }
    return DDrSettlingTime();
}

DDrStatus TestTimebaseCntrl::ForceTriggerHWLike(const HWTrigType&)
{
    return DDrStatus();
}

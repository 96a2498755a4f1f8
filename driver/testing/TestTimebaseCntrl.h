#pragma once

#include "DDrStatus.h"
#include "TRcTimebaseCntrlA.h"

// The timebase control of a test family's board: the main control block of
// the base with nothing of a family's own; a new setup codes no word. It
// counts the memory's moves to its next bank.
class TestTimebaseCntrl : public TRcTimebaseCntrlA
{
public:
    using TRcTimebaseCntrlA::TRcTimebaseCntrlA;

    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                         RequiredOperation* required) override;
    DDrStatus ForceTriggerHWLike(const HWTrigType& type) override;
    double GetBaseTrigDelayOnZKBus() override { return 0.0; }
    int32_t GetFENCtrl(int32_t) override { return 0; }
    DDrStatus GoToNextBank() override
    {
        ++nbrBankMoves;
        return DDrStatus();
    }

    int32_t nbrBankMoves = 0;
};

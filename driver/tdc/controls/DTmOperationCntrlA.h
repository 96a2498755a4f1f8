#pragma once

#include <cstdint>

#include "DDrSettlingTime.h"
#include "MvAcqStatus.h"

class DDrStatus;
class DTmParametersTDC;
class HW_Control;

// The acquisition control of a time-to-digital board: the Make operations
// stage register values for the board's lists, the queries decode what the
// last status read left.
class DTmOperationCntrlA
{
public:
    virtual ~DTmOperationCntrlA() = default;

    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual DDrStatus GetAcqMode(uint32_t* mode) = 0;
    virtual DDrStatus GetAcqState(MvAcqStatus* state, bool* locked) = 0;
    virtual bool MakeAcqLock() = 0;
    virtual bool MakeAcqUnlock() = 0;
    virtual void MakeLED(int32_t color) = 0;
    virtual bool MakeRearm() = 0;
    virtual bool MakeRead() = 0;
    virtual bool MakeReset() = 0;
    virtual DDrSettlingTime MakeSetup(const DTmParametersTDC& parameters) = 0;
    virtual bool MakeStart() = 0;
    virtual bool MakeStop() = 0;
    virtual bool MakeUnarm() = 0;
    virtual bool MakeUnread() = 0;
    virtual bool IsRunning(uint32_t* status) const = 0;
    virtual DDrStatus CheckPhaseLocked(bool* locked) const = 0;
};

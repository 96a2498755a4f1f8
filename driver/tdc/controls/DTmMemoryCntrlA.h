#pragma once

#include <cstdint>

class DDrStatus;
class DTmParametersTDC;
class HW_Control;

// The control of a time-to-digital module's external two-bank memory.
class DTmMemoryCntrlA
{
public:
    virtual ~DTmMemoryCntrlA() = default;

    virtual bool IsSwitchReady() const = 0;
    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual bool MakeRearm() = 0;
    virtual bool MakeRead() = 0;
    virtual bool MakeReset() = 0;
    virtual bool MakeSetup(const DTmParametersTDC& parameters) = 0;
    virtual bool MakeStart() = 0;
    virtual bool MakeStop() = 0;
    virtual bool MakeUnarm() = 0;
    virtual bool MakeUnread() = 0;
    virtual DDrStatus SelfCheck() = 0;
};

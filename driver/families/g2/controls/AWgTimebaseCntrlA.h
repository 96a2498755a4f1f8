#pragma once

#include <cstdint>

class AWgCommonCntrlStd;
class AWgTimebaseSetupA;
class AWgTriggerSetupA;
class HW_Control;

// The timebase control of a second-generation generator: codes the
// generation control, clock and divider registers from a timebase setup,
// the board configuration record and the trigger setup.
class AWgTimebaseCntrlA
{
public:
    virtual ~AWgTimebaseCntrlA();

    virtual void AddToLoadLists(HW_Control& control) = 0;
    // The settling time in microseconds.
    virtual int32_t ConfigureForNewSetup(const AWgTimebaseSetupA& timebase,
                                         const AWgCommonCntrlStd& boardConf,
                                         const AWgTriggerSetupA& trigger) = 0;
    virtual void ConfigureForReset() = 0;
    virtual void ConfigureForSetupReload() = 0;
    virtual bool IsGenerationRunning() const = 0;
    virtual bool IsPreTriggerRunning() const = 0;
    virtual void SetGenStartBit() = 0;
    virtual void SetGenStopBit() = 0;
};

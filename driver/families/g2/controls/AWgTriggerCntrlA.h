#pragma once

#include <cstdint>

class AWgChannelSetupA;
class AWgCommonCntrlA;
class AWgTriggerSetupA;
class HW_Control;

// The trigger control of a second-generation generator. The trigger source
// reaches the hardware through the timebase control's Main Control value.
class AWgTriggerCntrlA
{
public:
    virtual ~AWgTriggerCntrlA();

    virtual void AddToLoadLists(HW_Control& control) = 0;
    // The settling time in microseconds.
    virtual int32_t ConfigureForNewSetup(const AWgTriggerSetupA& setup, const AWgCommonCntrlA& boardConf,
                                         AWgChannelSetupA* const* channelSetups) = 0;
};

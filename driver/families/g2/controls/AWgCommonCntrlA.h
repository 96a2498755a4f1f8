#pragma once

class AWgTimebaseSetupStd;

// The board configuration record of a second-generation generator, derived
// from the timebase setup before every full setup.
class AWgCommonCntrlA
{
public:
    virtual ~AWgCommonCntrlA();

    virtual void PrepareBoardConf(const AWgTimebaseSetupStd& timebase) = 0;
};

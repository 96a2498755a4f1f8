#pragma once

#include "UTlSetupBase.h"

class DTmParametersTDC;

// The memory-bank switch setup of a converter without an external memory:
// it holds nothing and writes nothing.
class DTmMemorySetup : public UTlSetupBase
{
public:
    void BackAnnotate() override {}
    void SaveSetup() override {}
    DDrStatus Update() override;
    virtual int32_t MakeParameters(DTmParametersTDC& parameters);
};

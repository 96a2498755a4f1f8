#pragma once

#include "HW_Control.h"
#include "TestTraceDevice.h"

#include <string>
#include <vector>

// A recording device whose register set the parts under test use: a list
// loaded or read gives the lines of its trace.
class AWgTraceRig
{
public:
    using Trace = std::vector<std::string>;

    Trace Load(const char* list)
    {
        device.GetControl().Load(list);
        return device.TakeTrace();
    }

    Trace Read(const char* list)
    {
        device.GetControl().Read(list);
        return device.TakeTrace();
    }

    TestTraceDevice device;
};

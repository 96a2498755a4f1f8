#pragma once

#include "DDrPartList.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TestCalDesc.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

// What the parts of a board are made with: its descriptor, a device that
// writes its accesses down, the board's lists, calibration timers and
// calibration description, and a list for the setups.
struct PartsTestBoard
{
    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    TRcCalTimers timers{list};
    TestCalDesc calDesc;
};

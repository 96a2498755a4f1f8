#pragma once

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrInstrOptions.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "TestSb2Family.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <memory>

class DDrStatus;
class TRcSimBoardKXxxx;
class TestSb2Board;

// A simulated board of the test sync-bus-2 family made by the device layer
// and the board factory, created, initialised and loaded with a setup of
// its channels, as an instrument does with its one board; its inputs give
// their samples without converter noise. The options simulate the
// calibration and skip the sleeps. Destruction cleans the board and deletes
// the device layer.
class TestSb2Rig
{
public:
    TestSb2Rig();
    TestSb2Rig(const TestSb2Rig&) = delete;
    TestSb2Rig& operator=(const TestSb2Rig&) = delete;
    ~TestSb2Rig();

    // The first status of the steps that failed; the board exists from the
    // factory step on.
    DDrStatus Open();

    TestSb2Family family;
    TestIniFile ini{""};
    DDrGeoMap geoMap{ini};
    DDrBoardList boards;
    TRcSimBoardKXxxx* sim = nullptr;
    TestSb2Board* board = nullptr;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    DDrInstrOptions options;
    std::unique_ptr<TestRcInstrSetup> setup;
};

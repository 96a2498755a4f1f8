#pragma once

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrInstrOptions.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "TestSb1Family.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DDrStatus;
class TRcSimBoardKXxxx;
class TestKX823Board;

// A simulated "KX823" of the test family made by the device layer and the
// board factory, created, initialised and given a setup of its four
// channels, as an instrument does with its one board. The options simulate
// the calibration and skip the sleeps. Destruction cleans the board and
// deletes the device layer.
class TestKX823Rig
{
public:
    TestKX823Rig();
    TestKX823Rig(const TestKX823Rig&) = delete;
    TestKX823Rig& operator=(const TestKX823Rig&) = delete;
    ~TestKX823Rig();

    // The first status of the steps that failed; the board exists from the
    // factory step on.
    DDrStatus Open(const std::string& iniLines = {});
    DDrStatus LoadFull();
    // A standard waveform of 8-bit samples into the buffer, which holds 8
    // spare bytes; start receives the first sample.
    DDrStatus ReadArray(int32_t channel, int32_t samples, void* buffer, int8_t** start);

    TestSb1Family family;
    std::unique_ptr<TestIniFile> ini;
    std::unique_ptr<DDrGeoMap> geoMap;
    DDrBoardList boards;
    TRcSimBoardKXxxx* sim = nullptr;
    TestKX823Board* board = nullptr;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    DDrInstrOptions options;
    std::unique_ptr<TestRcInstrSetup> setup;
    // The external trigger and the channels by user number.
    size_t nbrChannelsAdded = 0;
};

#pragma once

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrInstrOptions.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <memory>

class DDrStatus;
class TRcBoardConfA;
class TRcBoardZkbus2;
class TRcChanDesc;
class TRcSimBoardKXxxx;

// A simulated board of a sync-bus-2 family made by the device layer and the
// board factory, created, initialised and loaded with a setup of its
// channels, as an instrument does with its one board; its inputs give their
// samples without converter noise. The options simulate the calibration
// and skip the sleeps. A family's rig enters the family while it lives and
// names the board's channels and the configuration of its load.
// Destruction cleans the board and deletes the device layer.
class TestZkbus2Rig
{
public:
    TestZkbus2Rig(const TestZkbus2Rig&) = delete;
    TestZkbus2Rig& operator=(const TestZkbus2Rig&) = delete;
    virtual ~TestZkbus2Rig();

    // The first status of the steps that failed; the board exists from the
    // factory step on.
    DDrStatus Open();

    // The descriptor of one of the board's digitizer channels.
    virtual const TRcChanDesc& GetChanDesc(int32_t channel) const = 0;

    TestIniFile ini{""};
    DDrGeoMap geoMap{ini};
    DDrBoardList boards;
    TRcSimBoardKXxxx* sim = nullptr;
    TRcBoardZkbus2* zkbus = nullptr;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    DDrInstrOptions options;
    std::unique_ptr<TestRcInstrSetup> setup;

protected:
    explicit TestZkbus2Rig(const char* model);

    // Keeps the board the factory made as one of the family's class;
    // false when it is of another.
    virtual bool KeepFamilyBoard() = 0;
    // The board configuration of the full load: the setup's own unless the
    // family has one.
    virtual TRcBoardConfA* LoadConf();

private:
    const char* m_model;
};

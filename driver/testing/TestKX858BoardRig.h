#pragma once

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrStatus.h"
#include "TRcBoard.h"
#include "TestIniFile.h"
#include "TestKX823BoardRig.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TRcBoardConfA;
class TRcBoardKX858;
class TRcDesc;

// A KX858-family board of the family's own classes on the recording module
// (the module of a model of the family, changed by the build hook before it
// opens), created as a single master with the given visibility and given
// the setups of a one-module instrument over its channels and the family's
// board configuration. Destruction cleans the board and deletes the device
// layer.
class TestKX858BoardRig
{
public:
    using Build = std::function<void(TRcDesc& desc)>;

    explicit TestKX858BoardRig(const char* model = "KX858", const Build& build = {}, int32_t visibility = 0,
                               const std::string& iniLines = {});
    TestKX858BoardRig(const TestKX858BoardRig&) = delete;
    TestKX858BoardRig& operator=(const TestKX858BoardRig&) = delete;
    ~TestKX858BoardRig();

    // A full load with the family's board configuration; its status.
    DDrStatus LoadFull();

    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TestKX823Module> sim;
    std::unique_ptr<TRcBoardKX858> board;
    DDrStatus created;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcBoardConfA> conf;
};

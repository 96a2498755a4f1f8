#pragma once

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "TRcBoardGLT9066.h"
#include "TRcFamilySb2.h"
#include "TestGlt9066Module.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <memory>
#include <string>

// A GLT9066 board (or a test's board derived from it, made from the module,
// the ini file and the geographic map) of a model on the recording module,
// created as a single master, with a test setup over its descriptor. The
// module sleeps on the device layer's wait clock unless told not to sleep.
// The ini file holds the lines given. Destruction cleans the board and
// deletes the device layer.
template <class Board = TRcBoardGLT9066> class TestGlt9066BoardRig
{
public:
    explicit TestGlt9066BoardRig(const char* model, bool noSleep = true, const std::string& iniLines = {})
        : ini(iniLines), geoMap(ini)
    {
        TRcFamilySb2::Register();
        sim = std::make_unique<TestGlt9066Module>(
            DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModelFromName(model), DDrSimOptions(), ini);
        sim->SetNoSleep(noSleep);
        sim->Open();
        board = std::make_unique<Board>(*sim, ini, geoMap);
        created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
        if (created.GetSeverity() <= 2) {
            setup = std::make_unique<TestRcInstrSetup>(setupList, board->GetTRcDesc());
        }
    }
    TestGlt9066BoardRig(const TestGlt9066BoardRig&) = delete;
    TestGlt9066BoardRig& operator=(const TestGlt9066BoardRig&) = delete;
    ~TestGlt9066BoardRig()
    {
        setup.reset();
        board->Clean();
        board.reset();
        sim.reset();
        DDrIOInterface::Delete(false);
    }

    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TestGlt9066Module> sim;
    std::unique_ptr<Board> board;
    DDrStatus created;
    std::unique_ptr<TestRcInstrSetup> setup;
};

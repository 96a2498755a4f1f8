#pragma once

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "DTmBoardTDC.h"
#include "DTmParametersTDC.h"
#include "TestIniFile.h"
#include "TestTdcModule.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <memory>

// A time-to-digital board of a model on the recording module, created as a
// single master; Initialise runs the board's Init without sleeps.
// Destruction cleans the board and deletes the device layer.
class DTmBoardRig
{
public:
    explicit DTmBoardRig(const char* model)
        : geoMap(ini), module(static_cast<TestTdcModule*>(
                           TestTdcModule::Make(DDrIOInterface::Get()->GetLogFile(),
                                               DDrModelList::GetModelFromName(model), DDrSimOptions(), ini)
                               .release()))
    {
        module->SetNoSleep(true);
        module->Open();
        board = std::make_unique<DTmBoardTDC>(*module, ini, geoMap);
        created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
        module->Take();
    }
    DTmBoardRig(const DTmBoardRig&) = delete;
    DTmBoardRig& operator=(const DTmBoardRig&) = delete;
    ~DTmBoardRig()
    {
        board->Clean();
        board.reset();
        module.reset();
        DDrIOInterface::Delete(false);
    }

    DDrStatus Initialise(bool reload = false)
    {
        DDrInstrOptions options;
        options.m_noSleep = true;
        return board->Init(options, reload);
    }

    // Drives the board from its creation into a state: 2 initialised, 3
    // prepared, 4 started, 5 armed, 6 (with an external memory) bank ready.
    DDrStatus DriveTo(DTmBoardTDC::DTmBoardState state)
    {
        DDrStatus status;
        if (state >= DTmBoardTDC::StateInitialised) {
            status.KeepWorse(Initialise());
        }
        if (state >= DTmBoardTDC::StatePrepared) {
            status.KeepWorse(board->Prepare(DTmParametersTDC::MakeDefault()));
        }
        if (state >= DTmBoardTDC::StateStarted) {
            status.KeepWorse(board->Start());
        }
        if (state >= DTmBoardTDC::StateArmed) {
            status.KeepWorse(board->Rearm());
        }
        if (state == DTmBoardTDC::StateBankReady) {
            status.KeepWorse(board->WaitForEndOfAcq(nullptr, nullptr, 100));
        }
        module->Take();
        return status;
    }

    TestTdcModuleEntry entry;
    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TestTdcModule> module;
    std::unique_ptr<DTmBoardTDC> board;
    DDrStatus created;
};

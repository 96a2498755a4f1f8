#pragma once

#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DTmBoardTDC.h"
#include "DTmFamily.h"
#include "DTmParametersTDC.h"
#include "DTmSimulatedDT.h"
#include "TestIniFile.h"
#include "TestWaitClock.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdlib>

// A board of a model on its simulated device, made by the device layer and
// the board list as an open does, initialised without sleeps.
class DTmSimulatedBoardTest : public ::testing::Test
{
protected:
    ~DTmSimulatedBoardTest() override
    {
        if (board != nullptr) {
            board->Clean();
        }
        boards.DestroyAll();
        DDrIOInterface::Delete(false);
    }

    void Make(const char* model)
    {
        std::srand(48);
        DTmFamily::Register();
        DDrDevice* device = nullptr;
        ASSERT_EQ(DDrIOInterface::Get()
                      ->new_DDrDeviceSim(DDrModelList::GetModelFromName(model), DDrSimOptions(), ini, device)
                      .GetSeverity(),
                  0);
        ASSERT_NE(dynamic_cast<DTmSimulatedDT*>(device), nullptr);
        DDrInstrId identifier;
        DDrBoard* made = nullptr;
        ASSERT_EQ(boards.Create(*device, identifier, ini, geoMap, made).GetCode(), 0);
        board = dynamic_cast<DTmBoardTDC*>(made);
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1).GetCode(), 0);
        DDrInstrOptions options;
        options.m_noSleep = true;
        ASSERT_EQ(board->Init(options, false).GetCode(), 0);
    }

    void Acquire(const DTmParametersTDC& parameters)
    {
        ASSERT_EQ(board->Prepare(parameters).GetCode(), 0);
        ASSERT_EQ(board->Start().GetCode(), 0);
        ASSERT_EQ(board->Rearm().GetCode(), 0);
        ASSERT_EQ(board->WaitForEndOfAcq(nullptr, nullptr, 1000).GetCode(), 0);
    }

    TestWaitClock clock;
    TestIniFile ini;
    DDrGeoMap geoMap{ini};
    DDrBoardList boards;
    UTlAttrList list{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    DTmBoardTDC* board = nullptr;
};

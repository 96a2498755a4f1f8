#pragma once

#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcDesc.h"
#include "TRcInstr.h"
#include "TestRcBoardConf.h"
#include "TestSb1Family.h"

#include <cstdint>
#include <memory>

// The test family's simulated "KX823" (four channels, one converter each,
// one path) opened as an instrument over its scripted board configuration,
// with the measurement service of its board bound to it; each channel has
// one memory controller.
class TestKX823CalInstrument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const DDrStatus open = DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX823", 0,
                                                 "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open.GetCode() == 0 || open.GetCode() == MORVANE_ERROR_NO_ACCESS) << open.GetString();
        instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(handle)));
        ASSERT_NE(nullptr, instrument);
        board = dynamic_cast<TRcBoard*>(instrument->GetMasterP());
        ASSERT_NE(nullptr, board);
        conf = dynamic_cast<TestRcBoardConf*>(instrument->GetBoardConf());
        ASSERT_NE(nullptr, conf);
        conf->values.chanConf.nbrTor = 1;
        measures = std::make_unique<TRcCalibratorMeasuresChar>(board, board->GetBoardDesc());
        measures->SetInstrP(instrument, 1.0);
    }

    void TearDown() override
    {
        measures.reset();
        if (instrument != nullptr) {
            DDrMgr()->ReleaseDDrP(instrument);
            EXPECT_EQ(0, DDrMgr()->Close(static_cast<int32_t>(handle)).GetCode());
        }
        DDrIOInterface::Delete(false);
    }

    TRcDesc& Desc() const { return dynamic_cast<TRcDesc&>(board->GetDesc()); }

    TestSb1Family family;
    uint32_t handle = 0;
    TRcInstr* instrument = nullptr;
    TRcBoard* board = nullptr;
    TestRcBoardConf* conf = nullptr;
    std::unique_ptr<TRcCalibratorMeasuresChar> measures;
};

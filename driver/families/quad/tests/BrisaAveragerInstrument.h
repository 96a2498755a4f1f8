#pragma once

#include "TRcInstrSetup.h"
#include "TestRcBoardConf.h"
#include "TestRcSetupBoard.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <memory>

// The setups of a one-module Brisa instrument with the averager and
// peak/TDC modes, two channels at two converters each.
struct BrisaAveragerInstrument
{
    BrisaAveragerInstrument()
    {
        setupList.SetAttrOption("disableUpdate", 1, nullptr);
        TestRcBoardShape shape;
        shape.mezzanine = false;
        shape.demux = 2;
        shape.peakTdc = true;
        shape.channels = 2;
        shape.averager = true;
        board = std::make_unique<TestRcSetupBoard>(0, shape, 1);
    }
    // Makes the instrument setup anew from the board as it is now.
    void CreateSetup()
    {
        setup.reset();
        TRcBoard* boards[] = {board.get()};
        EXPECT_EQ(
            TRcInstrSetup::Create(setupList, boards, 1, 0, &conf, UTlSetupBase::Visibility::Publish, setup)
                .GetCode(),
            0);
    }

    UTlAttrList setupList{1};
    TestRcBoardConf conf{setupList};
    std::unique_ptr<TestRcSetupBoard> board;
    std::unique_ptr<TRcInstrSetup> setup;
};

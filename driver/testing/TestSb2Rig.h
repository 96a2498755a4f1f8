#pragma once

#include "TestSb2Family.h"
#include "TestZkbus2Rig.h"

class TestSb2Board;

// The rig on a board of the test sync-bus-2 family, entered while the rig
// lives.
class TestSb2Rig : public TestZkbus2Rig
{
public:
    TestSb2Rig();

    const TRcChanDesc& GetChanDesc(int32_t channel) const override;

    TestSb2Family family;
    // Set by Open once the factory made the board.
    TestSb2Board* board = nullptr;

protected:
    bool KeepFamilyBoard() override;
};

#pragma once

#include "TestZkbus2Rig.h"

#include <memory>

class TRcBoardKX858;

// The rig on a simulated module of a model of the KX858 family with the
// family's own classes (the product's simulated board, the family's board
// and its board configuration for the load).
class TestKX858SimRig : public TestZkbus2Rig
{
public:
    explicit TestKX858SimRig(const char* model = "KX858");
    ~TestKX858SimRig() override;

    const TRcChanDesc& GetChanDesc(int32_t channel) const override;

    // Set by Open once the factory made the board.
    TRcBoardKX858* board = nullptr;

protected:
    bool KeepFamilyBoard() override;
    TRcBoardConfA* LoadConf() override;

private:
    std::unique_ptr<TRcBoardConfA> m_conf;
};

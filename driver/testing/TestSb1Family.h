#pragma once

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"

#include <cstdint>

// The one sync-bus-1 family of the tests, entered in the factory tables
// while an object of this class lives: model "KX823" with the descriptor
// TestKX823Desc (board type -6), the board TestKX823Board, its instrument
// TestKX823Instr and the product's
// simulated board of the families without one of their own. What it
// replaces is put back at the end.
class TestSb1Family
{
public:
    static constexpr const char* Model = "KX823";
    static constexpr int32_t BoardType = -6;

    TestSb1Family();
    TestSb1Family(const TestSb1Family&) = delete;
    TestSb1Family& operator=(const TestSb1Family&) = delete;
    ~TestSb1Family();

private:
    int32_t m_descKind;
    DDrDescManager::Maker m_previousKind;
    DDrBoardList::BoardFactory m_previousBoard;
    DDrDeviceSim::Maker m_previousSimBoard;
    DDrInstrList::InstrFactory m_previousInstr;
};

#pragma once

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"
#include "TRcBoardZkbus2.h"

#include <cstdint>

// The one sync-bus-2 family of the tests, entered in the factory tables
// while an object of this class lives: model "KX858" with the test
// descriptor of four 8-bit channels on the sync bus (board type -6), the
// board TestSb2Board, its instrument TestSb2Instr, the product's simulated
// board of the families without one of their own, and a test board
// configuration for the detection. What
// it replaces is put back at the end; it shares the board type with the
// sync-bus-1 test family, so only one of the two lives at a time.
class TestSb2Family
{
public:
    static constexpr const char* Model = "KX858";
    static constexpr int32_t BoardType = -6;

    TestSb2Family();
    TestSb2Family(const TestSb2Family&) = delete;
    TestSb2Family& operator=(const TestSb2Family&) = delete;
    ~TestSb2Family();

    // How many board configurations the detection asked for.
    static int32_t NbrConfsMade();

private:
    int32_t m_descKind;
    DDrDescManager::Maker m_previousKind;
    DDrBoardList::BoardFactory m_previousBoard;
    DDrDeviceSim::Maker m_previousSimBoard;
    TRcBoardZkbus2::BoardConfHook m_previousConfHook;
    DDrInstrList::InstrFactory m_previousInstr;
};

#pragma once

#include "TRcBoardZkbus1.h"
#include "TRcDigitizerCntrlA.h"
#include "TestRcBoard.h"

#include <memory>
#include <vector>

// A sync-bus-1 board on a simulated module that only holds the digitizer
// controls a test makes, in digitizer order, for the controls that look
// their neighbours up through the board.
class Sb1DigitizersBoard : private TestRcModule, public TestRcBoardSlots<TRcBoardZkbus1>
{
public:
    Sb1DigitizersBoard()
        : TestRcModule("KX996", TestRcBoard::DefaultBuild), TestRcBoardSlots<TRcBoardZkbus1>(*m_simBoard,
                                                                                             m_ini, m_geoMap)
    {}
    ~Sb1DigitizersBoard() override
    {
        // Later controls borrow registers of earlier ones.
        while (!digitizers.empty()) {
            digitizers.pop_back();
        }
    }

    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < digitizers.size()
                   ? digitizers[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return nullptr; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override { return nullptr; }
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    TRcLUVCntrl* GetLUVCntrl() const override { return nullptr; }

    std::vector<std::unique_ptr<TRcDigitizerCntrlA>> digitizers;
};

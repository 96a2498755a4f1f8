#pragma once

#include "TestKX823Instr.h"

// The instrument of the test sync-bus-2 family's "KX858": the test
// sync-bus-1 family's instrument with the bank engine, whose acquisitions
// keep running from one memory bank to the next.
class TestSb2Instr : public TestKX823Instr
{
public:
    using TestKX823Instr::TestKX823Instr;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

protected:
    std::unique_ptr<TRcInstrAcq> MakeEngine(const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* conf,
                                            const DDrBoard::Visibility& visibility) override;
};

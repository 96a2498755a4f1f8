#include "TestSb2Instr.h"

#include "TRcBoard.h"
#include "TRcInstrAcqSar.h"

DDrInstr* TestSb2Instr::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TestSb2Instr(identifier);
}

std::unique_ptr<TRcInstrAcq> TestSb2Instr::MakeEngine(const DDrBoards& boards, DDrBoard* master,
                                                      TRcBoardConfA* conf,
                                                      const DDrBoard::Visibility& visibility)
{
    return std::make_unique<TRcInstrAcqSar>(GetAttrList(), master->GetIniFile(), GetStateMachine(), boards,
                                            master, conf, visibility);
}

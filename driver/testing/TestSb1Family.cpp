#include "TestSb1Family.h"

#include "DDrModelList.h"
#include "TRcSimBoardKXxxx.h"
#include "TestKX823Board.h"
#include "TestKX823Desc.h"
#include "TestKX823Instr.h"

TestSb1Family::TestSb1Family()
    : m_descKind(DDrModelList::GetModelFromName(Model).descKind),
      m_previousKind(DDrDescManager::RegisterKind(m_descKind, &TestKX823Desc::Make)),
      m_previousBoard(DDrBoardList::RegisterBoardFactory(BoardType, &TestKX823Board::Make)),
      m_previousSimBoard(
          DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &TRcSimBoardKXxxx::Make)),
      m_previousInstr(DDrInstrList::RegisterInstrFactory(BoardType, &TestKX823Instr::Make))
{}

TestSb1Family::~TestSb1Family()
{
    DDrInstrList::RegisterInstrFactory(BoardType, m_previousInstr);
    DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previousSimBoard);
    DDrBoardList::RegisterBoardFactory(BoardType, m_previousBoard);
    DDrDescManager::RegisterKind(m_descKind, m_previousKind);
}

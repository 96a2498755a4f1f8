#include "TestSb2Family.h"

#include "DDrModelList.h"
#include "TRcSimBoardKXxxx.h"
#include "TestKX823Desc.h"
#include "TestRcBoardConf.h"
#include "TestSb2Board.h"
#include "TestSb2Instr.h"

#include <atomic>

namespace {

std::atomic<int32_t> confsMade{0};

TRcBoardConfA* MakeBoardConf(const TRcDesc&, const UTlIniFile&, UTlAttrList& list)
{
    ++confsMade;
    return new TestRcBoardConf(list);
}

} // namespace

TestSb2Family::TestSb2Family()
    : m_descKind(DDrModelList::GetModelFromName(Model).descKind),
      m_previousKind(DDrDescManager::RegisterKind(m_descKind, &TestKX823Desc::Make)),
      m_previousBoard(DDrBoardList::RegisterBoardFactory(BoardType, &TestSb2Board::Make)),
      m_previousSimBoard(
          DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &TRcSimBoardKXxxx::Make)),
      m_previousConfHook(TRcBoardZkbus2::GetBoardConfHook()),
      m_previousInstr(DDrInstrList::RegisterInstrFactory(BoardType, &TestSb2Instr::Make))
{
    confsMade = 0;
    TRcBoardZkbus2::SetBoardConfHook(&MakeBoardConf);
}

TestSb2Family::~TestSb2Family()
{
    DDrInstrList::RegisterInstrFactory(BoardType, m_previousInstr);
    TRcBoardZkbus2::SetBoardConfHook(m_previousConfHook);
    DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previousSimBoard);
    DDrBoardList::RegisterBoardFactory(BoardType, m_previousBoard);
    DDrDescManager::RegisterKind(m_descKind, m_previousKind);
}

int32_t TestSb2Family::NbrConfsMade()
{
    return confsMade;
}

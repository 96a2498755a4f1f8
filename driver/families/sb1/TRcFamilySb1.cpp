#include "TRcFamilySb1.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"
#include "TRcBoardKX823.h"
#include "TRcBoardConfKX996.h"
#include "TRcBoardHQxxx.h"
#include "TRcBoardKX996.h"
#include "TRcDescHQxxx.h"
#include "TRcDescKX823.h"
#include "TRcDescKX826.h"
#include "TRcDescKX996.h"
#include "TRcInstrHQxxx.h"
#include "TRcInstrKX823.h"
#include "TRcInstrKX996.h"
#include "TRcSimBoardHQxxx.h"

void TRcFamilySb1::Register()
{
    TRcDesc::SetFreqScalesHook(&TRcBoardConfKX996::GetFreqScales);
    DDrDescManager::RegisterKind(DescKindKX826, &TRcDescKX826::Make);
    DDrDescManager::RegisterKind(DescKindKX823, &TRcDescKX823::Make);
    DDrDescManager::RegisterKind(DescKindHQxxx, &TRcDescHQxxx::Make);
    DDrDescManager::RegisterKind(DescKindKX996, &TRcDescKX996::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeKX996, &TRcBoardKX996::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeKX996B, &TRcBoardKX996::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeKX823, &TRcBoardKX823::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeHQxxx, &TRcBoardHQxxx::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeKX996, &TRcInstrKX996::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeKX996B, &TRcInstrKX996::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeKX823, &TRcInstrKX823::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeHQxxx, &TRcInstrHQxxx::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindHQxxx, &TRcSimBoardHQxxx::Make);
}

#include "TRcFamilySb2.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrInstrList.h"
#include "TRcBoardGLT9066.h"
#include "TRcBoardKX858.h"
#include "TRcBoardZkbus2.h"
#include "TRcDescGLT9066.h"
#include "TRcDescKX858.h"
#include "TRcInstrKX858.h"

void TRcFamilySb2::Register()
{
    DDrDescManager::RegisterKind(DescKindKX858, &TRcDescKX858::Make);
    DDrDescManager::RegisterKind(DescKindGLT9066, &TRcDescGLT9066::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeKX858, &TRcBoardKX858::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeGLT9066, &TRcBoardGLT9066::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeKX858, &TRcInstrKX858::Make);
    TRcBoardZkbus2::SetBoardConfHook(&TRcInstrKX858::MakeDetectionBoardConf);
}

#include "TRcFamilySb2.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"
#include "TRcBoardKX858.h"
#include "TRcBoardConfGLT9006.h"
#include "TRcBoardGLT9006.h"
#include "TRcBoardZkbus2.h"
#include "TRcBoardZkbus4.h"
#include "TRcDescGLT9006.h"
#include "TRcDescGLT9066.h"
#include "TRcDescKX858.h"
#include "TRcInstrGLT9006.h"
#include "TRcInstrKX858.h"
#include "TRcSimBoardVME2.h"

void TRcFamilySb2::Register()
{
    DDrDescManager::RegisterKind(DescKindKX858, &TRcDescKX858::Make);
    DDrDescManager::RegisterKind(DescKindGLT9066, &TRcDescGLT9066::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeKX858, &TRcBoardKX858::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeKX858, &TRcInstrKX858::Make);
    TRcBoardZkbus2::SetBoardConfHook(&TRcInstrKX858::MakeDetectionBoardConf);
    RegisterGLT9006();
}

void TRcFamilySb2::RegisterGLT9006()
{
    DDrDescManager::RegisterKind(DescKindGLT9006, &TRcDescGLT9006::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindGLT9006, &TRcSimBoardVME2::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeGLT9006, &TRcBoardGLT9006::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeGLT9006, &TRcInstrGLT9006::Make);
    TRcBoardZkbus4::SetBoardConfHook(&TRcBoardConfGLT9006::MakeDetectionBoardConf);
}

#include "TRcFamilySb2.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"
#include "TRcBoardGLT9066.h"
#include "TRcBoardKX858.h"
#include "TRcBoardReadGLT9066.h"
#include "TRcBoardReadQW1066Fifo.h"
#include "TRcBoardReadQW1066Tor.h"
#include "TRcBoardConfGLT9006.h"
#include "TRcBoardGLT9006.h"
#include "TRcBoardZkbus2.h"
#include "TRcBoardZkbus4.h"
#include "TRcDescGLT9006.h"
#include "TRcDescGLT9066.h"
#include "TRcDescKX858.h"
#include "TRcInstrGLT9066.h"
#include "TRcInstrGLT9006.h"
#include "TRcInstrKX858.h"
#include "TRcSimBoardVME2.h"

#include <memory>

namespace {

std::unique_ptr<TRcBoardRead> MakeGlt9066Reader(TRcBoardGLT9066::ReaderKind kind, TRcBoardGLT9066& board,
                                                TRcDigitizerCntrlA* digitizer)
{
    UTlAttrList* list = board.GetAttrList();
    if (list == nullptr) {
        return nullptr;
    }
    DDrDevice* device = &board.GetDevice();
    const TRcDesc* desc = &board.GetTRcDesc();
    switch (kind) {
    case TRcBoardGLT9066::ReaderKind::Glt9066:
        return std::make_unique<TRcBoardReadGLT9066>(device, &board, desc, digitizer, *list,
                                                     board.GetIniFile());
    case TRcBoardGLT9066::ReaderKind::QW1066Fifo:
        return std::make_unique<TRcBoardReadQW1066Fifo>(device, &board, desc, digitizer, *list,
                                                        board.GetIniFile());
    case TRcBoardGLT9066::ReaderKind::QW1066Tor:
        return std::make_unique<TRcBoardReadQW1066Tor>(device, &board, desc, digitizer, *list,
                                                       board.GetIniFile());
    }
    return nullptr;
}

} // namespace

void TRcFamilySb2::Register()
{
    DDrDescManager::RegisterKind(DescKindKX858, &TRcDescKX858::Make);
    DDrDescManager::RegisterKind(DescKindGLT9066, &TRcDescGLT9066::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeKX858, &TRcBoardKX858::Make);
    DDrBoardList::RegisterBoardFactory(BoardTypeGLT9066, &TRcBoardGLT9066::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeKX858, &TRcInstrKX858::Make);
    DDrInstrList::RegisterInstrFactory(BoardTypeGLT9066, &TRcInstrGLT9066::Make);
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

void TRcFamilySb2::RegisterReaders()
{
    TRcBoardGLT9066::SetReaderMaker(&MakeGlt9066Reader);
}

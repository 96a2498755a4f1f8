#include "GEnFamily.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrInstrList.h"
#include "DDrDeviceSim.h"
#include "GEnBoard.h"
#include "GEnCalSeq.h"
#include "GEnDesc.h"
#include "GEnInstr.h"
#include "GEnInstrSetups.h"
#include "GEnSimBoard.h"
#include "GEnTimebaseCntrl.h"
#include "TRcCalibratorLikeKX858.h"
#include "TRcInstrGenSetups.h"
#include "TRcTimebaseCntrlLikeGLT.h"

void GEnFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindGEn, &GEnDesc::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindGEn, &GEnSimBoard::Make);
    TRcTimebaseCntrlLikeGLT::SetGeneratorMaker(&GEnTimebaseCntrl::Make);
    DDrBoardList::RegisterBoardFactory(GEnDesc::BoardTypeGEn, &GEnBoard::Make);
    TRcCalibratorLikeKX858::SetGEnCalSeqFactory(&GEnCalSeq::Make);
    DDrInstrList::RegisterInstrFactory(GEnDesc::BoardTypeGEn, &GEnInstr::Make);
    TRcInstrGenSetups::SetFactory(&GEnInstrSetups::Make);
}

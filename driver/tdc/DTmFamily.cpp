#include "DTmFamily.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"
#include "DTmBoardTDC.h"
#include "DTmDesc.h"
#include "DTmInstrTDC.h"
#include "DTmSimulatedDT.h"

void DTmFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindTDC, &DTmDesc::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindTDC, &DTmSimulatedDT::Make);
    DDrBoardList::RegisterBoardFactory(DTmDesc::BoardTypeTDC, &DTmBoardTDC::Make);
    DDrInstrList::RegisterInstrFactory(DTmDesc::BoardTypeTDC, &DTmInstrTDC::Make);
}

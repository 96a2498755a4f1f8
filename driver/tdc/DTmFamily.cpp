#include "DTmFamily.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DTmBoardTDC.h"
#include "DTmDesc.h"
#include "DTmSimulatedDT.h"

void DTmFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindTDC, &DTmDesc::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindTDC, &DTmSimulatedDT::Make);
    DDrBoardList::RegisterBoardFactory(DTmDesc::BoardTypeTDC, &DTmBoardTDC::Make);
}

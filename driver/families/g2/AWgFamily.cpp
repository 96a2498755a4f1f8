#include "AWgFamily.h"

#include "AWgBoardNF86x.h"
#include "AWgDesc.h"
#include "AWgInstr.h"
#include "AWgSimulatedAW.h"
#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"

void AWgFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindAWg, &AWgDesc::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindAWg, &AWgSimulatedAW::Make);
    DDrBoardList::RegisterBoardFactory(AWgDesc::BoardTypeNF86x, &AWgBoardNF86x::Make);
    DDrInstrList::RegisterInstrFactory(AWgDesc::BoardTypeNF86x, &AWgInstr::Make);
}

#include "DTmFamily.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DTmBoardTDC.h"
#include "DTmDesc.h"

void DTmFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindTDC, &DTmDesc::Make);
    DDrBoardList::RegisterBoardFactory(DTmDesc::BoardTypeTDC, &DTmBoardTDC::Make);
}

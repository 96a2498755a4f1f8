#include "GEnFamily.h"

#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "GEnDesc.h"
#include "GEnSimBoard.h"

void GEnFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindGEn, &GEnDesc::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindGEn, &GEnSimBoard::Make);
}

#include "TRcFamilyQuad.h"

#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrLogicDevFpgaBrisa.h"
#include "TRcDescBrisa.h"
#include "TRcSimBoardBrisa.h"
#include "TRcSupportCntrl.h"

void TRcFamilyQuad::Register()
{
    DDrDescManager::RegisterKind(DescKindBrisa, &TRcDescBrisa::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindBrisa, &TRcSimBoardBrisa::Make);
    TRcSupportCntrl::SetRegConf3Maker(&DDrLogicDevFpgaBrisa::Make);
}

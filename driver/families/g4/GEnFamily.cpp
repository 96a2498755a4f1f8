#include "GEnFamily.h"

#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "GEnDesc.h"
#include "GEnSimBoard.h"
#include "GEnTimebaseCntrl.h"
#include "TRcTimebaseCntrlLikeGLT.h"

void GEnFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindGEn, &GEnDesc::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindGEn, &GEnSimBoard::Make);
    TRcTimebaseCntrlLikeGLT::SetGeneratorMaker(&GEnTimebaseCntrl::Make);
}

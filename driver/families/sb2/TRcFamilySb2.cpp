#include "TRcFamilySb2.h"

#include "DDrDescManager.h"
#include "TRcDescKX858.h"

void TRcFamilySb2::Register()
{
    DDrDescManager::RegisterKind(DescKindKX858, &TRcDescKX858::Make);
}

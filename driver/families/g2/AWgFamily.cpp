#include "AWgFamily.h"

#include "AWgDesc.h"
#include "DDrDescManager.h"

void AWgFamily::Register()
{
    DDrDescManager::RegisterKind(DescKindAWg, &AWgDesc::Make);
}

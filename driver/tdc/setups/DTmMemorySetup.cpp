#include "DTmMemorySetup.h"

#include "DDrStatus.h"

DDrStatus DTmMemorySetup::Update()
{
    return DDrStatus();
}

int32_t DTmMemorySetup::MakeParameters(DTmParametersTDC&)
{
    return 0;
}

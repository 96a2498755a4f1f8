#include "IS_DriverErrorMessage.h"

#include "MvDrvGeneric.h"

int32_t IS_DriverErrorMessage(int32_t status, char* buffer, int32_t size)
{
    return Morvn_errorMessage(0, status, buffer, size);
}

#include "DDrVISA.h"

int32_t DDrVISA::DetectRQ962CCard(uint32_t /*address*/, uint16_t /*slot*/, bool /*log*/) const
{
    return 0;
}

DDrStatus DDrVISA::FindOnVXI(DDrIOInterface& /*io*/)
{
    return DDrStatus();
}

DDrStatus DDrVISA::FindOnPXI(DDrIOInterface& /*io*/)
{
    return DDrStatus();
}

DDrStatus DDrVISA::FindDevices(int32_t /*what*/, DDrIOInterface& /*io*/)
{
    return DDrStatus();
}

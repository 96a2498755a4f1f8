#include "DDrDeviceVisaKob.h"

#include "DDrInstrId.h"

DDrDeviceVisaKob::DDrDeviceVisaKob(DDrVISA& /*visa*/, DDrLogFile& logFile, const std::string& resourceName,
                                   int32_t slotPosition, DDrDevice* /*companion*/)
    : DDrDeviceVisa(logFile, BusVXI_KOB76x, resourceName, slotPosition)
{}

DDrInstrId DDrDeviceVisaKob::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb() / 2 + 0x330000, 0);
}

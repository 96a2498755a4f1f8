#include "DDrDeviceVisaPci.h"

#include "DDrInstrId.h"

DDrDeviceVisaPci::DDrDeviceVisaPci(DDrVISA& /*visa*/, DDrLogFile& logFile, const std::string& resourceName)
    : DDrDeviceVisa(logFile, BusPXI_VISA, resourceName, 2)
{}

DDrInstrId DDrDeviceVisaPci::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb() + 0x350000, 0);
}

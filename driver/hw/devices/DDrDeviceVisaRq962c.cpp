#include "DDrDeviceVisaRq962c.h"

#include "DDrInstrId.h"
#include "MvStatusCodes.h"
#include "UTlMutex.h"
#include "UTlMutexLocker.h"

namespace {

UTlMutex& CarrierMutex()
{
    static UTlMutex mutex("MvDrv4 DDrDeviceVisaRq962c carrier access mutex");
    return mutex;
}

} // namespace

DDrDeviceVisaRq962c::DDrDeviceVisaRq962c(DDrVISA& /*visa*/, DDrLogFile& logFile,
                                         const std::string& resourceName, uint16_t /*number*/,
                                         int32_t slotPosition, DDrDevice* /*companion*/)
    : DDrDeviceVisa(logFile, BusVXI_RQ962C, resourceName, slotPosition)
{}

DDrInstrId DDrDeviceVisaRq962c::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb() + 0x310000, 0);
}

DDrStatus DDrDeviceVisaRq962c::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                               uint32_t outLength, uint32_t* returned)
{
    const UTlMutexLocker lock(&CarrierMutex());
    return DDrDeviceVisa::DeviceIOControl(code, in, inLength, out, outLength, returned);
}

DDrStatus DDrDeviceVisaRq962c::DmaToCompanionSlot(uint32_t /*bytes*/, uint32_t /*request*/,
                                                  void* /*destination*/)
{
    return MORVANE_ERROR_VISA_DLL_NOT_FOUND;
}

#pragma once

#include "DDrDeviceVisa.h"

#include <cstdint>
#include <string>

class DDrVISA;

// A module in an RQ962C VXI carrier through VISA (bus type 6): one request
// at a time over all modules of all carriers, under the class-wide carrier
// mutex.
class DDrDeviceVisaRq962c : public DDrDeviceVisa
{
public:
    DDrDeviceVisaRq962c(DDrVISA& visa, DDrLogFile& logFile, const std::string& resourceName, uint16_t number,
                        int32_t slotPosition, DDrDevice* companion);

    std::string GetBusString() const override { return "BusVXI_RQ962C"; }
    DDrInstrId GetFutureInstrID() const override;
    uint32_t GetVisaHelper() const override { return m_visaHelper; }
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;
    DDrStatus DmaToCompanionSlot(uint32_t bytes, uint32_t request, void* destination) override;

private:
    uint32_t m_visaHelper = 0;
};

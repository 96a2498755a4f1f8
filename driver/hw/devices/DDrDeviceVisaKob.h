#pragma once

#include "DDrDeviceVisa.h"

class DDrVISA;

// A VXI module of the KOB76x family through VISA (bus type 5).
class DDrDeviceVisaKob : public DDrDeviceVisa
{
public:
    DDrDeviceVisaKob(DDrVISA& visa, DDrLogFile& logFile, const std::string& resourceName,
                     int32_t slotPosition, DDrDevice* companion);

    std::string GetBusString() const override { return "BusVXI_KOB76x"; }
    DDrInstrId GetFutureInstrID() const override;
    uint32_t GetVisaHelper() const override { return m_visaHelper; }

private:
    uint32_t m_visaHelper = 0;
};

#pragma once

#include "DDrDeviceVisa.h"

class DDrVISA;

// A PXI module through VISA (bus type 4).
class DDrDeviceVisaPci : public DDrDeviceVisa
{
public:
    DDrDeviceVisaPci(DDrVISA& visa, DDrLogFile& logFile, const std::string& resourceName);

    std::string GetBusString() const override { return "BusPXI_VISA"; }
    DDrInstrId GetFutureInstrID() const override;
    uint32_t GetVisaHelper() const override { return m_visaHelper; }

private:
    uint32_t m_visaHelper = 0;
};

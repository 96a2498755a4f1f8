#pragma once

#include <cstdint>
#include <string>

class DDrStatus;
class HW_Control;

// The programmable logic and housekeeping of a time-to-digital module: FPGA
// blocks and CPLDs, versions, temperature, logic-device queries and the
// corrections in the module's EEPROM.
class DTmSupportCntrlA
{
public:
    virtual ~DTmSupportCntrlA() = default;

    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual DDrStatus ConfigLogicDevice(const char* device, const char* file, int32_t modifier,
                                        bool flag) = 0;
    virtual uint32_t GetFpgaVersion() const = 0;
    virtual uint32_t GetMainCpldVersion() const = 0;
    virtual uint32_t GetCpldAVersion() const = 0;
    virtual uint32_t GetCpldBVersion() const = 0;
    virtual DDrStatus EnableCpldWork() = 0;
    virtual std::string GetFpgaPath() const = 0;
    virtual DDrStatus GetInfo(const char* key, void* value) = 0;
    virtual DDrStatus Init() = 0;
    virtual DDrStatus ReadTemperature(int32_t sensor, double* celsius) = 0;
    virtual DDrStatus SetFpgaPath(const std::string& path) = 0;
    virtual DDrStatus UpdateFpga(bool flag, bool force) = 0;
};

#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <string>

class DDrDevice;

// The work of the service functions that reach bus devices by index: the
// look-up, the bounds of the register windows, the texts of the device list
// and of the information queries, and the EEPROM image's read and write.
class MvDrvDeviceService
{
public:
    enum Zone
    {
        ConfigZone,
        ControlZone,
        DirectZone
    };

    // The open device at the index, or null.
    static DDrDevice* OpenDevice(int32_t index);
    static bool SafetyLockOn();
    // Whether a word at the byte offset lies inside the zone of the device.
    static bool InZone(DDrDevice& device, Zone zone, int32_t offset);

    static std::string DeviceLine(int32_t index, DDrStatus& status);
    static std::string InfoText(DDrDevice& device, int32_t infoType, DDrStatus& status);
    static DDrStatus ReadImage(DDrDevice& device, bool reread, void* image, uint32_t bytes);
    static DDrStatus WriteImage(DDrDevice& device, bool writeAsGiven, int32_t* image);

    static constexpr const char* ShowHeader =
        "Resource Name,Dev Name,Dev Nbr,Dev Type, Bus#,Slot#,Serial Nbr,EEPROM,CPLD,CtrlAddr(phys),"
        "CtrlBase(virt),CtrlSize,DirectAddr(phys),DirectBase(virt),DirectSize";

private:
    static uint32_t ReadDeviceRegister(DDrDevice& device, uint32_t address, DDrStatus& status);
};

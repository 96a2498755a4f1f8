#pragma once

#include <cstdint>

class AWgTimebaseSetupStd;
class DDrStatus;
class HW_Control;

// The support control of a second-generation generator: its logic devices,
// the generation sequencer, the CPLD version and the temperature threshold.
class AWgSupportCntrlA
{
public:
    virtual ~AWgSupportCntrlA();

    virtual void AddToLoadLists(HW_Control& control) = 0;
    virtual DDrStatus ConfigLogicDevice(const char* device, const char* file, int32_t mode, bool flag) = 0;
    // The settling time in microseconds.
    virtual int32_t ConfigureForNewSetup(const AWgTimebaseSetupStd& timebase) = 0;
    // The version in bits 16 to 31 of the CPLD's register; the error of a
    // read the module never answered, the version then left as it was.
    virtual DDrStatus GetCPLDVersion(uint32_t& version) = 0;
    virtual DDrStatus GetInfo(const char* request, void* result) = 0;
    virtual DDrStatus LogicDeviceIO(const char* device, int32_t reg, int32_t nbrValues, int32_t* values,
                                    int32_t readWrite, int32_t flags, bool internal) = 0;
    virtual void SetTemperatureThreshold(double degrees) = 0;
};

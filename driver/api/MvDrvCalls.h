#pragma once

#include <cstdint>

// The work after the call line that a generic function and its digitizer
// twin share: the frame around one operation, the status logged and
// returned.
class MvDrvCalls
{
public:
    static int32_t Calibrate(uint32_t handle, int32_t type, int32_t modifier, int32_t flags);
    static int32_t Reset(uint32_t handle);
    static int32_t ResetMemory(uint32_t handle);
    static int32_t PowerDevice(uint32_t handle, bool on);
    static int32_t SetLEDColor(uint32_t handle, int32_t colour);
    static int32_t GetState(uint32_t handle, int32_t* state, uint16_t* locked, int32_t* third);
    static int32_t GetNbrChannels(uint32_t handle, int32_t* count);
    static int32_t GetVersion(uint32_t handle, int32_t item, int32_t* version);
    static int32_t GetInstrumentInfo(uint32_t handle, const char* query, void* value);
    static int32_t GetInstrumentData(uint32_t handle, char* name, int32_t* serial, int32_t* bus,
                                     int32_t* slot);
    static int32_t LogicDeviceIO(uint32_t handle, char* device, int32_t registerId, int32_t count,
                                 int32_t* values, int32_t readWrite, int32_t modifier, bool internal);
    static int32_t HardwareRegister(uint32_t handle, int32_t index, int32_t query, void* data);
};

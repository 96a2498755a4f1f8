#pragma once

#include "GftApi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GftSimulatedDevice;

// The stand-in library's devices and its test face. Without a script the
// library lists the devices named by the environment variable
// "GFTAPI_SIMULATED_DEVICES" (serial numbers separated by commas), none when
// it is unset. Every operation is thread-safe.
class GFTAPI_EXPORT GftSimulation
{
public:
    struct DeviceSpec
    {
        uint32_t serialNumber = 0;
        uint32_t boardType = GFT_BOARD_GFT1208;
        uint8_t bus = 0;
        uint8_t logicalDevice = 0;
        std::string hostName;
    };

    static constexpr const char* DevicesVariable = "GFTAPI_SIMULATED_DEVICES";

    // Forgets the script, the devices and the open handles.
    static void Reset();
    static void SetDevices(const std::vector<DeviceSpec>& devices);
    static void SetApiVersion(int32_t version, int32_t revision);
    // The next calls of a function ("Gft1208DelayRead") for a serial number
    // (0: calls without a device) return the code after the given number
    // of calls passed, until cleared.
    static void SetFailure(uint32_t serialNumber, const std::string& function, int32_t code,
                           int32_t passingCalls = 0);
    static void ClearFailures();
    // An external trigger (push: the push button) on a device.
    static void Trigger(uint32_t serialNumber, bool push = false);
    // A trigger that arrives together with the next start.
    static void TriggerAtNextStart(uint32_t serialNumber);
    // Runs a function on a device's model under the registry's lock; false
    // when no such device is listed.
    static bool WithDevice(uint32_t serialNumber, const std::function<void(GftSimulatedDevice&)>& use);
    static int32_t OpenHandles();
    // Runs before each call on an open device, outside the registry's lock,
    // with the function's name: lets a test hold a call. Returns once no
    // other thread runs the hook it replaced.
    static void SetCallHook(std::function<void(const char* function)> hook);

    // The library functions' side of the registry.
    static int32_t ApiVersion(int32_t* version, int32_t* revision);
    static int32_t List(GftDeviceRecord** list, uint32_t* count);
    static int32_t FreeList(GftDeviceRecord* list);
    static int32_t Open(const GftDeviceRecord* record, GftHandle* handle);
    static int32_t Close(GftHandle handle);
    // Runs a call on an open device: its scripted code, 1001 for an
    // unknown handle, else the call's own code.
    static int32_t Call(GftHandle handle, const char* function,
                        const std::function<int32_t(GftSimulatedDevice&)>& call);
    static const char* ErrorText(int32_t code);
};

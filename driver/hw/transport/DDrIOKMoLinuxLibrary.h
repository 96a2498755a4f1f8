#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <string>
#include <vector>

class DDrIOPort;

// The library's side of the Linux kernel module: finds its devices, opens
// and closes them and passes requests to it by ioctl. The kernel module
// comes in two layouts, told apart by its version: major version 1 serves
// every device through the one node "/dev/morvnPCI" (device i is named
// "/dev/morvnPCI[i]" and its index rides in the request code); any other
// gives device i its own node "/dev/morvn<i>" and names it with its identity
// word (vendor and device identifiers) as "/dev/morvn<i>[vvvvdddd]".
class DDrIOKMoLinuxLibrary
{
public:
    enum Type : int32_t
    {
        TypeUnknown = -1,
        TypeSingleNode = 0,
        TypePerDeviceNodes = 1
    };

    static constexpr const char* ControlNode = "/dev/morvnPCI";

    DDrIOKMoLinuxLibrary();
    explicit DDrIOKMoLinuxLibrary(DDrIOPort& port);
    ~DDrIOKMoLinuxLibrary();
    DDrIOKMoLinuxLibrary(const DDrIOKMoLinuxLibrary&) = delete;
    DDrIOKMoLinuxLibrary& operator=(const DDrIOKMoLinuxLibrary&) = delete;

    DDrStatus FindDevices(int32_t maximum, std::vector<std::string>& names, int32_t& count);
    DDrStatus OpenDevice(const std::string& name, int32_t& descriptor);
    DDrStatus CloseDevice(int32_t descriptor);
    DDrStatus DeviceControl(int32_t descriptor, uint32_t code, const void* in, uint32_t inLength, void* out,
                            uint32_t outLength, uint32_t* returned);
    Type GetType() const { return m_type; }

    static DDrStatus TranslateError(int error);

private:
    DDrStatus OpenDev(const char* path, int32_t& descriptor);
    DDrStatus CloseDev(int32_t descriptor);
    DDrStatus IoctlDev(int32_t descriptor, uint32_t code, const void* in, uint32_t inLength, void* out,
                       uint32_t outLength, uint32_t* returned);
    DDrStatus ComputeType(int32_t descriptor);
    // The steps of FindDevices; `control` holds the enumeration node while
    // it is open.
    void FindDevicesThrough(int32_t& control, int32_t maximum, std::vector<std::string>& names,
                            int32_t& count, DDrStatus& status);
    DDrStatus EnumDevicesAsWin95(int32_t maximum, std::vector<std::string>& names, int32_t& count);
    DDrStatus EnumDevicesAsWDM(int32_t descriptor, int32_t maximum, std::vector<std::string>& names,
                               int32_t& count);

    DDrIOPort& m_port;
    Type m_type = TypeUnknown;
    int32_t m_sharedDescriptor = -1;
};

#pragma once

#include "WdmTypes.h"

#include <string>
#include <vector>

namespace wdm {

// The groups of the caller's access token, by their short names: "SY" the
// system, "BA" the administrators, "BU" the users, "WD" everyone.
struct CallerToken
{
    std::vector<std::string> groups;

    static CallerToken System();
    static CallerToken Administrator();
    static CallerToken User();
};

// The I/O manager as a user-mode client reaches a device: enabled device
// interfaces, opening one under the caller's token (checked against the
// device object's security), device-control requests with buffered or
// direct transfer, and closing the handle, whose close request reaches the
// driver once the requests still running on it have come back.
class IoManager
{
public:
    static std::vector<std::u16string> DeviceInterfaces(const GUID& interfaceClass);
    static NTSTATUS Open(const std::u16string& symbolicName, const CallerToken& caller, PFILE_OBJECT* file);
    static NTSTATUS DeviceIoControl(PFILE_OBJECT file, ULONG ioControlCode, const void* input,
                                    ULONG inputLength, void* output, ULONG outputLength, ULONG* returned);
    static NTSTATUS Close(PFILE_OBJECT file);
};

} // namespace wdm

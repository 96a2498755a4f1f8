#include "DDrIOKMoLinuxLibrary.h"

#include "DDrIOCtl.h"
#include "DDrIOCtlArgs.h"
#include "DDrIOPort.h"
#include "DDrIOWire.h"
#include "MvStatusCodes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Raising a status to a code keeps the larger of the two codes.
void RaiseStatusTo(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = DDrStatus(code);
    }
}

std::string KMoDeviceNode(int32_t index)
{
    return "/dev/morvn" + std::to_string(index);
}

} // namespace

DDrIOKMoLinuxLibrary::DDrIOKMoLinuxLibrary() : DDrIOKMoLinuxLibrary(DDrIOPort::System()) {}

DDrIOKMoLinuxLibrary::DDrIOKMoLinuxLibrary(DDrIOPort& port) : m_port(port) {}

DDrIOKMoLinuxLibrary::~DDrIOKMoLinuxLibrary()
{
    if (m_sharedDescriptor != -1) {
        m_port.Close(m_sharedDescriptor);
    }
}

DDrStatus DDrIOKMoLinuxLibrary::TranslateError(int error)
{
    switch (error) {
    case 0:
        return VI_SUCCESS;
    case EPERM:
        return MORVANE_ERROR_NOT_SUPPORTED;
    case ENOENT:
        return MORVANE_ERROR_FILE_NOT_FOUND;
    case EINTR:
        return MORVANE_ERROR_INTERRUPTED;
    case EIO:
        return MORVANE_ERROR_IO_DEVICE_OFF;
    case ENXIO:
    case EBADF:
    case ENODEV:
        return MORVANE_ERROR_INVALID_HANDLE;
    case E2BIG:
    case ENOMEM:
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    case EACCES:
        return MORVANE_ERROR_NO_ACCESS;
    case EFAULT:
    case EINVAL:
        return MORVANE_ERROR_INVALID_WINDOWS_PARAM;
    case EBUSY:
        return MORVANE_ERROR_DEVICE_ALREADY_OPEN;
    case ETIME:
        return MORVANE_ERROR_READ_TIMEOUT;
    default:
        return MORVANE_ERROR_OTHER_WINDOWS_ERROR;
    }
}

DDrStatus DDrIOKMoLinuxLibrary::OpenDev(const char* path, int32_t& descriptor)
{
    // A node is the module's until its last descriptor goes: one that a
    // program started by the host inherited would keep the module taken
    // from this process after its close, for as long as that program ran.
    descriptor = m_port.Open(path, O_RDWR | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        descriptor = -1;
        return TranslateError(error);
    }
    return DDrStatus();
}

DDrStatus DDrIOKMoLinuxLibrary::CloseDev(int32_t descriptor)
{
    return m_port.Close(descriptor) < 0 ? TranslateError(errno) : DDrStatus();
}

DDrStatus DDrIOKMoLinuxLibrary::IoctlDev(int32_t descriptor, uint32_t code, const void* in, uint32_t inLength,
                                         void* out, uint32_t outLength, uint32_t* returned)
{
    uint8_t returnedBytes[4] = {};
    DDrIOCtlArgs args;
    args.in = in;
    args.inLength = inLength;
    args.out = out;
    args.outLength = outLength;
    args.returned = returnedBytes;
    DDrIOCtlArgs::Block block = args.Encode();
    DDrStatus status;
    if (m_port.Ioctl(descriptor, code, block.data()) < 0) {
        status.KeepWorse(TranslateError(errno));
    }
    if (returned != nullptr) {
        *returned = DDrIOWire::Load32(returnedBytes);
    }
    return status;
}

DDrStatus DDrIOKMoLinuxLibrary::ComputeType(int32_t descriptor)
{
    uint8_t version[4] = {};
    const DDrStatus status =
        IoctlDev(descriptor, IOCTL_GET_VERSION, nullptr, 0, version, sizeof version, nullptr);
    if (status.GetSeverity() <= 1) {
        m_type = DDrIOWire::Load32(version) >> 8 == 1 ? TypeSingleNode : TypePerDeviceNodes;
    }
    return status;
}

DDrStatus DDrIOKMoLinuxLibrary::FindDevices(int32_t maximum, std::vector<std::string>& names, int32_t& count)
{
    names.clear();
    count = 0;
    DDrStatus status;
    int32_t control = -1;
    try {
        FindDevicesThrough(control, maximum, names, count, status);
    } catch (...) {
        // A search cut short by memory still gives back the enumeration node.
        if (control != -1) {
            CloseDev(control);
        }
        throw;
    }
    return status;
}

void DDrIOKMoLinuxLibrary::FindDevicesThrough(int32_t& control, int32_t maximum,
                                              std::vector<std::string>& names, int32_t& count,
                                              DDrStatus& status)
{
    if (m_type == TypeUnknown) {
        status.KeepWorse(OpenDev(ControlNode, control));
        if (control != -1) {
            status.KeepWorse(ComputeType(control));
            if (m_type == TypeSingleNode) {
                m_sharedDescriptor = std::exchange(control, -1);
            } else if (m_type == TypeUnknown) {
                CloseDev(std::exchange(control, -1));
            }
        }
    }
    if (m_type == TypeSingleNode) {
        status.KeepWorse(EnumDevicesAsWin95(maximum, names, count));
    } else if (m_type == TypePerDeviceNodes) {
        if (control == -1) {
            status.KeepWorse(OpenDev(ControlNode, control));
        }
        if (control != -1) {
            status.KeepWorse(EnumDevicesAsWDM(control, maximum, names, count));
            CloseDev(std::exchange(control, -1));
        }
    } else {
        RaiseStatusTo(status, MORVANE_ERROR_NO_ACCESS);
    }
}

DDrStatus DDrIOKMoLinuxLibrary::EnumDevicesAsWin95(int32_t maximum, std::vector<std::string>& names,
                                                   int32_t& count)
{
    uint8_t found[4] = {};
    DDrStatus status =
        IoctlDev(m_sharedDescriptor, IOCTL_FIND_DEVICES, nullptr, 0, found, sizeof found, nullptr);
    if (status.GetSeverity() > 1) {
        return status;
    }
    const uint32_t devices = DDrIOWire::Load32(found);
    if (maximum < 0 || devices > static_cast<uint32_t>(maximum)) {
        RaiseStatusTo(status, MORVANE_ERROR_TOO_MANY_DEVICES);
        return status;
    }
    for (uint32_t i = 0; i < devices; ++i) {
        names.push_back("/dev/morvnPCI[" + std::to_string(i) + "]");
    }
    count = static_cast<int32_t>(devices);
    return status;
}

DDrStatus DDrIOKMoLinuxLibrary::EnumDevicesAsWDM(int32_t descriptor, int32_t maximum,
                                                 std::vector<std::string>& names, int32_t& count)
{
    std::vector<uint8_t> found(DDrIOCtl::FindDevicesBlockBytes, 0);
    DDrStatus status = IoctlDev(descriptor, IOCTL_FIND_DEVICES, nullptr, 0, found.data(),
                                static_cast<uint32_t>(found.size()), nullptr);
    if (status.GetSeverity() > 1) {
        return status;
    }
    const uint32_t devices = DDrIOWire::Load32(found.data());
    if (maximum < 0 || devices > static_cast<uint32_t>(maximum) || devices > DDrIOCtl::MaxDevices) {
        RaiseStatusTo(status, MORVANE_ERROR_TOO_MANY_DEVICES);
        return status;
    }
    for (uint32_t i = 0; i < devices; ++i) {
        const auto index = static_cast<int32_t>(i);
        struct stat node
        {
        };
        if (m_port.Stat(KMoDeviceNode(index).c_str(), &node) < 0) {
            const int error = errno;
            if (error == ENOENT) {
                continue;
            }
            status.KeepWorse(TranslateError(error));
        }
        char name[48];
        std::snprintf(name, sizeof name, "/dev/morvn%d[%08x]", index,
                      DDrIOWire::Load32(found.data() + 4 + 4 * i));
        names.emplace_back(name);
    }
    count = static_cast<int32_t>(names.size());
    return status;
}

DDrStatus DDrIOKMoLinuxLibrary::OpenDevice(const std::string& name, int32_t& descriptor)
{
    descriptor = -1;
    int32_t index = -1;
    if (m_type == TypePerDeviceNodes) {
        unsigned identity = 0;
        if (std::sscanf(name.c_str(), "/dev/morvn%d[%8x]", &index, &identity) != 2) {
            return MORVANE_ERROR_INVALID_HANDLE;
        }
        return OpenDev(KMoDeviceNode(index).c_str(), descriptor);
    }
    if (m_type == TypeSingleNode) {
        // The index must fit the request code's device field.
        if (std::sscanf(name.c_str(), "/dev/morvnPCI[%d]", &index) != 1 || index < 0 || index > 0xFFF) {
            return MORVANE_ERROR_INVALID_HANDLE;
        }
        descriptor = m_sharedDescriptor + index;
        return DDrStatus();
    }
    return MORVANE_ERROR_NO_ACCESS;
}

DDrStatus DDrIOKMoLinuxLibrary::CloseDevice(int32_t descriptor)
{
    if (m_type == TypeUnknown) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    if (descriptor == -1) {
        return MORVANE_ERROR_INVALID_HANDLE;
    }
    return m_type == TypePerDeviceNodes ? CloseDev(descriptor) : DDrStatus();
}

DDrStatus DDrIOKMoLinuxLibrary::DeviceControl(int32_t descriptor, uint32_t code, const void* in,
                                              uint32_t inLength, void* out, uint32_t outLength,
                                              uint32_t* returned)
{
    if (descriptor == -1) {
        return MORVANE_ERROR_INVALID_HANDLE;
    }
    if (m_type == TypeSingleNode) {
        code = DDrIOCtl::WithDeviceIndex(code, static_cast<uint32_t>(descriptor - m_sharedDescriptor));
        descriptor = m_sharedDescriptor;
    }
    return IoctlDev(descriptor, code, in, inLength, out, outLength, returned);
}

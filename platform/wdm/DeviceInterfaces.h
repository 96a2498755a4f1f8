#pragma once

#include "WdmTypes.h"

#include <mutex>
#include <string>
#include <vector>

namespace wdm {

// The registered device interfaces: a symbolic name per physical device
// and interface class, found by clients while it is enabled.
class DeviceInterfaces
{
public:
    static DeviceInterfaces& Instance();

    std::u16string Register(PDEVICE_OBJECT physicalDevice, const GUID& interfaceClass);
    bool SetState(const std::u16string& name, bool enabled);
    std::vector<std::u16string> Enabled(const GUID& interfaceClass);
    // Null when no enabled interface has the name.
    PDEVICE_OBJECT Find(const std::u16string& name);
    void Forget(PDEVICE_OBJECT physicalDevice);

private:
    struct Entry
    {
        std::u16string name;
        GUID interfaceClass;
        PDEVICE_OBJECT physicalDevice;
        bool enabled;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    unsigned m_next = 0;
};

} // namespace wdm

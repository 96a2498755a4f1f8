#include "DeviceInterfaces.h"

#include <algorithm>
#include <cstdio>

namespace wdm {

DeviceInterfaces& DeviceInterfaces::Instance()
{
    static DeviceInterfaces interfaces;
    return interfaces;
}

std::u16string DeviceInterfaces::Register(PDEVICE_OBJECT physicalDevice, const GUID& interfaceClass)
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.physicalDevice == physicalDevice && entry.interfaceClass == interfaceClass) {
            return entry.name;
        }
    }
    char text[96];
    std::snprintf(text, sizeof(text), "\\??\\PCI#%04u#{%08x-%04x-%04x}", m_next++, interfaceClass.Data1,
                  interfaceClass.Data2, interfaceClass.Data3);
    std::u16string name(text, text + std::char_traits<char>::length(text));
    m_entries.push_back(Entry{name, interfaceClass, physicalDevice, false});
    return name;
}

bool DeviceInterfaces::SetState(const std::u16string& name, bool enabled)
{
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries) {
        if (entry.name == name) {
            entry.enabled = enabled;
            return true;
        }
    }
    return false;
}

std::vector<std::u16string> DeviceInterfaces::Enabled(const GUID& interfaceClass)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::u16string> names;
    for (const Entry& entry : m_entries) {
        if (entry.enabled && entry.interfaceClass == interfaceClass) {
            names.push_back(entry.name);
        }
    }
    return names;
}

PDEVICE_OBJECT DeviceInterfaces::Find(const std::u16string& name)
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.enabled && entry.name == name) {
            return entry.physicalDevice;
        }
    }
    return nullptr;
}

void DeviceInterfaces::Forget(PDEVICE_OBJECT physicalDevice)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries,
                  [physicalDevice](const Entry& entry) { return entry.physicalDevice == physicalDevice; });
}

} // namespace wdm

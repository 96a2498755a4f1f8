#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Who holds a device open: one thread at a time, which may open it again
// (each open is counted). A close from any thread releases it whole, so a
// device opened in one thread and closed in another is free again.
class DDrDeviceOwner
{
public:
    explicit DDrDeviceOwner(std::string name) : m_name(std::move(name)) {}

    // False when another thread holds the device.
    bool Acquire();
    void Release();
    bool IsHeld() const;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    mutable std::mutex m_mutex;
    std::thread::id m_owner;
    uint32_t m_opens = 0;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DDrInstrId.h"

class DDrDesc;
class DDrStatus;

// One module as seen from its bus. Devices are numbered from a class-wide
// counter as they are made; the I/O interface owns them in a map keyed by
// that number, and closing all devices restarts the count.
class DDrDevice
{
public:
    DDrDevice();
    DDrDevice(DDrDevice const&) = delete;
    DDrDevice& operator=(DDrDevice const&) = delete;
    virtual ~DDrDevice();

    virtual DDrStatus Open() = 0;
    virtual DDrStatus Close() = 0;
    virtual bool IsOpen() = 0;

    int32_t GetDeviceNb() const { return m_deviceNb; }
    int32_t GetBusNb() const { return m_busNb; }
    int32_t GetSlotNb() const { return m_slotNb; }
    bool IsSimulated() const { return m_simulated; }
    std::string const& GetResourceName() const { return m_resourceName; }
    DDrDesc* GetDesc() const { return m_desc.get(); }
    int32_t const* GetRawEeprom() const { return m_rawEeprom.data(); }
    // Resources and EEPROM have been read when the state is at least this.
    static constexpr int32_t DescriptorRead = 3;
    int32_t GetDescReadState() const { return m_descReadState; }
    bool GetNoSleep() const { return m_noSleep; }
    void SetNoSleep(bool noSleep) { m_noSleep = noSleep; }

    virtual std::string GetBusString() const;
    // PCI, CompactPCI and PCI Express numbering; other bus kinds override it.
    virtual DDrInstrId GetFutureInstrID() const;
    // The kernel requests of a device; a device kind without a kernel driver
    // supports none of them.
    virtual DDrStatus GetVersion(int32_t* version);
    virtual DDrStatus PowerDevice(bool on);
    virtual DDrStatus ReadResourcesAndEEPROM(bool resources, bool eeprom);

    // Waits unless the device was told it may skip its waits.
    void SleepAWhile(int32_t microseconds) const;

    static int32_t GetNextDeviceNb();
    static DDrStatus CloseAll();

protected:
    void SetBusSlot(int32_t busNb, int32_t slotNb);
    void SetSimulated(bool simulated) { m_simulated = simulated; }
    void SetResourceName(std::string const& name) { m_resourceName = name; }
    void SetDesc(std::unique_ptr<DDrDesc> desc, std::vector<int32_t> rawEeprom, int32_t readState);

private:
    static std::atomic<int32_t> s_nextDeviceNb;

    int32_t m_deviceNb;
    int32_t m_busNb = -1;
    int32_t m_slotNb = -1;
    bool m_simulated = false;
    std::string m_resourceName;
    std::unique_ptr<DDrDesc> m_desc;
    std::vector<int32_t> m_rawEeprom;
    int32_t m_descReadState = 0;
    bool m_noSleep = false;
};

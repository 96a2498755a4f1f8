#include "DDrDevice.h"

#include "DDrDesc.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"

std::atomic<int32_t> DDrDevice::s_nextDeviceNb{0};

DDrDevice::DDrDevice() : m_deviceNb(GetNextDeviceNb()) {}

DDrDevice::~DDrDevice() = default;

std::string DDrDevice::GetBusString() const
{
    return "PCI";
}

DDrInstrId DDrDevice::GetFutureInstrID() const
{
    return DDrInstrId(m_deviceNb + 1, 0);
}

DDrStatus DDrDevice::GetVersion(int32_t* version)
{
    if (version != nullptr) {
        *version = -1;
    }
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DDrDevice::PowerDevice(bool /*on*/)
{
    return MORVANE_ERROR_NO_ACCESS;
}

DDrStatus DDrDevice::ReadResourcesAndEEPROM(bool /*resources*/, bool /*eeprom*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void DDrDevice::SleepAWhile(int32_t microseconds) const
{
    if (m_noSleep) {
        DDrLogReg(this, "SleepAWhile: %d[us] SKIPPED\n", microseconds);
        return;
    }
    DDrLogReg(this, "SleepAWhile: %d[us]\n", microseconds);
    DDrIOInterface::SleepAWhile(microseconds);
}

void DDrDevice::SetBusSlot(int32_t busNb, int32_t slotNb)
{
    m_busNb = busNb;
    m_slotNb = slotNb;
}

void DDrDevice::SetDesc(std::unique_ptr<DDrDesc> desc, std::vector<int32_t> rawEeprom, int32_t readState)
{
    m_desc = std::move(desc);
    m_rawEeprom = std::move(rawEeprom);
    m_descReadState = readState;
}

int32_t DDrDevice::GetNextDeviceNb()
{
    return s_nextDeviceNb.fetch_add(1);
}

DDrStatus DDrDevice::CloseAll()
{
    s_nextDeviceNb.store(0);
    return DDrStatus();
}

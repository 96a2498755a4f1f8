#include "PciModule.h"

#include <algorithm>
#include <cstring>

namespace pcimodel {

namespace {

constexpr uint32_t DataAcquisitionClassAndRevision = 0x11800001;
constexpr uint32_t PowerManagementCapability = 0x40;
constexpr uint32_t MsiCapability = 0x48;
constexpr uint32_t PcieCapability = 0x60;
constexpr uint32_t SerialNumberCapability = 0x100;

bool IsAligned(uint32_t address)
{
    return address % 4 == 0;
}

} // namespace

PciModule::PciModule(const Setup& setup)
    : m_setup(setup), m_config((setup.bus == Bus::Pcie ? PcieConfigSize : PciConfigSize) / 4),
      m_direct(setup.directWindowSize / 4), m_memory(std::max<uint32_t>(setup.memoryWords, 1))
{
    FillConfigSpace();
}

uint32_t PciModule::Identity() const
{
    return (static_cast<uint32_t>(m_setup.vendorId) << 16) | m_setup.deviceId;
}

void PciModule::FillConfigSpace()
{
    const uint32_t ids = (static_cast<uint32_t>(m_setup.deviceId) << 16) | m_setup.vendorId;
    const bool pcie = m_setup.bus == Bus::Pcie;
    m_config[0x00 / 4] = ids;
    m_config[0x04 / 4] = 0x02900007;
    m_config[0x08 / 4] = DataAcquisitionClassAndRevision;
    m_config[0x10 / 4] = 0xFEB00000;
    m_config[0x14 / 4] = 0xFEA00000;
    m_config[0x2C / 4] = ids;
    m_config[0x34 / 4] = PowerManagementCapability;
    m_config[0x3C / 4] = 0x0000010B;
    m_config[PowerManagementCapability / 4] = 0x00020001 | ((pcie ? MsiCapability : 0) << 8);
    if (!pcie) {
        return;
    }
    m_config[MsiCapability / 4] = 0x00800005 | (PcieCapability << 8);
    m_config[PcieCapability / 4] = 0x00010010;
    m_config[0x64 / 4] = 0x00008FC0;
    m_config[0x6C / 4] = 0x0003F411;
    m_config[0x70 / 4] = 0x10110000;
    m_config[SerialNumberCapability / 4] = 0x00010003;
    m_config[0x104 / 4] = static_cast<uint32_t>(m_setup.serialNumber);
    m_config[0x108 / 4] = static_cast<uint32_t>(m_setup.serialNumber >> 32);
}

PciModule::Access PciModule::ReadConfig(uint32_t offset, uint32_t& value) const
{
    if (!IsAligned(offset) || offset / 4 >= m_config.size()) {
        return Access::BadAddress;
    }
    value = m_config[offset / 4];
    return Access::Done;
}

PciModule::Access PciModule::WriteConfig(uint32_t offset, uint32_t value)
{
    if (!IsAligned(offset) || offset / 4 >= m_config.size()) {
        return Access::BadAddress;
    }
    // Identifiers and class code are wired; other words take what is written.
    if (offset != 0x00 && offset != 0x08) {
        m_config[offset / 4] = value;
    }
    return Access::Done;
}

PciModule::Access PciModule::ReadControl(uint32_t address, uint32_t& value) const
{
    if (!IsAligned(address) || address >= ControlWindowSize) {
        return Access::BadAddress;
    }
    value = m_control[address / 4];
    if (address == EepromControlRegister) {
        value = (value & ~EepromDataOutBit) | (m_eeprom.DataOut() ? EepromDataOutBit : 0);
    }
    return Access::Done;
}

PciModule::Access PciModule::WriteControl(uint32_t address, uint32_t value)
{
    if (!IsAligned(address) || address >= ControlWindowSize) {
        return Access::BadAddress;
    }
    m_control[address / 4] = value;
    if (address == EepromControlRegister) {
        m_eeprom.Drive((value & EepromChipSelectBit) != 0, (value & EepromClockBit) != 0,
                       (value & EepromDataInBit) != 0);
    }
    return Access::Done;
}

bool PciModule::InDirectWindow(uint32_t address, uint64_t bytes) const
{
    return IsAligned(address) && static_cast<uint64_t>(address) + bytes <= m_setup.directWindowSize;
}

bool PciModule::IsInterruptRegister(uint32_t address) const
{
    return m_interruptsArmed && address == m_interruptRegister;
}

PciModule::Access PciModule::ReadDirect(uint32_t address, uint32_t& value)
{
    return ReadFixed(address, &value, 1);
}

PciModule::Access PciModule::WriteDirect(uint32_t address, uint32_t value)
{
    return WriteFixed(address, &value, 1);
}

PciModule::Access PciModule::ReadFixed(uint32_t address, uint32_t* words, uint32_t count)
{
    if (!InDirectWindow(address, 4)) {
        return Access::BadAddress;
    }
    if (address == m_setup.dataPortAddress) {
        StreamMemory(words, count);
    } else if (IsInterruptRegister(address)) {
        std::fill_n(words, count, InterruptStatus());
    } else {
        std::fill_n(words, count, m_direct[address / 4]);
    }
    return Access::Done;
}

void PciModule::StreamMemory(uint32_t* words, uint32_t count)
{
    const auto size = static_cast<uint32_t>(m_memory.size());
    while (count > 0) {
        const uint32_t run = std::min(count, size - m_readPointer);
        std::memcpy(words, m_memory.data() + m_readPointer, run * sizeof(uint32_t));
        words += run;
        count -= run;
        m_readPointer = (m_readPointer + run) % size;
    }
}

PciModule::Access PciModule::WriteFixed(uint32_t address, const uint32_t* words, uint32_t count)
{
    if (!InDirectWindow(address, 4)) {
        return Access::BadAddress;
    }
    if (count == 0) {
        return Access::Done;
    }
    const uint32_t last = words[count - 1];
    if (address == m_setup.readPointerAddress) {
        m_readPointer = last % static_cast<uint32_t>(m_memory.size());
    }
    if (IsInterruptRegister(address)) {
        std::lock_guard lock(m_eventMutex);
        m_interruptStatus = last;
    }
    m_direct[address / 4] = last;
    return Access::Done;
}

PciModule::Access PciModule::ReadAdvancing(uint32_t address, uint32_t* words, uint32_t count)
{
    if (!InDirectWindow(address, 4ull * count)) {
        return Access::BadAddress;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ReadFixed(address + 4 * i, words + i, 1);
    }
    return Access::Done;
}

PciModule::Access PciModule::WriteAdvancing(uint32_t address, const uint32_t* words, uint32_t count)
{
    if (!InDirectWindow(address, 4ull * count)) {
        return Access::BadAddress;
    }
    for (uint32_t i = 0; i < count; ++i) {
        WriteFixed(address + 4 * i, words + i, 1);
    }
    return Access::Done;
}

PciModule::Access PciModule::ArmInterrupts(uint32_t interruptRegister)
{
    if (!InDirectWindow(interruptRegister, 4)) {
        return Access::BadAddress;
    }
    std::lock_guard lock(m_eventMutex);
    m_interruptsArmed = true;
    m_interruptRegister = interruptRegister;
    m_interruptStatus = 0;
    m_acquisitionEnded = false;
    m_processingEnded = false;
    return Access::Done;
}

void PciModule::SignalAcquisitionEnd()
{
    Signal(m_acquisitionEnded, AcquisitionEndBit);
}

void PciModule::SignalProcessingEnd()
{
    Signal(m_processingEnded, ProcessingEndBit);
}

void PciModule::Signal(bool& event, uint32_t bit)
{
    {
        std::lock_guard lock(m_eventMutex);
        event = true;
        m_interruptStatus |= bit;
    }
    m_eventChanged.notify_all();
}

uint32_t PciModule::WaitForAcquisitionEnd(std::chrono::milliseconds timeout)
{
    return WaitFor(m_acquisitionEnded, timeout);
}

uint32_t PciModule::WaitForProcessingEnd(std::chrono::milliseconds timeout)
{
    return WaitFor(m_processingEnded, timeout);
}

uint32_t PciModule::WaitFor(bool& event, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_eventMutex);
    const bool arrived = m_eventChanged.wait_for(lock, timeout, [&event] { return event; });
    event = false;
    return (m_interruptStatus & ~TimeOutBit) | (arrived ? 0 : TimeOutBit);
}

uint32_t PciModule::InterruptStatus() const
{
    std::lock_guard lock(m_eventMutex);
    return m_interruptStatus;
}

} // namespace pcimodel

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
    value = m_present ? m_config[offset / 4] : 0xFFFFFFFF;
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
    const uint32_t bar = (offset - 0x10) / 4;
    if (offset >= 0x10 && bar < m_setup.barSizes.size() && m_setup.barSizes[bar] != 0) {
        m_config[offset / 4] = value & ~(m_setup.barSizes[bar] - 1);
    }
    if (offset == PowerControlOffset() && (value & PowerStateMask) == PowerStateD3) {
        for (uint32_t bar = 0x10; bar <= 0x18; bar += 4) {
            m_config[bar / 4] = 0;
        }
        m_config[0x04 / 4] &= ~0x7u;
    }
    return Access::Done;
}

PciModule::Access PciModule::ReadControl(uint32_t address, uint32_t& value) const
{
    if (!IsAligned(address) || address >= ControlWindowSize) {
        return Access::BadAddress;
    }
    if (!Answers()) {
        value = 0xFFFFFFFF;
        return Access::Done;
    }
    value = m_control[address / 4];
    if (address == InterruptControlRegister) {
        value = ReadInterruptControl();
    } else if (address == DmaCommandRegister) {
        value = m_dma.Status();
    }
    if (address == EepromControlRegister) {
        value = (value & ~EepromDataOutBit) | (m_eeprom.DataOut() ? EepromDataOutBit : 0);
        const bool driven = (value & MainJtagEnableBits) == MainJtagEnableBits;
        value = (value & ~MainJtagTdoBit) | (driven && m_mainJtag.Tdo() ? MainJtagTdoBit : 0);
    }
    return Access::Done;
}

PciModule::Access PciModule::WriteControl(uint32_t address, uint32_t value)
{
    if (!IsAligned(address) || address >= ControlWindowSize) {
        return Access::BadAddress;
    }
    if (!Answers()) {
        return Access::Done;
    }
    m_control[address / 4] = value;
    if (m_hook != nullptr) {
        m_hook->ControlWritten(address, value);
    }
    if (address == EepromControlRegister) {
        m_eeprom.Drive((value & EepromChipSelectBit) != 0, (value & EepromClockBit) != 0,
                       (value & EepromDataInBit) != 0);
        DriveMainJtag(value);
    } else if (address == InterruptControlRegister) {
        WriteInterruptControl(value);
    } else if (address == DmaCommandRegister) {
        WriteDmaCommand(value);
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
    if (!Answers()) {
        std::fill_n(words, count, 0xFFFFFFFFu);
    } else if (m_hook != nullptr) {
        m_hook->Read(address, words, count);
    } else if (m_registerLogic != nullptr && m_registerLogic->Read(address, words, count)) {
        return Access::Done;
    } else if (IsBlockWord(address, 0)) {
        std::lock_guard lock(m_eventMutex);
        std::fill_n(words, count, m_blockPending);
    } else if (address == m_setup.dataPortAddress) {
        StreamMemory(words, count);
    } else if (address == m_setup.jtagControlAddress) {
        std::fill_n(words, count, FrontEndJtagWord(m_direct[address / 4]));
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
    if (count == 0 || !Answers()) {
        return Access::Done;
    }
    if (m_hook != nullptr) {
        m_hook->Write(address, words, count);
        return Access::Done;
    }
    const uint32_t last = words[count - 1];
    if (IsBlockWord(address, 0) || IsBlockWord(address, 3)) {
        for (uint32_t i = 0; i < count; ++i) {
            WriteBlock((address - m_setup.interruptBlockAddress) / 4, words[i]);
        }
    }
    if (address == m_setup.readPointerAddress) {
        m_readPointer = last % static_cast<uint32_t>(m_memory.size());
    }
    if (address == m_setup.jtagControlAddress) {
        for (uint32_t i = 0; i < count; ++i) {
            DriveFrontEndJtag(words[i]);
        }
    }
    if (IsInterruptRegister(address)) {
        std::lock_guard lock(m_eventMutex);
        m_interruptStatus = last;
    }
    m_direct[address / 4] = last;
    if (m_registerLogic != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            m_registerLogic->Written(address, words[i]);
        }
    }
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
    Signal(m_acquisitionEnded, AcquisitionEndBit, AcquisitionEndCause);
}

void PciModule::SignalProcessingEnd()
{
    Signal(m_processingEnded, ProcessingEndBit, ProcessingEndCause);
}

void PciModule::Signal(bool& event, uint32_t bit, uint32_t cause)
{
    {
        std::lock_guard lock(m_eventMutex);
        event = true;
        m_interruptStatus |= bit;
        if (m_setup.interruptBlockAddress != NoInterruptBlock) {
            m_blockPending |= cause;
        }
    }
    m_eventChanged.notify_all();
    UpdateInterruptLine();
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
    if (!m_present) {
        return 0xFFFFFFFF;
    }
    return (m_interruptStatus & ~TimeOutBit) | (arrived ? 0 : TimeOutBit);
}

uint32_t PciModule::InterruptStatus() const
{
    std::lock_guard lock(m_eventMutex);
    return m_interruptStatus;
}

uint32_t PciModule::BridgeType() const
{
    constexpr uint16_t Plx9054 = 0x9054;
    constexpr uint16_t Plx9080 = 0x9080;
    if (m_setup.deviceId == Plx9054 || m_setup.deviceId == Plx9080) {
        return 0;
    }
    return m_setup.deviceId & 0xFu;
}

uint32_t PciModule::PowerControlOffset() const
{
    return BridgeType() == 1 ? 0x7C : 0x44;
}

uint32_t PciModule::PowerState() const
{
    return m_config[PowerControlOffset() / 4] & PowerStateMask;
}

uint32_t PciModule::BaseAddress(uint32_t bar) const
{
    const uint32_t size = m_setup.barSizes.at(bar);
    const uint32_t word = m_config[0x10 / 4 + bar];
    return size != 0 ? word & ~(size - 1) : word;
}

bool PciModule::Answers() const
{
    return m_present && PowerState() != PowerStateD3;
}

void PciModule::AttachHost(HostMemory* host)
{
    m_dma.Attach(host);
}

void PciModule::SetInterruptLine(std::function<void()> line)
{
    m_interruptLine = std::move(line);
}

void PciModule::SetPresent(bool present)
{
    m_present = present;
}

void PciModule::StallDma(bool stalled)
{
    m_dma.Stall(stalled);
}

bool PciModule::DmaAborted() const
{
    return m_dma.Aborted();
}

uint32_t PciModule::DmaTransfers() const
{
    return m_dma.Transfers();
}

uint32_t PciModule::BoardInterruptEnable() const
{
    std::lock_guard lock(m_eventMutex);
    return m_blockEnable;
}

bool PciModule::IsBlockWord(uint32_t address, uint32_t word) const
{
    return m_setup.interruptBlockAddress != NoInterruptBlock &&
           static_cast<uint64_t>(m_setup.interruptBlockAddress) + 4 * word == address;
}

uint32_t PciModule::ReadInterruptControl() const
{
    std::lock_guard lock(m_eventMutex);
    return (m_interruptControl & ~(LocalInterruptActiveBit | DmaInterruptActiveBit)) |
           (LocalRequested() ? LocalInterruptActiveBit : 0) | (m_dmaInterrupt ? DmaInterruptActiveBit : 0);
}

// The local interrupt input: the board block's enabled causes, or the request
// of the logic that holds the direct window.
bool PciModule::LocalRequested() const
{
    return (m_blockPending & m_blockEnable) != 0 || (m_hook != nullptr && m_hook->InterruptRequested());
}

void PciModule::WriteInterruptControl(uint32_t value)
{
    {
        std::lock_guard lock(m_eventMutex);
        m_interruptControl = value;
    }
    UpdateInterruptLine();
}

// The engine reads the module's own windows while it runs, so it runs
// outside the event lock and only its interrupt flag is published under it.
void PciModule::WriteDmaCommand(uint32_t value)
{
    BridgeDmaEngine::Chain chain;
    chain.bridgeType = BridgeType();
    chain.mode = m_control[DmaModeRegister / 4];
    chain.localAddress = m_control[DmaLocalAddressRegister / 4];
    chain.descriptorPointer = m_control[DmaDescriptorRegister / 4];
    chain.descriptorPointerHigh = m_control[DmaDescriptorHighRegister / 4];
    const auto read = [this](uint32_t address, bool fixed, uint32_t* words, uint32_t count) {
        const Access access = fixed ? ReadFixed(address, words, count) : ReadAdvancing(address, words, count);
        return access == Access::Done;
    };
    m_dma.WriteCommand(value, chain, read);
    {
        std::lock_guard lock(m_eventMutex);
        m_dmaInterrupt = m_dma.InterruptActive();
    }
    UpdateInterruptLine();
}

void PciModule::WriteBlock(uint32_t word, uint32_t value)
{
    {
        std::lock_guard lock(m_eventMutex);
        if (word == 0) {
            m_blockEnable = value;
        } else if ((value & AcknowledgeBit) != 0) {
            m_blockPending &= ~value;
        }
    }
    UpdateInterruptLine();
}

// The line drivers leave TCK low while they are off, so the chain sees no
// edge from the EEPROM's clock on the same bit.
void PciModule::DriveMainJtag(uint32_t value)
{
    const bool driven = (value & MainJtagEnableBits) == MainJtagEnableBits;
    m_mainJtag.Drive(driven && (value & MainJtagTckBit) != 0, (value & MainJtagTmsBit) != 0,
                     (value & MainJtagTdiBit) != 0);
}

// TRST shares the register's top bit with the select field, yet selects no
// other chain.
uint32_t PciModule::SelectedFrontEndJtag(uint32_t value)
{
    return (value & ~FrontEndJtagTrstBit) >> FrontEndJtagSelectShift;
}

// Only the selected chain sees the lines; the others keep TCK low.
void PciModule::DriveFrontEndJtag(uint32_t value)
{
    const uint32_t selected = SelectedFrontEndJtag(value);
    for (uint32_t device = 1; device <= FrontEndJtagChains; ++device) {
        const bool tck = device == selected && (value & FrontEndJtagTckBit) != 0;
        FrontEndJtag(device).Drive(tck, (value & FrontEndJtagTmsBit) != 0, (value & FrontEndJtagTdiBit) != 0);
    }
}

uint32_t PciModule::FrontEndJtagWord(uint32_t value) const
{
    const uint32_t selected = SelectedFrontEndJtag(value);
    const bool tdo =
        selected >= 1 && selected <= FrontEndJtagChains ? m_frontEndJtag[selected - 1].Tdo() : true;
    return (value & ~FrontEndJtagTdoBit) | (tdo ? FrontEndJtagTdoBit : 0);
}

bool PciModule::LineAsserted() const
{
    if (!m_present || (m_interruptControl & PciInterruptEnableBit) == 0) {
        return false;
    }
    const bool local = (m_interruptControl & LocalInterruptEnableBit) != 0 && LocalRequested();
    const bool dma = (m_interruptControl & DmaInterruptEnableBit) != 0 && m_dmaInterrupt;
    return local || dma;
}

// The line is level-sensitive on the bus; the platform is told of each rise.
void PciModule::UpdateInterruptLine()
{
    bool rise = false;
    {
        std::lock_guard lock(m_eventMutex);
        const bool asserted = LineAsserted();
        rise = asserted && !m_lineAsserted;
        m_lineAsserted = asserted;
    }
    if (rise && m_interruptLine) {
        m_interruptLine();
    }
}

} // namespace pcimodel

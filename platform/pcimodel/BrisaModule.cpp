#include "BrisaModule.h"

#include <algorithm>
#include <cstring>

namespace pcimodel {

namespace {

constexpr uint32_t BrisaSramTestShort = 0x1B;
constexpr uint32_t BrisaSramTestLong = 0x2B;
constexpr uint32_t BrisaSramPassed = 0x1C0;
constexpr uint32_t BrisaSramFailed = 0x0C0;
constexpr uint32_t BrisaHistogramStart = 0x2;
constexpr uint32_t BrisaResyncStart = 0x20;
constexpr uint32_t BrisaDdr2Roles[] = {0, 1, 2, 8};
constexpr uint32_t BrisaAdcPortsReset = 0x8;
constexpr uint32_t BrisaAdcCalStart = 0xFF005F10;
constexpr uint32_t BrisaAdcCalComplete = 0x8;
constexpr uint32_t BrisaFifoReset = 0x80;
constexpr uint32_t BrisaFifoStore = 0x40;
constexpr uint32_t BrisaFifoFull = 0x80000000;
constexpr uint32_t BrisaMoveDown = 0x1FF1;
constexpr uint32_t BrisaMoveUp = 0x1FF2;
constexpr uint32_t BrisaAlignmentOffset = 0x10;

} // namespace

bool BrisaModule::Ddr2Place(uint32_t address, Ddr2Controller*& bank, Ddr2Controller::Role& role)
{
    for (auto [base, controller] : {std::pair{DDrBankA, &bankA}, std::pair{DDrBankB, &bankB}}) {
        for (uint32_t index = 0; index < 4; ++index) {
            if (address == base + 4 * BrisaDdr2Roles[index]) {
                bank = controller;
                role = static_cast<Ddr2Controller::Role>(index);
                return true;
            }
        }
    }
    return false;
}

bool BrisaModule::AdcPortPlace(uint32_t address, uint32_t& port, uint32_t& offset) const
{
    if (address < AdcPort0 || address >= AdcPort0 + AdcPorts * AdcPortStride) {
        return false;
    }
    port = (address - AdcPort0) / AdcPortStride;
    offset = (address - AdcPort0) % AdcPortStride;
    return true;
}

void BrisaModule::AdcPortControlWritten(uint32_t value)
{
    if (value == BrisaAdcPortsReset) {
        m_adcPortStatus = 0;
        return;
    }
    if ((value & ~0x7u) == BrisaAdcCalStart) {
        m_adcPortStatus &= ~BrisaAdcCalComplete;
        if (!adcCalStuck) {
            m_adcPortStatus |= BrisaAdcCalComplete | (value & adcCalResults & 0x7u);
        }
        return;
    }
    if ((value & BrisaFifoReset) != 0) {
        m_adcPortStatus &= ~BrisaFifoFull;
        buffers[CaptureFifo].clear();
    }
    if ((value & BrisaFifoStore) != 0 && !captureFifoStuck) {
        FillCaptureFifo();
        m_adcPortStatus |= BrisaFifoFull;
    }
}

void BrisaModule::FillCaptureFifo()
{
    std::vector<uint32_t>& fifo = buffers[CaptureFifo];
    fifo.assign(CaptureFifoEntries * AdcPorts / 2, 0);
    for (uint32_t port = 0; port < AdcPorts; ++port) {
        const AdcPort& adc = adcPorts[port];
        const bool broken = adc.tap <= -adc.lowerWindow || adc.tap >= adc.upperWindow;
        for (uint32_t entry = 0; entry < CaptureFifoEntries; ++entry) {
            uint32_t value = (37 * port + entry) & 0x1FF;
            if (broken && entry == captureBreakEntry + 10 * port) {
                value = 0xFFFF;
            }
            const uint32_t half = entry * AdcPorts + port;
            fifo[half / 2] |= value << (16 * (half % 2));
        }
    }
}

bool BrisaModule::Read(uint32_t address, uint32_t* words, uint32_t count)
{
    if (address == IndData) {
        const std::vector<uint32_t>& buffer = buffers[m_bufferId];
        const uint32_t available =
            m_position < buffer.size() ? static_cast<uint32_t>(buffer.size()) - m_position : 0;
        const uint32_t served = std::min(count, available);
        if (served > 0) {
            std::memcpy(words, buffer.data() + m_position, 4ull * served);
        }
        std::fill(words + served, words + count, 0u);
        m_position += count;
        return true;
    }
    Ddr2Controller* bank = nullptr;
    Ddr2Controller::Role role = Ddr2Controller::Control;
    const bool ddr2 = Ddr2Place(address, bank, role);
    uint32_t port = 0;
    uint32_t offset = 0;
    const bool served = ddr2 || AdcPortPlace(address, port, offset) || address == AdcPortControl ||
                        address == FirmwareVersion || address == MainControlVersion || address == AcqLock ||
                        address == SRamTestCS || address == SRamTestErrPos || address == SRamTestErrVal ||
                        address == SysMonStatus || (address >= SysMonValue0 && address < SysMonValue0 + 32) ||
                        address == TrigStatus1 || address == TrigStatus2;
    if (!served) {
        return false;
    }
    ++m_reads;
    std::fill_n(words, count, ddr2 ? bank->Read(role) : ReadOne(address));
    return true;
}

uint32_t BrisaModule::ReadOne(uint32_t address)
{
    switch (address) {
    case FirmwareVersion:
        return firmwareVersion;
    case MainControlVersion:
        return mainControlVersion;
    case AcqLock:
        return acqLockStuckAt.value_or(m_acqLock);
    case SRamTestCS:
        return m_sramStatus;
    case SRamTestErrPos:
        return sramErrorPosition;
    case SRamTestErrVal:
        return sramErrorValue;
    case SysMonStatus:
        return sysMonStatus;
    case TrigStatus1:
        return tdcValue < 0 ? 0u : 0x80000000u | ((static_cast<uint32_t>(tdcValue) & 0x3FFF) << 16);
    case TrigStatus2:
        return (m_histogramComplete ? 0x2u : 0u) | (m_resyncDone ? 0x4u : 0u);
    case AdcPortControl:
        return m_adcPortStatus;
    default:
        break;
    }
    uint32_t port = 0;
    uint32_t offset = 0;
    if (AdcPortPlace(address, port, offset)) {
        const AdcPort& adc = adcPorts[port];
        return offset == 0x8    ? adc.idelay0
               : offset == 0xC  ? adc.idelay1
               : offset == 0x10 ? adc.alignmentStatus
                                : 0;
    }
    return sysMonValues[(address - SysMonValue0) / 4];
}

void BrisaModule::Written(uint32_t address, uint32_t value)
{
    Ddr2Controller* bank = nullptr;
    Ddr2Controller::Role role = Ddr2Controller::Control;
    if (Ddr2Place(address, bank, role)) {
        bank->Write(role, value, m_reads);
        return;
    }
    uint32_t port = 0;
    uint32_t offset = 0;
    if (AdcPortPlace(address, port, offset)) {
        if (offset == BrisaAlignmentOffset) {
            adcPorts[port].tap += value == BrisaMoveDown ? -1 : value == BrisaMoveUp ? 1 : 0;
        }
        return;
    }
    switch (address) {
    case AdcPortControl:
        AdcPortControlWritten(value);
        break;
    case IndBufId:
        m_bufferId = value;
        break;
    case AcqLock:
        m_acqLock = value;
        break;
    case IndAddr:
        m_position = value / 4;
        break;
    case SRamTestCS:
        m_sramStatus = value;
        break;
    case SRamTestCmd:
        if (value == 1 && (m_sramStatus == BrisaSramTestShort || m_sramStatus == BrisaSramTestLong)) {
            m_sramStatus = sramFails ? BrisaSramFailed : BrisaSramPassed;
        }
        break;
    case TrigControl2:
        m_histogramComplete = (value & BrisaHistogramStart) != 0 && !histogramStuck;
        m_resyncDone = (value & BrisaResyncStart) != 0 && !resyncStuck;
        break;
    default:
        break;
    }
}

void BrisaModule::Attach(PciModule& module)
{
    m_module = &module;
    module.AttachRegisterLogic(this);
}

void BrisaModule::SetConfigBit(uint32_t offset, uint32_t bit, bool set)
{
    uint32_t word = 0;
    m_module->ReadConfig(offset, word);
    m_module->WriteConfig(offset, set ? word | bit : word & ~bit);
}

void BrisaModule::SetFatalErrorDetected(bool set)
{
    SetConfigBit(DeviceControlStatus, FatalErrorDetectedBit, set);
}

void BrisaModule::SetLinkTrainingError(bool set)
{
    SetConfigBit(LinkControlStatus, LinkTrainingErrorBit, set);
}

void BrisaModule::EndAcquisition()
{
    if (!acquisitionNeverEnds) {
        m_module->SignalAcquisitionEnd();
    }
}

} // namespace pcimodel

#include "Tsi148Slot.h"

#include "PciModule.h"

#include <utility>

namespace vmemodel {

namespace {

constexpr uint32_t WindowStride = 0x20;
constexpr uint32_t WindowStart = 0x7F304;
constexpr uint32_t WindowEnd = 0x7F30C;
constexpr uint32_t WindowOffset = 0x7F314;
constexpr uint32_t WindowAttributes = 0x7F318;
constexpr uint32_t WindowEnabled = 0x80000000;
constexpr uint32_t ConfigurationWindow = 7;
constexpr uint32_t ConfigurationBytes = 0x1000;
constexpr uint32_t BigEndianConfigEnd = 0x4;
constexpr uint32_t Regions = 4;

} // namespace

struct Tsi148Slot::Target
{
    uint32_t region;
    uint32_t offset;
};

Tsi148Slot::Tsi148Slot(uint32_t slot, std::shared_ptr<pcimodel::PciModule> module, const Setup& setup)
    : m_slot(slot), m_module(std::move(module)), m_setup(setup)
{
    const uint32_t geographic = setup.geographicAddress != 0 ? setup.geographicAddress : slot;
    m_registers[CrcsrBaseRegister] = (geographic << 3) & 0xF8;
    m_registers[IdentityRegister] = setup.bridgeIdentity;
}

uint32_t Tsi148Slot::Register(uint32_t offset) const
{
    const auto entry = m_registers.find(offset & ~3u);
    return entry != m_registers.end() ? entry->second : 0;
}

uint32_t Tsi148Slot::LoadCrcsr(uint32_t offset) const
{
    const uint32_t value = Register(offset);
    const bool header = offset >= RegisterGroup && offset < HeaderEnd;
    return header ? value : __builtin_bswap32(value);
}

void Tsi148Slot::StoreCrcsr(uint32_t offset, uint32_t word)
{
    offset &= ~3u;
    if (offset == CrcsrBaseRegister || offset == IdentityRegister || offset >= CrcsrBytes) {
        return;
    }
    const bool header = offset >= RegisterGroup && offset < HeaderEnd;
    m_registers[offset] = header ? word : __builtin_bswap32(word);
}

bool Tsi148Slot::InWindow(uint32_t window, uint32_t address, uint32_t& pciAddress) const
{
    const uint32_t base = window * WindowStride;
    if ((Register(WindowAttributes + base) & WindowEnabled) == 0) {
        return false;
    }
    if (address < Register(WindowStart + base) || address > Register(WindowEnd + base)) {
        return false;
    }
    pciAddress = address + Register(WindowOffset + base);
    return true;
}

bool Tsi148Slot::LoadConfig(uint32_t address, uint32_t& word) const
{
    uint32_t pci = 0;
    if (!InWindow(ConfigurationWindow, address, pci)) {
        return false;
    }
    const uint32_t offset = pci % ConfigurationBytes;
    word = 0xFFFFFFFF;
    if (pci - offset == (1u << DeviceSelectLine) &&
        m_module->ReadConfig(offset & ~3u, word) == pcimodel::PciModule::Access::Done) {
        word = offset < BigEndianConfigEnd ? __builtin_bswap32(word) : word;
    }
    return true;
}

bool Tsi148Slot::StoreConfig(uint32_t address, uint32_t word)
{
    uint32_t pci = 0;
    if (!InWindow(ConfigurationWindow, address, pci)) {
        return false;
    }
    const uint32_t offset = pci % ConfigurationBytes;
    if (pci - offset == (1u << DeviceSelectLine)) {
        m_module->WriteConfig(offset & ~3u, offset < BigEndianConfigEnd ? __builtin_bswap32(word) : word);
    }
    return true;
}

bool Tsi148Slot::Decode(uint32_t address, Target& target) const
{
    for (uint32_t window = 0; window < ConfigurationWindow; ++window) {
        uint32_t pci = 0;
        if (!InWindow(window, address, pci)) {
            continue;
        }
        const auto& sizes = m_module->GetSetup().barSizes;
        for (uint32_t region = 0; region < Regions; ++region) {
            const uint32_t base = m_module->BaseAddress(region);
            if (sizes[region] != 0 && pci >= base && pci - base < sizes[region]) {
                target = {region, pci - base};
                return true;
            }
        }
    }
    return false;
}

bool Tsi148Slot::LoadData(uint32_t address, uint32_t& word)
{
    return ReadBlock(address, &word, 1);
}

bool Tsi148Slot::StoreData(uint32_t address, uint32_t word)
{
    return WriteBlock(address, &word, 1);
}

bool Tsi148Slot::ReadBlock(uint32_t address, uint32_t* words, uint32_t count)
{
    Target target{};
    if (!Decode(address, target)) {
        return false;
    }
    using Access = pcimodel::PciModule::Access;
    switch (target.region) {
    case 0:
        for (uint32_t i = 0; i < count; ++i) {
            m_module->ReadControl(target.offset & ~3u, words[i]);
        }
        return true;
    case 1:
        return m_module->ReadFixed(target.offset & ~3u, words, count) == Access::Done;
    case 2:
        for (uint32_t i = 0; i < count; ++i) {
            words[i] = m_bar2[target.offset / 4];
        }
        return true;
    default: {
        uint32_t moduleAddress = 0;
        m_module->ReadControl(DataAddressRegister, moduleAddress);
        return m_module->ReadFixed(moduleAddress, words, count) == Access::Done;
    }
    }
}

bool Tsi148Slot::WriteBlock(uint32_t address, const uint32_t* words, uint32_t count)
{
    Target target{};
    if (!Decode(address, target)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    using Access = pcimodel::PciModule::Access;
    switch (target.region) {
    case 0:
        for (uint32_t i = 0; i < count; ++i) {
            m_module->WriteControl(target.offset & ~3u, words[i]);
        }
        return true;
    case 1:
        return m_module->WriteFixed(target.offset & ~3u, words, count) == Access::Done;
    case 2:
        m_bar2[target.offset / 4] = words[count - 1];
        return true;
    default: {
        uint32_t moduleAddress = 0;
        m_module->ReadControl(DataAddressRegister, moduleAddress);
        return m_module->WriteFixed(moduleAddress, words, count) == Access::Done;
    }
    }
}

} // namespace vmemodel

#include "VmeCrate.h"

#include "PciModule.h"

#include <algorithm>

namespace vmemodel {

Tsi148Slot& VmeCrate::Insert(uint32_t slot, std::shared_ptr<pcimodel::PciModule> module,
                             const Tsi148Slot::Setup& setup)
{
    pcimodel::PciModule& pci = *module;
    m_slots.at(slot) = std::make_unique<Tsi148Slot>(slot, std::move(module), setup);
    pci.SetInterruptLine([this, &pci] {
        if (!m_interruptHandler) {
            return;
        }
        uint32_t identity = 0;
        pci.ReadControl(InterruptIdRegister, identity);
        const uint32_t level = (identity >> 8) & 7;
        if (level != 0) {
            m_interruptHandler(level, identity & 0xFF);
        } else {
            m_interruptHandler(InterruptLevel, InterruptVector);
        }
    });
    return *m_slots[slot];
}

uint32_t VmeCrate::LoadCrcsr(uint32_t address)
{
    const std::lock_guard lock(m_mutex);
    Tsi148Slot* const slot = Slot(address / Tsi148Slot::CrcsrBytes);
    return slot != nullptr ? slot->LoadCrcsr(address % Tsi148Slot::CrcsrBytes) : 0xFFFFFFFF;
}

void VmeCrate::StoreCrcsr(uint32_t address, uint32_t word)
{
    const std::lock_guard lock(m_mutex);
    if (Tsi148Slot* const slot = Slot(address / Tsi148Slot::CrcsrBytes)) {
        slot->StoreCrcsr(address % Tsi148Slot::CrcsrBytes, word);
    }
}

uint32_t VmeCrate::LoadA32(uint32_t modifier, uint32_t address)
{
    const std::lock_guard lock(m_mutex);
    for (uint32_t number = 1; number <= Slots; ++number) {
        uint32_t word = 0;
        Tsi148Slot* const slot = m_slots[number].get();
        if (slot == nullptr) {
            continue;
        }
        const bool decoded = modifier == ConfigurationModifier ? slot->LoadConfig(address, word)
                                                               : slot->LoadData(address, word);
        if (decoded) {
            return word;
        }
    }
    return 0xFFFFFFFF;
}

void VmeCrate::StoreA32(uint32_t modifier, uint32_t address, uint32_t word)
{
    const std::lock_guard lock(m_mutex);
    for (uint32_t number = 1; number <= Slots; ++number) {
        Tsi148Slot* const slot = m_slots[number].get();
        if (slot == nullptr) {
            continue;
        }
        const bool decoded = modifier == ConfigurationModifier ? slot->StoreConfig(address, word)
                                                               : slot->StoreData(address, word);
        if (decoded) {
            return;
        }
    }
}

bool VmeCrate::ReadBlock(uint32_t address, uint32_t* words, uint32_t count)
{
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_slots.begin() + 1, m_slots.end(), [&](const std::unique_ptr<Tsi148Slot>& slot) {
        return slot != nullptr && slot->ReadBlock(address, words, count);
    });
}

bool VmeCrate::WriteBlock(uint32_t address, const uint32_t* words, uint32_t count)
{
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_slots.begin() + 1, m_slots.end(), [&](const std::unique_ptr<Tsi148Slot>& slot) {
        return slot != nullptr && slot->WriteBlock(address, words, count);
    });
}

} // namespace vmemodel

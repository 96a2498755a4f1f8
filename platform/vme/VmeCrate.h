#pragma once

#include "Tsi148Slot.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vmemodel {

// A VME crate of slots 1 to 21 as a bus master sees it: CR/CSR cycles reach
// the slot of their address (512 KB per slot), A32 cycles every slot whose
// bridge decodes them (configuration cycles through inbound window 7, data
// cycles through the others). An address no slot decodes, or an empty slot,
// answers with all ones, as the bus error of a real crate is seen through a
// mapped window.
//
// A module's interrupt goes out on one level with one vector, which the
// crate passes to its interrupt handler (the bridge of the host): the level
// in bits 8-10 and the vector in bits 0-7 of the module's bridge register
// 0xC8, or level 1 and vector 0x10 while that level is 0.
class VmeCrate
{
public:
    static constexpr uint32_t Slots = 21;
    static constexpr uint32_t InterruptLevel = 1;
    static constexpr uint32_t InterruptVector = 0x10;
    static constexpr uint32_t InterruptIdRegister = 0xC8;

    using InterruptHandler = std::function<void(uint32_t level, uint32_t vector)>;

    VmeCrate() = default;
    VmeCrate(const VmeCrate&) = delete;
    VmeCrate& operator=(const VmeCrate&) = delete;

    // Puts a module into a slot (1 to 21); returns the slot.
    Tsi148Slot& Insert(uint32_t slot, std::shared_ptr<pcimodel::PciModule> module,
                       const Tsi148Slot::Setup& setup = {});
    Tsi148Slot* Slot(uint32_t slot) { return slot >= 1 && slot <= Slots ? m_slots[slot].get() : nullptr; }
    // Set before any module signals.
    void SetInterruptHandler(InterruptHandler handler) { m_interruptHandler = std::move(handler); }

    // A24 CR/CSR cycles.
    uint32_t LoadCrcsr(uint32_t address);
    void StoreCrcsr(uint32_t address, uint32_t word);
    // A32 cycles; configuration cycles carry the supervisory-data modifier.
    uint32_t LoadA32(uint32_t modifier, uint32_t address);
    void StoreA32(uint32_t modifier, uint32_t address, uint32_t word);
    // Block cycles of a DMA transfer from or to one A32 address; false on a
    // bus error (no slot decodes the address).
    bool ReadBlock(uint32_t address, uint32_t* words, uint32_t count);
    bool WriteBlock(uint32_t address, const uint32_t* words, uint32_t count);

    static constexpr uint32_t ConfigurationModifier = 0x0D;

private:
    std::mutex m_mutex;
    std::array<std::unique_ptr<Tsi148Slot>, Slots + 1> m_slots;
    InterruptHandler m_interruptHandler;
};

} // namespace vmemodel

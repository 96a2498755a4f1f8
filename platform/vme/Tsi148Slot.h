#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

namespace pcimodel {
class PciModule;
}

namespace vmemodel {

// One slot of the crate: a module's Tundra Tsi148 VME bridge with its CR/CSR
// space and the module's PCI device behind it.
//
// The CR/CSR space (512 KB per slot) answers in big-endian words: the value
// a processor loads is the register byte-reversed, and a stored word reaches
// the register reversed, except the bridge's own PCI header (0x7F000 to
// 0x7F0FF), which takes words as they are. The inbound windows that the
// bridge's registers describe decode VME A32 addresses onto the PCI side:
// window 7 onto the configuration space of the device on select line 18,
// windows 0 to 6 onto the device's four base-address regions.
//
// Configuration words of the device reach the bus as they are, except its
// identity word (offset 0), which comes big-endian like the bridge's own
// registers: the scan reads the identity through the byte-reversing word
// access and sizes the base-address registers through the mapped window.
class Tsi148Slot
{
public:
    struct Setup
    {
        // The geographic address the slot reports; the slot number when 0.
        uint32_t geographicAddress = 0;
        // Device identifier in the upper, vendor identifier in the lower half.
        uint32_t bridgeIdentity = Tsi148Identity;
    };

    static constexpr uint32_t Tsi148Identity = 0x014810E3;
    static constexpr uint32_t CrcsrBytes = 0x80000;
    static constexpr uint32_t RegisterGroup = 0x7F000;
    static constexpr uint32_t HeaderEnd = 0x7F100;
    static constexpr uint32_t IdentityRegister = 0x7F600;
    static constexpr uint32_t CrcsrBaseRegister = 0x7FFFC;
    static constexpr uint32_t InboundWindows = 8;
    static constexpr uint32_t DeviceSelectLine = 18;
    static constexpr uint32_t Bar2Bytes = 0x100;
    // The bridge register through which the data window streams: the module
    // address the data window reads and writes.
    static constexpr uint32_t DataAddressRegister = 0xD8;

    Tsi148Slot(uint32_t slot, std::shared_ptr<pcimodel::PciModule> module, const Setup& setup);

    pcimodel::PciModule& Module() { return *m_module; }
    // The device's third region: 64 words of registers.
    std::array<uint32_t, Bar2Bytes / 4>& Bar2() { return m_bar2; }

    uint32_t LoadCrcsr(uint32_t offset) const;
    void StoreCrcsr(uint32_t offset, uint32_t word);
    // A register of the bridge as it holds it (not reversed).
    uint32_t Register(uint32_t offset) const;

    // A configuration cycle at an A32 address, when inbound window 7
    // decodes it; false when it does not.
    bool LoadConfig(uint32_t address, uint32_t& word) const;
    bool StoreConfig(uint32_t address, uint32_t word);
    // An A32 data cycle, when an inbound window decodes it onto one of the
    // device's regions.
    bool LoadData(uint32_t address, uint32_t& word);
    bool StoreData(uint32_t address, uint32_t word);
    // A block of words from or to one A32 address (the DMA engine's cycles).
    bool ReadBlock(uint32_t address, uint32_t* words, uint32_t count);
    bool WriteBlock(uint32_t address, const uint32_t* words, uint32_t count);

private:
    struct Target;
    bool InWindow(uint32_t window, uint32_t address, uint32_t& pciAddress) const;
    bool Decode(uint32_t address, Target& target) const;

    uint32_t m_slot;
    std::shared_ptr<pcimodel::PciModule> m_module;
    Setup m_setup;
    std::map<uint32_t, uint32_t> m_registers;
    std::array<uint32_t, Bar2Bytes / 4> m_bar2{};
};

} // namespace vmemodel

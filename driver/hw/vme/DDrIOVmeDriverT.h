#pragma once

#include "DDrIOVmeDriver.h"
#include "DDrIOVmeResources.h"

#include <array>
#include <cstdint>
#include <memory>

class DDrIOPort;
class DDrVmeBusAlloc;

// A VME bus driver over one bridge library and the device class of its
// modules. The first search scans slots 1 to 21 once: a slot whose CR/CSR
// space answers with its own geographic address and carries a Tundra Tsi148
// has its bridge opened for configuration access, the PCI device behind it
// sized and placed in the A32 regions, and its inbound windows programmed;
// the card is kept when that succeeds. Later searches build new request
// servers over the same cards without scanning again.
template <class Library, class Device> class DDrIOVmeDriverT : public DDrIOVmeDriver
{
public:
    static constexpr uint32_t MaxCards = 16;
    static constexpr uint32_t FirstSlot = 1;
    static constexpr uint32_t LastSlot = 21;
    static constexpr int32_t ConfigSelect = 18;

    // The port reaches the bridge's device node (libraries that have none
    // ignore it).
    explicit DDrIOVmeDriverT(DDrIOPort& port);
    ~DDrIOVmeDriverT() override;

    DDrStatus LoadLibrary();
    DDrStatus UnloadLibrary();
    DDrStatus FindCards();
    DDrStatus InitCardVme(int32_t slot, DDrVmeBusAlloc* allocator, DDrIOVmeResources* record);
    DDrStatus InitCardPci(int32_t select, DDrVmeBusAlloc* allocator, DDrIOVmeResources* record);

    Library* GetLibrary() const { return m_library.get(); }
    int32_t GetCardCount() const { return m_cardCount; }
    const DDrIOVmeResources& GetCard(uint32_t index) const { return m_cards.at(index); }

protected:
    DDrStatus FindIODevices(int32_t count, const DDrVDID* ids, int32_t* found, IODevices& devices) override;

private:
    DDrStatus MapRegisterRegion(uint32_t registerEnd);

    DDrIOPort& m_port;
    std::unique_ptr<Library> m_library;
    std::array<DDrIOVmeResources, MaxCards> m_cards{};
    int32_t m_cardCount = -1;
};

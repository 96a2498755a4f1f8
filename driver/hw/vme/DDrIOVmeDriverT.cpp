#include "DDrIOVmeDriverT.h"

#include "DDrIOAlmaDevice.h"
#include "DDrIOAlmaLibrary.h"
#include "DDrIOCtl.h"
#include "DDrIOSbsDevice.h"
#include "DDrIOSbsLibrary.h"
#include "DDrIOUniDevice.h"
#include "DDrIOUniLibrary.h"
#include "DDrLog.h"
#include "DDrTundra.h"
#include "DDrVmeBusAlloc.h"
#include "MvStatusCodes.h"
#include "UTlOnException.h"

#include <cstdio>
#include <type_traits>

namespace {

constexpr uint32_t GeographicRegister = 0x7FFFC;
constexpr uint32_t BridgeIdentityRegister = 0x7F600;
constexpr uint32_t Tsi148Identity = 0x014810E3;
constexpr uint32_t WindowBytes = 0x100;
constexpr uint32_t DataWindowBytes = 0x100000;
constexpr uint32_t Window7Closed = 0x00000029;

bool IsError(const DDrStatus& status)
{
    return status.GetSeverity() > 1;
}

// A library's code replaces the step's status when it is larger as an
// unsigned number.
void Raise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

// Words of the Tsi148's register group: its PCI header takes words as they
// are, its other registers are big-endian.
void StoreBridge(DDrIOLibrary& library, uint8_t* crcsr, uint32_t offset, uint32_t value)
{
    library.Store32(crcsr + offset, DDrTundra::BusWord(offset, value));
}

} // namespace

template <class Library, class Device>
DDrIOVmeDriverT<Library, Device>::DDrIOVmeDriverT(DDrIOPort& port) : m_port(port)
{
    LoadLibrary();
}

template <class Library, class Device> DDrIOVmeDriverT<Library, Device>::~DDrIOVmeDriverT()
{
    UnloadLibrary();
}

template <class Library, class Device> DDrStatus DDrIOVmeDriverT<Library, Device>::LoadLibrary()
{
    if (m_library == nullptr) {
        if constexpr (std::is_constructible_v<Library, DDrIOPort&>) {
            m_library = std::make_unique<Library>(m_port);
        } else {
            m_library = std::make_unique<Library>();
        }
    }
    return DDrStatus();
}

template <class Library, class Device> DDrStatus DDrIOVmeDriverT<Library, Device>::UnloadLibrary()
{
    m_library.reset();
    return DDrStatus();
}

template <class Library, class Device>
DDrStatus DDrIOVmeDriverT<Library, Device>::FindIODevices(int32_t /*count*/, const DDrVDID* /*ids*/,
                                                          int32_t* found, IODevices& devices)
{
    if (m_library != nullptr && m_library->IsValid()) {
        FindCards();
        // The servers of an earlier search go: their devices went with the
        // device layer's close.
        for (auto& device : devices) {
            device.reset();
        }
        for (int32_t i = 0; i < m_cardCount; ++i) {
            const DDrIOVmeResources& card = m_cards[i];
            devices[i] = std::make_unique<Device>(i, card, m_library.get(), card.bus,
                                                  static_cast<int32_t>(card.slot) + 16);
        }
    }
    *found = m_cardCount;
    return DDrStatus();
}

template <class Library, class Device> DDrStatus DDrIOVmeDriverT<Library, Device>::FindCards()
{
    if (m_cardCount >= 0) {
        return DDrStatus();
    }
    DDrVmeBusAlloc allocator;
    m_cardCount = 0;
    // A scan cut short by memory is no scan: kept as one, the cards it had
    // not reached, or the register region it had not mapped, would be
    // missing for the driver's life, as a later search does not scan again.
    const UTlOnException unscanned([this] { m_cardCount = -1; });
    DDrStatus result;
    for (uint32_t slot = FirstSlot; slot <= LastSlot; ++slot) {
        DDrStatus status;
        uint32_t word = 0;
        Raise(status, m_library->ReadCrcsr32(static_cast<int32_t>(slot), GeographicRegister, &word));
        DDrLogVme("IOVmeDriver::FindCards(): Slot %d -> GeoID %08x (%08x)\n", slot, word,
                  static_cast<uint32_t>(status.GetCode()));
        if (IsError(status) || (word & 0xFF) != slot * 8) {
            continue;
        }
        Raise(status, m_library->ReadCrcsr32(static_cast<int32_t>(slot), BridgeIdentityRegister, &word));
        DDrLogVme("IOVmeDriver::FindCards(): Slot %d -> VendorID %08x (%08x)\n", slot, word,
                  static_cast<uint32_t>(status.GetCode()));
        if (IsError(status) || word != Tsi148Identity) {
            continue;
        }
        if (m_cardCount >= static_cast<int32_t>(MaxCards)) {
            result.KeepWorse(MORVANE_ERROR_IO_VME_CONFIG);
            continue;
        }
        DDrIOVmeResources record;
        record.bus = 0;
        record.slot = slot;
        status.KeepWorse(InitCardVme(static_cast<int32_t>(slot), &allocator, &record));
        if (!IsError(status)) {
            m_cards[m_cardCount++] = record;
        }
        result.KeepWorse(status);
    }
    if (m_cardCount > 0) {
        result.KeepWorse(MapRegisterRegion(allocator.registers.next));
    }
    return result;
}

template <class Library, class Device>
DDrStatus DDrIOVmeDriverT<Library, Device>::MapRegisterRegion(uint32_t registerEnd)
{
    uint8_t* base = nullptr;
    const uint32_t length = registerEnd - DDrVmeBusAlloc::RegisterStart + 0x10000;
    const int32_t mapped = m_library->MmapDevice(DDrVmeBusAlloc::RegisterStart, length, &base);
    if (mapped != VI_SUCCESS || base == nullptr) {
        // Without the mapping no card's registers can be reached.
        m_cardCount = 0;
        return mapped != VI_SUCCESS ? DDrStatus(mapped) : DDrStatus(MORVANE_ERROR_IO_VME_ACCESS);
    }
    for (int32_t i = 0; i < m_cardCount; ++i) {
        auto& windows = m_cards[i].windows;
        for (uint32_t w = 0; w < 3; ++w) {
            const uint32_t bus = windows[w].busAddress;
            windows[w].pointer =
                bus >= DDrVmeBusAlloc::RegisterStart && bus - DDrVmeBusAlloc::RegisterStart < length
                    ? base + (bus - DDrVmeBusAlloc::RegisterStart)
                    : nullptr;
        }
        // The data window lies outside the register region: reached by DMA
        // through its bus address only.
        windows[3].pointer = nullptr;
    }
    return DDrStatus();
}

template <class Library, class Device>
DDrStatus DDrIOVmeDriverT<Library, Device>::InitCardVme(int32_t slot, DDrVmeBusAlloc* allocator,
                                                        DDrIOVmeResources* record)
{
    DDrStatus status;
    uint8_t* crcsr = nullptr;
    Raise(status, m_library->MmapCrcsr(slot, &crcsr));
    if (IsError(status)) {
        return status;
    }
    Library& library = *m_library;
    // A set-up cut short by memory closes window 7 and gives the CR/CSR
    // window back as every other end of it does.
    const UTlOnException closeOnThrow([&library, crcsr] {
        try {
            StoreBridge(library, crcsr, 0x7F3F8, Window7Closed);
            library.UnmapCrcsr(crcsr);
        } catch (...) {
        }
    });
    StoreBridge(library, crcsr, 0x7F3E4, 0x00000000);
    StoreBridge(library, crcsr, 0x7F3EC, 0x00FFFFFF);
    StoreBridge(library, crcsr, 0x7F3F4, 0x00000000);
    StoreBridge(library, crcsr, 0x7F3F8, 0x80000029);
    StoreBridge(library, crcsr, 0x7F240, 0x0720001F);
    StoreBridge(library, crcsr, 0x7F004, 0x00000006);
    uint32_t identity = 0;
    Raise(status, library.ReadConfig32(ConfigSelect, 0, &identity));
    DDrLogVme("IOVmeDriver::InitCardVme(): Slot %d, BitSelect %d -> VendorID %08x (%08x)\n", slot,
              ConfigSelect, identity, static_cast<uint32_t>(status.GetCode()));
    if (!IsError(status) && (identity & 0xFFFF) != DDrIOCtl::VendorId) {
        // Another maker's module: nothing of it is set up, and it is not kept.
        Raise(status, MORVANE_ERROR_IO_VME_CONFIG);
    }
    if (!IsError(status)) {
        status.KeepWorse(InitCardPci(ConfigSelect, allocator, record));
    }
    if (!IsError(status)) {
        const uint32_t w1 = record->windows[1].busAddress;
        const uint32_t s1 = record->windows[1].size;
        const uint32_t data = record->windows[3].busAddress;
        DDrLogVme("IOVmeDriver::InitCardVme(): Slot %d => %08x %08x\n", slot, w1, data);
        StoreBridge(library, crcsr, 0x7F304, w1);
        StoreBridge(library, crcsr, 0x7F30C, w1 + s1 + WindowBytes + WindowBytes - 1);
        StoreBridge(library, crcsr, 0x7F314, 0x00000000);
        StoreBridge(library, crcsr, 0x7F318, 0x80000025);
        StoreBridge(library, crcsr, 0x7F324, data);
        StoreBridge(library, crcsr, 0x7F32C, data + DataWindowBytes - 1);
        StoreBridge(library, crcsr, 0x7F334, 0x00000000);
        StoreBridge(library, crcsr, 0x7F338, 0x800707A5);
        StoreBridge(library, crcsr, 0x7F410, allocator->groups.next);
        allocator->groups.next += DDrVmeBusAlloc::GroupStep;
        StoreBridge(library, crcsr, 0x7F414, 0x00000025);
        StoreBridge(library, crcsr, 0x7F004, 0x000001FF);
        StoreBridge(library, crcsr, 0x7F010, 0xCE07F000);
        StoreBridge(library, crcsr, 0x7F014, 0x00000000);
    }
    StoreBridge(library, crcsr, 0x7F3F8, Window7Closed);
    status.KeepWorse(library.UnmapCrcsr(crcsr));
    return status;
}

template <class Library, class Device>
DDrStatus DDrIOVmeDriverT<Library, Device>::InitCardPci(int32_t select, DDrVmeBusAlloc* allocator,
                                                        DDrIOVmeResources* record)
{
    DDrStatus status;
    uint8_t* config = nullptr;
    Raise(status, m_library->MmapConfig(select, &config));
    if (IsError(status)) {
        return status;
    }
    Library& library = *m_library;
    const UTlOnException unmapOnThrow([&library, config] {
        try {
            library.UnmapConfig(config);
        } catch (...) {
        }
    });
    std::array<uint32_t, 4> sizing{};
    for (uint32_t bar = 0; bar < sizing.size(); ++bar) {
        library.Store32(config + 0x10 + 4 * bar, 0xFFFFFFFF);
        sizing[bar] = library.Load32(config + 0x10 + 4 * bar);
    }
    const bool known = sizing[0] == 0xFFFFFF00 && (sizing[1] == 0xFFFF8000 || sizing[1] == 0xFFFF0000) &&
                       sizing[2] == 0xFFFFFF00 && sizing[3] == 0xFFF00000;
    const uint32_t s1 = sizing[1] == 0xFFFF8000 ? 0x8000 : 0x10000;
    if (known && allocator->Fits(s1)) {
        const uint32_t registers = allocator->registers.next;
        const uint32_t data = allocator->data.next;
        allocator->registers.next += DDrVmeBusAlloc::RegisterStep(s1);
        allocator->data.next += DDrVmeBusAlloc::DataStep;
        library.Store32(config + 0x04, 0x1FF);
        const std::array<DDrIOVmeResources::Window, 4> windows{
            {{registers + s1, nullptr, WindowBytes},
             {registers, nullptr, s1},
             {registers + s1 + WindowBytes, nullptr, WindowBytes},
             {data, nullptr, DataWindowBytes}}};
        for (uint32_t bar = 0; bar < windows.size(); ++bar) {
            library.Store32(config + 0x10 + 4 * bar, 0xFFFFFFFF);
            library.Store32(config + 0x10 + 4 * bar, windows[bar].busAddress);
            record->windows[bar] = windows[bar];
        }
        DDrLogVme("IOVmeUni::InitCardPci(): BitSelect %d => %08x %08x %08x %08x\n", select,
                  windows[0].busAddress, windows[1].busAddress, windows[2].busAddress, windows[3].busAddress);
        record->server = {};
        char name[DDrIOVmeResources::NameBytes];
        std::snprintf(name, sizeof name, "\\SBS0\\VME%d\\INSTR%d", static_cast<int>(record->bus),
                      static_cast<int>(record->slot));
        record->name = name;
    } else {
        if (known) {
            DDrLogVme("IOVmeUni::InitCardPci(): BitSelect %d => No room left in the VME regions\n", select);
        } else {
            DDrLogVme("IOVmeUni::InitCardPci(): BitSelect %d => Unknown BAR sizes: %08x %08x %08x %08x\n",
                      select, sizing[0], sizing[1], sizing[2], sizing[3]);
        }
        Raise(status, MORVANE_ERROR_IO_VME_CONFIG);
    }
    status.KeepWorse(library.UnmapConfig(config));
    return status;
}

template class DDrIOVmeDriverT<DDrIOAlmaLibrary, DDrIOAlmaDevice>;
template class DDrIOVmeDriverT<DDrIOUniLibrary, DDrIOUniDevice>;
template class DDrIOVmeDriverT<DDrIOSbsLibrary, DDrIOSbsDevice>;

#pragma once

#include <cstdint>
#include <string>

#include "DDrInterfaceType.h"

class DDrBoardList;
class DDrInstrId;
class DDrInstrList;
class DDrStatus;

// The resource names an open accepts ("PCI::BUS<b>::SLOT<s>", "PCI::INSTR<n>",
// "PCI::SER<serial>", the PXI forms, a VISA resource name) resolved to an
// instrument identifier, and the "PCI::<model>" names of simulated modules.
// Prefixes are case-sensitive; numbers read as "%ld" reads them. The caller
// holds the manager's init mutex for the registry and the board list it
// lends.
class DDrResourceName
{
public:
    // A "PCI::<model>[::PHYSICALONLY]" name taken apart.
    struct Simulated
    {
        bool valid = false;
        std::string modelName;
        bool physicalOnly = false;
    };

    DDrResourceName(DDrInstrList& instrList, DDrBoardList& boardList);

    DDrStatus Identify(DDrInterfaceType type, const char* resource, DDrInstrId* identifier);
    static Simulated ParseSimulated(const char* resource);

private:
    DDrStatus IdentifyByBusSlot(DDrInterfaceType type, int32_t bus, int32_t slot, DDrInstrId* identifier);
    DDrStatus IdentifyByCratePos(DDrInterfaceType type, int32_t crate, int32_t slot, DDrInstrId* identifier);
    DDrStatus IdentifyPxi(DDrInterfaceType type, const char* resource, DDrInstrId* identifier);
    DDrStatus IdentifySerial(const char* text, DDrInstrId* identifier);
    DDrStatus IdentifyByResourceName(const char* resource, DDrInstrId* identifier);

    DDrInstrList& m_instrList;
    DDrBoardList& m_boardList;
};

#include "DDrResourceName.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DDrBoardList.h"
#include "DDrInstr.h"
#include "DDrInstrId.h"
#include "DDrInstrList.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

namespace {

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A number as the format "%ld" reads it: leading blanks and a sign accepted;
// -1 when none can be read.
int32_t ReadNumber(const char* text)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) {
        return -1;
    }
    return UTlFunc::Clip_s64Tos32(static_cast<int64_t>(value));
}

int32_t ReadNumberAfter(const std::string& field, const char* prefix)
{
    return StartsWith(field.c_str(), prefix) ? ReadNumber(field.c_str() + std::strlen(prefix)) : -1;
}

} // namespace

DDrResourceName::DDrResourceName(DDrInstrList& instrList, DDrBoardList& boardList)
    : m_instrList(instrList), m_boardList(boardList)
{}

DDrResourceName::Simulated DDrResourceName::ParseSimulated(const char* resource)
{
    Simulated name;
    if (!StartsWith(resource, "PCI::")) {
        return name;
    }
    const std::string rest = resource + std::strlen("PCI::");
    const std::size_t end = rest.find("::");
    name.valid = true;
    name.modelName = rest.substr(0, std::min<std::size_t>(end, 12));
    name.physicalOnly = end != std::string::npos && rest.substr(end) == "::PHYSICALONLY";
    return name;
}

DDrStatus DDrResourceName::Identify(DDrInterfaceType type, const char* resource, DDrInstrId* identifier)
{
    if (StartsWith(resource, "PCI::BUS")) {
        const int32_t bus = ReadNumber(resource + std::strlen("PCI::BUS"));
        const char* const slotText = std::strstr(resource + std::strlen("PCI::BUS"), "::SLOT");
        if (slotText == nullptr) {
            return MORVANE_ERROR_INIT_STRING_INVALID;
        }
        return IdentifyByBusSlot(type, bus, ReadNumber(slotText + std::strlen("::SLOT")), identifier);
    }
    if (StartsWith(resource, "PCI::INSTR")) {
        const int32_t position = ReadNumber(resource + std::strlen("PCI::INSTR"));
        if (position < 0 || position >= m_instrList.GetSize(type)) {
            return MORVANE_ERROR_INIT_STRING_INVALID;
        }
        *identifier = m_instrList.GetInstrIdAtPos(type, position);
        return DDrStatus();
    }
    if (StartsWith(resource, "PCI::SER")) {
        return IdentifySerial(resource + std::strlen("PCI::SER"), identifier);
    }
    if (StartsWith(resource, "PXI")) {
        return IdentifyPxi(type, resource, identifier);
    }
    return IdentifyByResourceName(resource, identifier);
}

DDrStatus DDrResourceName::IdentifySerial(const char* text, DDrInstrId* identifier)
{
    const int32_t serial = ReadNumber(text);
    if (serial >= 0) {
        const DDrInstrId found = m_instrList.GetInstrIdBySerial(serial);
        if (!found.IsValid()) {
            return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
        }
        *identifier = found;
        return DDrStatus();
    }
    const DDrInstrId found = m_instrList.GetInstrIdBySerialStr(text);
    if (!found.IsValid()) {
        return MORVANE_ERROR_INIT_STRING_INVALID;
    }
    *identifier = found;
    return DDrStatus();
}

DDrStatus DDrResourceName::IdentifyPxi(DDrInterfaceType type, const char* resource, DDrInstrId* identifier)
{
    std::vector<std::string> fields;
    for (const std::string& field : UTlFunc::GetList(resource, "::")) {
        fields.push_back(field);
    }
    if (fields.size() == 2) {
        return fields[0] == "PXI0" && fields[1] == "MEMACC" ? MORVANE_ERROR_NOT_SUPPORTED
                                                            : MORVANE_ERROR_INIT_STRING_INVALID;
    }
    if (fields.size() == 3) {
        if (fields[2] != "INSTR") {
            return MORVANE_ERROR_INIT_STRING_INVALID;
        }
        const std::string& second = fields[1];
        std::size_t const dashes = static_cast<std::size_t>(std::count(second.begin(), second.end(), '-'));
        if (dashes == 0) {
            if (second.find('.') != std::string::npos) {
                return MORVANE_ERROR_INIT_STRING_INVALID;
            }
            const int32_t bus = ReadNumberAfter(fields[0], "PXI");
            const int32_t slot = ReadNumber(second.c_str());
            if (bus == -1 || slot == -1) {
                return MORVANE_ERROR_INIT_STRING_INVALID;
            }
            return IdentifyByBusSlot(type, bus, slot, identifier);
        }
        if (dashes == 1) {
            if (fields[0] != "PXI0") {
                return MORVANE_ERROR_INIT_STRING_INVALID;
            }
            std::size_t const dash = second.find('-');
            std::string const slotText = second.substr(dash + 1);
            if (slotText.find('.') != std::string::npos) {
                return MORVANE_ERROR_NOT_SUPPORTED;
            }
            const int32_t bus = ReadNumber(second.substr(0, dash).c_str());
            const int32_t slot = ReadNumber(slotText.c_str());
            if (bus == -1 || slot == -1) {
                return MORVANE_ERROR_INIT_STRING_INVALID;
            }
            return IdentifyByBusSlot(type, bus, slot, identifier);
        }
        return MORVANE_ERROR_INIT_STRING_INVALID;
    }
    if (fields.size() == 4) {
        if (fields[0] != "PXI0" || fields[3] != "INSTR") {
            return MORVANE_ERROR_INIT_STRING_INVALID;
        }
        const int32_t crate = ReadNumberAfter(fields[1], "CHASSIS");
        const int32_t slot = ReadNumberAfter(fields[2], "SLOT");
        if (crate == -1 || slot == -1) {
            return MORVANE_ERROR_INIT_STRING_INVALID;
        }
        return IdentifyByCratePos(type, crate, slot, identifier);
    }
    return MORVANE_ERROR_INIT_STRING_INVALID;
}

DDrStatus DDrResourceName::IdentifyByResourceName(const char* resource, DDrInstrId* identifier)
{
    DDrBoards found;
    m_boardList.GetInstrByResourceName(resource, found);
    if (found.empty()) {
        return MORVANE_ERROR_INIT_STRING_INVALID;
    }
    DDrInstr* instrument = nullptr;
    DDrInstrId created;
    const DDrStatus status = m_instrList.CreateInstrSingle(found.front(), false, instrument, &created);
    if (status.GetSeverity() != 3) {
        *identifier = created;
    }
    return status;
}

DDrStatus DDrResourceName::IdentifyByBusSlot(DDrInterfaceType type, int32_t bus, int32_t slot,
                                             DDrInstrId* identifier)
{
    if (static_cast<uint32_t>(bus) > 255 || static_cast<uint32_t>(slot) > 31) {
        return MORVANE_ERROR_INIT_STRING_INVALID;
    }
    for (const auto& [id, instrument] : m_instrList.GetMap(type)) {
        char name[32] = "";
        int32_t serial = 0;
        int32_t instrumentBus = -1;
        int32_t instrumentSlot = -1;
        instrument->MvDrv_getInstrumentData(name, &serial, &instrumentBus, &instrumentSlot);
        if (instrumentBus == bus && instrumentSlot == slot) {
            *identifier = id;
            return DDrStatus();
        }
    }
    return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
}

DDrStatus DDrResourceName::IdentifyByCratePos(DDrInterfaceType type, int32_t crate, int32_t slot,
                                              DDrInstrId* identifier)
{
    if (static_cast<uint32_t>(crate) > 255 || static_cast<uint32_t>(slot) > 31) {
        return MORVANE_ERROR_INIT_STRING_INVALID;
    }
    for (const auto& [id, instrument] : m_instrList.GetMap(type)) {
        int32_t instrumentCrate = -1;
        int32_t instrumentSlot = -1;
        instrument->GetInstrumentGeoPos(&instrumentCrate, &instrumentSlot);
        if (instrumentCrate == crate && instrumentSlot == slot) {
            *identifier = id;
            return DDrStatus();
        }
    }
    return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
}

#include "TRcCalPartList.h"

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "Z_Exception.h"

namespace {

bool PartListGoesOn(const DDrStatus& status)
{
    return status.GetSeverity() < 2;
}

// A code replaces the status unless the status holds a higher code already.
void PartListRaise(DDrStatus& status, int32_t code)
{
    if (PartListGoesOn(status) || static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code))
        status = DDrStatus(code);
}

} // namespace

void TRcCalPartList::Add(TRcCal* part)
{
    if (part != nullptr) {
        m_parts.emplace(part->id, part);
    }
}

void TRcCalPartList::Remove(TRcCal* part)
{
    if (part != nullptr) {
        m_parts.erase(part->id);
    }
}

TRcCal* TRcCalPartList::Get(const TRcCal::Id& id) const
{
    const auto entry = m_parts.find(id);
    return entry != m_parts.end() ? entry->second : nullptr;
}

DDrStatus TRcCalPartList::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result;
    try {
        for (const auto& [id, part] : m_parts) {
            if (!PartListGoesOn(result))
                break;
            result.KeepWorse(part->SaveId(buffer));
            result.KeepWorse(part->CalSaveTo(buffer));
            buffer.PutUChar(Separator);
        }
    } catch (const Z_Exception& exception) {
        result.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
    }
    return result;
}

DDrStatus TRcCalPartList::CalLoadFrom(TRcCalBinFileBufferIn& buffer) const
{
    DDrStatus result;
    for (const auto& [id, part] : m_parts) {
        if (!PartListGoesOn(result))
            break;
        unsigned char blockId = 0;
        result.KeepWorse(buffer.Get_u8(&blockId, TRcCalBinFileBufferIn::Advance));
        if (!PartListGoesOn(result))
            break;
        if (blockId != static_cast<unsigned char>(id)) {
            PartListRaise(result, MORVANE_ERROR_CAL_FILE_CORRUPTED);
            break;
        }
        result.KeepWorse(part->CalLoadFrom(buffer));
        unsigned char separator = 0;
        result.KeepWorse(buffer.Get_u8(&separator, TRcCalBinFileBufferIn::Advance));
    }
    return result;
}

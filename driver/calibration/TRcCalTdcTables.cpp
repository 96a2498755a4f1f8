#include "TRcCalTdcTables.h"

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "UTlInterpolator.h"
#include "Z_Exception.h"

namespace {

bool IsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

} // namespace

DDrStatus TRcCalTdcTables::Save(TRcCalBinFileBufferOut& buffer, const UTlInterpolator& rangeToUse,
                                std::span<const Saved> tables)
{
    DDrStatus result;
    try {
        buffer.PutChar(0);
        result.KeepWorse(rangeToUse.CalSaveTo(buffer));
        for (const Saved& saved : tables) {
            if (IsError(result)) {
                break;
            }
            buffer.PutChar(saved.tag);
            result.KeepWorse(saved.table->CalSaveTo(buffer));
        }
    } catch (const Z_Exception& exception) {
        result.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
    }
    return result;
}

DDrStatus TRcCalTdcTables::Load(TRcCalBinFileBufferIn& buffer, UTlInterpolator& rangeToUse,
                                std::span<const Loaded> tables)
{
    signed char tag = 0;
    DDrStatus result = buffer.Get_s8(&tag);
    if (IsError(result)) {
        return result;
    }
    if (tag != 0) {
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    }
    result.KeepWorse(rangeToUse.CalLoadFrom(buffer));
    for (const Loaded& loaded : tables) {
        if (IsError(result)) {
            break;
        }
        result.KeepWorse(buffer.Get_s8(&tag));
        if (IsError(result)) {
            break;
        }
        if (tag != loaded.tag) {
            result.KeepWorse(DDrStatus(MORVANE_ERROR_CAL_FILE_CORRUPTED));
            break;
        }
        result.KeepWorse(loaded.table->CalLoadFrom(buffer));
    }
    return result;
}

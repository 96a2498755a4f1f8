#include "TRcCalInfo.h"

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "Z_Exception.h"

namespace {

constexpr unsigned char calInfoMarker = 0x20;
constexpr int16_t calInfoMinChannel = -40;
constexpr int16_t calInfoMaxChannel = 159;

bool CalInfoIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

} // namespace

DDrStatus TRcCalInfo::CalSaveTo(TRcCalBinFileBufferOut& out) const
{
    try {
        out.PutUChar(calInfoMarker);
        out.PutShort(intChan);
        out.PutChar(nbr);
        out.PutFloat(boardTemp);
        out.PutTimeT(time);
        out.PutChar(iterNb);
        // Only the verdict is kept; the driver status belongs to the run.
        out.PutUChar(static_cast<unsigned char>(status.Get()));
    } catch (const Z_Exception& exception) {
        return static_cast<int32_t>(exception.ErrorCode());
    }
    return VI_SUCCESS;
}

DDrStatus TRcCalInfo::CalLoadFrom(TRcCalBinFileBufferIn& in)
{
    DDrStatus result;
    unsigned char marker = 0;
    result.KeepWorse(in.Get_u8(&marker, TRcCalBinFileBufferIn::Advance));
    if (CalInfoIsError(result))
        return result;
    if (marker != calInfoMarker)
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;

    int16_t channel = 0;
    result.KeepWorse(in.Get_s16(&channel));
    if (CalInfoIsError(result))
        return result;
    intChan = channel;
    if (channel < calInfoMinChannel || channel > calInfoMaxChannel)
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;

    signed char number = 0;
    signed char iterations = 0;
    unsigned char verdict = 0;
    result.KeepWorse(in.Get_s8(&number));
    result.KeepWorse(in.Get_f32(&boardTemp));
    result.KeepWorse(in.Get_time_t(&time));
    result.KeepWorse(in.Get_s8(&iterations));
    result.KeepWorse(in.Get_u8(&verdict, TRcCalBinFileBufferIn::Advance));
    if (CalInfoIsError(result))
        return result;
    nbr = number;
    iterNb = iterations;
    if (verdict > TRcCalStatus::CalNotSupported)
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    status = TRcCalStatus(static_cast<TRcCalStatus::MvCalStatus>(verdict));
    return result;
}

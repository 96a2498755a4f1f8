#include "TRcCal.h"

#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"

#include <array>

namespace {

constexpr const char* calUnknownName = "Unknown";

// By identity value; the gaps at 10 and 26 are the unassigned values.
constexpr std::array<const char*, 33> calIdNames = {
    "IdFEN863_BaseBoard_CalTDC",
    "IdFEN863_BaseBoard_CalResync",
    "IdFEN863_Mezzanine",
    "IdBoard_CalAdcGainOffset",
    "IdBoard_CalIbias",
    "IdBoard_CalDelay",
    "IdBoard_CalSampEfficiency",
    "IdBoard_CalGEn",
    "IdMezzanine00",
    "IdMezzanine01",
    calUnknownName,
    "IdAdc_Delay",
    "IdJib368_00_CalTrigger",
    "IdJib368_01_CalTrigger",
    "IdJib368_02_CalTrigger",
    "IdJib368_03_CalTrigger",
    "IdTrigExt1_CalTrigger",
    "IdTrigger_CalTrigger",
    "IdChannel00",
    "IdChannel01",
    "IdChannel02",
    "IdChannel03",
    "IdChannel04",
    "IdChannel05",
    "IdChannel06",
    "IdChannel07",
    calUnknownName,
    "IdDigitizer00_SampEff",
    "IdDigitizer01_SampEff",
    "IdDigitizer02_SampEff",
    "IdDigitizer03_SampEff",
    "IdDDrMemory00",
    "IdDDrMemory01",
};

} // namespace

const char* TRcCal::GetNameStr(const Id& calId)
{
    if (calId < 0 || static_cast<size_t>(calId) >= calIdNames.size())
        return calUnknownName;
    return calIdNames[static_cast<size_t>(calId)];
}

DDrStatus TRcCal::SaveId(TRcCalBinFileBufferOut& buffer) const
{
    buffer.PutUChar(static_cast<unsigned char>(id));
    return DDrStatus();
}

bool TRcCal::IsNextId(TRcCalBinFileBufferIn& buffer, int32_t id)
{
    unsigned char next = 0;
    buffer.Get_u8(&next, TRcCalBinFileBufferIn::Peek);
    return next == static_cast<unsigned char>(id);
}

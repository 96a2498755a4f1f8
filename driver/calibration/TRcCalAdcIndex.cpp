#include "TRcCalAdcIndex.h"

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalSeqSetup.h"
#include "TRcLUVSetup.h"
#include "UTlCrt.h"
#include "Z_Exception.h"

#include <cstddef>
#include <tuple>

namespace {

constexpr int32_t AdcIndexHighestInput = 1;
constexpr int32_t AdcIndexHighestImpIndex = 1;
constexpr int32_t AdcIndexHighestBwLimit = 5;
constexpr int32_t AdcIndexHighestFullScale = 41;
constexpr int32_t AdcIndexHighestDelayCase = 6;
constexpr std::size_t AdcIndexColumnsSize = 256;

} // namespace

TRcCalAdcIndex::TRcCalAdcIndex(int32_t input, const MvCalImpIndex& impIndex, const MvPath& path,
                               const MvBandWidthLimit& bwLimit, const MvFixedFS& fullScale,
                               const MvDelayCase& delayCase)
    : m_valid(true), m_input(input), m_impIndex(impIndex), m_path(path), m_bwLimit(bwLimit),
      m_fullScale(fullScale), m_delayCase(delayCase)
{}

bool TRcCalAdcIndex::operator<(const TRcCalAdcIndex& other) const
{
    return std::tie(m_input, m_impIndex, m_path, m_bwLimit, m_fullScale, m_delayCase) <
           std::tie(other.m_input, other.m_impIndex, other.m_path, other.m_bwLimit, other.m_fullScale,
                    other.m_delayCase);
}

TRcCalAdcIndex::TRcCalAdcIndex(const TRcCalSeqSetup& setup, const MvDelayCase& delayCase)
    : TRcCalAdcIndex(
          setup.Get_s32(TRcCalSeqSetupItem::AttrInput), setup.Get_s32(TRcCalSeqSetupItem::AttrImpIndex),
          setup.Get_s32(TRcCalSeqSetupItem::AttrPath), setup.Get_s32(TRcCalSeqSetupItem::AttrBwLimit),
          setup.Get_s32(TRcCalSeqSetupItem::AttrFullScale), delayCase)
{}

DDrStatus TRcCalAdcIndex::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    try {
        for (const int32_t value : {m_input, m_impIndex, m_path, m_bwLimit, m_fullScale, m_delayCase})
            buffer.PutChar(static_cast<signed char>(value));
    } catch (const Z_Exception& exception) {
        return static_cast<int32_t>(exception.ErrorCode());
    }
    return VI_SUCCESS;
}

DDrStatus TRcCalAdcIndex::CalLoadFrom(TRcCalBinFileBufferIn& buffer, int32_t nbrPath)
{
    struct Field
    {
        int32_t* member;
        int32_t highest;
    };
    m_valid = false;
    const Field fields[] = {{&m_input, AdcIndexHighestInput},
                            {&m_impIndex, AdcIndexHighestImpIndex},
                            {&m_path, nbrPath - 1},
                            {&m_bwLimit, AdcIndexHighestBwLimit},
                            {&m_fullScale, AdcIndexHighestFullScale},
                            {&m_delayCase, AdcIndexHighestDelayCase}};
    for (const Field& field : fields) {
        signed char value = 0;
        const DDrStatus read = buffer.Get_s8(&value);
        if (read.GetCode() != VI_SUCCESS)
            return read;
        *field.member = value;
        if (value < 0 || value > field.highest)
            return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    }
    m_valid = true;
    return VI_SUCCESS;
}

std::string& TRcCalAdcIndex::BuildCsvInfo(const TRcLUVSetup& luvSetup, std::string& text) const
{
    static const char* const inputs[] = {"A", "B"};
    static const char* const impedances[] = {"50", "1M"};
    static const char* const bandwidths[] = {"None,", "25MHz,", "700MHz,", "200MHz,", "20MHz,"};
    const auto textOf = [](const char* const* names, std::size_t count, int32_t value, const char* unknown) {
        return value >= 0 && static_cast<std::size_t>(value) < count ? names[value] : unknown;
    };
    const char* path = luvSetup.GetStringFromPath(m_path);
    char columns[AdcIndexColumnsSize] = "";
    UTlCrt::snprintf(columns, sizeof columns, "%s,%s,%s,%s,%.2f,%d", textOf(inputs, 2, m_input, "Unknown"),
                     textOf(impedances, 2, m_impIndex, "Unknown"), path != nullptr ? path : "",
                     textOf(bandwidths, 5, m_bwLimit, "Unknown,"),
                     DDrChanSetupA::ConvertFullScaleToVolts(m_fullScale), m_delayCase);
    return text += columns;
}

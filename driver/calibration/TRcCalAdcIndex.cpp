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

#include <array>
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
    m_valid = false;
    int32_t* const members[] = {&m_input, &m_impIndex, &m_path, &m_bwLimit, &m_fullScale, &m_delayCase};
    const std::array<int32_t, 6> highest = Highest(nbrPath);
    for (std::size_t i = 0; i < highest.size(); ++i) {
        signed char value = 0;
        const DDrStatus read = buffer.Get_s8(&value);
        if (read.GetCode() != VI_SUCCESS)
            return read;
        *members[i] = value;
        if (value < 0 || value > highest[i])
            return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    }
    m_valid = true;
    return VI_SUCCESS;
}

bool TRcCalAdcIndex::IsStorable(int32_t nbrPath) const
{
    const int32_t values[] = {m_input, m_impIndex, m_path, m_bwLimit, m_fullScale, m_delayCase};
    const std::array<int32_t, 6> highest = Highest(nbrPath);
    for (std::size_t i = 0; i < highest.size(); ++i) {
        if (values[i] < 0 || values[i] > highest[i])
            return false;
    }
    return true;
}

std::array<int32_t, 6> TRcCalAdcIndex::Highest(int32_t nbrPath)
{
    return {AdcIndexHighestInput,   AdcIndexHighestImpIndex,  nbrPath - 1,
            AdcIndexHighestBwLimit, AdcIndexHighestFullScale, AdcIndexHighestDelayCase};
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

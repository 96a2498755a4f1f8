#include "TRcCalExtTrigIndex.h"

#include "TRcCalIntTrigIndex.h"

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalTrigMapFile.h"
#include "UTlCrt.h"
#include "Z_Exception.h"

#include <array>
#include <tuple>

namespace {

constexpr std::size_t ExtTrigColumnsSize = 128;
// The highest value a file may hold for each member, in file order.
constexpr std::array<uint32_t, 3> ExtTrigHighest = {41, 1, 4};

} // namespace

TRcCalExtTrigIndex::TRcCalExtTrigIndex(const MvFixedFS& fullScale, const MvTrigComparators& comparator,
                                       const TRcDescTrigA::TrgCouplAndImp& coupling)
    : m_valid(true), m_fullScale(fullScale), m_comparator(comparator),
      m_couplClass(TRcCalIntTrigIndex::CouplingClass(coupling))
{}

TRcCalExtTrigIndex::~TRcCalExtTrigIndex() = default;

bool TRcCalExtTrigIndex::operator<(const TRcCalExtTrigIndex& other) const
{
    return std::tie(m_fullScale, m_comparator, m_couplClass) <
           std::tie(other.m_fullScale, other.m_comparator, other.m_couplClass);
}

DDrStatus TRcCalExtTrigIndex::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    try {
        for (const int32_t value : {m_fullScale, m_comparator, m_couplClass}) {
            buffer.PutLong(value);
        }
    } catch (const Z_Exception& exception) {
        return static_cast<int32_t>(exception.ErrorCode());
    }
    return DDrStatus();
}

bool TRcCalExtTrigIndex::IsStorable() const
{
    return TRcCalTrigMapFile::IsWithin<3>({m_fullScale, m_comparator, m_couplClass}, ExtTrigHighest);
}

DDrStatus TRcCalExtTrigIndex::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    std::array<int32_t, 3> values = {m_fullScale, m_comparator, m_couplClass};
    const DDrStatus result = TRcCalTrigMapFile::LoadKey<3>(buffer, ExtTrigHighest, values);
    if (result.GetSeverity() < 2) {
        m_fullScale = values[0];
        m_comparator = values[1];
        m_couplClass = values[2];
        m_valid = true;
    }
    return result;
}

std::string& TRcCalExtTrigIndex::BuildCsvInfo(std::string& text) const
{
    const char* coupling = m_couplClass == 0 ? "DC" : m_couplClass == 1 ? "HFRej" : "Unknown";
    char columns[ExtTrigColumnsSize] = "";
    UTlCrt::snprintf(columns, sizeof columns, ",,,,%s,%.2f,,", coupling,
                     DDrChanSetupA::ConvertFullScaleToVolts(m_fullScale));
    return text += columns;
}

#include "TRcCalIntTrigIndex.h"

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalTrigMapFile.h"
#include "TRcLUVSetup.h"
#include "UTlCrt.h"
#include "Z_Exception.h"

#include <array>
#include <tuple>

namespace {

constexpr MvFixedFS IntTrigClassHalfVolt = 20;
constexpr MvFixedFS IntTrigClassFiveVolts = 27;
constexpr MvFixedFS IntTrigClassFiftyVolts = 34;
constexpr std::size_t IntTrigColumnsSize = 256;
// The highest value a file may hold for each member, in file order.
constexpr std::array<uint32_t, 7> IntTrigHighest = {1, 1, 41, 10, 7, 1, 4};

// The 50 Ohm inputs have one class; the 1 MOhm inputs one per attenuator.
MvFixedFS IntTrigFullScaleClass(const MvCalImpIndex& impIndex, const MvFixedFS& fullScale)
{
    if (impIndex == 0 || fullScale <= IntTrigClassHalfVolt) {
        return IntTrigClassHalfVolt;
    }
    return fullScale <= IntTrigClassFiveVolts ? IntTrigClassFiveVolts : IntTrigClassFiftyVolts;
}

} // namespace

TRcCalIntTrigIndex::TRcCalIntTrigIndex(int32_t input, const MvCalImpIndex& impIndex,
                                       const MvFixedFS& fullScale, MvPath path, int32_t intChan,
                                       const MvTrigComparators& comparator,
                                       const TRcDescTrigA::TrgCouplAndImp& coupling)
    : m_valid(true), m_input(input), m_impIndex(impIndex),
      m_fsClass(IntTrigFullScaleClass(impIndex, fullScale)), m_path(path), m_intChan(intChan),
      m_comparator(comparator), m_couplClass(CouplingClass(coupling)), m_fullScale(fullScale),
      m_coupling(coupling)
{}

int32_t TRcCalIntTrigIndex::CouplingClass(const TRcDescTrigA::TrgCouplAndImp& coupling)
{
    return coupling == 1 || coupling == 2 || coupling == 4 ? 1 : 0;
}

bool TRcCalIntTrigIndex::operator<(const TRcCalIntTrigIndex& other) const
{
    return std::tie(m_input, m_impIndex, m_fsClass, m_path, m_intChan, m_comparator, m_couplClass) <
           std::tie(other.m_input, other.m_impIndex, other.m_fsClass, other.m_path, other.m_intChan,
                    other.m_comparator, other.m_couplClass);
}

DDrStatus TRcCalIntTrigIndex::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    try {
        for (const int32_t value :
             {m_input, m_impIndex, m_fsClass, m_path, m_intChan, m_comparator, m_couplClass}) {
            buffer.PutLong(value);
        }
    } catch (const Z_Exception& exception) {
        return static_cast<int32_t>(exception.ErrorCode());
    }
    return DDrStatus();
}

std::array<int32_t, 7> TRcCalIntTrigIndex::Values() const
{
    return {m_input, m_impIndex, m_fsClass, m_path, m_intChan, m_comparator, m_couplClass};
}

bool TRcCalIntTrigIndex::IsStorable() const
{
    return TRcCalTrigMapFile::IsWithin<7>(Values(), IntTrigHighest);
}

DDrStatus TRcCalIntTrigIndex::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    std::array<int32_t, 7> values = Values();
    const DDrStatus result = TRcCalTrigMapFile::LoadKey<7>(buffer, IntTrigHighest, values);
    if (result.GetSeverity() < 2) {
        m_input = values[0];
        m_impIndex = values[1];
        m_fsClass = values[2];
        m_path = values[3];
        m_intChan = values[4];
        m_comparator = values[5];
        m_couplClass = values[6];
        m_valid = true;
    }
    return result;
}

std::string& TRcCalIntTrigIndex::BuildCsvInfo(const TRcLUVSetup& luvSetup, std::string& text) const
{
    static const char* const inputs[] = {"A", "B"};
    static const char* const impedances[] = {"50", "1M"};
    static const char* const couplings[] = {"DC", "HFRej"};
    const auto textOf = [](const char* const* names, int32_t value) {
        return value == 0 || value == 1 ? names[value] : "Unknown";
    };
    const char* path = luvSetup.GetStringFromPath(m_path);
    char columns[IntTrigColumnsSize] = "";
    UTlCrt::snprintf(columns, sizeof columns, "%s,%s,%s,,%s,%.1f,,", textOf(inputs, m_input),
                     textOf(impedances, m_impIndex), path != nullptr ? path : "",
                     textOf(couplings, m_couplClass), DDrChanSetupA::ConvertFullScaleToVolts(m_fsClass));
    return text += columns;
}

#include "TRcCalExtTrigMap.h"

#include "DDrChanSetupA.h"
#include "MvStatusCodes.h"
#include "TRcCal.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalDescA.h"
#include "TRcCalTimers.h"
#include "TRcCalTrigMapFile.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanDesc.h"
#include "UTlLogFile.h"

#include <utility>

TRcCalExtTrigMap::TRcCalExtTrigMap(signed char id, TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                   const TRcDescBoardA&)
    : m_id(id), m_timers(timers), m_calDesc(calDesc)
{}

TRcCalExtTrigMap::~TRcCalExtTrigMap() = default;

TRcCalStatus TRcCalExtTrigMap::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                         TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t,
                                         double, DDrCalProgress&)
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(-1);
    if (chanDesc == nullptr) {
        return TRcCalStatus(TRcCalStatus::CalSkipped);
    }
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    const int32_t fullScales = measures.GetNbrExtTrigFullScales();
    for (int32_t i = 0; i < fullScales; ++i) {
        const MvFixedFS fullScale = measures.GetExtTrigFullScale(i);
        for (int32_t comparator = 0; comparator < 2; ++comparator) {
            for (int32_t coupling = 0; coupling < 2; ++coupling) {
                GetExtTrig(TRcCalExtTrigIndex(fullScale, comparator, coupling))
                    ->CalibrateTriggerJIB368(*chanDesc, comparator, coupling, fullScale, &measures, logFile,
                                             flags, result);
            }
        }
        if (i == 0) {
            continue;
        }
        // Only the first full scale's gain is measured; the others take it.
        const MvFixedFS first = measures.GetExtTrigFullScale(0);
        for (int32_t comparator = 0; comparator < 2; ++comparator) {
            for (int32_t coupling = 0; coupling < 2; ++coupling) {
                const double gain = GetExtTrig(TRcCalExtTrigIndex(first, comparator, coupling))->GetGain();
                GetExtTrig(TRcCalExtTrigIndex(fullScale, comparator, coupling))->SetGain(gain);
            }
        }
    }
    return result;
}

void TRcCalExtTrigMap::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    for (const auto& entry : m_entries) {
        entry.second->Clear();
    }
}

void TRcCalExtTrigMap::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    for (const auto& [index, calibrator] : m_entries) {
        std::string prefix;
        index.BuildCsvInfo(prefix);
        std::string lines;
        calibrator->GetCSVInfo(prefix, -1, index.GetComparator(), lines);
        if (!lines.empty()) {
            logFile.Append(lines.c_str());
        }
    }
}

DDrStatus TRcCalExtTrigMap::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return TRcCalTrigMapFile::Save(buffer, static_cast<unsigned char>(m_id), m_entries);
}

DDrStatus TRcCalExtTrigMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    // Kept values hold every entry the map had.
    if (buffer.IsKeptValues()) {
        m_entries.clear();
    }
    return TRcCalTrigMapFile::Load<TRcCalExtTrigIndex>(
        buffer, static_cast<unsigned char>(m_id),
        [this](const TRcCalExtTrigIndex& index) { return GetExtTrig(index); });
}

TRcCalibratorTrigger* TRcCalExtTrigMap::Get(const TRcCalExtTrigIndex& index) const
{
    const auto entry = m_entries.find(index);
    return entry != m_entries.end() ? entry->second.get() : nullptr;
}

TRcCalibratorTrigger* TRcCalExtTrigMap::GetExtTrig(const TRcCalExtTrigIndex& index)
{
    // Made before it is listed: an entry left empty by a making that ran
    // out of memory would be read by the save, the clearing and the listing.
    auto entry = m_entries.find(index);
    if (entry == m_entries.end()) {
        auto made = std::make_unique<TRcCalibratorTrigger>(
            m_timers.Get(TRcCalTimers::TimerTrigger), m_calDesc.GetExternalTrigger(),
            DDrChanSetupA::ConvertFullScaleToVolts(index.GetFullScale()));
        entry = m_entries.emplace(index, std::move(made)).first;
    }
    return entry->second.get();
}

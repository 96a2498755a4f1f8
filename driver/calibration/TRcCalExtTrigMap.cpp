#include "TRcCalExtTrigMap.h"

#include "DDrChanSetupA.h"
#include "MvStatusCodes.h"
#include "TRcCal.h"
#include "TRcCalDescA.h"
#include "TRcCalTimers.h"
#include "TRcCalTrigMapFile.h"
#include "TRcCalibratorTrigger.h"
#include "UTlLogFile.h"

TRcCalExtTrigMap::TRcCalExtTrigMap(signed char id, TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                   const TRcDescBoardA&)
    : m_id(id), m_timers(timers), m_calDesc(calDesc)
{}

TRcCalExtTrigMap::~TRcCalExtTrigMap() = default;

TRcCalStatus TRcCalExtTrigMap::Calibrate(const TRcCalFlags&, const TRcCalSeqSetup&, TRcCalibratorMeasuresA&,
                                         UTlLogFile&, int32_t, double, DDrCalProgress&)
{
    return TRcCalStatus(TRcCalStatus::CalNotSupported);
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
    std::unique_ptr<TRcCalibratorTrigger>& entry = m_entries[index];
    if (!entry) {
        entry = std::make_unique<TRcCalibratorTrigger>(
            m_timers.Get(TRcCalTimers::TimerTrigger), m_calDesc.GetExternalTrigger(),
            DDrChanSetupA::ConvertFullScaleToVolts(index.GetFullScale()));
    }
    return entry.get();
}

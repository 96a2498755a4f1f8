#include "TRcCalExtTrigMap.h"

#include "DDrChanSetupA.h"
#include "MvStatusCodes.h"
#include "TRcCal.h"
#include "TRcCalDescA.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorTrigger.h"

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

void TRcCalExtTrigMap::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) {}

void TRcCalExtTrigMap::CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) {}

DDrStatus TRcCalExtTrigMap::CalSaveTo(TRcCalBinFileBufferOut&) const
{
    return m_entries.empty() ? DDrStatus() : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcCalExtTrigMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return TRcCal::IsNextId(buffer, m_id) ? DDrStatus(MORVANE_ERROR_NOT_SUPPORTED) : DDrStatus();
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

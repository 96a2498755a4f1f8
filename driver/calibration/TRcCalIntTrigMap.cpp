#include "TRcCalIntTrigMap.h"

#include "MvStatusCodes.h"
#include "TRcCalDescA.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorTrigger.h"

TRcCalIntTrigMap::TRcCalIntTrigMap(TRcCalPartList& partList, TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                   const TRcCal::Id& id)
    : TRcCal(id), m_partList(partList), m_timers(timers), m_calDesc(calDesc)
{
    m_partList.Add(this);
}

// The list must not keep a part that is gone; an entry of this identity
// that another part holds stays.
TRcCalIntTrigMap::~TRcCalIntTrigMap()
{
    if (m_partList.Get(id) == this) {
        m_partList.Remove(this);
    }
}

TRcCalStatus TRcCalIntTrigMap::Calibrate(const TRcCalFlags&, const TRcCalSeqSetup&, TRcCalibratorMeasuresA&,
                                         UTlLogFile&, int32_t, double, DDrCalProgress&)
{
    return TRcCalStatus(TRcCalStatus::CalNotSupported);
}

void TRcCalIntTrigMap::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) {}

void TRcCalIntTrigMap::CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) {}

DDrStatus TRcCalIntTrigMap::CalSaveTo(TRcCalBinFileBufferOut&) const
{
    return m_entries.empty() ? DDrStatus() : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcCalIntTrigMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return IsMyId(buffer) ? DDrStatus(MORVANE_ERROR_NOT_SUPPORTED) : DDrStatus();
}

TRcCalibratorTrigger* TRcCalIntTrigMap::Get(const TRcCalIntTrigIndex& index) const
{
    const auto entry = m_entries.find(index);
    return entry != m_entries.end() ? entry->second.get() : nullptr;
}

TRcCalibratorTrigger* TRcCalIntTrigMap::GetIntTrig(const TRcCalIntTrigIndex& index)
{
    std::unique_ptr<TRcCalibratorTrigger>& entry = m_entries[index];
    if (!entry) {
        entry = std::make_unique<TRcCalibratorTrigger>(m_timers.Get(TRcCalTimers::TimerTrigger),
                                                       m_calDesc.GetInternalTrigger());
    }
    return entry.get();
}

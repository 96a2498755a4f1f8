#include "TRcCalAdcMap.h"

#include "MvStatusCodes.h"
#include "TRcCalibratorOffsetRelAndGain.h"

TRcCalAdcMap::TRcCalAdcMap(DDrPartList&, const TRcCal::Id& id, TRcCalTimers&, const TRcCalDescA&,
                           const TRcDescBoardA&)
    : TRcCal(id)
{}

TRcCalAdcMap::~TRcCalAdcMap() = default;

TRcCalStatus TRcCalAdcMap::Calibrate(const TRcCalFlags&, const TRcCalSeqSetup&, TRcCalibratorMeasuresA&,
                                     UTlLogFile&, int32_t, double, DDrCalProgress&)
{
    return TRcCalStatus(TRcCalStatus::CalNotSupported);
}

void TRcCalAdcMap::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) {}

void TRcCalAdcMap::CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) {}

DDrStatus TRcCalAdcMap::CalSaveTo(TRcCalBinFileBufferOut&) const
{
    return m_entries.empty() ? DDrStatus() : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcCalAdcMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return IsMyId(buffer) ? DDrStatus(MORVANE_ERROR_NOT_SUPPORTED) : DDrStatus();
}

TRcCalibratorOffsetRelAndGain* TRcCalAdcMap::Get(const TRcCalAdcIndex& index) const
{
    const auto entry = m_entries.find(index);
    return entry != m_entries.end() ? entry->second.get() : nullptr;
}

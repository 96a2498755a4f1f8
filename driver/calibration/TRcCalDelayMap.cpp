#include "TRcCalDelayMap.h"

#include "MvStatusCodes.h"
#include "TRcCalDelayIndex.h"

TRcCalDelayMap::TRcCalDelayMap(UTlAttrList&, DDrPartList&, const TRcCal::Id& id, UTlTimer&,
                               const TRcCalDescA&, const TRcDescBoardA&)
    : TRcCal(id)
{}

TRcCalDelayMap::~TRcCalDelayMap() = default;

TRcCalStatus TRcCalDelayMap::Calibrate(const TRcCalFlags&, const TRcCalSeqSetup&, TRcCalibratorMeasuresA&,
                                       UTlLogFile&, int32_t, double, DDrCalProgress&)
{
    return TRcCalStatus(TRcCalStatus::CalNotSupported);
}

void TRcCalDelayMap::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&) {}

void TRcCalDelayMap::CalCsvOutput(const TRcLUVSetup&, UTlLogFile&) {}

DDrStatus TRcCalDelayMap::CalSaveTo(TRcCalBinFileBufferOut&) const
{
    return DDrStatus();
}

DDrStatus TRcCalDelayMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return IsMyId(buffer) ? DDrStatus(MORVANE_ERROR_NOT_SUPPORTED) : DDrStatus();
}

TRcCalibratorDelay* TRcCalDelayMap::Get(const TRcCalDelayIndex&) const
{
    return nullptr;
}

#include "TRcCalibratorSampEffValue.h"

#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"

TRcCalibratorSampEffValue::TRcCalibratorSampEffValue() : TRcCalibratorValueA(TypeDacFromZero) {}

TRcCalibratorSampEffValue::~TRcCalibratorSampEffValue() = default;

void TRcCalibratorSampEffValue::Clear()
{
    corr = 0;
}

DDrStatus TRcCalibratorSampEffValue::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result = CalSaveInfoToFile(buffer);
    buffer.PutLong(intChan);
    buffer.PutLong(corr);
    return result;
}

DDrStatus TRcCalibratorSampEffValue::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result = CalLoadInfoFromFile(buffer);
    result.KeepWorse(buffer.Get_s32(&intChan));
    result.KeepWorse(buffer.Get_s32(&corr));
    return result;
}

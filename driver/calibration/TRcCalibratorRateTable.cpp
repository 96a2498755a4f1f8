#include "TRcCalibratorRateTable.h"

#include "DDrStatus.h"

TRcCalibratorRateTable::TRcCalibratorRateTable(const Type& type, int32_t defaultCode, const char* indexPrefix,
                                               const char* infoName)
    : TRcCalibratorValueA(type), table(defaultCode), indexPrefix(indexPrefix), infoName(infoName)
{}

int32_t TRcCalibratorRateTable::GetCode(double adcRate) const
{
    return table.GetY_AsLong(adcRate);
}

void TRcCalibratorRateTable::SetCode(double adcRate, int32_t code)
{
    table.Replace(adcRate, code);
}

DDrStatus TRcCalibratorRateTable::CalSaveTo(TRcCalBinFileBufferOut& out) const
{
    return table.CalSaveTo(out);
}

DDrStatus TRcCalibratorRateTable::CalLoadFrom(TRcCalBinFileBufferIn& in)
{
    return table.CalLoadFrom(in);
}

std::string& TRcCalibratorRateTable::GetCSVInfo(const std::string& lead, std::string& out) const
{
    return table.GetCSVInfo(lead, indexPrefix, infoName, "DAC", out, 1.0, false);
}

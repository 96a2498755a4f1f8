#pragma once

#include "TRcCalibratorValueA.h"
#include "UTlInterpolator.h"

#include <cstdint>
#include <string>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;

// A calibrated value that keeps one DAC code per ADC sample rate: a
// calibration adds or replaces the point at its rate, a reader interpolates
// between them. The table is what a calibration file holds of the value and
// what the correction listing shows as DAC lines.
class TRcCalibratorRateTable : public TRcCalibratorValueA
{
public:
    // The texts name the table's lines in the correction listing.
    TRcCalibratorRateTable(const Type& type, int32_t defaultCode, const char* indexPrefix,
                           const char* infoName);

    // The code at the rate, rounded from the interpolation.
    int32_t GetCode(double adcRate) const;
    // Replaces the point at the rate.
    void SetCode(double adcRate, int32_t code);
    const UTlInterpolator& GetInterpolator() const { return table; }
    UTlInterpolator& GetInterpolator() { return table; }

    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& out) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& in);
    std::string& GetCSVInfo(const std::string& lead, std::string& out) const;

private:
    UTlInterpolator table;
    const char* indexPrefix;
    const char* infoName;
};

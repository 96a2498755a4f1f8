#pragma once

#include "TRcCalibratorValueA.h"

#include <cstdint>

// The sampling-efficiency DAC code of one ADC on one path, with the
// internal channel whose configuration calibrated it last.
class TRcCalibratorSampEffValue : public TRcCalibratorValueA
{
public:
    // Ten bytes: iterations, verdict, channel and code.
    static constexpr uint32_t RecordBytes = 10;

    TRcCalibratorSampEffValue();
    ~TRcCalibratorSampEffValue() override;

    // The code only: the verdict and the iterations stay.
    void Clear() override;
    virtual DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    virtual DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);

    int32_t corr = 0;
    int32_t intChan = -1;
};

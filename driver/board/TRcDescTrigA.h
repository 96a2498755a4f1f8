#pragma once

#include <cstdint>

// The trigger circuits of a board: external inputs, couplings, slopes,
// classes, level ranges and hold-off kinds (bit masks where several are
// offered).
class TRcDescTrigA
{
public:
    // The slope: 0 positive, 1 negative, 2 window out, 3 window in, 4 HF
    // divide by 4, 5 spike stretcher.
    using TrgSlope = int32_t;
    // Coupling and impedance in one code: 0 DC, 1 AC, 2 HF reject, 3 DC
    // 50 Ohm, 4 AC 50 Ohm.
    using TrgCouplAndImp = int32_t;

    virtual int32_t GetNbrExternalTriggers() const = 0;
    virtual int32_t GetTrigCouplingInternal() const = 0;
    virtual int32_t GetTrigCouplingExternal() const = 0;
    virtual int32_t GetTrigSlopeInternal() const = 0;
    virtual int32_t GetTrigSlopeExternal() const = 0;
    virtual int32_t GetTrigClasses() const = 0;
    virtual int32_t GetTrigInternalRange() const = 0;
    virtual int32_t GetTrigExternalRange() const = 0;
    virtual int32_t GetTrigHoldOffTypes() const = 0;

protected:
    ~TRcDescTrigA() = default;
};

#pragma once

#include <cstdint>

// The trigger circuits of a board: external inputs, couplings, slopes,
// classes, level ranges and hold-off kinds (bit masks where several are
// offered).
class TRcDescTrigA
{
public:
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

#pragma once

#include <cstdint>

#include "UTlSetupBase.h"

// The vertical settings of one output channel of a second-generation
// generator: coupling, fixed full scale refined by a variable gain, offset
// and filter. Setters write requested values; Update makes them coherent.
class AWgChannelSetupA : public UTlSetupBase
{
public:
    enum Coupling : int32_t
    {
        CouplingGnd = 0,
        CouplingDC1M = 1,
        CouplingAC1M = 2,
        CouplingDC50 = 3,
        CouplingAC50 = 4
    };

    static constexpr int32_t NbrCouplings = 5;
    static constexpr int32_t NbrFullScales = 42;

    ~AWgChannelSetupA() override;

    virtual double ConvertFullScaleToVolts(int32_t index) const = 0;
    virtual int32_t ConvertVoltsToFullScale(double volts) const = 0;
    virtual int32_t GetCoupling() const = 0;
    virtual int32_t GetFilter() const = 0;
    virtual double GetFullScale() const = 0;
    virtual int32_t GetFixScale() const = 0;
    virtual DDrStatus GetInfo(const char* request, void* result) const = 0;
    virtual int32_t GetNbrOfBits() const = 0;
    virtual int32_t GetNbrOfDACsPerChannel() const = 0;
    virtual double GetOffset() const = 0;
    virtual double GetVarGain() const = 0;
    // The index must lie between 0 and 41.
    virtual bool IsAvailableFScale(int32_t index) const = 0;
    virtual DDrStatus SetCoupling(int32_t code) = 0;
    virtual DDrStatus SetFilter(int32_t code) = 0;
    virtual DDrStatus SetFullScale(double volts) = 0;
    virtual DDrStatus SetFixScale(int32_t index) = 0;
    virtual DDrStatus SetOffset(double volts) = 0;
};

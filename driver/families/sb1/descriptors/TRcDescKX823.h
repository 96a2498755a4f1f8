#pragma once

#include <cstdint>
#include <memory>

#include "TRcDesc.h"

// The descriptor of the KX823 family of digitizers with a discrete timebase
// (KX823, KX833, KX893 and their A variants, KX310, KX338, KX396, PU3606,
// KOB767 and the HZ and WZ models with processing links).
class TRcDescKX823 : public TRcDesc
{
public:
    TRcDescKX823(MvIface iface, MvDevType devType) : TRcDesc(iface, devType) {}

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // The base configuration of the model, then the model's own values; a
    // model of another family keeps the base's.
    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;

    void BuildNewBoard(int32_t which, int32_t combination, int32_t count);
    void BuildNewDelayConstants(int32_t which);
};

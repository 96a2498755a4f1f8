#pragma once

#include <cstdint>
#include <memory>

#include "TRcDesc.h"

// The descriptor of the KX996 digitizers with a synthesized timebase (the
// KX914, KX915, KX996, KV164, KV165 and KV136 models).
class TRcDescKX996 : public TRcDesc
{
public:
    TRcDescKX996(MvIface iface, MvDevType devType) : TRcDesc(iface, devType) {}

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // The base configuration of the model, then the model's own values; a
    // model of another family keeps the base's.
    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;

    void BuildNewBoard(int32_t which, int32_t combination, int32_t count);
    void BuildNewDelayConstants(int32_t which);
};

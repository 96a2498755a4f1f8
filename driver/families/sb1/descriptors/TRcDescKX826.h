#pragma once

#include <cstdint>
#include <memory>

#include "TRcDesc.h"

// The descriptor of the first sync-bus-1 digitizers (the KV and KX models of
// the first generation, the KOB762 and KOB765 and the NF866 and NF863 front
// ends); the second-generation generator descriptor builds on it.
class TRcDescKX826 : public TRcDesc
{
public:
    TRcDescKX826(MvIface iface, MvDevType devType) : TRcDesc(iface, devType) {}

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // The base configuration of the model, then the model's own values; a
    // model of another family keeps the base's.
    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;

    void BuildNewBoard(int32_t which, int32_t combination);
    void BuildNewDelayConstants(int32_t which);
};

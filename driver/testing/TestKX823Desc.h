#pragma once

#include "TRcDesc.h"

#include <memory>

// The descriptor of the test family's "KX823": built from the building
// blocks with the model's configuration, a 1 GHz digitizer of four 8-bit channels, one
// converter each and no demultiplexer (board type -6), with one external
// trigger, the standard trigger and the sync bus.
class TestKX823Desc : public TRcDesc
{
public:
    TestKX823Desc(MvIface iface, MvDevType devType);

    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;

    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // When set, the descriptors built next give the external trigger input
    // a setup of its own with full scales 0.5 V to 5 V (the trigger of an
    // external-trigger front end) in place of the standard trigger's.
    static inline bool externalInputWithSetup = false;
};

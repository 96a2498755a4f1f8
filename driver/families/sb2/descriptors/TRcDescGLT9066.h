#pragma once

#include <cstdint>
#include <memory>

#include "TRcDesc.h"

// The descriptor of the VME modules built round the QW1066 front end, the
// sampler front end and the FRT1066 digitizer (FRT3066, FRT1066, FRT9566,
// QNT8677) and of their generator and repeater variants (QNT9066, ZNT8966,
// XNT9966, whose descriptor derives from this one). A module's capabilities
// follow from its model number whatever its EEPROM holds for them.
class TRcDescGLT9066 : public TRcDesc
{
public:
    // 0 and 1 the two board variants; any other value only sets the channel
    // combination.
    using WhichBoard = int32_t;
    // 0 to 2, the sets of trigger delay constants.
    using WhichDelayConstants = int32_t;
    // Accepted and not used.
    using WhichGenerator = int32_t;

    TRcDescGLT9066(MvIface iface, MvDevType devType) : TRcDesc(iface, devType) {}

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // The base decoding, then the model's own values; a model outside the
    // family keeps what was decoded.
    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;

    void BuildNewBoard(WhichBoard which, int32_t combination, int32_t nbrDevices);
    void BuildNewDelayConstants(WhichDelayConstants which);
    void BuildNewGenerator(WhichGenerator which);
    void BuildNewRepeater(WhichDigitizer digitizer, WhichGenerator generator);

private:
    // Models 78 and 79 share their first steps.
    void BuildFRT1066Rates();
};

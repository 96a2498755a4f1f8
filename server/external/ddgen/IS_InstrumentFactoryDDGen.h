#pragma once

#include "IS_InstrumentFactoryBase.h"

// The detection of GFT1208 delay generators (class 7): every device the
// library listed is opened, given its identity and made an instrument.
// The server makes this factory only while the library is usable.
class IS_InstrumentFactoryDDGen : public IS_InstrumentFactoryBase
{
public:
    // Enters the library loader and this factory into the server's tables.
    static void RegisterWithServer();

    IS_InstrumentFactoryDDGen();

    int32_t Detect(IS_InstrumentList& list) override;
    // Simulated delay generators are named through the library, not here:
    // a request for them is answered with a warning.
    int32_t DetectSimulated(IS_InstrumentList& list, const IS_InstrumentSimulatedList& simulated) override;
    int32_t InstrumentClass() const override;
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override;
};

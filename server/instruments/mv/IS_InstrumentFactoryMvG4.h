#pragma once

#include "IS_InstrumentFactoryMvBase.h"

// The factory of the second-generation generators (device type 5); not part of the
// server's start-up detection.
class IS_InstrumentFactoryMvG4 : public IS_InstrumentFactoryMvBase
{
public:
    IS_InstrumentFactoryMvG4();

    int32_t InstrumentClass() const override;
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override;
    int32_t ModelList(char* buffer, int32_t size) override;
};

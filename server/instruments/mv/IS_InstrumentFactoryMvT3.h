#pragma once

#include "IS_InstrumentFactoryMvBase.h"

// The factory of the time-to-digital converters (device type 4).
class IS_InstrumentFactoryMvT3 : public IS_InstrumentFactoryMvBase
{
public:
    IS_InstrumentFactoryMvT3();

    int32_t InstrumentClass() const override;
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override;
    int32_t ModelList(char* buffer, int32_t size) override;
};

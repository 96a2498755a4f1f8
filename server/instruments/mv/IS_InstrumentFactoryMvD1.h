#pragma once

#include "IS_InstrumentFactoryMvBase.h"

// The factory of the digitizers and averagers (device type 1); the detection joins the
// modules of synchronisation-bus chains first.
class IS_InstrumentFactoryMvD1 : public IS_InstrumentFactoryMvBase
{
public:
    IS_InstrumentFactoryMvD1();

    int32_t InstrumentClass() const override;
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override;
    int32_t AutoDefineInstruments(int32_t* count) override;
    int32_t ModelList(char* buffer, int32_t size) override;
};

#pragma once

#include "IS_InstrumentList.h"
#include "ServerFixture.h"

#include <cstdint>

class IS_InstrumentBase;

// A server test with instruments of the driver library made by their own
// factories from simulated definitions, kept in a list of the test.
class MvInstrumentFixture : public ServerFixture
{
protected:
    void TearDown() override;

    // The instrument the factory of the class detected for one simulated
    // definition (modules > 1: a chain); null when none was made.
    IS_InstrumentBase* Open(const char* model, int32_t instrumentClass = 1, int32_t modules = 1);

    IS_InstrumentList list;
};

#pragma once

#include "IS_InstrumentList.h"
#include "ServerFixture.h"

class ScriptedInstrument;

// A server test with simulated instruments of the driver library, opened
// by the driver test factory and kept as scripted instruments whose
// settings are the driver-library settings over the opened handle.
class DriverInstrumentFixture : public ServerFixture
{
protected:
    void TearDown() override;

    // The instrument of that model and class ("KX823", digitizers by
    // default); null when the driver did not open it.
    ScriptedInstrument* Open(const char* model, int32_t instrumentClass = 1);

private:
    IS_InstrumentList m_list;
};

#pragma once

#include "ScriptedIdentity.h"

#include <cstdint>
#include <memory>

// The identity of an instrument under a machine test: a model, a serial
// number and channels, on a handle that is no instrument's.
inline std::unique_ptr<ScriptedIdentity> MachineTestIdentity(int32_t serial, const char* model,
                                                             int32_t channels)
{
    ScriptedIdentity::Record record;
    record.serialNumber = serial;
    record.model = model;
    record.channels = channels;
    return std::make_unique<ScriptedIdentity>(record);
}

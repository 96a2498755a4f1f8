#pragma once

#include <cstdint>

namespace pcimodel {

// The logic of a module whose direct window is more than plain registers (a
// carrier board with its own controllers): it answers every access to the
// direct window in place of the module's register words, sees the writes to
// the bridge's control window, and may ask for the module's local interrupt.
// Accesses come one request at a time; InterruptRequested may be asked from
// any thread and must not call back into the module.
class DirectWindowHook
{
public:
    virtual ~DirectWindowHook() = default;
    // `count` accesses of one address (a single access has count 1).
    virtual void Read(uint32_t address, uint32_t* words, uint32_t count) = 0;
    virtual void Write(uint32_t address, const uint32_t* words, uint32_t count) = 0;
    virtual void ControlWritten(uint32_t address, uint32_t value) = 0;
    virtual bool InterruptRequested() const = 0;
};

} // namespace pcimodel

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The requests a GLT9066 module's clock set-up makes, known by their words:
// the list that loads the QEM57723 clock, resets the FPGAs and sets their
// clock managers, then the DDR2 configuration.
namespace glt9066_clock_set_up {

// The QEM57723 clock's register.
constexpr uint32_t ClockRegister = 0xB34;
// The register each request of the DDR2 configuration goes through.
constexpr uint32_t Ddr2Register = 0x2424;

// Whether the request loads the clock: its register cleared, then set to
// 0x100000.
inline bool LoadsTheClock(const std::vector<uint32_t>& request)
{
    for (size_t i = 2; i + 3 < request.size(); i += 2) {
        if (request[i] == ClockRegister && request[i + 1] == 0 && request[i + 2] == ClockRegister &&
            request[i + 3] == 0x100000) {
            return true;
        }
    }
    return false;
}

inline bool ConfiguresTheDdr2(const std::vector<uint32_t>& request)
{
    for (size_t i = 2; i + 1 < request.size(); i += 2) {
        if (request[i] == Ddr2Register) {
            return true;
        }
    }
    return false;
}

} // namespace glt9066_clock_set_up

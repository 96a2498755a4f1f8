#pragma once

#include <cstdint>

// The instrument server's own statuses (0x800AGGNN errors, 0x000AGGNN
// information), the one table the server's code takes them from.
namespace IS_Status {

// Information replies of the instruments and state machines ("Stopped" and
// the like).
inline constexpr int32_t Information = 0x000A2002;
// A frame that announces a request in several packets.
inline constexpr uint32_t MultiPacketRefused = 0x800A1001u;
inline constexpr uint32_t InstantiationFailed = 0x800A2003u;
inline constexpr uint32_t MissingIdentity = 0x800A2100u;
inline constexpr uint32_t AllBlocksBusy = 0x800A2810u;
// The IVI engine's "function not supported": a call of the IviScope class
// whose library or function is not there.
inline constexpr int32_t IviFunctionNotAvailable = static_cast<int32_t>(0xBFFA0011u);
// The driver's warning that a setup was adapted: never logged.
inline constexpr int32_t DriverSetupAdapted = 0x3FFA4E00;

} // namespace IS_Status

#pragma once

#include <cstdint>

// The client library's own statuses, the one table its code takes them from.
namespace IC_Status {

inline constexpr uint32_t NotAvailable = 0x800A5003u;
inline constexpr uint32_t InstantiationFailed = 0x800A5005u;
inline constexpr uint32_t LocalServerFailed = 0x800A5006u;
inline constexpr uint32_t HostNotFound = 0x800A5007u;
// The communication with a server failed.
inline constexpr uint32_t ServerCommunicationError = 0x800A500Du;
// A warning: not every server was found.
inline constexpr uint32_t NotAllServersFound = 0x000A5010u;
// A warning about a server's connection.
inline constexpr uint32_t ServerConnectionWarning = 0x000A5003u;
inline constexpr uint32_t ServerIndexOutOfRange = 0x800A5009u;
inline constexpr uint32_t NullText = 0x800A501Cu;

} // namespace IC_Status

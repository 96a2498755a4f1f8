#pragma once

#include <cstdint>

// The client library's own statuses, the one table its code takes them from.
namespace IC_Status {

inline constexpr uint32_t NotAvailable = 0x800A5003u;
inline constexpr uint32_t InstantiationFailed = 0x800A5005u;
inline constexpr uint32_t LocalServerFailed = 0x800A5006u;
inline constexpr uint32_t HostNotFound = 0x800A5007u;
// The communication with a server failed (a synchronous send included).
inline constexpr uint32_t ServerCommunicationError = 0x800A500Du;
// A warning: not every server was found.
inline constexpr uint32_t NotAllServersFound = 0x000A5010u;
// A warning about a server's connection.
inline constexpr uint32_t ServerConnectionWarning = 0x000A5003u;
inline constexpr uint32_t ServerIndexOutOfRange = 0x800A5009u;
inline constexpr uint32_t NullText = 0x800A501Cu;

// The waveform side.
inline constexpr uint32_t StaticDataAlreadyLoaded = 0x800A5001u;
inline constexpr uint32_t WaveformInUse = 0x800A500Au;
inline constexpr uint32_t UnknownIdentifier = 0x800A500Bu;
inline constexpr uint32_t NoWaveformsInFile = 0x800A5013u;
inline constexpr uint32_t WaveformError = 0x800A5015u;
inline constexpr uint32_t StaticDataError = 0x800A5016u;
inline constexpr uint32_t BadTraceIdentifier = 0x800A5017u;
inline constexpr uint32_t ReplyOnlyMetadata = 0x800A501Au;
inline constexpr uint32_t RequestRefused = 0x800A501Bu;
// A static waveform made without its record (the base classes' code).
inline constexpr uint32_t AllocationFailed = 0x800A1001u;

} // namespace IC_Status

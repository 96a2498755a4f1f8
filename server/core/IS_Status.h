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
// An operation the instrument's class does not have.
inline constexpr uint32_t NotSupported = 0x800A2301u;
inline constexpr uint32_t AllBlocksBusy = 0x800A2810u;
inline constexpr uint32_t InvalidInstrumentId = 0x800A2201u;
// A command that is not in the table or lacks a parameter.
inline constexpr uint32_t InvalidRequest = 0x800A2202u;
// A service text that should have been a property.
inline constexpr uint32_t InvalidReplyText = 0x800A2203u;
inline constexpr uint32_t ReadOnly = 0x800A2204u;
inline constexpr uint32_t CannotExitMode = 0x800A2404u;
inline constexpr uint32_t RecoveryInfoRefused = 0x800A2405u;
inline constexpr uint32_t StorageNotReady = 0x800A2803u;
inline constexpr uint32_t InstrumentBusy = 0x800A2909u;
inline constexpr uint32_t AlreadyMastered = 0x800A2A01u;
inline constexpr int32_t CalibrationNotSupported = 0x000A2005;
// The IVI engine's "function not supported": a call of the IviScope class
// whose library or function is not there.
inline constexpr int32_t IviFunctionNotAvailable = static_cast<int32_t>(0xBFFA0011u);
// The driver's warning that a setup was adapted: never logged.
inline constexpr int32_t DriverSetupAdapted = 0x3FFA4E00;

} // namespace IS_Status

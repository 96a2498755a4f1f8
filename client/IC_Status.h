#pragma once

#include <cstdint>

// The client library's own statuses, the one table its code takes them from.
namespace IC_Status {

inline constexpr uint32_t NotAvailable = 0x800A5003u;
inline constexpr uint32_t InstantiationFailed = 0x800A5005u;
inline constexpr uint32_t ServerIndexOutOfRange = 0x800A5009u;
inline constexpr uint32_t NullText = 0x800A501Cu;

} // namespace IC_Status

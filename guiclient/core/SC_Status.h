#pragma once

#include <cstdint>

// The GUI client library's own statuses (0x800A30NN errors, 0x000A30NN
// warnings), the one table its code takes them from.
namespace SC_Status {

inline constexpr int32_t Success = 0;
// The value every status function returns after an exception was caught.
inline constexpr int32_t Failure = -1;
inline constexpr uint32_t NotInitialised = 0x800A3004u;
inline constexpr uint32_t GuiNotInitialised = 0x800A3008u;
inline constexpr uint32_t InstantiationFailed = 0x800A3009u;
inline constexpr int32_t RestoreFailed = static_cast<int32_t>(0x800A3047u);
inline constexpr int32_t AlreadyInitialised = static_cast<int32_t>(0x800A3064u);
inline constexpr int32_t NoSuchInstrument = static_cast<int32_t>(0x800A3065u);
inline constexpr int32_t NoIdentity = static_cast<int32_t>(0x800A3066u);
inline constexpr int32_t NoInstruments = static_cast<int32_t>(0x800A3067u);
inline constexpr int32_t NoFileToSave = static_cast<int32_t>(0x800A3069u);
inline constexpr int32_t NoFileToLoad = static_cast<int32_t>(0x800A306Bu);
inline constexpr int32_t AttributeListFailed = static_cast<int32_t>(0x800A306Cu);
// A warning: the text was cut to fit the caller's buffer.
inline constexpr int32_t TextCut = static_cast<int32_t>(0x800A306Du);
inline constexpr int32_t AttributeRangesFailed = static_cast<int32_t>(0x800A306Eu);
inline constexpr int32_t AttributeReadFailed = static_cast<int32_t>(0x800A306Fu);
inline constexpr int32_t AttributeWriteFailed = static_cast<int32_t>(0x800A3070u);
inline constexpr int32_t ModalWindowShown = static_cast<int32_t>(0x800A3071u);
inline constexpr int32_t NothingSelectedToSave = static_cast<int32_t>(0x800A3072u);
inline constexpr int32_t NothingSelectedToLoad = static_cast<int32_t>(0x800A3074u);

} // namespace SC_Status

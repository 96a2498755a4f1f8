#pragma once

#include <cstdint>

// The GUI client library's own statuses (0x800A30NN errors, 0x000A30NN
// warnings), the one table its code takes them from.
namespace SC_Status {

inline constexpr int32_t Success = 0;
// The value every status function returns after an exception was caught.
inline constexpr int32_t Failure = -1;
inline constexpr uint32_t FileOpenFailed = 0x800A3001u;
// A file section that is no meta node with a child.
inline constexpr uint32_t BadFileProperty = 0x800A3002u;
// A warning: a load with no instrument selected.
inline constexpr int32_t NoSelectionToLoad = 0x000A3002;
inline constexpr uint32_t NotInitialised = 0x800A3004u;
// A null pointer the function would write through, a negative length, or
// an instrument without a setup to save.
inline constexpr uint32_t NullArgument = 0x800A3008u;
inline constexpr uint32_t NotConfigurationFile = 0x800A3033u;
inline constexpr uint32_t ConfigurationReadFailed = 0x800A3068u;
inline constexpr uint32_t GuiNotInitialised = 0x800A3008u;
inline constexpr uint32_t InstantiationFailed = 0x800A3009u;
inline constexpr uint32_t SetupManagerFailed = 0x800A3005u;
inline constexpr uint32_t RunControlFailed = 0x800A3007u;
// The configuration text is not a property tree.
inline constexpr uint32_t NotPropertyTree = 0x800A3008u;
// Inconsistent setup configurations.
inline constexpr uint32_t TooManyChannelConfigs = 0x800A300Au;
inline constexpr uint32_t ChannelConfigCountMismatch = 0x800A300Bu;
inline constexpr uint32_t TooManySourceConfigs = 0x800A300Cu;
inline constexpr uint32_t SourceConfigCountMismatch = 0x800A300Du;
inline constexpr uint32_t ChannelConfigNotFound = 0x800A300Eu;
inline constexpr uint32_t TimebaseConfigNotFound = 0x800A300Fu;
inline constexpr uint32_t TriggerConfigNotFound = 0x800A3010u;
inline constexpr uint32_t SourceConfigNotFound = 0x800A3011u;
inline constexpr uint32_t ChannelSetupNotFound = 0x800A3012u;
inline constexpr uint32_t TimebaseSetupNotFound = 0x800A3013u;
inline constexpr uint32_t TriggerSetupNotFound = 0x800A3014u;
inline constexpr uint32_t MissingProperty = 0x800A3016u;
inline constexpr uint32_t NoSourceConfig = 0x800A3017u;
// A state or configuration text, or a reply node, that is not valid.
inline constexpr uint32_t InvalidProperty = 0x800A3018u;
inline constexpr uint32_t NoInstrumentSetup = 0x800A3019u;
inline constexpr uint32_t InstantiateSetupFailed = 0x800A301Au;
inline constexpr uint32_t NullPointer = 0x800A3032u;
// A reply that holds no property text.
inline constexpr uint32_t NotPropertyText = 0x800A3046u;
inline constexpr uint32_t HardwareFailure = 0x800A3080u;
// A warning: the request was refused because the instrument is locked.
inline constexpr int32_t InstrumentLocked = 0x000A3003;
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

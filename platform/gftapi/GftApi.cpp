#include "GftApi.h"

#include "GftSimulatedDevice.h"
#include "GftSimulation.h"

// The library's C functions: each checks its arguments and runs on the
// open device through the registry.

namespace {

constexpr int32_t MinimumMillivolts = 2500;
constexpr int32_t MaximumMillivolts = 10000;
constexpr int32_t MinimumWidth = 200;
constexpr int32_t MaximumWidth = 1200;
constexpr double MinimumFrequency = 0.05;
constexpr double MaximumFrequency = 50000.0;
constexpr double MaximumDelay = 2.0;
constexpr int32_t LastSelection = 7;

bool IsChannel(int32_t channel, int32_t last)
{
    return channel >= 1 && channel <= last;
}

size_t Index(int32_t channel)
{
    return static_cast<size_t>(channel - 1);
}

template <typename Value>
int32_t ReadSetting(GftHandle handle, const char* function, Value* out, Value GftSimulatedDevice::*setting)
{
    if (out == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    return GftSimulation::Call(handle, function, [out, setting](GftSimulatedDevice& device) {
        *out = device.*setting;
        return GFT_SUCCESS;
    });
}

// A per-channel read: the argument checks, then the value of the channel.
template <typename Value, typename Get>
int32_t ReadChannel(GftHandle handle, const char* function, int32_t channel, int32_t last, Value* out,
                    Get get)
{
    if (out == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    if (!IsChannel(channel, last)) {
        return GFT_ERROR_INVALID_CHANNEL;
    }
    return GftSimulation::Call(handle, function, [=](GftSimulatedDevice& device) {
        *out = get(device, Index(channel));
        return GFT_SUCCESS;
    });
}

// A per-channel write of a value already checked against its range. Writes
// come after the internal pulses due before them (FireWhenDue).
template <typename Set>
int32_t WriteChannel(GftHandle handle, const char* function, int32_t channel, int32_t last, bool inRange,
                     Set set)
{
    if (!IsChannel(channel, last)) {
        return GFT_ERROR_INVALID_CHANNEL;
    }
    if (!inRange) {
        return GFT_ERROR_OUT_OF_RANGE;
    }
    return GftSimulation::Call(handle, function, [=](GftSimulatedDevice& device) {
        device.FireWhenDue(GftSimulatedDevice::Clock::now());
        set(device, Index(channel));
        return GFT_SUCCESS;
    });
}

int32_t WriteSwitch(GftHandle handle, const char* function, int32_t value,
                    int32_t GftSimulatedDevice::*setting)
{
    if (value != 0 && value != 1) {
        return GFT_ERROR_OUT_OF_RANGE;
    }
    return GftSimulation::Call(handle, function, [value, setting](GftSimulatedDevice& device) {
        device.FireWhenDue(GftSimulatedDevice::Clock::now());
        device.*setting = value;
        return GFT_SUCCESS;
    });
}

} // namespace

extern "C" {

int32_t Gft1208ApiVersion(int32_t* version, int32_t* revision)
{
    return GftSimulation::ApiVersion(version, revision);
}

const char* GftErrorString(int32_t code, int32_t* scratch)
{
    if (scratch != nullptr) {
        *scratch = 0;
    }
    return GftSimulation::ErrorText(code);
}

int32_t Gft1208DeviceList(GftDeviceRecord** list, uint32_t* count, int32_t)
{
    return GftSimulation::List(list, count);
}

int32_t Gft1208DeviceListFree(GftDeviceRecord* list)
{
    return GftSimulation::FreeList(list);
}

int32_t Gft1208DeviceOpen(const GftDeviceRecord* record, GftHandle* handle)
{
    return GftSimulation::Open(record, handle);
}

int32_t Gft1208DeviceClose(GftHandle handle)
{
    return GftSimulation::Close(handle);
}

int32_t Gft1208Start(GftHandle handle)
{
    return GftSimulation::Call(handle, "Gft1208Start", [](GftSimulatedDevice& device) {
        device.Start(GftSimulatedDevice::Clock::now());
        return GFT_SUCCESS;
    });
}

int32_t Gft1208Stop(GftHandle handle)
{
    return GftSimulation::Call(handle, "Gft1208Stop", [](GftSimulatedDevice& device) {
        device.Stop();
        return GFT_SUCCESS;
    });
}

int32_t Gft1208CrRead(GftHandle handle, uint16_t* status)
{
    if (status == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    return GftSimulation::Call(handle, "Gft1208CrRead", [status](GftSimulatedDevice& device) {
        *status = device.ReadStatus(GftSimulatedDevice::Clock::now());
        return GFT_SUCCESS;
    });
}

int32_t Gft1208DefaultsRead(GftHandle handle, uint16_t* word)
{
    return ReadSetting(handle, "Gft1208DefaultsRead", word, &GftSimulatedDevice::statusWord);
}

int32_t Gft1208IsArmed(GftHandle handle, int32_t* armed)
{
    if (armed == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    return GftSimulation::Call(handle, "Gft1208IsArmed", [armed](GftSimulatedDevice& device) {
        // A single shot whose internal pulse came is over, read or not.
        device.FireWhenDue(GftSimulatedDevice::Clock::now());
        *armed = device.IsArmed() ? 1 : 0;
        return GFT_SUCCESS;
    });
}

int32_t Gft1208VrRead(GftHandle handle, int32_t* version, int32_t* revision)
{
    if (version == nullptr || revision == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    return GftSimulation::Call(handle, "Gft1208VrRead", [version, revision](GftSimulatedDevice& device) {
        *version = device.version;
        *revision = device.revision;
        return GFT_SUCCESS;
    });
}

int32_t Gft1208StatRead(GftHandle handle, uint8_t* block)
{
    if (block == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    return GftSimulation::Call(handle, "Gft1208StatRead", [block](GftSimulatedDevice& device) {
        if (device.IsRunning()) {
            return GFT_ERROR_STATUS_NOT_AVAILABLE;
        }
        device.FillStatusBlock(block);
        return GFT_SUCCESS;
    });
}

int32_t Gft1208ModeRead(GftHandle handle, int32_t* mode)
{
    return ReadSetting(handle, "Gft1208ModeRead", mode, &GftSimulatedDevice::mode);
}

int32_t Gft1208ModeWrite(GftHandle handle, int32_t mode)
{
    if (mode != 0 && mode != 1) {
        return GFT_ERROR_OUT_OF_RANGE;
    }
    return GftSimulation::Call(handle, "Gft1208ModeWrite", [mode](GftSimulatedDevice& device) {
        if (mode == 0) {
            device.Start(GftSimulatedDevice::Clock::now());
        } else {
            device.Stop();
        }
        return GFT_SUCCESS;
    });
}

int32_t Gft1208AmpRead(GftHandle handle, int32_t* millivolts)
{
    return ReadSetting(handle, "Gft1208AmpRead", millivolts, &GftSimulatedDevice::amplitude);
}

int32_t Gft1208AmpWrite(GftHandle handle, int32_t millivolts)
{
    if (millivolts < MinimumMillivolts || millivolts > MaximumMillivolts) {
        return GFT_ERROR_OUT_OF_RANGE;
    }
    return GftSimulation::Call(handle, "Gft1208AmpWrite", [millivolts](GftSimulatedDevice& device) {
        device.amplitude = millivolts;
        return GFT_SUCCESS;
    });
}

int32_t Gft1208FrequencyRead(GftHandle handle, double* frequency)
{
    return ReadSetting(handle, "Gft1208FrequencyRead", frequency, &GftSimulatedDevice::frequency);
}

int32_t Gft1208FrequencyWrite(GftHandle handle, double frequency)
{
    if (!(frequency >= MinimumFrequency && frequency <= MaximumFrequency)) {
        return GFT_ERROR_OUT_OF_RANGE;
    }
    return GftSimulation::Call(handle, "Gft1208FrequencyWrite", [frequency](GftSimulatedDevice& device) {
        device.FireWhenDue(GftSimulatedDevice::Clock::now());
        device.frequency = frequency;
        return GFT_SUCCESS;
    });
}

int32_t Gft1208DelayRead(GftHandle handle, int32_t channel, double* delay)
{
    return ReadChannel(handle, "Gft1208DelayRead", channel, GFT_DELAY_CHANNELS, delay,
                       [](const GftSimulatedDevice& device, size_t index) { return device.delays[index]; });
}

int32_t Gft1208DelayWrite(GftHandle handle, int32_t channel, double delay)
{
    return WriteChannel(handle, "Gft1208DelayWrite", channel, GFT_DELAY_CHANNELS,
                        delay >= 0.0 && delay <= MaximumDelay,
                        [delay](GftSimulatedDevice& device, size_t index) { device.delays[index] = delay; });
}

int32_t Gft1208WidthRead(GftHandle handle, int32_t channel, uint32_t* nanoseconds)
{
    return ReadChannel(handle, "Gft1208WidthRead", channel, GFT_CHANNELS, nanoseconds,
                       [](const GftSimulatedDevice& device, size_t index) {
                           return static_cast<uint32_t>(device.widths[index]);
                       });
}

int32_t Gft1208WidthWrite(GftHandle handle, int32_t channel, int32_t nanoseconds)
{
    return WriteChannel(
        handle, "Gft1208WidthWrite", channel, GFT_CHANNELS,
        nanoseconds >= MinimumWidth && nanoseconds <= MaximumWidth,
        [nanoseconds](GftSimulatedDevice& device, size_t index) { device.widths[index] = nanoseconds; });
}

int32_t Gft1208TrigRead(GftHandle handle, int32_t channel, int32_t* selection)
{
    return ReadChannel(
        handle, "Gft1208TrigRead", channel, GFT_CHANNELS, selection,
        [](const GftSimulatedDevice& device, size_t index) { return device.selections[index]; });
}

int32_t Gft1208TrigWrite(GftHandle handle, int32_t channel, int32_t selection)
{
    return WriteChannel(
        handle, "Gft1208TrigWrite", channel, GFT_CHANNELS, selection >= 0 && selection <= LastSelection,
        [selection](GftSimulatedDevice& device, size_t index) { device.selections[index] = selection; });
}

int32_t Gft1208TrigCmdRead(GftHandle handle, int32_t* value)
{
    return ReadSetting(handle, "Gft1208TrigCmdRead", value, &GftSimulatedDevice::triggerCommand);
}

int32_t Gft1208TrigCmdWrite(GftHandle handle, int32_t value)
{
    return WriteSwitch(handle, "Gft1208TrigCmdWrite", value, &GftSimulatedDevice::triggerCommand);
}

int32_t Gft1208TrigInputRead(GftHandle handle, int32_t* value)
{
    return ReadSetting(handle, "Gft1208TrigInputRead", value, &GftSimulatedDevice::triggerInput);
}

int32_t Gft1208TrigInputWrite(GftHandle handle, int32_t value)
{
    return WriteSwitch(handle, "Gft1208TrigInputWrite", value, &GftSimulatedDevice::triggerInput);
}

int32_t Gft1208TrigModeRead(GftHandle handle, int32_t* value)
{
    return ReadSetting(handle, "Gft1208TrigModeRead", value, &GftSimulatedDevice::triggerMode);
}

int32_t Gft1208TrigModeWrite(GftHandle handle, int32_t value)
{
    return WriteSwitch(handle, "Gft1208TrigModeWrite", value, &GftSimulatedDevice::triggerMode);
}

int32_t Gft1208TrigOutputRead(GftHandle handle, int32_t* value)
{
    return ReadSetting(handle, "Gft1208TrigOutputRead", value, &GftSimulatedDevice::triggerOutput);
}

int32_t Gft1208TrigOutputWrite(GftHandle handle, int32_t value)
{
    return WriteSwitch(handle, "Gft1208TrigOutputWrite", value, &GftSimulatedDevice::triggerOutput);
}

int32_t Gft1208TrigSourceRead(GftHandle handle, int32_t* value)
{
    return ReadSetting(handle, "Gft1208TrigSourceRead", value, &GftSimulatedDevice::triggerSource);
}

int32_t Gft1208TrigSourceWrite(GftHandle handle, int32_t value)
{
    return WriteSwitch(handle, "Gft1208TrigSourceWrite", value, &GftSimulatedDevice::triggerSource);
}

} // extern "C"

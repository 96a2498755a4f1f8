#include "ProbeInstrument.h"

#include "RecordingSettings.h"
#include "ScriptedIdentity.h"
#include "Z_Property.h"

namespace {
ScriptedIdentity::Record ProbeRecord(int32_t channels)
{
    ScriptedIdentity::Record record;
    record.handle = 77;
    record.serialNumber = 4242;
    record.model = "PROBE";
    record.modules = 2;
    record.channels = channels;
    return record;
}
} // namespace

ProbeInstrument::ProbeInstrument(int32_t channels, SettingsMaker settings)
    : ScriptedInstrument(
          std::make_unique<ScriptedIdentity>(ProbeRecord(channels)), nullptr,
          settings ? std::move(settings) : [] { return std::make_unique<RecordingSettings>(); })
{}

int32_t ProbeInstrument::LockSession()
{
    ++locks;
    return lockStatus;
}

int32_t ProbeInstrument::UnlockSession()
{
    ++unlocks;
    return 0;
}

bool ProbeInstrument::IsRetryStatus(int32_t)
{
    return retryAll;
}

int32_t ProbeInstrument::SetChScaleFactor(int32_t channel, double* value, Z_String*)
{
    ++calls;
    lastChannel = channel;
    written = *value;
    return answer;
}

int32_t ProbeInstrument::ChScaleFactor(int32_t channel, double* value, Z_String* text)
{
    ++calls;
    lastChannel = channel;
    *value = reading;
    *text = readingText;
    return answer;
}

int32_t ProbeInstrument::ThresholdRange(int32_t channel, Z_Property* out)
{
    ++calls;
    out->AddProperty("builder", channel);
    return answer;
}

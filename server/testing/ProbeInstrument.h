#pragma once

#include "ScriptedInstrument.h"

// A scripted instrument with settings (recording ones unless a test gives
// others), so the services' operations are the base's own, that counts its session locks and the calls of a
// few accessors (the channel scale factor pair, the threshold range
// builder), answers them with what a test set, and may call every status
// worth a retry.
class ProbeInstrument : public ScriptedInstrument
{
public:
    explicit ProbeInstrument(int32_t channels = 2, SettingsMaker settings = nullptr);

    int32_t LockSession() override;
    int32_t UnlockSession() override;
    bool IsRetryStatus(int32_t status) override;
    int32_t SetChScaleFactor(int32_t channel, double* value, Z_String* text) override;
    int32_t ChScaleFactor(int32_t channel, double* value, Z_String* text) override;
    int32_t ThresholdRange(int32_t channel, Z_Property* out) override;

    int locks = 0;
    int unlocks = 0;
    int calls = 0;
    int32_t lockStatus = 0;
    int32_t answer = 0;
    bool retryAll = false;
    int32_t lastChannel = 0;
    double written = 0.0;
    double reading = 0.0;
    Z_String readingText;
};

#pragma once

#include "MvAttributes.h"
#include "MvVisaTypes.h"

#include <QFunctionPointer>
#include <QString>

#include <cstdint>
#include <functional>

// The IVI engine ("niivi", else "ivi") and the IviScope class driver
// ("IviScope"), loaded by name on first use, once per process under a
// mutex: each "lib<name>.so" is sought in the folder of the server library,
// then on the system path. A call whose library or entry is missing answers
// the load's status: the engine's 0xBFFA0000; the class driver's
// 0xBFFA002E when it is missing, 0xBFFA0009 when it lacks a required entry
// (it is released then) or for an optional call it lacks (GetError,
// GetChannelName). Tests replace the opening through the seam.
class IS_IviLibraries
{
public:
    static constexpr ViStatus EngineNotLoaded = static_cast<ViStatus>(0xBFFA0000u);
    static constexpr ViStatus FunctionNotFound = static_cast<ViStatus>(0xBFFA0009u);
    static constexpr ViStatus ClassDriverNotLoaded = static_cast<ViStatus>(0xBFFA002Eu);

    // open(name) says whether the library of that base name is there;
    // resolve(name, entry) gives the entry, null when missing; release(name)
    // unloads it.
    struct Seam
    {
        std::function<bool(const QString&)> open;
        std::function<QFunctionPointer(const QString&, const char*)> resolve;
        std::function<void(const QString&)> release;
    };
    // Forgets what was loaded; the next call loads through the seam (the
    // default one for an empty seam).
    static void SetSeam(Seam seam);
    static void ResetSeam();

    // Loads once; the statuses of the two libraries.
    static ViStatus EngineStatus();
    static ViStatus ClassDriverStatus();
    // The engine's name that was loaded ("niivi" or "ivi"), empty if none.
    static QString EngineName();

    // The class driver.
    static ViStatus InitWithOptions(ViConstString name, ViBoolean idQuery, ViBoolean reset,
                                    ViConstString options, ViSession* session);
    static ViStatus LockSession(ViSession session);
    static ViStatus UnlockSession(ViSession session);
    static ViStatus Close(ViSession session);
    static ViStatus GetSpecificDriverCHandle(ViSession session, ViSession* specific);
    static ViStatus GetAttributeViInt32(ViSession session, ViConstString channel, ViAttr id, ViInt32* value);
    static ViStatus GetAttributeViReal64(ViSession session, ViConstString channel, ViAttr id,
                                         ViReal64* value);
    static ViStatus GetAttributeViString(ViSession session, ViConstString channel, ViAttr id, ViInt32 size,
                                         ViChar* value);
    static ViStatus GetAttributeViBoolean(ViSession session, ViConstString channel, ViAttr id,
                                          ViBoolean* value);
    static ViStatus SetAttributeViInt32(ViSession session, ViConstString channel, ViAttr id, ViInt32 value);
    static ViStatus SetAttributeViReal64(ViSession session, ViConstString channel, ViAttr id, ViReal64 value);
    static ViStatus SetAttributeViString(ViSession session, ViConstString channel, ViAttr id,
                                         ViConstString value);
    static ViStatus SetAttributeViBoolean(ViSession session, ViConstString channel, ViAttr id,
                                          ViBoolean value);
    static ViStatus Abort(ViSession session);
    static ViStatus ConfigureTriggerModifier(ViSession session, ViInt32 modifier);
    static ViStatus ConfigureTrigger(ViSession session, ViInt32 type, ViReal64 holdoff);
    static ViStatus ConfigureInitiateContinuous(ViSession session, ViBoolean continuous);
    static ViStatus ConfigureAcquisitionType(ViSession session, ViInt32 type);
    static ViStatus ConfigureEdgeTriggerSource(ViSession session, ViConstString source, ViReal64 level,
                                               ViInt32 slope);
    static ViStatus ConfigureTriggerCoupling(ViSession session, ViInt32 coupling);
    static ViStatus SampleMode(ViSession session, ViInt32* mode);
    static ViStatus SampleRate(ViSession session, ViReal64* rate);
    static ViStatus ActualRecordLength(ViSession session, ViInt32* length);
    static ViStatus GetChannelName(ViSession session, ViInt32 index, ViInt32 size, ViChar* name);
    static ViStatus InitiateAcquisition(ViSession session);
    static ViStatus AcquisitionStatus(ViSession session, ViInt32* status);
    static ViStatus FetchWaveform(ViSession session, ViConstString channel, ViInt32 size, ViReal64* waveform,
                                  ViInt32* points, ViReal64* initialX, ViReal64* increment);
    static ViStatus ErrorMessage(ViSession session, ViStatus status, ViChar* message);
    static ViStatus ErrorQuery(ViSession session, ViInt32* code, ViChar* message);
    static ViStatus GetError(ViSession session, ViStatus* code, ViInt32 size, ViChar* message);

    // The engine.
    static ViStatus WriteInstrData(ViSession specific, ViConstString command);
    static ViStatus ReadInstrData(ViSession specific, ViInt32 maximum, ViChar* buffer, ViInt32* count);
    static ViStatus GetChannelIndex(ViSession session, ViConstString name, ViInt32* index);
    static ViStatus GetNthChannelString(ViSession session, ViInt32 index, ViConstString* name);
    static ViStatus GetAttributeType(ViSession session, ViAttr id, ViInt32* type);
    static ViStatus GetAttributeFlags(ViSession session, ViAttr id, ViInt32* flags);
    static ViStatus GetAttributeRepCapName(ViSession session, ViAttr id, ViConstString* name);
    static ViStatus GetAttrRangeTable(ViSession session, ViConstString channel, ViAttr id,
                                      IviRangeTable** table);
    static ViStatus CoerceChannelName(ViSession session, ViConstString name, ViConstString* coerced);
};

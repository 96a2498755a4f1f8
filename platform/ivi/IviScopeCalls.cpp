#include "IviScopeDriver.h"

#include "IviCLocaleScope.h"
#include "IviScopeModel.h"
#include "IviSimulation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// The class driver's C functions (libIviScope.so): each checks its pointers
// and runs on the session's scope through the engine's registry. The calls
// that act on the scope go into its transcript as "function argument ...".

namespace {

std::string Text(double value)
{
    char text[40];
    const IviCLocaleScope cLocale;
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Words(std::initializer_list<std::string> words)
{
    std::string line;
    for (const std::string& word : words) {
        if (word.empty()) {
            continue;
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    return line;
}

std::string Channel(ViConstString channel)
{
    return channel == nullptr ? std::string() : std::string(channel);
}

template <typename Run>
ViStatus Act(ViSession vi, const char* function, const std::string& arguments, Run run)
{
    return IviSimulation::Call(vi, function, [&](IviScopeModel& model) {
        model.Note(Words({function, arguments}));
        return run(model);
    });
}

// Copies a text into a caller's buffer, cut to its size.
ViStatus Copy(const std::string& text, ViInt32 size, ViChar* buffer)
{
    if (buffer == nullptr || size <= 0) {
        return buffer == nullptr ? IVISIM_ERROR_NULL_POINTER : IVISIM_ERROR_INVALID_VALUE;
    }
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return IVISIM_SUCCESS;
}

template <typename Value>
ViStatus GetNumber(ViSession vi, const char* function, ViConstString channel, ViAttr id, ViInt32 type,
                   Value* value)
{
    if (value == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, function, [&](IviScopeModel& model) {
        ViReal64 number = 0.0;
        const ViStatus status = model.GetNumber(channel, id, type, &number);
        if (status == IVISIM_SUCCESS) {
            *value = static_cast<Value>(number);
        }
        return status;
    });
}

ViStatus SetNumber(ViSession vi, const char* function, ViConstString channel, ViAttr id, ViInt32 type,
                   ViReal64 value)
{
    return Act(vi, function, Words({std::to_string(id), Channel(channel), Text(value)}),
               [&](IviScopeModel& model) { return model.SetNumber(channel, id, type, value); });
}

} // namespace

ViStatus IviScope_InitWithOptions(ViRsrc logicalName, ViBoolean /*idQuery*/, ViBoolean /*reset*/,
                                  ViConstString /*options*/, ViSession* vi)
{
    return IviSimulation::Open(logicalName, vi);
}

ViStatus IviScope_close(ViSession vi)
{
    return IviSimulation::Close(vi);
}

ViStatus IviScope_LockSession(ViSession vi, ViBoolean* callerHasLock)
{
    return IviSimulation::Lock(vi, callerHasLock);
}

ViStatus IviScope_UnlockSession(ViSession vi, ViBoolean* callerHasLock)
{
    return IviSimulation::Unlock(vi, callerHasLock);
}

ViStatus IviScope_GetSpecificDriverCHandle(ViSession vi, ViSession* specificVi)
{
    if (specificVi == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_GetSpecificDriverCHandle", [&](IviScopeModel&) {
        return IviSimulation::SpecificSession(vi, specificVi);
    });
}

ViStatus IviScope_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                      ViInt32* value)
{
    return GetNumber(vi, "IviScope_GetAttributeViInt32", channelName, attributeId, IVISIM_TYPE_INT32, value);
}

ViStatus IviScope_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                       ViReal64* value)
{
    return GetNumber(vi, "IviScope_GetAttributeViReal64", channelName, attributeId, IVISIM_TYPE_REAL64,
                     value);
}

ViStatus IviScope_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                        ViBoolean* value)
{
    return GetNumber(vi, "IviScope_GetAttributeViBoolean", channelName, attributeId, IVISIM_TYPE_BOOLEAN,
                     value);
}

ViStatus IviScope_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                       ViInt32 bufferSize, ViChar value[])
{
    if (value == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_GetAttributeViString", [&](IviScopeModel& model) {
        std::string text;
        const ViStatus status = model.GetText(channelName, attributeId, &text);
        return status == IVISIM_SUCCESS ? Copy(text, bufferSize, value) : status;
    });
}

ViStatus IviScope_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                      ViInt32 value)
{
    return SetNumber(vi, "IviScope_SetAttributeViInt32", channelName, attributeId, IVISIM_TYPE_INT32, value);
}

ViStatus IviScope_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                       ViReal64 value)
{
    return SetNumber(vi, "IviScope_SetAttributeViReal64", channelName, attributeId, IVISIM_TYPE_REAL64,
                     value);
}

ViStatus IviScope_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                        ViBoolean value)
{
    return SetNumber(vi, "IviScope_SetAttributeViBoolean", channelName, attributeId, IVISIM_TYPE_BOOLEAN,
                     value);
}

ViStatus IviScope_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                       ViConstString value)
{
    if (value == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return Act(vi, "IviScope_SetAttributeViString",
               Words({std::to_string(attributeId), Channel(channelName), value}),
               [&](IviScopeModel& model) { return model.SetText(channelName, attributeId, value); });
}

ViStatus IviScope_Abort(ViSession vi)
{
    return Act(vi, "IviScope_Abort", std::string(), [](IviScopeModel& model) { return model.Abort(); });
}

ViStatus IviScope_ConfigureTriggerModifier(ViSession vi, ViInt32 modifier)
{
    return Act(vi, "IviScope_ConfigureTriggerModifier", Text(modifier),
               [&](IviScopeModel& model) { return model.ConfigureTriggerModifier(modifier); });
}

ViStatus IviScope_ConfigureTrigger(ViSession vi, ViInt32 triggerType, ViReal64 holdoff)
{
    return Act(vi, "IviScope_ConfigureTrigger", Words({Text(triggerType), Text(holdoff)}),
               [&](IviScopeModel& model) { return model.ConfigureTrigger(triggerType, holdoff); });
}

ViStatus IviScope_ConfigureInitiateContinuous(ViSession vi, ViBoolean continuous)
{
    return Act(vi, "IviScope_ConfigureInitiateContinuous", Text(continuous),
               [&](IviScopeModel& model) { return model.ConfigureInitiateContinuous(continuous); });
}

ViStatus IviScope_ConfigureAcquisitionType(ViSession vi, ViInt32 acquisitionType)
{
    return Act(vi, "IviScope_ConfigureAcquisitionType", Text(acquisitionType),
               [&](IviScopeModel& model) { return model.ConfigureAcquisitionType(acquisitionType); });
}

ViStatus IviScope_ConfigureEdgeTriggerSource(ViSession vi, ViConstString source, ViReal64 level,
                                             ViInt32 slope)
{
    return Act(vi, "IviScope_ConfigureEdgeTriggerSource", Words({Channel(source), Text(level), Text(slope)}),
               [&](IviScopeModel& model) { return model.ConfigureEdgeTriggerSource(source, level, slope); });
}

ViStatus IviScope_ConfigureTriggerCoupling(ViSession vi, ViInt32 coupling)
{
    return Act(vi, "IviScope_ConfigureTriggerCoupling", Text(coupling),
               [&](IviScopeModel& model) { return model.ConfigureTriggerCoupling(coupling); });
}

ViStatus IviScope_SampleMode(ViSession vi, ViInt32* sampleMode)
{
    if (sampleMode == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_SampleMode",
                               [&](IviScopeModel& model) { return model.SampleMode(sampleMode); });
}

ViStatus IviScope_SampleRate(ViSession vi, ViReal64* sampleRate)
{
    if (sampleRate == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_SampleRate",
                               [&](IviScopeModel& model) { return model.SampleRate(sampleRate); });
}

ViStatus IviScope_ActualRecordLength(ViSession vi, ViInt32* recordLength)
{
    if (recordLength == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_ActualRecordLength",
                               [&](IviScopeModel& model) { return model.RecordLength(recordLength); });
}

ViStatus IviScope_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[])
{
    if (name == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_GetChannelName", [&](IviScopeModel& model) {
        ViConstString found = nullptr;
        const ViStatus status = model.ChannelName(index, &found);
        return status == IVISIM_SUCCESS ? Copy(found, bufferSize, name) : status;
    });
}

ViStatus IviScope_InitiateAcquisition(ViSession vi)
{
    return Act(vi, "IviScope_InitiateAcquisition", std::string(),
               [](IviScopeModel& model) { return model.Initiate(); });
}

ViStatus IviScope_AcquisitionStatus(ViSession vi, ViInt32* status)
{
    if (status == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_AcquisitionStatus",
                               [&](IviScopeModel& model) { return model.Status(status); });
}

ViStatus IviScope_FetchWaveform(ViSession vi, ViConstString channelName, ViInt32 arraySize,
                                ViReal64 waveform[], ViInt32* actualPoints, ViReal64* initialX,
                                ViReal64* xIncrement)
{
    return IviSimulation::Call(vi, "IviScope_FetchWaveform", [&](IviScopeModel& model) {
        return model.Fetch(channelName, arraySize, waveform, actualPoints, initialX, xIncrement);
    });
}

ViStatus IviScope_error_message(ViSession /*vi*/, ViStatus status, ViChar message[])
{
    return Copy(IviSimulation::Description(status), 256, message);
}

ViStatus IviScope_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[])
{
    if (errorCode == nullptr || errorMessage == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "IviScope_error_query", [&](IviScopeModel& model) {
        std::string text;
        model.ErrorQuery(errorCode, &text);
        return Copy(text, 256, errorMessage);
    });
}

ViStatus IviScope_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[])
{
    if (errorCode == nullptr || description == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    // A buffer that takes no text refuses the read before it clears the
    // error: the error is still there for a read that can take it.
    if (bufferSize <= 0) {
        return IVISIM_ERROR_INVALID_VALUE;
    }
    std::string text;
    *errorCode = IviSimulation::TakePendingError(vi, &text);
    return Copy(text, bufferSize, description);
}

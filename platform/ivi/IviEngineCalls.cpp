#include "IviEngine.h"

#include "IviScopeModel.h"
#include "IviSimulation.h"

// The engine's C functions (built into libivi.so and, under the name tried
// first, libniivi.so): each checks its pointers and runs on the session's
// scope through the registry.

ViStatus Ivi_WriteInstrData(ViSession vi, ViConstString command)
{
    return IviSimulation::Call(vi, "Ivi_WriteInstrData",
                               [=](IviScopeModel& model) { return model.Write(command); });
}

ViStatus Ivi_ReadInstrData(ViSession vi, ViInt32 numberBytes, ViChar buffer[], ViInt32* bytesRead)
{
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    return IviSimulation::Call(vi, "Ivi_ReadInstrData", [=](IviScopeModel& model) {
        return model.Read(numberBytes, buffer, bytesRead);
    });
}

ViStatus Ivi_GetChannelIndex(ViSession vi, ViConstString channelName, ViInt32* index)
{
    if (index == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "Ivi_GetChannelIndex",
                               [=](IviScopeModel& model) { return model.ChannelIndex(channelName, index); });
}

ViStatus Ivi_GetNthChannelString(ViSession vi, ViInt32 index, ViConstString* channelName)
{
    if (channelName == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "Ivi_GetNthChannelString",
                               [=](IviScopeModel& model) { return model.ChannelName(index, channelName); });
}

ViStatus Ivi_CoerceChannelName(ViSession vi, ViConstString channelName, ViConstString* coercedName)
{
    if (coercedName == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "Ivi_CoerceChannelName", [=](IviScopeModel& model) {
        return model.CoerceChannel(channelName, coercedName);
    });
}

ViStatus Ivi_GetAttributeType(ViSession vi, ViAttr attributeId, ViInt32* type)
{
    if (type == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "Ivi_GetAttributeType", [=](IviScopeModel& model) {
        return model.Facts(attributeId, type, nullptr, nullptr);
    });
}

ViStatus Ivi_GetAttributeFlags(ViSession vi, ViAttr attributeId, ViInt32* flags)
{
    if (flags == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "Ivi_GetAttributeFlags", [=](IviScopeModel& model) {
        return model.Facts(attributeId, nullptr, flags, nullptr);
    });
}

ViStatus Ivi_GetAttributeRepCapName(ViSession vi, ViAttr attributeId, ViConstString* repCapName)
{
    if (repCapName == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    return IviSimulation::Call(vi, "Ivi_GetAttributeRepCapName", [=](IviScopeModel& model) {
        return model.RepCapName(attributeId, repCapName);
    });
}

ViStatus Ivi_GetAttrRangeTable(ViSession vi, ViConstString channelName, ViAttr attributeId,
                               IviRangeTablePtr* rangeTable)
{
    if (rangeTable == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    *rangeTable = nullptr;
    return IviSimulation::Call(vi, "Ivi_GetAttrRangeTable", [=](IviScopeModel& model) {
        return model.RangeTable(channelName, attributeId, rangeTable);
    });
}

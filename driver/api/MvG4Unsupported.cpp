// The IVI function-generator entries the generator does not support: the
// frame and the listed NaN checks, then MORVANE_ERROR_NOT_SUPPORTED. None
// reads its other arguments.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "DDrLog.h"
#include "MvDrvG4.h"
#include "MvG4Frame.h"
#include "MvStatusCodes.h"

namespace {

// The frame; the first NaN among (value, position) pairs answers its
// position's parameter error.
ViStatus Unsupported(ViSession vi, const char* name,
                     std::initializer_list<std::pair<double, int32_t>> reals = {})
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(%s)(0x%x)\n", name, vi);
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument&) {
        for (const auto& [value, position] : reals) {
            if (std::isnan(value)) {
                return DDrStatus(MvDrvFrame::ParameterError(position));
            }
        }
        return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    });
}

} // namespace

ViStatus MvG4_revision_query(ViSession vi, ViChar[], ViChar[])
{
    return Unsupported(vi, "revision_query");
}

ViStatus MvG4_error_query(ViSession vi, ViInt32*, ViChar[])
{
    return Unsupported(vi, "error_query");
}

ViStatus MvG4_error_message(ViSession vi, ViStatus, ViChar[])
{
    return Unsupported(vi, "error_message");
}

ViStatus MvG4_ResetWithDefaults(ViSession vi)
{
    return Unsupported(vi, "ResetWithDefaults");
}

ViStatus MvG4_Disable(ViSession vi)
{
    return Unsupported(vi, "Disable");
}

ViStatus MvG4_ResetInterchangeCheck(ViSession vi)
{
    return Unsupported(vi, "ResetInterchangeCheck");
}

ViStatus MvG4_InvalidateAllAttributes(ViSession vi)
{
    return Unsupported(vi, "InvalidateAllAttributes");
}

ViStatus MvG4_ClearInterchangeWarnings(ViSession vi)
{
    return Unsupported(vi, "ClearInterchangeWarnings");
}

ViStatus MvG4_GetNextInterchangeWarning(ViSession vi, ViInt32, ViChar[])
{
    return Unsupported(vi, "GetNextInterchangeWarning");
}

ViStatus MvG4_GetNextCoercionRecord(ViSession vi, ViInt32, ViChar[])
{
    return Unsupported(vi, "GetNextCoercionRecord");
}

ViStatus MvG4_GetError(ViSession vi, ViStatus*, ViInt32, ViChar[])
{
    return Unsupported(vi, "GetError");
}

ViStatus MvG4_ClearError(ViSession vi)
{
    return Unsupported(vi, "ClearError");
}

ViStatus MvG4_LockSession(ViSession vi, ViBoolean*)
{
    return Unsupported(vi, "LockSession");
}

ViStatus MvG4_UnlockSession(ViSession vi, ViBoolean*)
{
    return Unsupported(vi, "UnlockSession");
}

ViStatus MvG4_GetSpecificDriverCHandle(ViSession vi, ViSession*)
{
    return Unsupported(vi, "GetSpecificDriverCHandle");
}

ViStatus MvG4_GetSpecificDriverIUnknownPtr(ViSession vi, ViAddr)
{
    return Unsupported(vi, "GetSpecificDriverIUnknownPtr");
}

ViStatus MvG4_ConfigureTriggerSource(ViSession vi, ViConstString, ViInt32)
{
    return Unsupported(vi, "ConfigureTriggerSource");
}

ViStatus MvG4_ConfigureBurstCount(ViSession vi, ViConstString, ViInt32)
{
    return Unsupported(vi, "ConfigureBurstCount");
}

ViStatus MvG4_ConfigureAMEnabled(ViSession vi, ViConstString, ViBoolean)
{
    return Unsupported(vi, "ConfigureAMEnabled");
}

ViStatus MvG4_ConfigureAMSource(ViSession vi, ViConstString, ViInt32)
{
    return Unsupported(vi, "ConfigureAMSource");
}

ViStatus MvG4_ConfigureFMEnabled(ViSession vi, ViConstString, ViBoolean)
{
    return Unsupported(vi, "ConfigureFMEnabled");
}

ViStatus MvG4_ConfigureFMSource(ViSession vi, ViConstString, ViInt32)
{
    return Unsupported(vi, "ConfigureFMSource");
}

ViStatus MvG4_QueryArbSeqCapabilities(ViSession vi, ViInt32*, ViInt32*, ViInt32*, ViInt32*)
{
    return Unsupported(vi, "QueryArbSeqCapabilities");
}

ViStatus MvG4_CreatArbSequence(ViSession vi, ViInt32, ViInt32[], ViInt32[], ViInt32*)
{
    return Unsupported(vi, "CreatArbSequence");
}

ViStatus MvG4_ClearArbSequence(ViSession vi, ViInt32)
{
    return Unsupported(vi, "ClearArbSequence");
}

ViStatus MvG4_ClearArbMemory(ViSession vi)
{
    return Unsupported(vi, "ClearArbMemory");
}

ViStatus MvG4_ConfigureInternalTriggerRate(ViSession vi, ViReal64 rate)
{
    return Unsupported(vi, "ConfigureInternalTriggerRate", {{rate, 2}});
}

// Logged with its rate, unlike the other unsupported entries.
ViStatus MvG4_ConfigureSampleRate(ViSession vi, ViReal64 sampleRate)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureSampleRate)(0x%x, %f)\n", vi, sampleRate);
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument&) {
        return DDrStatus(std::isnan(sampleRate) ? VI_ERROR_PARAMETER2 : MORVANE_ERROR_NOT_SUPPORTED);
    });
}

ViStatus MvG4_ConfigureArbFrequency(ViSession vi, ViConstString, ViReal64 frequency)
{
    return Unsupported(vi, "ConfigureArbFrequency", {{frequency, 3}});
}

ViStatus MvG4_ConfigureAMInternal(ViSession vi, ViReal64 depth, ViInt32, ViReal64 frequency)
{
    return Unsupported(vi, "ConfigureAMInternal", {{depth, 2}, {frequency, 4}});
}

ViStatus MvG4_ConfigureFMInternal(ViSession vi, ViReal64 deviation, ViInt32, ViReal64 frequency)
{
    return Unsupported(vi, "ConfigureFMInternal", {{deviation, 2}, {frequency, 4}});
}

ViStatus MvG4_ConfigureArbSequence(ViSession vi, ViConstString, ViInt32, ViReal64 gain, ViReal64 offset)
{
    return Unsupported(vi, "ConfigureArbSequence", {{gain, 4}, {offset, 5}});
}

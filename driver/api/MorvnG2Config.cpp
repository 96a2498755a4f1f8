// The second-generation generator functions that set and read the
// generation rate, clock, mode, memory, outputs and trigger. A setting is
// stored, the instrument's Update makes the settings coherent (its errors
// are kept, its warnings not) and the values read back tell whether the
// request was adapted.
#include <algorithm>
#include <cmath>

#include "AWgChannelSetupA.h"
#include "AWgInstr.h"
#include "AWgTimebaseSetupStd.h"
#include "AWgTriggerSetupStd.h"
#include "DDrLog.h"
#include "MvDrvFrame.h"
#include "MvDrvG2.h"
#include "MvDrvLayer.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"
#include "UTlFunc.h"

namespace {

using Generator = LockedInstrumentPtrT<AWgInstr>;

constexpr double G2ReadBackTolerance = 1e-15;

bool G2Same(double read, double asked)
{
    return std::fabs(read - asked) <= G2ReadBackTolerance;
}

// The warning of an adapted value, unless the status already says more.
void G2MarkAdapted(DDrStatus& status, bool adapted)
{
    if (adapted &&
        static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(MORVANE_WARN_SETUP_ADAPTED)) {
        status = MORVANE_WARN_SETUP_ADAPTED;
    }
}

// Runs the instrument's Update and reads back: the status of a
// configuration function.
template <typename ReadBack> DDrStatus G2Configured(AWgInstr& instrument, ReadBack adapted)
{
    DDrStatus status;
    MvDrv_UpdateKeepingErrors(instrument, status);
    G2MarkAdapted(status, adapted());
    return status;
}

DDrStatus G2CheckChannel(const AWgInstr& instrument, int32_t channel)
{
    return channel >= 1 && channel <= instrument.MvDrv_getNumberOfChannels() ? DDrStatus()
                                                                             : DDrStatus(VI_ERROR_PARAMETER2);
}

} // namespace

ViStatus MorvnG2_configHorizontal(ViSession handle, ViReal64 sampInterval, ViReal64 delay,
                                  ViReal64 trigPosition)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_configHorizontal(0x%x, %f, %f, %f)\n", handle,
              sampInterval, delay, trigPosition);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        const double values[] = {sampInterval, delay, trigPosition};
        for (int32_t index = 0; index < 3; ++index) {
            if (UTlFunc::IsNan(values[index])) {
                return DDrStatus(MvDrvFrame::ParameterError(index + 2));
            }
        }
        AWgTimebaseSetupStd& timebase = *instrument.Get()->GetSetupOfTimebase();
        timebase.SetGenRate(
            static_cast<AWgTimebaseSetupA::GenRate>(timebase.ConvertTimetoGRate(sampInterval)));
        timebase.SetIntCkDelay(delay);
        timebase.SetTrigPos(trigPosition);
        return G2Configured(*instrument.Get(), [&] {
            return !G2Same(timebase.ConvertGRateToTime(timebase.GetGenRate()), sampInterval) ||
                   !G2Same(timebase.GetDelay(), delay) || !G2Same(timebase.GetTrigPos(), trigPosition);
        });
    });
}

ViStatus MorvnG2_getHorizontal(ViSession handle, ViReal64* sampInterval, ViReal64* delay,
                               ViReal64* trigPosition)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getHorizontal(0x%x, %p, %p, %p)\n", handle,
              static_cast<void*>(sampInterval), static_cast<void*>(delay), static_cast<void*>(trigPosition));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        const void* const outputs[] = {sampInterval, delay, trigPosition};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        const AWgTimebaseSetupStd& timebase = *instrument.Get()->GetSetupOfTimebase();
        *sampInterval = timebase.ConvertGRateToTime(timebase.GetGenRate());
        *delay = timebase.GetDelay();
        *trigPosition = timebase.GetTrigPos();
        return DDrStatus();
    });
}

ViStatus MorvnG2_configExtClock(ViSession handle, ViInt32 clockType, ViReal64 inputThreshold,
                                ViInt32 delayNbrClocks, ViReal64 inputFrequency, ViReal64 generationFrequency)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_configExtClock(0x%x, %d, %f, %d, %f, %f)\n", handle,
              clockType, inputThreshold, delayNbrClocks, inputFrequency, generationFrequency);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (UTlFunc::IsNan(inputThreshold)) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (UTlFunc::IsNan(inputFrequency)) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        if (UTlFunc::IsNan(generationFrequency)) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        AWgTimebaseSetupStd& timebase = *instrument.Get()->GetSetupOfTimebase();
        timebase.SetClockState(static_cast<AWgTimebaseSetupA::ClockState>(clockType));
        return G2Configured(*instrument.Get(), [&] { return timebase.GetClockState() != clockType; });
    });
}

ViStatus MorvnG2_getExtClock(ViSession handle, ViInt32* clockType, ViReal64* inputThreshold,
                             ViInt32* delayNbrClocks, ViReal64* inputFrequency, ViReal64* generationFrequency)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getExtClock(0x%x, %p, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(clockType), static_cast<void*>(inputThreshold),
              static_cast<void*>(delayNbrClocks), static_cast<void*>(inputFrequency),
              static_cast<void*>(generationFrequency));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        const void* const outputs[] = {clockType, inputThreshold, delayNbrClocks, inputFrequency,
                                       generationFrequency};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        const AWgTimebaseSetupStd& timebase = *instrument.Get()->GetSetupOfTimebase();
        *clockType = timebase.GetClockState();
        *inputThreshold = timebase.GetExtCkThreshold();
        *delayNbrClocks = timebase.GetExtCkDelay();
        *inputFrequency = timebase.GetExtCkRefFreq();
        *generationFrequency = timebase.GetExtGenFrequency();
        return DDrStatus();
    });
}

ViStatus MorvnG2_configMode(ViSession handle, ViInt32 mode, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_configMode(0x%x, %d, %d, 0x%x)\n", handle, mode, modifier,
              flags);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        AWgTimebaseSetupStd& timebase = *instrument.Get()->GetSetupOfTimebase();
        DDrStatus status = timebase.SetGenMode(mode);
        if (status.GetSeverity() <= 1) {
            // The setter takes a code beyond the modes as the nearest one, and
            // the acquisition must follow the mode that will be generated.
            const int32_t taken = std::clamp(mode, 0, AWgTimebaseSetupStd::NbrGenModes - 1);
            const bool acquiring = taken == 3 || taken == 4;
            instrument->GetSetupP(TRcInstr::SetupUser)->GetAcqSetup().SetAcqMode(acquiring ? 1 : 0);
            status.KeepWorse(instrument->TRcInstr::Update());
        }
        timebase.SetGenModeModif(modifier);
        timebase.SetGenModeFlags(flags);
        status.KeepWorse(instrument->Update());
        G2MarkAdapted(status, timebase.GetGenMode() != mode);
        G2MarkAdapted(status, timebase.GetGenModeModif() != modifier);
        G2MarkAdapted(status, timebase.GetGenModeFlags() != flags);
        return status;
    });
}

ViStatus MorvnG2_getMode(ViSession handle, ViInt32* mode, ViInt32* modifier, ViInt32* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getMode(0x%x, %p, %p, %p)\n", handle,
              static_cast<void*>(mode), static_cast<void*>(modifier), static_cast<void*>(flags));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        const void* const outputs[] = {mode, modifier, flags};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        const AWgTimebaseSetupStd& timebase = *instrument.Get()->GetSetupOfTimebase();
        *mode = timebase.GetGenMode();
        *modifier = timebase.GetGenModeModif();
        *flags = timebase.GetGenModeFlags();
        return DDrStatus();
    });
}

ViStatus MorvnG2_configMemory(ViSession handle, ViInt32 nbrSamples, ViInt32 nbrSegments)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_configMemory(0x%x, %d, %d)\n", handle, nbrSamples,
              nbrSegments);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        AWgTimebaseSetupStd& timebase = *instrument.Get()->GetSetupOfTimebase();
        timebase.SetNomSamples(nbrSamples);
        timebase.SetNomSegments(nbrSegments);
        return G2Configured(*instrument.Get(), [&] {
            return timebase.GetNomSamples() != nbrSamples || timebase.GetNomSegments() != nbrSegments;
        });
    });
}

ViStatus MorvnG2_getMemory(ViSession handle, ViInt32* nbrSamples, ViInt32* nbrSegments)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getMemory(0x%x, %p, %p)\n", handle,
              static_cast<void*>(nbrSamples), static_cast<void*>(nbrSegments));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        const void* const outputs[] = {nbrSamples, nbrSegments};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        *nbrSamples = instrument->GetSetupOfTimebase()->GetNomSamples();
        *nbrSegments = instrument->GetSetupOfTimebase()->GetNomSegments();
        return DDrStatus();
    });
}

ViStatus MorvnG2_configVertical(ViSession handle, ViInt32 channel, ViReal64 fullScale, ViReal64 offset,
                                ViInt32 coupling, ViInt32 filter)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_configVertical(0x%x, %d, %f, %f, %d, %d)\n", handle,
              channel, fullScale, offset, coupling, filter);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (const DDrStatus wrong = G2CheckChannel(*instrument.Get(), channel);
            wrong.GetCode() != VI_SUCCESS) {
            return wrong;
        }
        if (UTlFunc::IsNan(fullScale)) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (UTlFunc::IsNan(offset)) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        AWgChannelSetupA& setup = *instrument.Get()->GetSetupOfChannel(channel);
        setup.SetFullScale(fullScale);
        setup.SetOffset(offset);
        setup.SetCoupling(coupling);
        setup.SetFilter(filter);
        return G2Configured(*instrument.Get(), [&] {
            return !G2Same(setup.GetFullScale(), fullScale) || !G2Same(setup.GetOffset(), offset) ||
                   setup.GetCoupling() != coupling || setup.GetFilter() != filter;
        });
    });
}

ViStatus MorvnG2_getVertical(ViSession handle, ViInt32 channel, ViReal64* fullScale, ViReal64* offset,
                             ViInt32* coupling, ViInt32* filter)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getVertical(0x%x, %d, %p, %p, %p, %p)\n", handle, channel,
              static_cast<void*>(fullScale), static_cast<void*>(offset), static_cast<void*>(coupling),
              static_cast<void*>(filter));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (const DDrStatus wrong = G2CheckChannel(*instrument.Get(), channel);
            wrong.GetCode() != VI_SUCCESS) {
            return wrong;
        }
        const void* const outputs[] = {fullScale, offset, coupling, filter};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 3); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        const AWgChannelSetupA& setup = *instrument.Get()->GetSetupOfChannel(channel);
        *fullScale = setup.GetFullScale();
        *offset = setup.GetOffset();
        *coupling = setup.GetCoupling();
        *filter = setup.GetFilter();
        return DDrStatus();
    });
}

ViStatus MorvnG2_configTrigClass(ViSession handle, ViInt32 trigClass, ViInt32 sourcePattern,
                                 ViInt32 validatePattern, ViInt32 holdType, ViReal64 holdValue1,
                                 ViReal64 holdValue2)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_configTrigClass(0x%x, %d, %d, %d, %d, %f, %f)\n", handle,
              trigClass, sourcePattern, validatePattern, holdType, holdValue1, holdValue2);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (UTlFunc::IsNan(holdValue1)) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        if (UTlFunc::IsNan(holdValue2)) {
            return DDrStatus(VI_ERROR_PARAMETER7);
        }
        AWgTriggerSetupStd& trigger = *instrument.Get()->GetSetupOfTrigger();
        trigger.SetTrigClass(0);
        trigger.SetTrigSrcPattern(sourcePattern);
        return G2Configured(*instrument.Get(), [&] {
            return trigger.GetTrigClass() != 0 || trigger.GetTrigSourcePattern() != sourcePattern;
        });
    });
}

ViStatus MorvnG2_getTrigClass(ViSession handle, ViInt32* trigClass, ViInt32* sourcePattern,
                              ViInt32* validatePattern, ViInt32* holdType, ViReal64* holdValue1,
                              ViReal64* holdValue2)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getTrigClass(0x%x, %p, %p, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(trigClass), static_cast<void*>(sourcePattern),
              static_cast<void*>(validatePattern), static_cast<void*>(holdType),
              static_cast<void*>(holdValue1), static_cast<void*>(holdValue2));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        const void* const outputs[] = {trigClass, sourcePattern, validatePattern,
                                       holdType,  holdValue1,    holdValue2};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        const AWgTriggerSetupStd& trigger = *instrument.Get()->GetSetupOfTrigger();
        *trigClass = trigger.GetTrigClass();
        *sourcePattern = trigger.GetTrigSourcePattern();
        *validatePattern = 0;
        *holdType = 0;
        *holdValue1 = 0.0;
        *holdValue2 = 0.0;
        return DDrStatus();
    });
}

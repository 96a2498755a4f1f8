// The digitizer configuration functions that reach the operations every
// digitizer instrument has.
#include <cmath>

#include "DDrInstrD1.h"
#include "DDrLog.h"
#include "MvDrvD1Config.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFrame.h"
#include "MvDrvSetupAttributes.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "UTlFunc.h"

namespace {

using Digitizer = LockedInstrumentPtrT<DDrInstrD1>;

// Keeps nothing to say beside a status at or above the adaptation warning
// (an error or a later warning).
void MarkAdapted(DDrStatus& status)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(MORVANE_WARN_SETUP_ADAPTED)) {
        status = MORVANE_WARN_SETUP_ADAPTED;
    }
}

// The threshold in force stands for the one asked for when it lies within a
// tiny share of it. That share of an infinite request is infinite too, while
// the threshold in force never is: such a request was adapted.
bool ThresholdDiffers(double coherent, double requested)
{
    return std::isinf(requested) || std::abs(coherent - requested) > 1e-15 * std::abs(requested);
}

} // namespace

ViStatus MorvnD1_configVertical(ViSession handle, ViInt32 channel, ViReal64 fullScale, ViReal64 offset,
                                ViInt32 coupling, ViInt32 bandwidth)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configVertical(0x%x, %d, %f, %f, %d, %d)\n", handle,
              channel, fullScale, offset, coupling, bandwidth);
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        if (UTlFunc::IsNan(fullScale)) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (UTlFunc::IsNan(offset)) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        return instrument->MvDrvD1_configVertical(channel, fullScale, offset, coupling, bandwidth);
    });
}

ViStatus MorvnD1_getVertical(ViSession handle, ViInt32 channel, ViReal64* fullScale, ViReal64* offset,
                             ViInt32* coupling, ViInt32* bandwidth)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getVertical(0x%x, %d, %p, %p, %p, %p)\n", handle, channel,
              static_cast<void*>(fullScale), static_cast<void*>(offset), static_cast<void*>(coupling),
              static_cast<void*>(bandwidth));
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        return instrument->MvDrvD1_getVertical(channel, fullScale, offset, coupling, bandwidth);
    });
}

ViStatus MorvnD1_configHorizontal(ViSession handle, ViReal64 sampInterval, ViReal64 delay)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configHorizontal(0x%x, %g, %g)\n", handle, sampInterval,
              delay);
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        if (UTlFunc::IsNan(sampInterval)) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (UTlFunc::IsNan(delay)) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return instrument->MvDrvD1_configHorizontal(sampInterval, delay);
    });
}

ViStatus MorvnD1_getHorizontal(ViSession handle, ViReal64* sampInterval, ViReal64* delay)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getHorizontal(0x%x, %p, %p)\n", handle,
              static_cast<void*>(sampInterval), static_cast<void*>(delay));
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        const void* const outputs[] = {sampInterval, delay};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return instrument->MvDrvD1_getHorizontal(sampInterval, delay);
    });
}

ViStatus MorvnD1_configMemoryEx(ViSession handle, ViUInt32 samplesHigh, ViUInt32 samplesLow, ViInt32 segments,
                                ViInt32 banks, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configMemoryEx(0x%x, %d, %d, %d, %d, %d)\n", handle,
              samplesHigh, samplesLow, segments, banks, flags);
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        return instrument->MvDrvD1_configMemoryEx(samplesHigh, samplesLow, segments, banks, flags);
    });
}

ViStatus MorvnD1_configMemory(ViSession handle, ViInt32 samples, ViInt32 segments)
{
    constexpr ViInt32 KeepBanks = static_cast<ViInt32>(0x80000000u);
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configMemory(0x%x, %d, %d)\n", handle, samples, segments);
    return MvDrvFrame::Refuse(
        MorvnD1_configMemoryEx(handle, 0, static_cast<ViUInt32>(samples), segments, KeepBanks, 0));
}

ViStatus MorvnD1_getMemoryEx(ViSession handle, ViUInt32* samplesHigh, ViUInt32* samplesLow, ViInt32* segments,
                             ViInt32* banks, ViInt32* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getMemoryEx(0x%x, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(samplesHigh), static_cast<void*>(samplesLow), static_cast<void*>(segments),
              static_cast<void*>(banks));
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        const void* const outputs[] = {samplesHigh, samplesLow, segments, banks, flags};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return instrument->MvDrvD1_getMemoryEx(samplesHigh, samplesLow, segments, banks, flags);
    });
}

// More samples than 32 signed bits hold read as the largest such number,
// with the adaptation warning.
ViStatus MorvnD1_getMemory(ViSession handle, ViInt32* samples, ViInt32* segments)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getMemory(0x%x, %p, %p)\n", handle,
              static_cast<void*>(samples), static_cast<void*>(segments));
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        const void* const outputs[] = {samples, segments};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        uint32_t high = 0;
        uint32_t low = 0;
        int32_t banks = 0;
        int32_t flags = 0;
        DDrStatus status = instrument->MvDrvD1_getMemoryEx(&high, &low, segments, &banks, &flags);
        const uint64_t wide = (static_cast<uint64_t>(high) << 32) | low;
        *samples = UTlFunc::Clip_u64Tos32(wide);
        if (wide > static_cast<uint64_t>(INT32_MAX)) {
            MarkAdapted(status);
        }
        return status;
    });
}

ViStatus MorvnD1_configMode(ViSession handle, ViInt32 mode, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configMode(0x%x, %d, %d, %d)\n", handle, mode, modifier,
              flags);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr&, DDrInstr& instrument) {
        return static_cast<DDrInstrD1&>(instrument).MvDrvD1_configMode(mode, modifier, flags);
    });
}

ViStatus MorvnD1_getMode(ViSession handle, ViInt32* mode, ViInt32* modifier, ViInt32* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getMode(0x%x, %p, %p, %p)\n", handle,
              static_cast<void*>(mode), static_cast<void*>(modifier), static_cast<void*>(flags));
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        const void* const outputs[] = {mode, modifier, flags};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return instrument->MvDrvD1_getMode(mode, modifier, flags);
    });
}

// Searches on the user setup's timebase, which the search leaves as found.
// An instrument without a timebase answers without a status line, as the
// two external clock functions do.
ViStatus MorvnD1_bestSampInterval(ViSession handle, ViInt32 maxSamples, ViReal64 timeWindow,
                                  ViReal64* sampInterval, ViInt32* nominalSamples)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_bestSampInterval(0x%x, %d, %f, %p, %p)\n", handle,
              maxSamples, timeWindow, static_cast<void*>(sampInterval), static_cast<void*>(nominalSamples));
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr&) -> MvDrvFrame::Answer {
        if (UTlFunc::IsNan(timeWindow)) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        const void* const outputs[] = {sampInterval, nominalSamples};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 4); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
        if (timebase == nullptr) {
            return MvDrvFrame::Answer::Unlogged(MORVANE_ERROR_NOT_SUPPORTED);
        }
        // The largest number keeps its sign when widened: a negative one asks
        // for more samples than any memory holds.
        const uint64_t widest = static_cast<uint64_t>(static_cast<int64_t>(maxSamples));
        uint64_t nominal = 0;
        const DDrStatus status =
            TRcTbSetup::BestSampInterval(*timebase, widest, timeWindow, sampInterval, &nominal);
        *nominalSamples = UTlFunc::Clip_u64Tos32(nominal);
        return status;
    });
}

ViStatus MorvnD1_bestNominalSamples(ViSession handle, ViInt32* nominalSamples)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_bestNominalSamples(0x%x, %p)\n", handle,
              static_cast<void*>(nominalSamples));
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr&) {
        if (nominalSamples == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
        if (timebase == nullptr) {
            return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
        }
        *nominalSamples = UTlFunc::Clip_u64Tos32(timebase->MaxMemSamples());
        return DDrStatus(VI_SUCCESS);
    });
}

ViStatus MorvnD1_configChannelCombination(ViSession handle, ViInt32 converters, ViInt32 usedMask)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configChannelCombination(0x%x, %d, %d)\n", handle,
              converters, usedMask);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) {
        TRcLUVSetup& combination = digitizer.GetSetupP(TRcInstr::SetupUser)->GetLUVSetup();
        combination.SetChannelCombination(converters, usedMask);
        return MvDrvSetupAttributes::UpdateAndReadBack(instrument, [&] {
            int32_t coherentConverters = 0;
            int32_t coherentMask = 0;
            combination.GetChannelCombination(&coherentConverters, &coherentMask);
            return coherentConverters != converters || coherentMask != usedMask;
        });
    });
}

ViStatus MorvnD1_getChannelCombination(ViSession handle, ViInt32* converters, ViInt32* usedMask)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getChannelCombination(0x%x, %p, %p)\n", handle,
              static_cast<void*>(converters), static_cast<void*>(usedMask));
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr&) {
        const void* const outputs[] = {converters, usedMask};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        digitizer.GetSetupP(TRcInstr::SetupUser)->GetLUVSetup().GetChannelCombination(converters, usedMask);
        return DDrStatus(VI_SUCCESS);
    });
}

// The threshold is asked in millivolts and kept in volts; the frequencies
// count only for the clock types that take them from the input.
ViStatus MorvnD1_configExtClock(ViSession handle, ViInt32 clockType, ViReal64 inputThreshold,
                                ViInt32 delayNbrSamples, ViReal64 inputFrequency, ViReal64 sampFrequency)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configExtClock(0x%x, %d, %f, %d, %f, %f)\n", handle,
              clockType, inputThreshold, delayNbrSamples, inputFrequency, sampFrequency);
    return MvDrvDigitizing::Run(
        handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) -> MvDrvFrame::Answer {
            if (UTlFunc::IsNan(inputThreshold)) {
                return DDrStatus(VI_ERROR_PARAMETER3);
            }
            if (UTlFunc::IsNan(inputFrequency)) {
                return DDrStatus(VI_ERROR_PARAMETER5);
            }
            if (UTlFunc::IsNan(sampFrequency)) {
                return DDrStatus(VI_ERROR_PARAMETER6);
            }
            TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
            if (timebase == nullptr) {
                return MvDrvFrame::Answer::Unlogged(MORVANE_ERROR_NOT_SUPPORTED);
            }
            const MvDrvSetupAttributes attributes(instrument.GetAttrList(), 0);
            timebase->SetSetupChanged();
            timebase->SetClockState(static_cast<MvCkState>(clockType), false);
            attributes.Store("ckThreshLvl", inputThreshold / 1000.0);
            attributes.Store("ckDelay", delayNbrSamples);
            timebase->SetExtCkFrequencies(inputFrequency, sampFrequency);
            return MvDrvSetupAttributes::UpdateAndReadBack(instrument, [&] {
                const int32_t clock = timebase->GetClockState(UTlVar::Status::Coherent);
                const double threshold = timebase->GetExtClkThreshold(UTlVar::Status::Coherent) * 1000.0;
                if (clock != clockType || ThresholdDiffers(threshold, inputThreshold) ||
                    timebase->GetExtClkDelay(UTlVar::Status::Coherent) != delayNbrSamples) {
                    return true;
                }
                return clock != MvCkInternal && clock != MvCkExtRef10MHz &&
                       (MvDrvSetupAttributes::Differs(attributes.Real("extInputFreq"), inputFrequency) ||
                        MvDrvSetupAttributes::Differs(timebase->GetExtCkSampFreq(UTlVar::Status::Coherent),
                                                      sampFrequency));
            });
        });
}

ViStatus MorvnD1_getExtClock(ViSession handle, ViInt32* clockType, ViReal64* inputThreshold,
                             ViInt32* delayNbrSamples, ViReal64* inputFrequency, ViReal64* sampFrequency)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getExtClock(0x%x, %p, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(clockType), static_cast<void*>(inputThreshold),
              static_cast<void*>(delayNbrSamples), static_cast<void*>(inputFrequency),
              static_cast<void*>(sampFrequency));
    return MvDrvDigitizing::Run(
        handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) -> MvDrvFrame::Answer {
            const void* const outputs[] = {clockType, inputThreshold, delayNbrSamples, inputFrequency,
                                           sampFrequency};
            if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2);
                missing.GetCode() != VI_SUCCESS) {
                return missing;
            }
            const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
            if (timebase == nullptr) {
                return MvDrvFrame::Answer::Unlogged(MORVANE_ERROR_NOT_SUPPORTED);
            }
            *clockType = timebase->GetClockState(UTlVar::Status::Coherent);
            *inputThreshold = timebase->GetExtClkThreshold(UTlVar::Status::Coherent) * 1000.0;
            *delayNbrSamples = timebase->GetExtClkDelay(UTlVar::Status::Coherent);
            *inputFrequency = MvDrvSetupAttributes(instrument.GetAttrList(), 0).Real("extInputFreq");
            *sampFrequency = timebase->GetExtCkSampFreq(UTlVar::Status::Coherent);
            return DDrStatus(VI_SUCCESS);
        });
}

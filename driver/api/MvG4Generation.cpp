// The generator's configuration and generation functions: output mode and
// reference clock, the channel settings, standard and arbitrary waveforms,
// start, trigger, stop, the processing wait and the channel names.
#include <cmath>

#include "DDrLog.h"
#include "GEnInstr.h"
#include "MvDrvG4.h"
#include "MvDrvLayer.h"
#include "MvG4Frame.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "UTlFunc.h"

namespace {

// A channel setting: the parser's status starts the result, the write goes
// to whatever channel it gave (-1 when none), a running generation
// restarts; the largest code, untranslated.
template <typename Value>
ViStatus ChannelSetting(ViSession vi, ViConstString channelName, const char* name, Value value)
{
    return MvG4Frame::Run(vi, [&](const MvDrvG4Instrument& instrument) {
        int32_t channel = -1;
        DDrStatus result(MvG4Frame::ChannelNumber(*instrument.Get(), channelName, &channel));
        MvG4Frame::RaiseTo(result, MvDrv_SetAttribute(instrument.GetInstr(), channel, name, value, 0));
        MvG4Frame::RaiseTo(result, MvDrvG4_UpdateGeneration(instrument));
        return result;
    });
}

// The generator channel a waveform function names, or null.
const TRcChanDesc* WaveformChannel(const MvDrvG4Instrument& instrument, ViConstString channelName,
                                   DDrStatus& parsed)
{
    int32_t channel = -1;
    parsed = DDrStatus(MvG4Frame::ChannelNumber(*instrument.Get(), channelName, &channel));
    return instrument->GetGenChanDesc(channel);
}

} // namespace

ViStatus MvG4_ConfigureOutputMode(ViSession vi, ViInt32 outputMode)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureOutputMode)(0x%x, %d)\n", vi, outputMode);
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        const DDrStatus status = MvDrv_SetAttribute(instrument.GetInstr(), 0, "OutputMode", outputMode, 0);
        MvDrvG4_UpdateGeneration(instrument);
        return status;
    });
}

ViStatus MvG4_ConfigureRefClockSource(ViSession vi, ViInt32 source)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureRefClockSource)(0x%x, %d)\n", vi, source);
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        const DDrStatus status = MvDrv_SetAttribute(instrument.GetInstr(), 0, "RefClockSource", source, 0);
        instrument->Update();
        MvDrvG4_UpdateGeneration(instrument);
        return status;
    });
}

ViStatus MvG4_ConfigureOperationMode(ViSession vi, ViConstString channelName, ViInt32 mode)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureOperationMode)(0x%x, \"%s\", %d)\n", vi,
              MvDrvFrame::Text(channelName), mode);
    return ChannelSetting(vi, channelName, "chOperationMode", static_cast<int32_t>(mode));
}

ViStatus MvG4_ConfigureOutputEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureOutputEnabled)(0x%x, \"%s\", %d)\n", vi,
              MvDrvFrame::Text(channelName), enabled);
    return ChannelSetting(vi, channelName, "chOutputEnabled", static_cast<int32_t>(enabled));
}

ViStatus MvG4_ConfigureOutputImpedance(ViSession vi, ViConstString channelName, ViReal64 impedance)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureOutputImpedance)(0x%x, \"%s\", %g)\n", vi,
              MvDrvFrame::Text(channelName), impedance);
    if (std::isnan(impedance)) {
        return MvG4Frame::RunMapped(vi,
                                    [](const MvDrvG4Instrument&) { return DDrStatus(VI_ERROR_PARAMETER3); });
    }
    return ChannelSetting(vi, channelName, "chOutputImpedance", static_cast<double>(impedance));
}

ViStatus MvG4_ConfigureStandardWaveform(ViSession vi, ViConstString channelName, ViInt32 waveform,
                                        ViReal64 amplitude, ViReal64 dcOffset, ViReal64 frequency,
                                        ViReal64 startPhase)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureStandardWaveform)(0x%x, '%s', %d, %f, %f, %f, %f)\n",
              vi, MvDrvFrame::Text(channelName), waveform, amplitude, dcOffset, frequency, startPhase);
    return MvG4Frame::Run(vi, [&](const MvDrvG4Instrument& instrument) {
        DDrStatus result;
        const TRcChanDesc* channel = WaveformChannel(instrument, channelName, result);
        if (channel == nullptr) {
            return DDrStatus(MvG4Frame::MapStatus(VI_ERROR_PARAMETER2));
        }
        int32_t position = 4;
        for (const double value : {amplitude, dcOffset, frequency, startPhase}) {
            if (std::isnan(value)) {
                return DDrStatus(MvG4Frame::MapStatus(MvDrvFrame::ParameterError(position)));
            }
            ++position;
        }
        result.KeepWorse(instrument->ConfigStandardFunction(*channel, waveform, amplitude, dcOffset,
                                                            frequency, startPhase));
        return result;
    });
}

ViStatus MvG4_ConfigureArbWaveform(ViSession vi, ViConstString channelName, ViInt32 waveformHandle,
                                   ViReal64 gain, ViReal64 offset)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ConfigureArbWaveform)(0x%x, \"%s\", %d, %f, %f)\n", vi,
              MvDrvFrame::Text(channelName), waveformHandle, gain, offset);
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        DDrStatus result;
        const TRcChanDesc* channel = WaveformChannel(instrument, channelName, result);
        if (channel == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (std::isnan(gain)) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (std::isnan(offset)) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        MvG4Frame::RaiseTo(result, instrument->ConfigureArbWaveform(*channel, waveformHandle, gain, offset));
        return result;
    });
}

ViStatus MvG4_CreateArbWaveform(ViSession vi, ViInt32 size, ViReal64 data[], ViInt32* waveformHandle)
{
    // Whole addresses: a 64-bit one cut to 32 bits would name another place.
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(CreateArbWaveform)(0x%x, %d, %p, %p)\n", vi, size,
              static_cast<const void*>(data), static_cast<const void*>(waveformHandle));
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        return instrument->CreateArbWaveform(size, data, waveformHandle);
    });
}

ViStatus MvG4_ClearArbWaveform(ViSession vi, ViInt32 waveformHandle)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(ClearArbWaveform)(0x%x, %d)\n", vi, waveformHandle);
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        return instrument->ClearArbWaveform(waveformHandle);
    });
}

ViStatus MvG4_QueryArbWfmCapabilities(ViSession vi, ViInt32* maxNumWaveforms, ViInt32* waveformQuantum,
                                      ViInt32* minWaveformSize, ViInt32* maxWaveformSize)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(QueryArbWfmCapabilities)(0x%x, %#x, %#x, %#x, %#x)\n", vi,
              MvDrvFrame::PointerAsNumber(maxNumWaveforms), MvDrvFrame::PointerAsNumber(waveformQuantum),
              MvDrvFrame::PointerAsNumber(minWaveformSize), MvDrvFrame::PointerAsNumber(maxWaveformSize));
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        return instrument->QueryArbWfmCapabilities(maxNumWaveforms, waveformQuantum, minWaveformSize,
                                                   maxWaveformSize);
    });
}

ViStatus MvG4_InitiateGeneration(ViSession vi)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(InitiateGeneration)(0x%x)\n", vi);
    return MvG4Frame::RunMapped(
        vi, [](const MvDrvG4Instrument& instrument) { return MvDrvG4_StartGeneration(instrument); });
}

ViStatus MvG4_AbortGeneration(ViSession vi)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(AbortGeneration)(0x%x)\n", vi);
    return MvG4Frame::RunMapped(
        vi, [](const MvDrvG4Instrument& instrument) { return MvDrvG4_StopGeneration(instrument); });
}

ViStatus MvG4_SendSoftwareTrigger(ViSession vi)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(SendSoftwareTrigger)(0x%x)\n", vi);
    return MvG4Frame::RunMapped(
        vi, [](const MvDrvG4Instrument& instrument) { return MvDrvG4_SendSoftwareTrigger(instrument); });
}

ViStatus MvG4_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[])
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(GetChannelName)(0x%x, %d, %d, %p)\n", vi, index, bufferSize,
              static_cast<void*>(name));
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        const uint32_t size = bufferSize > 0 ? static_cast<uint32_t>(bufferSize) : 0;
        const TRcChanDesc* channel = instrument->GetGenChanDesc(index);
        if (channel == nullptr) {
            if (name != nullptr && size > 0) {
                name[0] = '\0';
            }
            return DDrStatus(MVG4_ERROR_INVALID_VALUE);
        }
        if (name == nullptr && size > 0) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        return DDrStatus(UTlFunc::ClipStringIntoChar(name, size, channel->GetName()));
    });
}

ViStatus MvG4_WaitForEndOfProcessing(ViSession vi, ViInt32 timeoutMs)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(WaitForEndOfProcessing)(0x%x, %d)\n", vi, timeoutMs);
    return MvG4Frame::RunMapped(
        vi, [&](const MvDrvG4Instrument& instrument) { return instrument->WaitForProcessingEnd(timeoutMs); });
}

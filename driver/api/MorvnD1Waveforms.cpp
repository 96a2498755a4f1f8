// The older digitizer readout functions: one waveform or a sequence of
// segments into the caller's arrays, with their outputs in separate
// arguments instead of the read records.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "DDrLog.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFrame.h"
#include "MvDrvReadMemory.h"
#include "MvReadTypes.h"
#include "TRcInstr.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"
#include "TRcReadSetup.h"
#include "TRcTbSetup.h"
#include "UTlFunc.h"

namespace {

using WformReader = LockedInstrumentPtrT<TRcInstr>;

constexpr int32_t ExtraCharSamples = 32;
constexpr int32_t RealWformSegDescBytes = static_cast<int32_t>(sizeof(MvSegmentDescriptorAvg));

bool CanRead(const TRcInstr& digitizer, MvReadDataMode mode)
{
    const TRcReadSetup* const reader = digitizer.GetSetupP(TRcInstr::SetupUser)->GetReadSetup();
    return reader != nullptr && reader->IsSupported(mode, ReadInt8);
}

// The parameters of a read of one standard segment.
MvReadParameters WformParameters(MvReadType type, int32_t segment, int32_t firstSample, int32_t samples,
                                 int64_t arrayBytes, int32_t segDescBytes)
{
    MvReadParameters parameters{};
    parameters.dataType = type;
    parameters.readMode = ReadModeStdW;
    parameters.firstSegment = segment;
    parameters.nbrSegments = 1;
    parameters.firstSample = firstSample;
    parameters.nbrSamplesPerSeg = samples;
    parameters.dataArraySize = UTlFunc::Clip_s64Tos32(arrayBytes);
    parameters.segDescArraySize = segDescBytes;
    return parameters;
}

// The character form's tests, shared with the form the instrument refuses.
DDrStatus CharWformTests(const TRcInstr& digitizer, int32_t channel, int32_t segment, int32_t firstSample,
                         int32_t nbrSamples, const void* const (&outputs)[9],
                         std::optional<MvDrvReadMemory>& memory)
{
    if (digitizer.GetDigChanDesc(channel) == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
    if (timebase == nullptr || !CanRead(digitizer, ReadModeStdW)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    memory.emplace(*timebase);
    if (const DDrStatus refused = memory->WformTests(segment, firstSample, nbrSamples);
        refused.GetCode() != VI_SUCCESS) {
        return refused;
    }
    return MvDrvFrame::FirstNull(outputs, 6);
}

// The real form's tests after its channel test.
DDrStatus RealWformTests(const TRcInstr& digitizer, int32_t segment, int32_t firstSample, int32_t nbrSamples,
                         const void* const (&outputs)[6], std::optional<MvDrvReadMemory>& memory)
{
    if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 6); missing.GetCode() != VI_SUCCESS) {
        return missing;
    }
    const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
    if (timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    memory.emplace(*timebase);
    return memory->WformTests(segment, firstSample, nbrSamples);
}

// A sequence as asked, and as the tests leave it.
struct Sequence
{
    int32_t firstSegment;
    int32_t nbrSegments;
    int32_t firstSample;
    int32_t nbrSamples;
    int32_t segmentOffset;
    int32_t arraySize;
};

// The tests of a sequence, which limit the numbers of segments and samples
// to the memory's. The array must hold one segment offset more than the
// segments, counted in 64 bits so that no product wraps past the test.
DDrStatus SequenceTests(const MvDrvReadMemory& memory, Sequence& sequence)
{
    if (sequence.firstSegment < 0 || sequence.firstSegment >= memory.GetSegments()) {
        return VI_ERROR_PARAMETER3;
    }
    if (sequence.nbrSegments < 1 || sequence.nbrSegments > memory.GetSegments()) {
        return VI_ERROR_PARAMETER4;
    }
    sequence.nbrSegments = std::min(sequence.nbrSegments, memory.GetSegments() - sequence.firstSegment);
    if (sequence.firstSample < 0 || sequence.firstSample >= memory.GetSamples()) {
        return VI_ERROR_PARAMETER5;
    }
    if (sequence.nbrSamples < 1) {
        return VI_ERROR_PARAMETER6;
    }
    sequence.nbrSamples = std::min(sequence.nbrSamples, memory.GetSamples() - sequence.firstSample);
    if (sequence.segmentOffset < sequence.nbrSamples) {
        return VI_ERROR_PARAMETER7;
    }
    if (static_cast<int64_t>(sequence.arraySize) <
        static_cast<int64_t>(sequence.segmentOffset) * (static_cast<int64_t>(sequence.nbrSegments) + 1)) {
        return VI_ERROR_PARAMETER8;
    }
    return DDrStatus();
}

// The output arrays of a sequence read; the plain forms let the positions
// and time stamps be null.
struct SequenceOutputs
{
    void* waveform;
    double* horPos;
    double* sampInterval;
    double* gain;
    double* offset;
    ViUInt32* timeStampsLo;
    ViUInt32* timeStampsHi;
};

// The tests of a plain sequence read, then the read. The character form asks
// the read setup whether it may read sequences, the real form needs the
// digitizer acquisition mode.
DDrStatus ReadSequence(TRcInstr& digitizer, int32_t channel, MvReadType type, Sequence sequence,
                       const SequenceOutputs& outputs)
{
    const TRcChanDesc* const chanDesc = digitizer.GetDigChanDesc(channel);
    if (chanDesc == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
    if (timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const bool readable =
        type == ReadInt8
            ? CanRead(digitizer, ReadModeSeqW)
            : digitizer.GetSetupP(TRcInstr::SetupUser)->GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent) ==
                  0;
    if (!readable) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (const DDrStatus refused = SequenceTests(MvDrvReadMemory(*timebase), sequence);
        refused.GetCode() != VI_SUCCESS) {
        return refused;
    }
    if (outputs.waveform == nullptr) {
        return MORVANE_ERROR_PARAMETER9;
    }
    if (outputs.sampInterval == nullptr) {
        return MORVANE_ERROR_PARAMETER11;
    }
    if (outputs.gain == nullptr) {
        return MORVANE_ERROR_PARAMETER12;
    }
    if (outputs.offset == nullptr) {
        return MORVANE_ERROR_PARAMETER13;
    }
    return digitizer.ReadSequence(
        *chanDesc, static_cast<uint32_t>(sequence.firstSegment), static_cast<uint32_t>(sequence.nbrSegments),
        sequence.firstSample, sequence.nbrSamples, sequence.segmentOffset, type, sequence.arraySize,
        outputs.waveform, outputs.horPos, outputs.sampInterval, outputs.gain, outputs.offset,
        reinterpret_cast<int32_t*>(outputs.timeStampsLo), reinterpret_cast<int32_t*>(outputs.timeStampsHi));
}

// The segments the memory holds when all those asked for fit, else 0.
int32_t HeldSegments(const WformReader& holder, int32_t nbrSegments)
{
    if (!holder) {
        return 0;
    }
    const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(*holder.Get());
    const int32_t segments = timebase != nullptr ? MvDrvReadMemory(*timebase).GetSegments() : 0;
    return nbrSegments >= 1 && nbrSegments <= segments ? nbrSegments : 0;
}

// A sequence read through the read records; the outputs are written only
// after a read without warning. The segment descriptors are allocated only
// for a number of segments the memory holds, the instrument held throughout
// so that its memory cannot change in between; any other number reads
// without them, and the read refuses it.
ViStatus ReadSequenceThroughRecords(ViSession handle, int32_t channel, MvReadType type,
                                    const Sequence& sequence, int64_t arrayBytes,
                                    const SequenceOutputs& outputs)
{
    const WformReader holder(static_cast<int32_t>(handle));
    const int32_t held = HeldSegments(holder, sequence.nbrSegments);
    std::unique_ptr<MvSegmentDescriptor[]> segDescs;
    if (held > 0) {
        segDescs.reset(new (std::nothrow) MvSegmentDescriptor[static_cast<size_t>(held)]);
        if (segDescs == nullptr) {
            return MORVANE_ERROR_OUT_OF_MEMORY;
        }
    }
    MvReadParameters parameters{};
    parameters.dataType = type;
    parameters.readMode = ReadModeSeqW;
    parameters.firstSegment = sequence.firstSegment;
    parameters.nbrSegments = sequence.nbrSegments;
    parameters.firstSample = sequence.firstSample;
    parameters.nbrSamplesPerSeg = sequence.nbrSamples;
    parameters.segmentOffset = sequence.segmentOffset;
    parameters.dataArraySize = UTlFunc::Clip_s64Tos32(arrayBytes);
    parameters.segDescArraySize = UTlFunc::Clip_s64Tos32(static_cast<int64_t>(sizeof(MvSegmentDescriptor)) *
                                                         static_cast<int64_t>(sequence.nbrSegments));
    MvDataDescriptor descriptor{};
    const ViStatus status =
        MorvnD1_readData(handle, channel, &parameters, outputs.waveform, &descriptor, segDescs.get());
    if (status != VI_SUCCESS || segDescs == nullptr) {
        return status;
    }
    for (int32_t segment = 0; segment < held; ++segment) {
        outputs.horPos[segment] = segDescs[static_cast<size_t>(segment)].horPos;
        outputs.timeStampsLo[segment] = segDescs[static_cast<size_t>(segment)].timeStampLo;
        outputs.timeStampsHi[segment] = segDescs[static_cast<size_t>(segment)].timeStampHi;
    }
    *outputs.sampInterval = descriptor.sampInterval;
    if (outputs.gain != nullptr) {
        *outputs.gain = descriptor.vGain;
        *outputs.offset = descriptor.vOffset;
    }
    return status;
}

// The arguments of the character form of a one-waveform read.
struct CharWform
{
    int32_t channel;
    int32_t segment;
    int32_t firstSample;
    int32_t nbrSamples;
    ViInt8* waveform;
    ViInt32* returnedSamples;
    ViInt32* indexFirstPoint;
    ViReal64* horPos;
    ViReal64* sampInterval;
    ViReal64* gain;
    ViReal64* offset;
    ViUInt32* timeStampLo;
    ViUInt32* timeStampHi;
};

// The character form through the read records, or, past the same tests,
// the instrument's own single-waveform read. The outputs are copied
// whatever the read answers; the array holds 32 samples more than those
// asked for.
ViStatus ReadCharWform(ViSession handle, const CharWform& w, bool throughRecords)
{
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        const void* const outputs[] = {w.waveform, w.returnedSamples, w.indexFirstPoint,
                                       w.horPos,   w.sampInterval,    w.gain,
                                       w.offset,   w.timeStampLo,     w.timeStampHi};
        std::optional<MvDrvReadMemory> memory;
        if (const DDrStatus refused =
                CharWformTests(digitizer, w.channel, w.segment, w.firstSample, w.nbrSamples, outputs, memory);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        if (!throughRecords) {
            return digitizer.ReadWform();
        }
        const int32_t samples = memory->SamplesAfter(w.firstSample, w.nbrSamples);
        MvReadParameters parameters =
            WformParameters(ReadInt8, w.segment, w.firstSample, samples,
                            static_cast<int64_t>(samples) + ExtraCharSamples, sizeof(MvSegmentDescriptor));
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segDesc{};
        const DDrStatus status =
            digitizer.MvDrvD1_readData(w.channel, &parameters, w.waveform, &descriptor, &segDesc);
        *w.returnedSamples = descriptor.nbrReturnedSamples;
        *w.indexFirstPoint = descriptor.indexFirstPoint;
        *w.horPos = segDesc.horPos;
        *w.sampInterval = descriptor.sampInterval;
        *w.gain = descriptor.vGain;
        *w.offset = descriptor.vOffset;
        *w.timeStampLo = segDesc.timeStampLo;
        *w.timeStampHi = segDesc.timeStampHi;
        return status;
    });
}

// The arguments of the real form of a one-waveform read.
struct RealWform
{
    int32_t channel;
    int32_t segment;
    int32_t firstSample;
    int32_t nbrSamples;
    ViReal64* waveform;
    ViInt32* returnedSamples;
    ViReal64* horPos;
    ViReal64* sampInterval;
    ViUInt32* timeStampLo;
    ViUInt32* timeStampHi;
};

// The real form reads through the exported function, so a failure is
// logged twice; its segment descriptor has room for an averager's. Its
// channel test counts the channels; the form the instrument refuses asks
// for a digitizer channel.
ViStatus ReadRealWform(ViSession handle, const RealWform& w, bool throughRecords)
{
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        const bool channelKnown = throughRecords
                                      ? w.channel >= 1 && w.channel <= digitizer.MvDrv_getNumberOfChannels()
                                      : digitizer.GetDigChanDesc(w.channel) != nullptr;
        if (!channelKnown) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const void* const outputs[] = {w.waveform,     w.returnedSamples, w.horPos,
                                       w.sampInterval, w.timeStampLo,     w.timeStampHi};
        std::optional<MvDrvReadMemory> memory;
        if (const DDrStatus refused =
                RealWformTests(digitizer, w.segment, w.firstSample, w.nbrSamples, outputs, memory);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        if (!throughRecords) {
            return digitizer.ReadWform();
        }
        const int32_t samples = memory->SamplesAfter(w.firstSample, w.nbrSamples);
        MvReadParameters parameters = WformParameters(
            ReadReal64, w.segment, w.firstSample, samples,
            static_cast<int64_t>(samples) * static_cast<int64_t>(sizeof(double)), RealWformSegDescBytes);
        MvDataDescriptor descriptor{};
        MvSegmentDescriptorAvg segDesc{};
        const DDrStatus status(
            MorvnD1_readData(handle, w.channel, &parameters, w.waveform, &descriptor, &segDesc));
        *w.returnedSamples = descriptor.nbrReturnedSamples;
        *w.horPos = segDesc.horPos;
        *w.sampInterval = descriptor.sampInterval;
        *w.timeStampLo = segDesc.timeStampLo;
        *w.timeStampHi = segDesc.timeStampHi;
        return status;
    });
}

} // namespace

ViStatus MorvnD1_readCharWform(ViSession handle, ViInt32 channel, ViInt32 segment, ViInt32 firstSample,
                               ViInt32 nbrSamples, ViInt8* waveform, ViInt32* returnedSamples,
                               ViInt32* indexFirstPoint, ViReal64* horPos, ViReal64* sampInterval,
                               ViReal64* gain, ViReal64* offset, ViUInt32* timeStampLo, ViUInt32* timeStampHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readCharWform(0x%x, %d, ...)\n", handle, channel);
    return ReadCharWform(handle,
                         {channel, segment, firstSample, nbrSamples, waveform, returnedSamples,
                          indexFirstPoint, horPos, sampInterval, gain, offset, timeStampLo, timeStampHi},
                         true);
}

ViStatus MorvnD1_readRealWform(ViSession handle, ViInt32 channel, ViInt32 segment, ViInt32 firstSample,
                               ViInt32 nbrSamples, ViReal64* waveform, ViInt32* returnedSamples,
                               ViReal64* horPos, ViReal64* sampInterval, ViUInt32* timeStampLo,
                               ViUInt32* timeStampHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readRealWform(0x%x, %d, ...)\n", handle, channel);
    return ReadRealWform(handle,
                         {channel, segment, firstSample, nbrSamples, waveform, returnedSamples, horPos,
                          sampInterval, timeStampLo, timeStampHi},
                         true);
}

ViStatus MorvnD1_readCharWformW(ViSession handle, ViInt32 channel, ViInt32 segment, ViInt32 firstSample,
                                ViInt32 nbrSamples, ViInt8* waveform, ViInt32* returnedSamples,
                                ViInt32* indexFirstPoint, ViReal64* horPos, ViReal64* sampInterval,
                                ViReal64* gain, ViReal64* offset, ViUInt32* timeStampLo,
                                ViUInt32* timeStampHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readCharWformW(0x%x, %d, ...)\n", handle, channel);
    return ReadCharWform(handle,
                         {channel, segment, firstSample, nbrSamples, waveform, returnedSamples,
                          indexFirstPoint, horPos, sampInterval, gain, offset, timeStampLo, timeStampHi},
                         false);
}

ViStatus MorvnD1_readRealWformW(ViSession handle, ViInt32 channel, ViInt32 segment, ViInt32 firstSample,
                                ViInt32 nbrSamples, ViReal64* waveform, ViInt32* returnedSamples,
                                ViReal64* horPos, ViReal64* sampInterval, ViUInt32* timeStampLo,
                                ViUInt32* timeStampHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readRealWformW(0x%x, %d, ...)\n", handle, channel);
    return ReadRealWform(handle,
                         {channel, segment, firstSample, nbrSamples, waveform, returnedSamples, horPos,
                          sampInterval, timeStampLo, timeStampHi},
                         false);
}

// The position and time-stamp arrays may be null and are then not filled.
ViStatus MorvnD1_readCharSequence(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                  ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                  ViInt32 segmentOffset, ViInt32 arraySize, ViInt8* waveform,
                                  ViReal64* horPos, ViReal64* sampInterval, ViReal64* gain, ViReal64* offset,
                                  ViUInt32* timeStampsLo, ViUInt32* timeStampsHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readCharSequence(0x%x, %d, ...)\n", handle, channel);
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        return ReadSequence(digitizer, channel, ReadInt8,
                            {firstSegment, nbrSegments, firstSample, nbrSamples, segmentOffset, arraySize},
                            {waveform, horPos, sampInterval, gain, offset, timeStampsLo, timeStampsHi});
    });
}

ViStatus MorvnD1_readRealSequence(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                  ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                  ViInt32 segmentOffset, ViInt32 arraySize, ViReal64* waveform,
                                  ViReal64* horPos, ViReal64* sampInterval, ViUInt32* timeStampsLo,
                                  ViUInt32* timeStampsHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readRealSequence(0x%x, %d, ...)\n", handle, channel);
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        double gain = 0.0;
        double offset = 0.0;
        return ReadSequence(digitizer, channel, ReadReal64,
                            {firstSegment, nbrSegments, firstSample, nbrSamples, segmentOffset, arraySize},
                            {waveform, horPos, sampInterval, &gain, &offset, timeStampsLo, timeStampsHi});
    });
}

// Every output array is needed; a null one answers its position's error.
ViStatus MorvnD1_readCharSequenceW(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                   ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                   ViInt32 segmentOffset, ViInt32 arraySize, ViInt8* waveform,
                                   ViReal64* horPos, ViReal64* sampInterval, ViReal64* gain, ViReal64* offset,
                                   ViUInt32* timeStampsLo, ViUInt32* timeStampsHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readCharSequenceW(0x%x, %d, ...)\n", handle, channel);
    const void* const outputs[] = {waveform, horPos, sampInterval, gain, offset, timeStampsLo, timeStampsHi};
    if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 9); missing.GetCode() != VI_SUCCESS) {
        return MvDrvFrame::Refuse(missing.GetCode());
    }
    return MvDrvFrame::Guarded([&] {
        return MvDrvFrame::Refuse(ReadSequenceThroughRecords(
            handle, channel, ReadInt8,
            {firstSegment, nbrSegments, firstSample, nbrSamples, segmentOffset, arraySize}, arraySize,
            {waveform, horPos, sampInterval, gain, offset, timeStampsLo, timeStampsHi}));
    });
}

ViStatus MorvnD1_readRealSequenceW(ViSession handle, ViInt32 channel, ViInt32 firstSegment,
                                   ViInt32 nbrSegments, ViInt32 firstSample, ViInt32 nbrSamples,
                                   ViInt32 segmentOffset, ViInt32 arraySize, ViReal64* waveform,
                                   ViReal64* horPos, ViReal64* sampInterval, ViUInt32* timeStampsLo,
                                   ViUInt32* timeStampsHi)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readRealSequenceW(0x%x, %d, ...)\n", handle, channel);
    const void* const outputs[] = {waveform, horPos, sampInterval, timeStampsLo, timeStampsHi};
    if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 9); missing.GetCode() != VI_SUCCESS) {
        return MvDrvFrame::Refuse(missing.GetCode());
    }
    return MvDrvFrame::Guarded([&] {
        return MvDrvFrame::Refuse(ReadSequenceThroughRecords(
            handle, channel, ReadReal64,
            {firstSegment, nbrSegments, firstSample, nbrSamples, segmentOffset, arraySize},
            static_cast<int64_t>(arraySize) * static_cast<int64_t>(sizeof(double)),
            {waveform, horPos, sampInterval, nullptr, nullptr, timeStampsLo, timeStampsHi}));
    });
}

// The digitizer functions that sum raw 8-bit and 16-bit waveforms on the
// host: acquire, wait and read a number of times, or add the data read now
// to the caller's sums.
#include <algorithm>
#include <optional>

#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFrame.h"
#include "MvDrvLVArray.h"
#include "MvDrvReadMemory.h"
#include "MvReadTypes.h"
#include "TRcChanDesc.h"
#include "TRcInstr.h"
#include "UTlFunc.h"
#include "UTlProcessing.h"

namespace {

using HostAverager = LockedInstrumentPtrT<TRcInstr>;

constexpr double ShortestTimeout = 0.001;
// The most acquisitions whose sums stay within 32 bits.
constexpr int32_t MostInt16Acquisitions = 65536;
constexpr int32_t MostInt8Acquisitions = 16777216;
constexpr int32_t MostCharDataBits = 8;
constexpr int32_t ErrorSeverity = 2;

// Waits by the driver's wait clock, the monotonic one unless a test put its
// own: only time advances it, never the processor time other busy threads
// add to. Between two polls the wait sleeps a little, leaving the processor
// to the others.
class PassClock
{
public:
    explicit PassClock(double timeout) : m_timeout(timeout), m_start(DDrIOInterface::WaitClockNow()) {}
    bool Expired() const
    {
        return static_cast<double>(DDrIOInterface::WaitClockNow() - m_start) * 1e-9 > m_timeout;
    }
    static void Pause() { DDrIOInterface::SleepAWhile(PollPauseMicroseconds); }

private:
    static constexpr int32_t PollPauseMicroseconds = 100;
    double m_timeout;
    int64_t m_start;
};

bool BadTimeout(double timeout)
{
    return UTlFunc::IsNan(timeout) || timeout < ShortestTimeout;
}

// A read of one standard segment is all the summing reads take.
bool OneStandardSegment(const MvReadParameters* parameters)
{
    return parameters != nullptr && parameters->nbrSegments == 1 && parameters->readMode == ReadModeStdW;
}

// The data array, then the sums at their position and the data descriptor
// after them.
DDrStatus ArrayTests(const void* data, const int32_t* sums, const MvDataDescriptor* descriptor,
                     int32_t sumsPosition)
{
    if (data == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    const void* const outputs[] = {sums, descriptor};
    return MvDrvFrame::FirstNull(outputs, sumsPosition);
}

DDrStatus AveragedDataTests(const MvReadParameters* parameters, int32_t nbrAcquisitions, double timeout,
                            const void* data, const int32_t* sums, const MvDataDescriptor* descriptor)
{
    if (!OneStandardSegment(parameters)) {
        return VI_ERROR_PARAMETER3;
    }
    if (nbrAcquisitions < 1 ||
        (parameters->dataType == ReadInt16 && nbrAcquisitions > MostInt16Acquisitions) ||
        (parameters->dataType == ReadInt8 && nbrAcquisitions > MostInt8Acquisitions)) {
        return VI_ERROR_PARAMETER4;
    }
    if (BadTimeout(timeout)) {
        return VI_ERROR_PARAMETER6;
    }
    return ArrayTests(data, sums, descriptor, 8);
}

// Adds the samples the descriptor describes into the sums, by the data type;
// the descriptor then describes the sums. Another type adds nothing.
template <typename Add>
DDrStatus AddRead(MvReadType type, void* data, int32_t* sums, MvDataDescriptor& descriptor, Add add)
{
    if (type == ReadInt8) {
        UTlProcessing<char> processing(data, sums);
        add(processing, descriptor.indexFirstPoint, descriptor.nbrReturnedSamples);
    } else if (type == ReadInt16) {
        UTlProcessing<short> processing(data, sums);
        add(processing, descriptor.indexFirstPoint, descriptor.nbrReturnedSamples);
    } else {
        return MORVANE_ERROR_DATATYPE;
    }
    descriptor.indexFirstPoint = 0;
    return DDrStatus();
}

// The passes of an averaging: the status of the last pass with the worst
// warning of the starts, or the one that ended them. A time-out, or a failed
// poll of the acquisition's state, stops the acquisition and counts no pass,
// so the sums of the completed passes stay without means.
DDrStatus AveragingPasses(TRcInstr& digitizer, int32_t channel, MvReadParameters& parameters,
                          int32_t nbrAcquisitions, double timeout, void* data, int32_t* sums,
                          MvDataDescriptor& descriptor, void* segDescs, int32_t& passes)
{
    DDrStatus status;
    // A start's warning tells of the sums' acquisitions: the read after it
    // answers only for itself, so the warning stays beside the last pass.
    DDrStatus started;
    while (passes < nbrAcquisitions) {
        status = digitizer.MvDrvD1_acquireEx(0, 0, 0, 0);
        // A warning comes with the acquisition started (setups coded without
        // an offset calibration): the pass goes on with it.
        if (status.GetSeverity() >= ErrorSeverity) {
            return status;
        }
        started.KeepWorse(status);
        const PassClock clock(timeout);
        uint16_t done = 0;
        for (;;) {
            // A state that could not be read says nothing of the acquisition:
            // the pass ends with the failure, as a time-out would end it,
            // instead of waiting the time-out out and answering it.
            const DDrStatus polled = digitizer.MvDrvD1_acqDone(&done);
            if (polled.GetSeverity() >= ErrorSeverity) {
                digitizer.AcqStop(TRcInstr::SetupUser);
                passes = 0;
                return polled;
            }
            if (done != 0) {
                break;
            }
            if (clock.Expired()) {
                digitizer.AcqStop(TRcInstr::SetupUser);
                passes = 0;
                return MORVANE_ERROR_ACQ_TIMEOUT;
            }
            PassClock::Pause();
        }
        status = digitizer.MvDrvD1_readData(channel, &parameters, data, &descriptor, segDescs);
        if (status.GetSeverity() >= ErrorSeverity) {
            return status;
        }
        const DDrStatus added = AddRead(
            parameters.dataType, data, sums, descriptor,
            [](auto& processing, int32_t index, int32_t count) { processing.AddForAverage(index, count); });
        if (added.GetCode() != VI_SUCCESS) {
            status = added;
        }
        ++passes;
    }
    status.KeepWorse(started);
    return status;
}

DDrStatus AverageData(TRcInstr& digitizer, int32_t channel, MvReadParameters& parameters,
                      int32_t nbrAcquisitions, uint16_t calculateMean, double timeout, void* data,
                      int32_t* sums, MvDataDescriptor& descriptor, void* segDescs)
{
    std::fill_n(sums, std::max(parameters.nbrSamplesPerSeg, 0), 0);
    int32_t passes = 0;
    const DDrStatus status = AveragingPasses(digitizer, channel, parameters, nbrAcquisitions, timeout, data,
                                             sums, descriptor, segDescs, passes);
    if (passes >= 1 && calculateMean == 1 && descriptor.nbrReturnedSamples >= 1) {
        UTlProcessing<char>(data, sums).ReplaceByMeans(descriptor.nbrReturnedSamples, passes);
    }
    return status;
}

DDrStatus AccumulateTests(const MvReadParameters* parameters, const void* data, const int32_t* sums,
                          const MvDataDescriptor* descriptor)
{
    if (!OneStandardSegment(parameters)) {
        return VI_ERROR_PARAMETER3;
    }
    return ArrayTests(data, sums, descriptor, 5);
}

// The channel of the single-waveform forms: a digitizer channel among the
// instrument's, then a timebase and a waveform within its memory.
DDrStatus SingleWformTests(const TRcInstr& digitizer, int32_t channel, int32_t segment, int32_t firstSample,
                           int32_t nbrSamples, std::optional<MvDrvReadMemory>& memory)
{
    if (channel < 1 || channel > digitizer.MvDrv_getNumberOfChannels() ||
        digitizer.GetDigChanDesc(channel) == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    const TRcTbSetup* const timebase = MvDrvDigitizing::UserTimebase(digitizer);
    if (timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    memory.emplace(*timebase);
    return memory->WformTests(segment, firstSample, nbrSamples);
}

// The outputs from their first position on, then the channel: the
// single-waveform forms read only 8-bit samples.
DDrStatus OutputsAndCharChannel(const TRcInstr& digitizer, int32_t channel, const void* const (&outputs)[6],
                                int32_t first)
{
    if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, first); missing.GetCode() != VI_SUCCESS) {
        return missing;
    }
    return digitizer.GetDigChanDesc(channel)->GetNbrOfDataBits() > MostCharDataBits
               ? DDrStatus(MORVANE_ERROR_NOT_SUPPORTED)
               : DDrStatus();
}

} // namespace

ViStatus MorvnD1_averagedData(ViSession handle, ViInt32 channel, MvReadParameters* parameters,
                              ViInt32 nbrAcquisitions, ViBoolean calculateMean, ViReal64 timeout, ViAddr data,
                              ViInt32* sums, MvDataDescriptor* descriptor, ViAddr segDescs)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_averagedData(0x%x, %d, %p, %d, %d, %f, %p, %p, %p, %p)\n",
              handle, channel, static_cast<void*>(parameters), nbrAcquisitions, calculateMean, timeout, data,
              static_cast<void*>(sums), static_cast<void*>(descriptor), segDescs);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const HostAverager& digitizer) {
        if (const DDrStatus refused =
                AveragedDataTests(parameters, nbrAcquisitions, timeout, data, sums, descriptor);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        return AverageData(*digitizer.Get(), channel, *parameters, nbrAcquisitions, calculateMean, timeout,
                           data, sums, *descriptor, segDescs);
    });
}

ViStatus MorvnD1_averagedDataLV(ViSession handle, ViInt32 channel, MvReadParameters* parameters,
                                ViInt32 nbrAcquisitions, ViBoolean calculateMean, ViReal64 timeout,
                                ViAddr data, ViInt32* sums, MvDataDescriptor* descriptor,
                                ViInt32*** segDescArray)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_averagedDataLV(0x%x, %d, %p, %d, %d, %f, %p, %p, %p)\n",
              handle, channel, static_cast<void*>(parameters), nbrAcquisitions, calculateMean, timeout, data,
              static_cast<void*>(sums), static_cast<void*>(descriptor));
    void* const segDescs = MvDrvLVArray::Elements(segDescArray);
    if (segDescs == nullptr) {
        return MvDrvFrame::Refuse(MORVANE_ERROR_PARAMETER10);
    }
    if (UTlFunc::IsNan(timeout)) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER6);
    }
    return MvDrvFrame::Refuse(MorvnD1_averagedData(handle, channel, parameters, nbrAcquisitions,
                                                   calculateMean, timeout, data, sums, descriptor, segDescs));
}

// The sums are not cleared: the caller zeroes them once and keeps adding.
ViStatus MorvnD1_accumulateData(ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                                ViInt32* sums, MvDataDescriptor* descriptor, ViAddr segDescs)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_accumulateData(0x%x, %d, %p, %p, %p, %p, %p)\n", handle,
              channel, static_cast<void*>(parameters), data, static_cast<void*>(sums),
              static_cast<void*>(descriptor), segDescs);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const HostAverager& digitizer) {
        if (const DDrStatus refused = AccumulateTests(parameters, data, sums, descriptor);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        const DDrStatus status = digitizer->MvDrvD1_readData(channel, parameters, data, descriptor, segDescs);
        if (status.GetCode() != VI_SUCCESS) {
            return status;
        }
        return AddRead(parameters->dataType, data, sums, *descriptor,
                       [](auto& processing, int32_t index, int32_t count) {
                           processing.AddForAccumulate(index, count);
                       });
    });
}

ViStatus MorvnD1_accumulateDataLV(ViSession handle, ViInt32 channel, MvReadParameters* parameters,
                                  ViAddr data, ViInt32* sums, MvDataDescriptor* descriptor,
                                  ViInt32*** segDescArray)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_accumulateDataLV(0x%x, %d, %p, %p, %p, %p, %p)\n", handle,
              channel, static_cast<void*>(parameters), data, static_cast<void*>(sums),
              static_cast<void*>(descriptor), static_cast<void*>(segDescArray));
    void* const segDescs = MvDrvLVArray::Elements(segDescArray);
    if (segDescs == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER7);
    }
    return MvDrvFrame::Refuse(
        MorvnD1_accumulateData(handle, channel, parameters, data, sums, descriptor, segDescs));
}

// The instrument's single-waveform read is not supported: after one
// acquisition the averaging answers so.
ViStatus MorvnD1_averagedWform(ViSession handle, ViInt32 channel, ViInt32 segment, ViInt32 firstSample,
                               ViInt32 nbrSamples, ViInt32 nbrWaveforms, ViReal64 timeout, ViInt8* waveform,
                               ViInt32* sums, ViInt32* returnedSamples, ViReal64* sampInterval,
                               ViReal64* gain, ViReal64* offset)
{
    DDrLogApi(MvDrvFrame::Device(handle),
              "MorvnD1_averagedWform(0x%x, %d, %d, %d, %d,%d, %f, %p, %p, %p, %p, %p, %p)\n", handle, channel,
              segment, firstSample, nbrSamples, nbrWaveforms, timeout, static_cast<void*>(waveform),
              static_cast<void*>(sums), static_cast<void*>(returnedSamples), static_cast<void*>(sampInterval),
              static_cast<void*>(gain), static_cast<void*>(offset));
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const HostAverager& digitizer) {
        std::optional<MvDrvReadMemory> memory;
        if (const DDrStatus refused =
                SingleWformTests(*digitizer.Get(), channel, segment, firstSample, nbrSamples, memory);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        if (nbrWaveforms < 1) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        if (BadTimeout(timeout)) {
            return DDrStatus(VI_ERROR_PARAMETER7);
        }
        const void* const outputs[] = {waveform, sums, returnedSamples, sampInterval, gain, offset};
        if (const DDrStatus refused = OutputsAndCharChannel(*digitizer.Get(), channel, outputs, 8);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        std::fill_n(sums, memory->SamplesAfter(firstSample, nbrSamples), 0);
        DDrStatus status;
        // A warning of the start comes with the acquisition started: it is
        // waited for and read as after a plain start.
        const auto goesOn = [&status] { return status.GetSeverity() < ErrorSeverity; };
        for (int32_t pass = 0; pass < nbrWaveforms && goesOn(); ++pass) {
            status.KeepWorse(digitizer->AcquisitionStart(0, 0, 0, 0, false));
            const PassClock clock(timeout);
            for (bool running = true; running && goesOn();) {
                status.KeepWorse(digitizer->AcqRunning(TRcInstr::SetupUser, true, &running));
                if (running && clock.Expired()) {
                    return DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT);
                }
                if (running) {
                    PassClock::Pause();
                }
            }
            if (goesOn()) {
                status.KeepWorse(digitizer->ReadWform());
            }
        }
        return status;
    });
}

// Reads without acquiring, through the single-waveform read the instrument
// does not support.
ViStatus MorvnD1_accumulateWform(ViSession handle, ViInt32 channel, ViInt32 segment, ViInt32 firstSample,
                                 ViInt32 nbrSamples, ViInt8* waveform, ViInt32* sums,
                                 ViInt32* returnedSamples, ViReal64* sampInterval, ViReal64* gain,
                                 ViReal64* offset)
{
    DDrLogApi(MvDrvFrame::Device(handle),
              "MorvnD1_accumulateWform(0x%x, %d, %d, %d, %d, %p, %p, %p, %p, %p, %p)\n", handle, channel,
              segment, firstSample, nbrSamples, static_cast<void*>(waveform), static_cast<void*>(sums),
              static_cast<void*>(returnedSamples), static_cast<void*>(sampInterval), static_cast<void*>(gain),
              static_cast<void*>(offset));
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const HostAverager& digitizer) {
        std::optional<MvDrvReadMemory> memory;
        if (const DDrStatus refused =
                SingleWformTests(*digitizer.Get(), channel, segment, firstSample, nbrSamples, memory);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        const void* const outputs[] = {waveform, sums, returnedSamples, sampInterval, gain, offset};
        if (const DDrStatus refused = OutputsAndCharChannel(*digitizer.Get(), channel, outputs, 6);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        return digitizer->ReadWform();
    });
}

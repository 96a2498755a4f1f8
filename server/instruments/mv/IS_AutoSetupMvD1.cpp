#include "IS_AutoSetupMvD1.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentMvD1.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "MvDrvD1Acquisition.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double LargestFullScale = 50000.0;
constexpr int32_t FastTimeoutMs = 50;
constexpr int32_t SlowTimeoutMs = 100;
constexpr int32_t BufferPad = 32;
constexpr int32_t EightBits = 8;
constexpr int32_t SixteenBits = 16;
constexpr int32_t OffsetDigits = 6;

const char* const FastTimebase = "[timebaseSetup=[Tb for AutoSetup=[ckType=Internal][trDelay=0.0][segments=1]"
                                 "[samples=2000][samplingFreq=5.0e8]]]";
const char* const SlowTimebase = "[timebaseSetup=[Tb for AutoSetup=[ckType=Internal][trDelay=0.0][segments=1]"
                                 "[samples=50000][samplingFreq=1.0e6]]]";

int64_t SampleAt(const uint8_t* data, int32_t bytesPerSample)
{
    switch (bytesPerSample) {
    case 1: {
        int8_t value = 0;
        std::memcpy(&value, data, sizeof(value));
        return value;
    }
    case 2: {
        int16_t value = 0;
        std::memcpy(&value, data, sizeof(value));
        return value;
    }
    default: {
        int32_t value = 0;
        std::memcpy(&value, data, sizeof(value));
        return value;
    }
    }
}

// Whether a waveform spans enough of the range, unclipped, to fit the
// channel from the extremes of its first slot: judged by that slot's own
// acquisition, as the range a trace reply kept may be an earlier one's.
bool FitsFrom(const IS_Waveform* waveform)
{
    return waveform != nullptr && waveform->RangeStatusOf(0) > IS_AutoSetupMvD1::UsableOccupancy;
}

// A measuring auto-setup that throws part way (out of memory) has reset
// full scales, offsets and the trigger: the settings it found are put back
// before the exception goes on, as for a measurement that fails.
template <typename Body, typename PutBack> int32_t PuttingBackOnException(Body body, PutBack putBack)
{
    try {
        return body();
    } catch (...) {
        putBack();
        throw;
    }
}

} // namespace

IS_AutoSetupMvD1::IS_AutoSetupMvD1(IS_InstrumentMvD1& instrument)
    : m_instrument(instrument), m_fastTimebase(Z_Property::FromText(FastTimebase)),
      m_slowTimebase(Z_Property::FromText(SlowTimebase)), m_handle(instrument.Handle())
{
    const int32_t bits = instrument.AttributeLong(Z_String("NBRADCBITS"), 0);
    m_sampleCode = bits == EightBits ? 0 : (bits > SixteenBits ? 2 : 1);
    m_bytesPerSample = m_sampleCode == 0 ? 1 : (m_sampleCode == 1 ? 2 : 4);
    switch (m_bytesPerSample) {
    case 1:
        m_maxCode = INT8_MAX;
        m_minCode = INT8_MIN;
        break;
    case 2: {
        // The ADC's bits are left-aligned in the 16-bit samples.
        const int64_t unused = (int64_t{1} << (SixteenBits - std::clamp(bits, 1, SixteenBits))) - 1;
        m_maxCode = INT16_MAX - unused;
        m_minCode = unused + INT16_MIN;
        break;
    }
    default:
        m_maxCode = INT32_MAX;
        m_minCode = INT32_MIN;
        break;
    }
    m_range = m_maxCode - m_minCode;
    m_bufferSize = (SlowSamples + BufferPad) * m_bytesPerSample;
    m_buffer.assign(static_cast<size_t>(m_bufferSize), 0);
    m_readParameters.dataType = m_sampleCode;
    m_readParameters.readMode = ReadModeStdW;
    m_readParameters.nbrSegments = 1;
    m_readParameters.dataArraySize = m_bufferSize;
    m_readParameters.segDescArraySize = sizeof(MvSegmentDescriptor);
    for (int32_t channel = 1; channel <= instrument.Identity().NbrChannels(); ++channel) {
        UChannelValues& record = m_channels[channel];
        record.min = m_maxCode + 1;
        record.max = m_minCode - 1;
    }
}

IS_AutoSetupMvD1::~IS_AutoSetupMvD1() = default;

const IS_AutoSetupMvD1::UChannelValues* IS_AutoSetupMvD1::Channel(int32_t channel) const
{
    const auto found = m_channels.find(channel);
    return found != m_channels.end() ? &found->second : nullptr;
}

double IS_AutoSetupMvD1::RoundOffset(double value)
{
    if (value == 0.0 || !std::isfinite(value)) {
        return value;
    }
    const int32_t exponent = std::min(
        OffsetDigits, OffsetDigits - (static_cast<int32_t>(std::floor(std::log10(std::fabs(value)))) + 1));
    const double scale = std::pow(10.0, exponent);
    return std::floor(value * scale + 0.5) / scale;
}

int32_t IS_AutoSetupMvD1::AutoSetupChannel(int32_t channel, int32_t mode, const IS_Waveform* waveform)
{
    const auto found = m_channels.find(channel);
    if (mode != 0 || found == m_channels.end()) {
        return 0;
    }
    if (!FitsFrom(waveform)) {
        return SetupChannel(channel);
    }
    TakeWaveformExtremes(found->second, *waveform);
    CorrectChannel(channel, found->second);
    SetTrigger(channel);
    SetTriggerDelay(TriggerDelayFraction);
    return 0;
}

int32_t IS_AutoSetupMvD1::AutoSetupAll(int32_t mode, const std::vector<const IS_Waveform*>* waveforms)
{
    if (mode != 0) {
        return 0;
    }
    if (waveforms == nullptr) {
        return SetupAllChannels();
    }
    // The list is judged whole before any channel is corrected: when it
    // falls short every channel is measured, and a measurement that fails
    // puts back the settings it found, which must be the ones this
    // auto-setup began with.
    std::vector<std::pair<int32_t, const IS_Waveform*>> fits;
    for (const auto& [channel, record] : m_channels) {
        if (!m_instrument.ChannelExists(channel) || !m_instrument.IsChannelUsed(channel)) {
            continue;
        }
        const size_t index = static_cast<size_t>(channel - 1);
        const IS_Waveform* waveform = index < waveforms->size() ? (*waveforms)[index] : nullptr;
        if (!FitsFrom(waveform)) {
            return SetupAllChannels();
        }
        fits.emplace_back(channel, waveform);
    }
    for (const auto& [channel, waveform] : fits) {
        UChannelValues& record = m_channels[channel];
        TakeWaveformExtremes(record, *waveform);
        CorrectChannel(channel, record);
    }
    if (!fits.empty()) {
        SetTrigger(fits.front().first);
        SetTriggerDelay(TriggerDelayFraction);
    }
    return 0;
}

int32_t IS_AutoSetupMvD1::SetupChannel(int32_t channel)
{
    m_instrument.SettingsAsProperty(m_initialState);
    return PuttingBackOnException([this, channel] { return MeasureChannel(channel); },
                                  [this] { Restore(0); });
}

int32_t IS_AutoSetupMvD1::MeasureChannel(int32_t channel)
{
    UChannelValues& record = m_channels[channel];
    ResetChannel(channel, record);
    SetTrigger(channel);
    for (int32_t pass = 0; pass < Passes; ++pass) {
        const int32_t status = MeasurePass({channel});
        if (status != 0) {
            return status;
        }
        FitChannel(channel, record);
        if (record.done != 0) {
            break;
        }
        double zero = 0.0;
        Z_String text;
        m_instrument.SetRelThreshold1(channel, &zero, &text);
    }
    RestoreTimebase();
    double zero = 0.0;
    Z_String text;
    m_instrument.SetRelThreshold1(channel, &zero, &text);
    SetTriggerDelay(TriggerDelayFraction);
    return record.done != 0 ? 0 : IS_Status::AutoSetupChannelNotConverged;
}

int32_t IS_AutoSetupMvD1::SetupAllChannels()
{
    m_instrument.SettingsAsProperty(m_initialState);
    return PuttingBackOnException([this] { return MeasureAllChannels(); }, [this] { Restore(0); });
}

int32_t IS_AutoSetupMvD1::MeasureAllChannels()
{
    int32_t firstUsed = 0;
    for (auto& [channel, record] : m_channels) {
        ResetChannel(channel, record);
        record.used = m_instrument.ChannelExists(channel) && m_instrument.IsChannelUsed(channel) ? 1 : 0;
        if (firstUsed == 0 && record.used != 0) {
            firstUsed = channel;
        }
    }
    SetTrigger(firstUsed != 0 ? firstUsed : 1);
    int32_t remembered = 0;
    bool allDone = false;
    for (int32_t pass = 0; pass < Passes && !allDone; ++pass) {
        std::vector<int32_t> measured;
        for (const auto& [channel, record] : m_channels) {
            if (record.used != 0 && record.done == 0) {
                measured.push_back(channel);
            }
        }
        const int32_t status = MeasurePass(measured);
        if (status != 0) {
            return status;
        }
        allDone = true;
        int32_t candidate = 0;
        for (const int32_t channel : measured) {
            UChannelValues& record = m_channels[channel];
            const double spanShare = record.span / static_cast<double>(m_range);
            if (FitChannel(channel, record) && candidate == 0 && spanShare > TriggerChannelSpan) {
                candidate = channel;
            }
            allDone = allDone && record.done != 0;
        }
        if (candidate != 0 && candidate != remembered) {
            SetTrigger(candidate);
            remembered = candidate;
        }
    }
    RestoreTimebase();
    int32_t choice = 0;
    for (const auto& [channel, record] : m_channels) {
        if (record.used == 0) {
            continue;
        }
        choice = channel;
        if (record.span / static_cast<double>(m_range) > TriggerChannelSpan) {
            break;
        }
    }
    SetTrigger(choice);
    SetTriggerDelay(TriggerDelayFraction);
    return allDone ? 0 : IS_Status::AutoSetupAllNotConverged;
}

int32_t IS_AutoSetupMvD1::MeasurePass(const std::vector<int32_t>& channels)
{
    struct Step
    {
        const Z_Property* timebase;
        int32_t samples;
        int32_t timeoutMs;
        bool force;
        bool reset;
    };
    for (const Step& step : {Step{m_fastTimebase.get(), FastSamples, FastTimeoutMs, false, true},
                             Step{m_slowTimebase.get(), SlowSamples, SlowTimeoutMs, true, false}}) {
        m_instrument.ConfigureTimebase(step.timebase, *step.timebase);
        m_readParameters.nbrSamplesPerSeg = step.samples;
        if (Acquire(step.timeoutMs, step.force) != 0) {
            return Restore(IS_Status::AutoSetupAcquisitionFailed);
        }
        for (const int32_t channel : channels) {
            if (ReadChannel(channel, m_channels[channel], step.reset) != 0) {
                return Restore(IS_Status::AutoSetupReadFailed);
            }
        }
    }
    return 0;
}

int32_t IS_AutoSetupMvD1::Acquire(int32_t timeoutMs, bool force)
{
    MorvnD1_acquire(m_handle);
    if (force) {
        MorvnD1_forceTrig(m_handle);
    }
    // "Stopped" answers a wait for an acquisition that has already ended: a
    // forced one often has by the time it is waited for, retried or not.
    const auto ended = [](ViStatus status) {
        return status == MORVANE_ERROR_INSTRUMENT_STOPPED ? 0 : status;
    };
    const ViStatus status = MorvnD1_waitForEndOfAcquisition(m_handle, timeoutMs);
    if (status == MORVANE_ERROR_ACQ_TIMEOUT) {
        MorvnD1_forceTrig(m_handle);
        return ended(MorvnD1_waitForEndOfAcquisition(m_handle, timeoutMs));
    }
    return ended(status);
}

int32_t IS_AutoSetupMvD1::ReadChannel(int32_t channel, UChannelValues& record, bool reset)
{
    const ViStatus status = MorvnD1_readData(m_handle, channel, &m_readParameters, m_buffer.data(),
                                             &m_dataDescriptor, &m_segmentDescriptor);
    if (status != 0 && status != MORVANE_WARN_READPARA_NBRSAMP_ADAPTED) {
        return status;
    }
    if (reset) {
        record.min = m_maxCode + 1;
        record.max = m_minCode - 1;
    }
    // Only samples inside the buffer count, whatever the descriptor claims.
    const int64_t capacity = m_bufferSize / m_bytesPerSample;
    const int64_t first = std::clamp<int64_t>(m_dataDescriptor.indexFirstPoint, 0, capacity);
    const int64_t end = std::clamp<int64_t>(first + std::max<int64_t>(m_dataDescriptor.nbrReturnedSamples, 0),
                                            first, capacity);
    for (int64_t index = first; index < end; ++index) {
        const int64_t sample =
            SampleAt(&m_buffer[static_cast<size_t>(index * m_bytesPerSample)], m_bytesPerSample);
        if (reset && index == first) {
            record.min = sample;
            record.max = sample;
        }
        record.min = std::min(record.min, sample);
        record.max = std::max(record.max, sample);
    }
    Derive(record);
    return 0;
}

void IS_AutoSetupMvD1::TakeWaveformExtremes(UChannelValues& record, const IS_Waveform& waveform) const
{
    record.min = waveform.MinRawValue(0);
    record.max = waveform.MaxRawValue(0);
    Derive(record);
}

void IS_AutoSetupMvD1::Derive(UChannelValues& record) const
{
    record.span = static_cast<double>(record.max - record.min);
    record.centre = static_cast<double>(record.max + record.min) / static_cast<double>(m_range) / 2.0;
}

void IS_AutoSetupMvD1::CorrectChannel(int32_t channel, const UChannelValues& record)
{
    const double fullScale = Read(channel, "chFullScale");
    const double offset = Read(channel, "chOffset");
    Write(channel, "chOffset", RoundOffset(record.centre * fullScale + offset));
    WriteFullScaleFor(channel, record.span / static_cast<double>(m_range) * fullScale);
}

bool IS_AutoSetupMvD1::FitChannel(int32_t channel, UChannelValues& record)
{
    double fullScale = Read(channel, "chFullScale");
    double offset = Read(channel, "chOffset");
    // A converter narrower than its 16-bit samples delivers its bits
    // left-aligned: its lowest code is -32768, below the symmetric bound, so
    // a value at or beyond either bound is clipped.
    const bool clippedLow = record.min <= m_minCode;
    const bool clippedHigh = record.max >= m_maxCode;
    if (record.min == record.max) {
        if (clippedHigh) {
            offset = fullScale + offset;
        } else if (clippedLow) {
            offset = offset - fullScale;
        }
        Write(channel, "chOffset", offset);
        return false;
    }
    Write(channel, "chOffset", RoundOffset(record.centre * fullScale + offset));
    if (clippedLow != clippedHigh) {
        return false;
    }
    fullScale = Read(channel, "chFullScale");
    WriteFullScaleFor(channel, record.span / static_cast<double>(m_range) * fullScale);
    if (record.adjusted != 0) {
        record.done = 1;
    } else {
        record.adjusted = 1;
    }
    return true;
}

void IS_AutoSetupMvD1::WriteFullScaleFor(int32_t channel, double want)
{
    const double allowed =
        m_instrument.Settings()->NextAllowedValue(&m_instrument, channel, Z_String("chFullScale"), want);
    Write(channel, "chVRange", allowed);
}

void IS_AutoSetupMvD1::SetTrigger(int32_t channel)
{
    double zero = 0.0;
    Z_String unused;
    m_instrument.SetRelThreshold1(channel, &zero, &unused);
    m_instrument.SetChannelAttribute(0, Z_String("trClass"), 0.0, Z_String("Edge"));
    m_instrument.SetChannelAttribute(channel, Z_String("trSrcEnabled"), 0.0, Z_String("On"));
    m_instrument.SetChannelAttribute(channel, Z_String("trSlope"), 0.0, Z_String("Pos"));
    m_instrument.SetChannelAttribute(channel, Z_String("trCoupling"), 0.0, Z_String("DC"));
}

void IS_AutoSetupMvD1::SetTriggerDelay(double fraction)
{
    double window = 0.0;
    Z_String text;
    // A window of "?" (no sampling rate or samples) gives no delay to set.
    if (m_instrument.GetTimeWindow(0, &window, &text) == 0 && text.IsEmpty()) {
        Write(0, "trDelay", fraction * window);
    }
}

void IS_AutoSetupMvD1::Write(int32_t channel, const char* name, double value)
{
    m_instrument.SetChannelAttribute(channel, Z_String(name), value, Z_String());
}

double IS_AutoSetupMvD1::Read(int32_t channel, const char* name)
{
    return m_instrument.AttributeDouble(Z_String(name), channel);
}

void IS_AutoSetupMvD1::ResetChannel(int32_t channel, UChannelValues& record)
{
    Write(channel, "chFullScale", LargestFullScale);
    Write(channel, "chOffset", 0.0);
    record.adjusted = 0;
    record.done = 0;
    record.used = 0;
}

void IS_AutoSetupMvD1::RestoreTimebase()
{
    m_instrument.ConfigureTimebase(&m_initialState, m_initialState);
}

int32_t IS_AutoSetupMvD1::Restore(int32_t status)
{
    // The caller holds the instrument's mutex, which is not recursive: the
    // restore must not take it again.
    m_instrument.ConfigureFromPropertyLocked(m_initialState);
    return status;
}

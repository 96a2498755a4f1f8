#include "TRcSimChanDig.h"

#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr const char* FileModeKey = "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=";
constexpr const char* FileNameKey = "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=";
constexpr double TwoPi = 6.283185308;
constexpr double TwoToMinus31 = 1.0 / 2147483648.0;
constexpr int32_t FileModeOn = 1;
constexpr int32_t FullCodeRange = 65536;
// Spare samples beyond the capacity, as the buffers always had.
constexpr uint32_t SpareSamples = 4;

struct TraceSettings
{
    std::atomic<int32_t> fileMode{0};
    std::mutex mutex;
    std::string fileName = "simulated.trc";
};

TraceSettings& Settings()
{
    static TraceSettings settings;
    return settings;
}

std::atomic<TRcSimChanDig::RandomSource>& RandomSourceInForce()
{
    static std::atomic<TRcSimChanDig::RandomSource> source{&std::rand};
    return source;
}

bool Near(double value, double target)
{
    return std::fabs(value - target) <= 0.001;
}

// The position after the line feed at or after the position, or npos.
size_t AfterLineFeed(std::string_view text, size_t position)
{
    const size_t feed = text.find('\n', position);
    return feed == std::string_view::npos ? feed : feed + 1;
}

// A decimal integer with an optional sign, blanks around it; false for
// anything else.
bool ReadSampleLine(std::string_view line, int64_t& value)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return false;
    }
    const size_t last = line.find_last_not_of(" \t\r");
    const std::string number(line.substr(first, last - first + 1));
    const char* digits = number.c_str() + ((number[0] == '+' || number[0] == '-') ? 1 : 0);
    if (*digits < '0' || *digits > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(number.c_str(), &end, 10);
    if (*end != '\0') {
        return false;
    }
    value = errno == ERANGE ? (read < 0 ? INT64_MIN : INT64_MAX) : read;
    return true;
}

// The recorded samples: the terminated lines after the last comment or
// header line, blank lines left out; false when one is not a number.
bool ReadSamples(std::string_view text, std::vector<int64_t>& samples)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            break;
        }
        const std::string_view line = text.substr(start, feed - start);
        start = feed + 1;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        int64_t value = 0;
        if (!ReadSampleLine(line, value)) {
            return false;
        }
        samples.push_back(value);
    }
    return true;
}

// The code range of "$FULLSCALE", 0 when the value is not one of 1 to 65536.
int32_t ReadFullScale(std::string_view header)
{
    const std::string value(header);
    char* end = nullptr;
    const long read = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || read < 1 || read > FullCodeRange) {
        return 0;
    }
    return static_cast<int32_t>(read);
}

} // namespace

TRcSimChanDig::TRcSimChanDig(int32_t bits, int32_t seed, const UTlIniFile& ini)
    : m_amplitude(0.05 * (seed % 5 + 1)), m_frequency(195000.0 * (seed % 20 + 1)), m_waveType((seed + 2) % 3),
      m_bits(std::clamp(bits, 1, 16))
{
    m_noise = 0.3 * std::ldexp(1.0, m_bits - 8);
    TraceSettings& settings = Settings();
    int32_t mode = 0;
    if (ini.GetValueAsLong(FileModeKey, mode)) {
        settings.fileMode = mode;
    }
    const std::string& name = ini.GetValue(FileNameKey);
    if (!name.empty()) {
        const std::lock_guard<std::mutex> lock(settings.mutex);
        settings.fileName = name;
    }
}

TRcSimChanDig::~TRcSimChanDig() = default;

TRcSimChanDig::RandomSource TRcSimChanDig::SetRandomSource(RandomSource source)
{
    return RandomSourceInForce().exchange(source != nullptr ? source : &std::rand);
}

int TRcSimChanDig::Random()
{
    return RandomSourceInForce().load()();
}

int32_t TRcSimChanDig::GetFileMode()
{
    return Settings().fileMode;
}

std::string TRcSimChanDig::GetTraceFileName()
{
    TraceSettings& settings = Settings();
    const std::lock_guard<std::mutex> lock(settings.mutex);
    return settings.fileName;
}

void TRcSimChanDig::SetVertical(double fullScale, double offset)
{
    if (fullScale != m_fullScale || offset != m_offset) {
        m_fullScale = fullScale;
        m_offset = offset;
        m_changed = true;
    }
}

void TRcSimChanDig::SetHorizontal(int32_t nbrSamples, double samplingInterval, double delay)
{
    if (nbrSamples < 0 || m_capacity < static_cast<uint32_t>(nbrSamples) ||
        samplingInterval != m_samplingInterval || delay != m_delay) {
        m_samplingInterval = samplingInterval;
        m_delay = delay;
        m_changed = true;
    }
}

DDrStatus TRcSimChanDig::GetWave(uint32_t nbrWords, int32_t samplesPerWord, void* destination, bool remember)
{
    const int32_t perWord = samplesPerWord == 4 || samplesPerWord == 2 ? samplesPerWord : 1;
    const uint64_t wanted = static_cast<uint64_t>(nbrWords) * static_cast<uint64_t>(perWord);
    if (wanted > UINT32_MAX - SpareSamples) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const auto count = static_cast<uint32_t>(wanted);
    // The destination is the device's copy of the caller's array, which may
    // lie where an earlier one lay: the wave served last is served again
    // rather than trusting what the destination holds.
    const bool again = remember && destination == m_lastDestination && !m_changed &&
                       m_lastServed != nullptr && m_capacity >= count;
    const int16_t* source = m_lastServed;
    if (!again) {
        if (m_changed || m_capacity < count) {
            const DDrStatus made = MakeWave(count);
            if (made.GetSeverity() > 1) {
                return made;
            }
        }
        source = m_nextIsA ? m_bufferA.get() : m_bufferB.get();
        m_nextIsA = !m_nextIsA;
    }
    if (perWord == 4) {
        auto* bytes = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<uint8_t>(static_cast<uint16_t>(source[i]) >> 8);
        }
    } else if (perWord == 2) {
        std::memcpy(destination, source, sizeof(int16_t) * count);
    } else {
        auto* words = static_cast<uint32_t*>(destination);
        for (uint32_t i = 0; i < count; ++i) {
            words[i] = static_cast<uint32_t>(static_cast<uint16_t>(source[i])) << 16;
        }
    }
    m_lastDestination = remember ? destination : nullptr;
    m_lastServed = remember ? source : nullptr;
    return DDrStatus();
}

DDrStatus TRcSimChanDig::MakeWave(uint32_t count)
{
    m_changed = true;
    if (m_capacity < count) {
        std::unique_ptr<int16_t[]> a(new (std::nothrow) int16_t[count + SpareSamples]());
        std::unique_ptr<int16_t[]> b(new (std::nothrow) int16_t[count + SpareSamples]());
        if (a == nullptr || b == nullptr) {
            return MORVANE_ERROR_OUT_OF_MEMORY;
        }
        m_bufferA = std::move(a);
        m_bufferB = std::move(b);
        m_capacity = count;
        m_lastServed = nullptr;
    }
    if (GetFileMode() == FileModeOn) {
        const DDrStatus status = GenWaveFromFile(count, m_bufferA.get(), m_bufferB.get());
        if (status.GetSeverity() > 1) {
            return status;
        }
    } else {
        GenWave(count, m_samplingInterval, m_delay, m_bufferA.get(), m_bufferB.get());
    }
    m_changed = false;
    return DDrStatus();
}

double TRcSimChanDig::Noise() const
{
    if (Near(m_fullScale, 2.0) || Near(m_fullScale, 0.2)) {
        return m_noise * 1.5;
    }
    if (Near(m_fullScale, 1.0) || Near(m_fullScale, 0.1)) {
        return m_noise * 2.0;
    }
    if (Near(m_fullScale, 0.05)) {
        return m_noise * 2.5;
    }
    return m_noise;
}

int16_t TRcSimChanDig::Sample(double value, double noise) const
{
    const double half = std::ldexp(1.0, m_bits - 1);
    const double range = 2.0 * half;
    double x = value;
    if (noise > 0.0) {
        x += noise * (Random() - static_cast<double>(NoNoise)) * TwoToMinus31;
    }
    // A full scale of 0 V gives no number: the code of 0 V.
    const double code = std::isnan(x) ? 0.0 : std::clamp(std::floor(range * x + 0.5), -half, half - 1.0);
    return static_cast<int16_t>(static_cast<int32_t>(code) * (1 << (16 - m_bits)));
}

void TRcSimChanDig::GenWave(uint32_t count, double samplingInterval, double delay, int16_t* a,
                            int16_t* b) const
{
    const double noise = Noise() * 3.0 / std::ldexp(1.0, m_bits);
    double t = delay;
    for (uint32_t j = 0; j < count; ++j) {
        double s = 0.0;
        if (m_waveType == 0) {
            s = m_amplitude * std::sin(TwoPi * m_frequency * t);
        } else if (m_waveType == 1) {
            const double phase = m_frequency * t;
            s = phase - std::floor(phase) < 0.5 ? m_amplitude : -m_amplitude;
        } else {
            const double u = std::fabs(std::fmod(m_frequency * t, 1.0));
            s = u < 0.5 ? 4.0 * m_amplitude * (u - 0.25) : -4.0 * m_amplitude * (u - 0.75);
        }
        const double v = (s + m_offset) / m_fullScale;
        a[j] = Sample(v, noise);
        b[j] = Sample(v, noise);
        t += samplingInterval;
    }
}

DDrStatus TRcSimChanDig::GenWaveFromFile(uint32_t count, int16_t* a, int16_t* b) const
{
    UTlFile file(true);
    if (!file.fopen(GetTraceFileName(), "rb")) {
        return file.GetLastErrorAsMorvaneError();
    }
    std::vector<char> bytes(MaxFileBytes);
    const uint32_t read = file.fread(bytes.data(), 1, MaxFileBytes);
    file.fclose();
    if (read == 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    const std::string_view text(bytes.data(), read);
    size_t dataStart = 0;
    int32_t fullScale = 0;
    for (size_t position = 0; position < text.size();) {
        const char c = text[position];
        if (c != '#' && c != '$') {
            ++position;
            continue;
        }
        const size_t next = AfterLineFeed(text, position);
        if (next == std::string_view::npos) {
            break;
        }
        if (c == '$' && text.substr(position + 1).starts_with("FULLSCALE")) {
            fullScale = ReadFullScale(text.substr(position + 10, next - position - 10));
        }
        dataStart = next;
        position = next;
    }
    std::vector<int64_t> samples;
    if (fullScale == 0 || !ReadSamples(text.substr(dataStart), samples) || samples.empty()) {
        return MORVANE_ERROR_NO_DATA;
    }
    int32_t shift = 0;
    while (shift < 16 && (static_cast<int64_t>(fullScale) << (shift + 1)) <= FullCodeRange) {
        ++shift;
    }
    const size_t lines = samples.size();
    for (size_t i = 0; i < lines && i < count; ++i) {
        const int64_t value = std::clamp<int64_t>(samples[i], INT32_MIN, INT32_MAX) * (int64_t{1} << shift);
        const int16_t sample =
            UTlFunc::Clip_s32Tos16(static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
        for (size_t k = i; k < count; k += lines) {
            a[k] = sample;
            b[k] = sample;
        }
    }
    return DDrStatus();
}

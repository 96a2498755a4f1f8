#include "TRcSimChanDig.h"

#include "MvStatusCodes.h"
#include "UTlCpuClones.h"
#include "UTlFile.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"
#include "UTlKeptTable.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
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

// Never destroyed by exit (an unload deletes it): every simulated
// acquisition asks for the file mode, also those of a run that goes on while
// exit() destroys the statics.
TraceSettings& Settings()
{
    static TraceSettings& settings = UTlKeptTable::Make<TraceSettings>();
    return settings;
}

// Null while the channels' own generators are in force.
std::atomic<TRcSimChanDig::RandomSource>& RandomSourceInForce()
{
    static std::atomic<TRcSimChanDig::RandomSource> source{nullptr};
    return source;
}

// The first state of a channel's generator, spread from its seed.
uint64_t FirstRandomState(int32_t seed)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0xD1342543DE82EF95ull;
}

// The sine of the waves, sin(x), in two ways: the C library's, which defines
// the samples, and a faster one for arguments below FastSineLimit, within
// FastSineError of it. The fast one takes x to the nearest multiple n of
// pi/2 in three parts (each product with n is exact, as every part has at
// most 33 significant bits and n < 2^20), then the classic polynomials of
// sine and cosine on the remainder, chosen by the quadrant.
constexpr double FastSineLimit = 0x1p20;
constexpr double FastSineError = 1e-13;
constexpr double TwoOverPi = 6.36619772367581382433e-01;
constexpr double PiOver2Part1 = 1.57079632673412561417e+00;
constexpr double PiOver2Part2 = 6.07710050630396597660e-11;
constexpr double PiOver2Part3 = 2.02226624871116645580e-21;
// Adding and taking away 1.5 * 2^52 rounds to the nearest integer.
constexpr double RoundingShift = 0x1.8p52;

[[gnu::always_inline]] inline double SineOfRemainder(double r)
{
    const double z = r * r;
    const double p = 8.33333333332248946124e-03 +
                     z * (-1.98412698298579493134e-04 +
                          z * (2.75573137070700676789e-06 +
                               z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    return r + z * r * (-1.66666666666666324348e-01 + z * p);
}

[[gnu::always_inline]] inline double CosineOfRemainder(double r)
{
    const double z = r * r;
    const double p =
        z * (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const double half = 0.5 * z;
    const double w = 1.0 - half;
    return w + (((1.0 - w) - half) + z * p);
}

// One of two values by a mask rather than a branch: a compiler keeps a
// conditional expression of doubles as a branch where the arithmetic around
// it could raise a floating-point exception, and a loop with a branch does
// not run in vector registers.
[[gnu::always_inline]] inline double Select(bool condition, double whenTrue, double whenFalse)
{
    const uint64_t mask = 0 - static_cast<uint64_t>(condition);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(whenTrue) & mask) |
                                 (std::bit_cast<uint64_t>(whenFalse) & ~mask));
}

// Branch-free, so that a loop of it runs in vector registers: both
// polynomials are evaluated and the quadrant picks one by a mask, and flips
// the sign bit for the lower half. The quadrant is n's lowest bits, which
// the rounding leaves in the lowest bits of the shifted value (in two's
// complement for a negative n).
[[gnu::always_inline]] inline double FastSine(double x)
{
    const double shifted = x * TwoOverPi + RoundingShift;
    const double n = shifted - RoundingShift;
    const double r = ((x - n * PiOver2Part1) - n * PiOver2Part2) - n * PiOver2Part3;
    const uint64_t quadrant = std::bit_cast<uint64_t>(shifted);
    const double value = Select((quadrant & 1) != 0, CosineOfRemainder(r), SineOfRemainder(r));
    return std::bit_cast<double>(std::bit_cast<uint64_t>(value) ^ ((quadrant & 2) << 62));
}

// The values of a block of a sine wave over the full scale, by the fast
// sine; returns non-zero when an argument lies outside its range (or is not
// a number), whose value must then come from the C library's sine. The flag
// is as wide as a double so that the loop vectorises; the processor's wider
// vectors are used where it has them (no contraction into fused
// multiply-adds, so every clone gives the same values).
UTL_CPU_CLONES_WIDE int64_t FastSineValues(const double* __restrict times, uint32_t size, double amplitude,
                                           double angularFrequency, double offset, double inverse,
                                           double* __restrict values)
{
    int64_t outside = 0;
    for (uint32_t i = 0; i < size; ++i) {
        const double x = angularFrequency * times[i];
        values[i] = (amplitude * FastSine(x) + offset) * inverse;
        outside |= std::fabs(x) < FastSineLimit ? 0 : 1;
    }
    return outside;
}

// The waves of the formulas. Each gives the values of a block of
// times over the full scale (with a multiply by its inverse), and tells how
// far from the exact signal that value may lie; the exact form is that of
// the formulas.
struct SineWave
{
    double amplitude;
    double angularFrequency;

    void Values(const double* times, uint32_t size, double offset, double inverse, double* values) const
    {
        if (FastSineValues(times, size, amplitude, angularFrequency, offset, inverse, values) == 0) {
            return;
        }
        for (uint32_t i = 0; i < size; ++i) {
            if (!(std::fabs(angularFrequency * times[i]) < FastSineLimit)) {
                values[i] = (Exact(times[i]) + offset) * inverse;
            }
        }
    }
    double Exact(double t) const { return amplitude * std::sin(angularFrequency * t); }
    double FastError() const { return std::fabs(amplitude) * FastSineError; }
    double Peak() const { return std::fabs(amplitude); }
};

// A wave whose formula is cheap: its one form is exact.
template <double (*Shape)(double amplitude, double cycles)> struct FormulaWave
{
    double amplitude;
    double frequency;

    void Values(const double* times, uint32_t size, double offset, double inverse, double* values) const
    {
        for (uint32_t i = 0; i < size; ++i) {
            values[i] = (Exact(times[i]) + offset) * inverse;
        }
    }
    double Exact(double t) const { return Shape(amplitude, frequency * t); }
    double FastError() const { return 0.0; }
    double Peak() const { return std::fabs(amplitude); }
};

double Square(double amplitude, double cycles)
{
    return cycles - std::floor(cycles) < 0.5 ? amplitude : -amplitude;
}

// The remainder of a division by 1 is the number less its integer part,
// exactly (and not a number for an infinite one), as fmod gives it.
double Triangle(double amplitude, double cycles)
{
    const double u = std::fabs(cycles - std::trunc(cycles));
    return u < 0.5 ? 4.0 * amplitude * (u - 0.25) : -4.0 * amplitude * (u - 0.75);
}

// A position quantised: its code (floored, limited to the codes, 0 for one
// that is not a number) and its fraction above the floor. Positions are
// first limited to 2^40, beyond which every one lies outside the codes, and
// floored by rounding to the nearest integer and stepping down where that
// lies above; all in doubles, so that a loop of it vectorises.
struct Quantised
{
    double code;
    double fraction;
};

// The converter: the code of a value in full scales with the noise of a
// random value, floor(range x + 0.5) limited to -half ... half - 1.
struct Converter
{
    double lowest;
    double highest;
    double range;
    double noise;
    int32_t codeStep;

    // Without noise no random value is drawn: the term added is then -0,
    // which leaves every value as it is.
    [[gnu::always_inline]] double Position(double value, int32_t random) const
    {
        return range *
                   (value + noise * (random - static_cast<double>(TRcSimChanDig::NoNoise)) * TwoToMinus31) +
               0.5;
    }

    [[gnu::always_inline]] Quantised Quantise(double position) const
    {
        constexpr double Limit = 0x1p40;
        const double limited = Select(position < -Limit, -Limit, Select(position > Limit, Limit, position));
        const double rounded = (limited + RoundingShift) - RoundingShift;
        const double floor = rounded - Select(rounded > limited, 1.0, 0.0);
        const double clipped = Select(floor < lowest, lowest, Select(floor > highest, highest, floor));
        return Quantised{Select(clipped == clipped, clipped, 0.0), limited - floor};
    }

    // A full scale of 0 V gives no number: the code of 0 V.
    [[gnu::always_inline]] int16_t Sample(const Quantised& quantised) const
    {
        return static_cast<int16_t>(static_cast<int32_t>(quantised.code) * codeStep);
    }

    // True when a position within the error of this one may have another
    // floor (always for one that is not a number).
    [[gnu::always_inline]] static bool NearCodeEdge(const Quantised& quantised, double error, double farEdge)
    {
        return !((quantised.fraction > error) & (quantised.fraction < farEdge));
    }
};

// The codes of a block of values with their random values; returns non-zero
// when a position lies near a code edge, whose codes must then come from
// the exact value. The flag is as wide as a random value: a flag as wide as
// a double made the AVX-512 build slower than the AVX2 one.
UTL_CPU_CLONES_WIDE int32_t Convert(const Converter& converter, const double* __restrict values,
                                    const int32_t* __restrict randomsA, const int32_t* __restrict randomsB,
                                    uint32_t size, double error, int16_t* __restrict a, int16_t* __restrict b)
{
    const Converter local = converter;
    const double farEdge = 1.0 - error;
    int32_t near = 0;
    for (uint32_t i = 0; i < size; ++i) {
        const Quantised positionA = local.Quantise(local.Position(values[i], randomsA[i]));
        const Quantised positionB = local.Quantise(local.Position(values[i], randomsB[i]));
        a[i] = local.Sample(positionA);
        b[i] = local.Sample(positionB);
        // Both tested, without a branch: the loop stays free of jumps.
        near |= static_cast<int32_t>(Converter::NearCodeEdge(positionA, error, farEdge)) |
                static_cast<int32_t>(Converter::NearCodeEdge(positionB, error, farEdge));
    }
    return error > 0.0 ? near : 0;
}

// The times of a block as a running sum gives them: each the one before
// plus the interval, rounded; returns the time after the block. Within a
// binade every such sum adds the same rounded step, so a run of times is
// mostly its first plus multiples of that step, which a loop in vector
// registers computes. Each run is then checked by the running sum's own
// rule (every time is the one before plus the interval, rounded), which
// fixes every time by the first; a run that fails it (one crossing a
// binade, or whose multiples of the step round) is summed one by one.
UTL_CPU_CLONES double RunningTimes(double t, double interval, uint32_t size, double* __restrict times)
{
    constexpr uint32_t Run = 64;
    for (uint32_t first = 0; first < size; first += Run) {
        const uint32_t count = std::min(Run, size - first);
        double* run = times + first;
        const double step = (t + interval) - t;
        run[0] = t;
        for (uint32_t i = 1; i < count; ++i) {
            run[i] = t + static_cast<double>(i) * step;
        }
        int64_t wrong = 0;
        for (uint32_t i = 1; i < count; ++i) {
            wrong |= run[i] != run[i - 1] + interval ? 1 : 0;
        }
        if (wrong == 0) [[likely]] {
            t = run[count - 1] + interval;
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            run[i] = t;
            t += interval;
        }
    }
    return t;
}

// SplitMix64: the state only steps by a constant, and the mix of each step
// gives its upper 31 bits, a value from 0 to 0x7FFFFFFF as rand() gives.
constexpr uint64_t RandomStep = 0x9E3779B97F4A7C15ull;

[[gnu::always_inline]] inline int32_t MixedRandom(uint64_t state)
{
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<int32_t>((z ^ (z >> 31)) >> 33);
}

// A block of a channel's draws, for the first and the second buffer in
// turn, as successive draws give them; returns the state after the block.
// The state of each draw is the first plus a multiple of the step, so the
// draws do not wait for each other and the loop runs in vector registers.
UTL_CPU_CLONES_WIDE uint64_t DrawBlock(uint64_t state, uint32_t size, int32_t* __restrict a,
                                       int32_t* __restrict b)
{
    for (uint32_t i = 0; i < size; ++i) {
        const uint64_t stateA = state + (2 * uint64_t{i} + 1) * RandomStep;
        a[i] = MixedRandom(stateA);
        b[i] = MixedRandom(stateA + RandomStep);
    }
    return state + 2 * uint64_t{size} * RandomStep;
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

// The next decimal integer with an optional sign from the position on,
// after blanks and line ends, and the position past it; false, with the
// position where it was, when no number begins there.
bool ReadNextNumber(std::string_view text, size_t& position, int64_t& value)
{
    const size_t first = text.find_first_not_of(" \t\r\n", position);
    if (first == std::string_view::npos) {
        return false;
    }
    const size_t digits = first + ((text[first] == '+' || text[first] == '-') ? 1 : 0);
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    if (end == digits) {
        return false;
    }
    const std::string number(text.substr(first, end - first));
    errno = 0;
    const long long read = std::strtoll(number.c_str(), nullptr, 10);
    value = errno == ERANGE ? (read < 0 ? INT64_MIN : INT64_MAX) : read;
    position = end;
    return true;
}

// The recorded samples: one for each terminated line after the last comment
// or header line, blank lines left out. The numbers are read one after the
// other over the text, so a line that does not begin with one stops the
// reading: it and every sample after it read as 0, and a number following
// another on its line is the next sample.
void ReadSamples(std::string_view text, std::vector<int64_t>& samples)
{
    size_t lines = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            break;
        }
        if (text.substr(start, feed - start).find_first_not_of(" \t\r") != std::string_view::npos) {
            ++lines;
        }
        start = feed + 1;
    }
    size_t position = 0;
    for (size_t i = 0; i < lines; ++i) {
        int64_t value = 0;
        samples.push_back(ReadNextNumber(text, position, value) ? value : 0);
    }
}

// The code range of "$FULLSCALE", 0 when the value is not one of 1 to 65536.
// A writer of wide data puts the range as a real ("4.29497e+09" for 32-bit
// samples): read as an integer it would stop at its first digit and scale
// the samples as if they had two bits.
int32_t ReadFullScale(std::string_view header)
{
    const std::string value(header);
    char* end = nullptr;
    const long read = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) {
        return 0;
    }
    if (*end == '.' || *end == 'e' || *end == 'E') {
        // The file has a decimal point whatever locale the program chose: a
        // comma locale would stop the read at the point.
        const Z_CLocaleScope cLocale;
        const double real = std::strtod(value.c_str(), nullptr);
        if (!(real >= 1.0 && real <= FullCodeRange) || real != std::floor(real)) {
            return 0;
        }
        return static_cast<int32_t>(real);
    }
    if (read < 1 || read > FullCodeRange) {
        return 0;
    }
    return static_cast<int32_t>(read);
}

} // namespace

TRcSimChanDig::TRcSimChanDig(int32_t bits, int32_t seed, const UTlIniFile& ini)
    : m_amplitude(0.05 * (seed % 5 + 1)), m_frequency(195000.0 * (seed % 20 + 1)),
      // Summed wide: the two largest seeds of rand()'s range pass the 32 bits.
      m_waveType(static_cast<int32_t>((int64_t{seed} + 2) % 3)), m_bits(std::clamp(bits, 1, 16)),
      m_half(std::ldexp(1.0, m_bits - 1)), m_range(2.0 * m_half), m_codeStep(1 << (16 - m_bits)),
      m_randomState(FirstRandomState(seed))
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
    return RandomSourceInForce().exchange(source);
}

int TRcSimChanDig::Random()
{
    const RandomSource source = RandomSourceInForce().load();
    return source != nullptr ? source() : std::rand();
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

DDrStatus TRcSimChanDig::GetWave(uint32_t nbrWords, int32_t samplesPerWord, void* destination,
                                 const void* rememberedAs)
{
    const int32_t perWord = samplesPerWord == 4 || samplesPerWord == 2 ? samplesPerWord : 1;
    const uint64_t wanted = static_cast<uint64_t>(nbrWords) * static_cast<uint64_t>(perWord);
    if (wanted > UINT32_MAX - SpareSamples) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const auto count = static_cast<uint32_t>(wanted);
    // The destination may be a fresh copy standing for the remembered array:
    // the wave served last is served again rather than trusting what the
    // destination holds.
    const bool again = rememberedAs != nullptr && rememberedAs == m_lastDestination && !m_changed &&
                       m_lastServed != nullptr && m_generated >= count;
    const int16_t* source = m_lastServed;
    if (!again) {
        // A wave is made as long as the read that made it: a longer read
        // makes it again rather than serve samples of an earlier setting.
        if (m_changed || m_generated < count) {
            const DDrStatus made = MakeWave(count);
            if (made.GetSeverity() > 1) {
                return made;
            }
        }
        source = m_nextIsA ? m_bufferA.get() : m_bufferB.get();
        m_nextIsA = !m_nextIsA;
    }
    // A read of no words may come without a destination: nothing is copied,
    // but the waves still alternate as for any read.
    if (count != 0) {
        if (perWord == 4) {
            const uint8_t* const top = TopBytes(source, count);
            if (top != nullptr) {
                std::memcpy(destination, top, count);
            } else {
                auto* bytes = static_cast<uint8_t*>(destination);
                for (uint32_t i = 0; i < count; ++i) {
                    bytes[i] = static_cast<uint8_t>(static_cast<uint16_t>(source[i]) >> 8);
                }
            }
        } else if (perWord == 2) {
            std::memcpy(destination, source, sizeof(int16_t) * count);
        } else {
            auto* words = static_cast<uint32_t*>(destination);
            for (uint32_t i = 0; i < count; ++i) {
                words[i] = static_cast<uint32_t>(static_cast<uint16_t>(source[i])) << 16;
            }
        }
    }
    m_lastDestination = rememberedAs;
    m_lastServed = rememberedAs != nullptr ? source : nullptr;
    return DDrStatus();
}

namespace {

constexpr size_t PlacedPage = 4096;
constexpr size_t PlacedOffset = 64;

} // namespace

void TRcSimChanDig::PlacedRelease::operator()(uint8_t* data) const
{
    ::operator delete[](data - PlacedOffset, std::align_val_t{PlacedPage});
}

TRcSimChanDig::PlacedBytes TRcSimChanDig::NewPlacedBytes(size_t count)
{
    auto* const block = static_cast<uint8_t*>(
        ::operator new[](count + PlacedOffset, std::align_val_t{PlacedPage}, std::nothrow));
    return PlacedBytes(block != nullptr ? block + PlacedOffset : nullptr);
}

const uint8_t* TRcSimChanDig::TopBytes(const int16_t* source, uint32_t count)
{
    const bool a = source == m_bufferA.get();
    PlacedBytes& top = a ? m_topA : m_topB;
    uint32_t& converted = a ? m_topCountA : m_topCountB;
    if (top == nullptr) {
        top = NewPlacedBytes(m_capacity);
        if (top == nullptr) {
            return nullptr;
        }
    }
    for (uint32_t i = converted; i < count; ++i) {
        top[i] = static_cast<uint8_t>(static_cast<uint16_t>(source[i]) >> 8);
    }
    converted = std::max(converted, count);
    return top.get();
}

DDrStatus TRcSimChanDig::MakeWave(uint32_t count)
{
    m_changed = true;
    m_generated = 0;
    m_topCountA = 0;
    m_topCountB = 0;
    if (m_capacity < count) {
        std::unique_ptr<int16_t[]> a(new (std::nothrow) int16_t[count + SpareSamples]());
        std::unique_ptr<int16_t[]> b(new (std::nothrow) int16_t[count + SpareSamples]());
        if (a == nullptr || b == nullptr) {
            return MORVANE_ERROR_OUT_OF_MEMORY;
        }
        m_bufferA = std::move(a);
        m_bufferB = std::move(b);
        m_topA.reset();
        m_topB.reset();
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
    m_generated = count;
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

// The fast form of the wave, over the full scale by a multiply with its
// inverse, gives each sample unless a position within its error of the
// exact one may have another code: then the exact form divided by the full
// scale gives it, with the same random values. So the samples are those of the exact
// formulas, and nearly all come at the fast form's cost. The work goes in
// blocks, one step at a time over the block, so that the long chain of
// operations of one sample overlaps those of its neighbours.
template <typename Wave, typename Draw>
void TRcSimChanDig::Synthesise(uint32_t count, double samplingInterval, double delay, int16_t* a, int16_t* b,
                               const Wave& wave, Draw draw) const
{
    constexpr uint32_t Block = 256;
    const double noise = Noise() * 3.0 / m_range;
    const Converter converter{-m_half, m_half - 1.0, m_range, noise > 0.0 ? noise : 0.0, m_codeStep};
    // The error of a position: that of the wave and of the inverse (a few
    // units in the last place of the value), over the full scale, in codes,
    // doubled for the roundings on the way.
    constexpr double InverseError = 1e-14;
    const double inverse = 1.0 / m_fullScale;
    const double error = 2.0 * m_range *
                         (wave.FastError() + (wave.Peak() + std::fabs(m_offset)) * InverseError) /
                         std::fabs(m_fullScale);
    std::array<double, Block> times;
    std::array<double, Block> values;
    std::array<int32_t, Block> randomsA{};
    std::array<int32_t, Block> randomsB{};
    double t = delay;
    for (uint32_t first = 0; first < count; first += Block) {
        const uint32_t size = std::min(Block, count - first);
        t = RunningTimes(t, samplingInterval, size, times.data());
        if (converter.noise > 0.0) {
            draw(size, randomsA.data(), randomsB.data());
        }
        wave.Values(times.data(), size, m_offset, inverse, values.data());
        if (Convert(converter, values.data(), randomsA.data(), randomsB.data(), size, error, a + first,
                    b + first) == 0) [[likely]] {
            continue;
        }
        for (uint32_t i = 0; i < size; ++i) {
            const Quantised positionA = converter.Quantise(converter.Position(values[i], randomsA[i]));
            const Quantised positionB = converter.Quantise(converter.Position(values[i], randomsB[i]));
            if (Converter::NearCodeEdge(positionA, error, 1.0 - error) ||
                Converter::NearCodeEdge(positionB, error, 1.0 - error)) {
                const double exact = (wave.Exact(times[i]) + m_offset) / m_fullScale;
                a[first + i] = converter.Sample(converter.Quantise(converter.Position(exact, randomsA[i])));
                b[first + i] = converter.Sample(converter.Quantise(converter.Position(exact, randomsB[i])));
            }
        }
    }
}

template <typename Draw>
void TRcSimChanDig::SynthesiseWith(uint32_t count, double samplingInterval, double delay, int16_t* a,
                                   int16_t* b, Draw draw) const
{
    if (m_waveType == 0) {
        Synthesise(count, samplingInterval, delay, a, b, SineWave{m_amplitude, TwoPi * m_frequency}, draw);
    } else if (m_waveType == 1) {
        Synthesise(count, samplingInterval, delay, a, b, FormulaWave<Square>{m_amplitude, m_frequency}, draw);
    } else {
        Synthesise(count, samplingInterval, delay, a, b, FormulaWave<Triangle>{m_amplitude, m_frequency},
                   draw);
    }
}

void TRcSimChanDig::GenWave(uint32_t count, double samplingInterval, double delay, int16_t* a, int16_t* b)
{
    const RandomSource source = RandomSourceInForce().load();
    // The draws of a block, for the first and the second buffer in turn.
    if (source != nullptr) {
        SynthesiseWith(count, samplingInterval, delay, a, b,
                       [source](uint32_t size, int32_t* randomsA, int32_t* randomsB) {
                           for (uint32_t i = 0; i < size; ++i) {
                               randomsA[i] = source();
                               randomsB[i] = source();
                           }
                       });
    } else {
        SynthesiseWith(count, samplingInterval, delay, a, b,
                       [this](uint32_t size, int32_t* randomsA, int32_t* randomsB) {
                           m_randomState = DrawBlock(m_randomState, size, randomsA, randomsB);
                       });
    }
}

DDrStatus TRcSimChanDig::GenWaveFromFile(uint32_t count, int16_t* a, int16_t* b) const
{
    // The file's own failure answers: the last file error recorded for the
    // process may be another thread's, or a read at another file's end that
    // records none, which would read as a trace played.
    // Only a regular file holds a trace: a pipe in its place would hold the
    // read (and the acquisition waiting on it) until some writer came.
    UTlFile file(true);
    if (!file.OpenRegularForReading(GetTraceFileName(), "rb")) {
        return file.GetFailureAsMorvaneError();
    }
    std::vector<char> bytes(MaxFileBytes);
    const uint32_t read = file.fread(bytes.data(), 1, MaxFileBytes);
    // A short read that is not the file's end is a file that cannot be read
    // (a folder opens as a file here, and fails at its first read): that is
    // the file's error, not a file that holds no data.
    const bool unreadable = read < MaxFileBytes && file.feof_() == 0;
    file.fclose();
    if (unreadable) {
        return file.GetFailureAsMorvaneError();
    }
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
        // A header's value is read before the skip to the next line, which
        // ends the scan where no line feed follows.
        const size_t next = AfterLineFeed(text, position);
        const size_t lineEnd = next == std::string_view::npos ? text.size() : next;
        if (c == '$' && text.substr(position + 1).starts_with("FULLSCALE")) {
            fullScale = ReadFullScale(text.substr(position + 10, lineEnd - position - 10));
        }
        if (next == std::string_view::npos) {
            break;
        }
        dataStart = next;
        position = next;
    }
    std::vector<int64_t> samples;
    if (fullScale != 0) {
        ReadSamples(text.substr(dataStart), samples);
    }
    if (samples.empty()) {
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

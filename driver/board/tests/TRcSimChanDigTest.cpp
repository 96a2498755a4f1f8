#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "FileReadsAtTheirEnd.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "PipeGuard.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestTempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace simchan_test {

// Seed 10 makes a sine of 0.05 V at 2.145 MHz.
constexpr int32_t SineSeed = 10;
constexpr double SineFrequency = 195000.0 * 11;

int NoNoise()
{
    return TRcSimChanDig::NoNoise;
}

// Puts the synthesised waves back in force for the channels made after a
// test, and the C library's random source.
class TRcSimChanDigTest : public ::testing::Test
{
protected:
    ~TRcSimChanDigTest() override
    {
        const TestIniFile off("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=0\n");
        const TRcSimChanDig reset(8, 0, off);
        TRcSimChanDig::SetRandomSource(nullptr);
    }

    // A channel playing a trace file of this text.
    std::vector<int16_t> PlayFile(const std::string& text, uint32_t samples, int32_t& code)
    {
        const std::string path = m_folder.Write("trace.trc", text);
        const TestIniFile ini("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                              "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                              path + "\n");
        TRcSimChanDig channel(12, 0, ini);
        std::vector<int16_t> wave(samples, -1);
        code = channel.GetWave(samples / 2, 2, wave.data(), false).GetCode();
        return wave;
    }

    TestTempFolder m_folder;
};

TEST_F(TRcSimChanDigTest, TheTraceFileIsRepeatedAndScaledByItsCodeRange)
{
    int32_t code = -1;
    std::vector<int16_t> wave = PlayFile("# recorded\n$MODEL KX823\n$FULLSCALE 256\n10\n20\n30\n", 8, code);
    EXPECT_EQ(0, code);
    EXPECT_EQ((std::vector<int16_t>{2560, 5120, 7680, 2560, 5120, 7680, 2560, 5120}), wave);

    wave = PlayFile("$FULLSCALE 256\n200\n-300\n\n  5\n7", 4, code);
    EXPECT_EQ(0, code);
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, 1280, 32767}), wave)
        << "clipped, a blank line left out, the unterminated line not counted";
}

// A header line is read whether or not a line feed ends it: the code range
// on the file's last line, without one, scales the samples before it.
TEST_F(TRcSimChanDigTest, ACodeRangeOnTheLastLineWithoutALineFeedScalesTheSamples)
{
    struct Case
    {
        const char* text;
        std::vector<int16_t> wave;
    };
    const Case cases[] = {
        {"10\n20\n$FULLSCALE 256", {2560, 5120, 2560, 5120}},
        {"# recorded\n10\n-20\n$FULLSCALE 4096", {160, -320, 160, -320}},
        {"$FULLSCALE 256\n10\n20\n$FULLSCALE 1.024e3", {640, 1280, 640, 1280}},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        const std::vector<int16_t> wave = PlayFile(c.text, 4, code);
        EXPECT_EQ(0, code) << c.text;
        EXPECT_EQ(c.wave, wave) << c.text;
    }
}

TEST_F(TRcSimChanDigTest, MalformedTraceFilesGiveNoData)
{
    struct Case
    {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"", "empty"},
        {"$FULLSCALE 256\n", "no data line"},
        {"$fullscale 256\n10\n", "a keyword in lower case"},
        {"10\n20\n", "no code range"},
        {"$FULLSCALE 70000\n10\n", "a code range beyond 16 bits"},
    };
    for (const Case& c : cases) {
        int32_t code = 0;
        PlayFile(c.text, 4, code);
        EXPECT_EQ(MORVANE_ERROR_NO_DATA, code) << c.why;
    }
    const TestIniFile missing("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                              "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                              m_folder.PathOf("none.trc") + "\n");
    TRcSimChanDig channel(8, 0, missing);
    int16_t wave[4] = {};
    EXPECT_GT(channel.GetWave(2, 2, wave, false).GetSeverity(), 1);
    EXPECT_TRUE(channel.IsChanged()) << "the next read tries again";
}

// A trace file that opens but cannot be read is the file's error, as one
// that does not open: a folder in its place holds no empty trace.
TEST_F(TRcSimChanDigTest, ATraceFileThatCannotBeReadGivesTheFileError)
{
    const std::string folder = m_folder.PathOf("folder.trc");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const TestIniFile ini("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                          "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                          folder + "\n");
    TRcSimChanDig channel(8, 0, ini);
    int16_t wave[4] = {1, 2, 3, 4};
    EXPECT_EQ(MORVANE_ERROR_OTHER_WINDOWS_ERROR, channel.GetWave(2, 2, wave, false).GetCode());
    EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), std::vector<int16_t>(wave, wave + 4)) << "nothing copied";
    EXPECT_TRUE(channel.IsChanged()) << "the next read tries again";

    // The same name holding a trace plays it.
    ASSERT_TRUE(std::filesystem::remove(folder));
    m_folder.Write("folder.trc", "$FULLSCALE 256\n10\n");
    EXPECT_EQ(0, channel.GetWave(2, 2, wave, false).GetCode());
    EXPECT_EQ((std::vector<int16_t>{2560, 2560, 2560, 2560}), std::vector<int16_t>(wave, wave + 4));
}

// A trace name that holds no regular file is the file's error, and the read
// answers at once: a pipe no writer opens must not hold the acquisition for
// ever, and a device is no trace.
TEST_F(TRcSimChanDigTest, ATraceNameThatIsNoRegularFileGivesTheFileError)
{
    const std::string pipe = m_folder.PathOf("trace.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const TestIniFile ini("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                              "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                              path + "\n");
        TRcSimChanDig channel(8, 0, ini);
        int16_t wave[4] = {1, 2, 3, 4};
        bool waited = false;
        const int32_t code = UnderPipeGuard(
            path, [&channel, &wave] { return channel.GetWave(2, 2, wave, false).GetCode(); }, waited);
        EXPECT_FALSE(waited) << "the read waits for a writer of the pipe";
        EXPECT_EQ(MORVANE_ERROR_OTHER_WINDOWS_ERROR, code);
        EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), std::vector<int16_t>(wave, wave + 4))
            << "nothing copied";
        EXPECT_TRUE(channel.IsChanged()) << "the next read tries again";
    }
}

// A trace file that does not open or cannot be read answers its own error
// however other files fare meanwhile: a read at the end of another file,
// here in another thread, records no error, and taken as this file's
// answer it read as a trace played, with nothing played.
TEST_F(TRcSimChanDigTest, ATraceFileThatFailsAnswersItsOwnErrorWhileOtherFilesAreRead)
{
    const std::string folder = m_folder.PathOf("folder.trc");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    struct Case
    {
        std::string path;
        int32_t code;
    };
    const Case cases[] = {
        {folder, MORVANE_ERROR_OTHER_WINDOWS_ERROR},
        {m_folder.PathOf("missing.trc"), MORVANE_ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TestIniFile ini("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                              "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                              c.path + "\n");
        TRcSimChanDig channel(8, 0, ini);
        std::vector<int32_t> codes;
        {
            const FileReadsAtTheirEnd reads(m_folder.PathOf("other.txt"));
            for (int32_t i = 0; i < 2000; ++i) {
                int16_t wave[4] = {1, 2, 3, 4};
                codes.push_back(channel.GetWave(2, 2, wave, false).GetCode());
            }
        }
        EXPECT_EQ(0, std::count(codes.begin(), codes.end(), 0)) << "reads answered as played";
        EXPECT_EQ(static_cast<std::ptrdiff_t>(codes.size()), std::count(codes.begin(), codes.end(), c.code));
        EXPECT_TRUE(channel.IsChanged()) << "the next read tries again";
    }
}

// A writer of wide data puts the code range as a real: it is read whole,
// and one beyond 16 bits or not whole is no code range.
TEST_F(TRcSimChanDigTest, ACodeRangeWrittenAsARealIsReadWhole)
{
    int32_t code = -1;
    std::vector<int16_t> wave = PlayFile("$FULLSCALE 2.56e2\n10\n20\n", 4, code);
    EXPECT_EQ(0, code);
    EXPECT_EQ((std::vector<int16_t>{2560, 5120, 2560, 5120}), wave);

    PlayFile("$FULLSCALE 4.29497e+09\n10\n", 4, code);
    EXPECT_EQ(MORVANE_ERROR_NO_DATA, code) << "the code range of 32-bit samples";
    PlayFile("$FULLSCALE 256.5\n10\n", 4, code);
    EXPECT_EQ(MORVANE_ERROR_NO_DATA, code) << "a code range that is not whole";
}

// The code range is read with its decimal point in a program that set a
// locale with a decimal comma, as in any other.
TEST_F(TRcSimChanDigTest, ACodeRangeWrittenAsARealIsReadWholeInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    struct Case
    {
        const char* text;
        int32_t code;
        std::vector<int16_t> wave;
    };
    const Case cases[] = {
        {"$FULLSCALE 2.56e2\n10\n20\n", 0, {2560, 5120, 2560, 5120}},
        {"$FULLSCALE 4.096e3\n10\n20\n", 0, {160, 320, 160, 320}},
        {"$FULLSCALE 4.29497e+09\n10\n", MORVANE_ERROR_NO_DATA, {-1, -1, -1, -1}},
        {"$FULLSCALE 256.5\n10\n", MORVANE_ERROR_NO_DATA, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        const std::vector<int16_t> wave = PlayFile(c.text, 4, code);
        EXPECT_EQ(c.code, code) << c.text;
        EXPECT_EQ(c.wave, wave) << c.text;
    }
}

// The samples are read one number after the other: where a line does not
// begin with a number the reading stops, and that sample and every later
// one read as 0; a number followed by text still counts, and a number right
// after it on the same line is the next sample.
TEST_F(TRcSimChanDigTest, ALineThatIsNotANumberStopsTheReadingAtZero)
{
    struct Case
    {
        const char* text;
        std::vector<int16_t> wave;
    };
    const Case cases[] = {
        {"$FULLSCALE 256\n10\nabc\n30\n", {2560, 0, 0, 2560, 0, 0}},
        {"$FULLSCALE 256\n10\n12x\n30\n", {2560, 3072, 0, 2560, 3072, 0}},
        {"$FULLSCALE 256\n- 5\n20\n", {0, 0, 0, 0, 0, 0}},
        {"$FULLSCALE 256\n+5\n1e3\n7\n", {1280, 256, 0, 1280, 256, 0}},
        {"$FULLSCALE 256\n10 20\n30\n", {2560, 5120, 2560, 5120, 2560, 5120}},
        {"$FULLSCALE 256\n5-3\n7\n", {1280, -768, 1280, -768, 1280, -768}},
        {"$FULLSCALE 256\n10 x\n30\n", {2560, 0, 2560, 0, 2560, 0}},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        const std::vector<int16_t> wave = PlayFile(c.text, 6, code);
        EXPECT_EQ(0, code) << c.text;
        EXPECT_EQ(c.wave, wave) << c.text;
    }
}

// A read of no samples (a caller may ask for none) comes without a
// destination; it copies nothing and the waves alternate as after any read.
TEST_F(TRcSimChanDigTest, AReadOfNoWordsNeedsNoDestination)
{
    const TestIniFile ini;
    for (const int32_t samplesPerWord : {1, 2, 4}) {
        TRcSimChanDig empty(8, SineSeed, ini);
        TRcSimChanDig full(8, SineSeed, ini);
        empty.SetHorizontal(64, 1e-9, 0.0);
        full.SetHorizontal(64, 1e-9, 0.0);
        EXPECT_EQ(0, empty.GetWave(0, samplesPerWord, nullptr, false).GetCode()) << samplesPerWord;
        std::vector<uint32_t> afterEmpty(64);
        std::vector<uint32_t> first(64);
        std::vector<uint32_t> second(64);
        ASSERT_EQ(0, empty.GetWave(8, samplesPerWord, afterEmpty.data(), false).GetCode());
        ASSERT_EQ(0, full.GetWave(8, samplesPerWord, first.data(), false).GetCode());
        ASSERT_EQ(0, full.GetWave(8, samplesPerWord, second.data(), false).GetCode());
        EXPECT_EQ(afterEmpty, second) << samplesPerWord;
    }
}

// A simulated board seeds its channels with the C library's rand(), whose
// largest values are seeds too: each gives the wave of its remainders.
TEST_F(TRcSimChanDigTest, EverySeedOfTheCLibrarysRangeGivesTheWaveOfItsRemainders)
{
    struct Case
    {
        int32_t seed;
        int32_t waveType;
        double amplitude;
        double frequency;
    };
    const Case cases[] = {
        {0, 2, 0.05, 195000.0},
        {SineSeed, 0, 0.05, SineFrequency},
        {INT32_MAX - 2, 1, 0.05, 195000.0 * 6},
        {INT32_MAX - 1, 2, 0.1, 195000.0 * 7},
        {INT32_MAX, 0, 0.15, 195000.0 * 8},
    };
    const TestIniFile ini;
    for (const Case& c : cases) {
        const TRcSimChanDig channel(8, c.seed, ini);
        EXPECT_EQ(c.waveType, channel.GetWaveType()) << c.seed;
        EXPECT_DOUBLE_EQ(c.amplitude, channel.GetAmplitude()) << c.seed;
        EXPECT_DOUBLE_EQ(c.frequency, channel.GetFrequency()) << c.seed;
    }
}

TEST_F(TRcSimChanDigTest, AQuantisedSineWithConverterNoise)
{
    const TestIniFile ini;
    TRcSimChanDig channel(8, SineSeed, ini);
    ASSERT_EQ(0, channel.GetWaveType());
    ASSERT_DOUBLE_EQ(0.05, channel.GetAmplitude());
    // Samples a whole period apart, all at the sine's peak.
    channel.SetHorizontal(64, 1.0 / SineFrequency, 0.25 / SineFrequency);
    std::vector<int16_t> a(64);
    std::vector<int16_t> b(64);
    ASSERT_EQ(0, channel.GetWave(32, 2, a.data(), false).GetCode());
    ASSERT_EQ(0, channel.GetWave(32, 2, b.data(), false).GetCode());
    for (int16_t sample : a) {
        EXPECT_GE(sample, 12 * 256);
        EXPECT_LE(sample, 14 * 256);
    }
    EXPECT_NE(a, b) << "the two buffers differ by their noise";

    TRcSimChanDig::SetRandomSource(&NoNoise);
    TRcSimChanDig quiet(8, SineSeed, ini);
    quiet.SetHorizontal(64, 1.0 / SineFrequency, 0.25 / SineFrequency);
    std::vector<uint8_t> bytes(64);
    ASSERT_EQ(0, quiet.GetWave(16, 4, bytes.data(), false).GetCode());
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t code) { return code == 13; }))
        << "code 13, one byte per sample";
    std::vector<uint32_t> words(64);
    ASSERT_EQ(0, quiet.GetWave(64, 1, words.data(), false).GetCode());
    EXPECT_EQ(13u * 256 << 16, words[0]) << "one sample per word, in the upper half";
}

TEST_F(TRcSimChanDigTest, TenBitSamplesAndRememberedReads)
{
    const TestIniFile ini;
    TRcSimChanDig channel(10, 3, ini);
    channel.SetHorizontal(500, 1e-9, 0.0);
    std::vector<int16_t> first(500);
    ASSERT_EQ(0, channel.GetWave(250, 2, first.data(), true).GetCode());
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](int16_t sample) { return sample % 64 == 0; }));
    std::vector<int16_t> copy = first;
    ASSERT_EQ(0, channel.GetWave(250, 2, first.data(), true).GetCode());
    EXPECT_EQ(copy, first) << "the remembered read is served again";
    std::vector<int16_t> other(500);
    ASSERT_EQ(0, channel.GetWave(250, 2, other.data(), true).GetCode());
    EXPECT_NE(copy, other) << "another array gets the other buffer";
    channel.SetVertical(0.5, 0.0);
    EXPECT_TRUE(channel.IsChanged());
}

// A source of the C library's range whose sequence a test can restart.
uint32_t sourceState = 0;
int RestartableSource()
{
    sourceState = sourceState * 1103515245u + 12345u;
    return static_cast<int>(sourceState >> 1);
}

struct Synthesis
{
    std::vector<int16_t> a;
    std::vector<int16_t> b;
    bool operator==(const Synthesis&) const = default;
};

// The formulas of the waves and the converter as they stand, one sample at a
// time with the C library's sine and remainder, drawing from the source in
// force as the channel does.
Synthesis PlainSynthesis(const TRcSimChanDig& channel, uint32_t count, double dt, double t0)
{
    const double range = std::ldexp(1.0, channel.GetBits());
    const double half = range / 2.0;
    const double noise = channel.Noise() * 3.0 / range;
    const auto sample = [&](double v) {
        double x = v;
        if (noise > 0.0) {
            x += noise * (TRcSimChanDig::Random() - static_cast<double>(TRcSimChanDig::NoNoise)) /
                 2147483648.0;
        }
        const double code = std::isnan(x) ? 0.0 : std::clamp(std::floor(range * x + 0.5), -half, half - 1.0);
        return static_cast<int16_t>(static_cast<int32_t>(code) * (1 << (16 - channel.GetBits())));
    };
    const double amplitude = channel.GetAmplitude();
    const double frequency = channel.GetFrequency();
    Synthesis synthesis{std::vector<int16_t>(count), std::vector<int16_t>(count)};
    double t = t0;
    for (uint32_t j = 0; j < count; ++j) {
        double s = 0.0;
        if (channel.GetWaveType() == 0) {
            s = amplitude * std::sin(6.283185308 * frequency * t);
        } else if (channel.GetWaveType() == 1) {
            s = frequency * t - std::floor(frequency * t) < 0.5 ? amplitude : -amplitude;
        } else {
            const double u = std::fabs(std::fmod(frequency * t, 1.0));
            s = u < 0.5 ? 4.0 * amplitude * (u - 0.25) : -4.0 * amplitude * (u - 0.75);
        }
        const double v = (s + channel.GetOffset()) / channel.GetFullScale();
        synthesis.a[j] = sample(v);
        synthesis.b[j] = sample(v);
        t += dt;
    }
    return synthesis;
}

// The channel's synthesis takes shortcuts (a faster sine, the floor by
// truncation); on random settings, with noise and without, it gives the
// samples of the plain formulas, bit for bit, waves of every type, long
// records whose sine arguments pass the fast sine's range, full scales of
// 0 V and others whose codes clip.
TEST_F(TRcSimChanDigTest, SynthesisGivesTheSamplesOfThePlainFormulas)
{
    std::mt19937 random(2024u);
    const auto pick = [&random](const std::vector<double>& values) {
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
    };
    const TestIniFile ini;
    for (int32_t trial = 0; trial < 300; ++trial) {
        const auto bits = static_cast<int32_t>(pick({1, 8, 10, 12, 14, 16}));
        const auto seed = std::uniform_int_distribution<int32_t>(0, 59)(random);
        TRcSimChanDig channel(bits, seed, ini);
        const double fullScale = pick({0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 0.0, 0.013, 1e-4});
        const double offset = fullScale * std::uniform_real_distribution<double>(-0.6, 0.6)(random);
        channel.SetVertical(fullScale, offset);
        // A power of two as the interval makes sums that tie; a delay far
        // from 0 makes long runs of times within one binade.
        const double dt = pick({1e-9, 2.5e-10, 3.3e-8, 1e-6, 1e-3, 0x1p-30});
        const double delays = pick({100.0, 1e7});
        const double t0 = dt * std::uniform_real_distribution<double>(-delays, delays)(random);
        const uint32_t count = 1500;
        SCOPED_TRACE(testing::Message() << "bits " << bits << " seed " << seed << " full scale " << fullScale
                                        << " offset " << offset << " dt " << dt << " t0 " << t0);
        for (const TRcSimChanDig::RandomSource source : {&RestartableSource, &NoNoise}) {
            TRcSimChanDig::SetRandomSource(source);
            sourceState = static_cast<uint32_t>(trial);
            Synthesis synthesised{std::vector<int16_t>(count), std::vector<int16_t>(count)};
            channel.GenWave(count, dt, t0, synthesised.a.data(), synthesised.b.data());
            sourceState = static_cast<uint32_t>(trial);
            ASSERT_TRUE(PlainSynthesis(channel, count, dt, t0) == synthesised);
        }
    }
}

// SplitMix64 from the first state of a channel of this seed, as a source a
// test can put in place.
uint64_t splitMixState = 0;
int SplitMixSource()
{
    splitMixState += 0x9E3779B97F4A7C15ull;
    uint64_t z = splitMixState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<int>((z ^ (z >> 31)) >> 33);
}

// A channel's own generator draws a block at a time: its noise is that of
// the draws one at a time, for the first and the second buffer in turn, and
// goes on from one synthesis to the next, over lengths that end within a
// block.
TEST_F(TRcSimChanDigTest, TheOwnGeneratorGivesTheDrawsOneAtATime)
{
    const TestIniFile ini;
    for (const int32_t seed : {0, SineSeed, 47}) {
        TRcSimChanDig channel(12, seed, ini);
        channel.SetVertical(0.1, 0.0);
        splitMixState = static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0xD1342543DE82EF95ull;
        for (const uint32_t count : {1000u, 777u, 256u}) {
            TRcSimChanDig::SetRandomSource(nullptr);
            Synthesis own{std::vector<int16_t>(count), std::vector<int16_t>(count)};
            channel.GenWave(count, 1e-9, 2e-6, own.a.data(), own.b.data());
            TRcSimChanDig::SetRandomSource(&SplitMixSource);
            ASSERT_TRUE(PlainSynthesis(channel, count, 1e-9, 2e-6) == own)
                << "seed " << seed << " count " << count;
        }
    }
}

// A value exactly on a code edge: 0.0634765625 V over 1.3 V is 12.5 codes
// of 8 bits, which rounds up to code 13; a product with the inverse of 1.3
// lies just below the edge and would give 12.
TEST_F(TRcSimChanDigTest, AValueOnACodeEdgeGetsTheCodeOfTheDivision)
{
    const TestIniFile ini;
    TRcSimChanDig channel(8, 2, ini);
    ASSERT_EQ(1, channel.GetWaveType());
    ASSERT_DOUBLE_EQ(0.15, channel.GetAmplitude());
    channel.SetVertical(1.3, 0.0634765625 - channel.GetAmplitude());
    TRcSimChanDig::SetRandomSource(&NoNoise);
    Synthesis synthesis{std::vector<int16_t>(64), std::vector<int16_t>(64)};
    channel.GenWave(64, 1e-9, 0.0, synthesis.a.data(), synthesis.b.data());
    EXPECT_EQ(std::vector<int16_t>(64, 13 * 256), synthesis.a);
    EXPECT_EQ(synthesis.a, synthesis.b);
}

// Without a source put in place, each channel draws from its own generator:
// channels of the same seed repeat each other's noise, and one of another
// seed (the same wave) does not.
TEST_F(TRcSimChanDigTest, EachChannelDrawsItsOwnNoise)
{
    const TestIniFile ini;
    const auto synthesise = [](TRcSimChanDig& channel) {
        Synthesis synthesis{std::vector<int16_t>(4096), std::vector<int16_t>(4096)};
        channel.GenWave(4096, 1e-9, 0.0, synthesis.a.data(), synthesis.b.data());
        return synthesis;
    };
    TRcSimChanDig first(12, SineSeed, ini);
    TRcSimChanDig twin(12, SineSeed, ini);
    TRcSimChanDig other(12, SineSeed + 60, ini);
    const Synthesis fromFirst = synthesise(first);
    EXPECT_TRUE(fromFirst == synthesise(twin));
    EXPECT_FALSE(fromFirst == synthesise(other));
    EXPECT_NE(fromFirst.a, fromFirst.b);
    EXPECT_FALSE(fromFirst == synthesise(first)) << "the generator goes on";
}

// Random sequences of setting changes and reads of random lengths, widths
// and destinations (remembered or not): every read gives what a channel that
// never read before gives for the same settings and length. Without noise
// the two buffers hold the same wave, so any difference is a sample left
// over from an earlier wave, such as the tail of a short read's wave that a
// longer read serves after a change of setting.
TEST_F(TRcSimChanDigTest, EveryReadGivesTheWaveOfTheSettingsInForce)
{
    TRcSimChanDig::SetRandomSource(&NoNoise);
    std::mt19937 random(77u);
    const auto pick = [&random](const auto& values) {
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
    };
    const std::vector<double> fullScales{0.1, 0.5, 1.0, 2.0};
    const std::vector<double> offsets{0.0, 0.03, -0.05};
    const std::vector<double> intervals{1e-9, 5e-10, 2e-8};
    const std::vector<double> delays{0.0, 3e-8};
    const std::vector<int32_t> perWords{1, 2, 4};
    const TestIniFile ini;
    {
        // The plainest case: a change, a short read, then a long one.
        TRcSimChanDig channel(8, SineSeed, ini);
        channel.SetHorizontal(4096, 1e-9, 0.0);
        std::vector<int16_t> wave(4096);
        ASSERT_EQ(0, channel.GetWave(2048, 2, wave.data(), false).GetCode());
        channel.SetVertical(0.5, 0.03);
        ASSERT_EQ(0, channel.GetWave(50, 2, wave.data(), false).GetCode());
        ASSERT_EQ(0, channel.GetWave(2048, 2, wave.data(), false).GetCode());
        TRcSimChanDig cold(8, SineSeed, ini);
        cold.SetVertical(0.5, 0.03);
        cold.SetHorizontal(4096, 1e-9, 0.0);
        std::vector<int16_t> expected(4096);
        ASSERT_EQ(0, cold.GetWave(2048, 2, expected.data(), false).GetCode());
        EXPECT_EQ(expected, wave) << "the samples past the short read are of the old setting";
    }
    for (int32_t sequence = 0; sequence < 40; ++sequence) {
        const auto seed = std::uniform_int_distribution<int32_t>(0, 59)(random);
        const int32_t bits = pick(std::vector<int32_t>{8, 12});
        TRcSimChanDig channel(bits, seed, ini);
        double fullScale = 1.0;
        double offset = 0.0;
        double interval = 1e-9;
        double delay = 0.0;
        channel.SetHorizontal(0, interval, delay);
        std::vector<uint32_t> arrays[2] = {std::vector<uint32_t>(4096), std::vector<uint32_t>(4096)};
        for (int32_t step = 0; step < 30; ++step) {
            const int32_t action = std::uniform_int_distribution<int32_t>(0, 3)(random);
            if (action == 0) {
                fullScale = pick(fullScales);
                offset = pick(offsets);
                channel.SetVertical(fullScale, offset);
                continue;
            }
            if (action == 1) {
                interval = pick(intervals);
                delay = pick(delays);
                channel.SetHorizontal(std::uniform_int_distribution<int32_t>(0, 4096)(random), interval,
                                      delay);
                continue;
            }
            const int32_t perWord = pick(perWords);
            const auto words = std::uniform_int_distribution<uint32_t>(1, 4096 / perWord)(random);
            std::vector<uint32_t>& array = arrays[std::uniform_int_distribution<int32_t>(0, 1)(random)];
            const bool remember = std::uniform_int_distribution<int32_t>(0, 1)(random) == 1;
            ASSERT_EQ(0, channel.GetWave(words, perWord, array.data(), remember).GetCode());

            TRcSimChanDig cold(bits, seed, ini);
            cold.SetVertical(fullScale, offset);
            cold.SetHorizontal(0, interval, delay);
            std::vector<uint32_t> expected(4096);
            ASSERT_EQ(0, cold.GetWave(words, perWord, expected.data(), false).GetCode());
            ASSERT_EQ(0, std::memcmp(expected.data(), array.data(), 4 * static_cast<size_t>(words)))
                << "sequence " << sequence << " step " << step << ": " << words << " words of " << perWord
                << " samples, full scale " << fullScale << " offset " << offset << " interval " << interval
                << " delay " << delay << (remember ? ", remembered" : "");
        }
    }
}

} // namespace simchan_test

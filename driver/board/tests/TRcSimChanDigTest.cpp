#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestTempFolder.h"

#include <algorithm>
#include <cstdint>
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
        {"$FULLSCALE 256\n10\nabc\n30\n", "a data line that is not a number"},
        {"$FULLSCALE 256\n10\n12x\n", "trailing text"},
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

} // namespace simchan_test

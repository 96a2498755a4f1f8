#include "Glt9066Card.h"
#include "MissingTool.h"
#include "MvVmeBoards.h"
#include "TestGltRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Mezzanine = vmemodel::Glt9066Card::Mezzanine;

uint32_t Word(int32_t sample, bool marker = false)
{
    return (static_cast<uint32_t>(static_cast<uint16_t>(sample)) << 16) | (marker ? 0x1000u : 0u);
}

std::string Stdout(const std::function<void()>& print)
{
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

const char* const Header1066 = "$SIGNED 0\n$FORMATTING DECIMAL\n$MODEL FRT1066\n$SERIALNO 00000\n";

} // namespace

TEST(FrtTextTest, TheRegisterDumpsPrintEveryWord)
{
    const std::vector<uint32_t> a{0x12345678, 0xFFFF0000};
    const std::vector<uint32_t> b{1, 2};
    EXPECT_EQ(Stdout([&] { frt1066_show_data_registers(a.data(), 2); }),
              "AcqData    0:\t0x12345678\nAcqData    1:\t0xffff0000\n");
    EXPECT_EQ(Stdout([&] { frt9566_show_data_registers2(a.data(), b.data(), 1); }),
              "AcqData    0:\t0x12345678\t0x00000001\n");
    EXPECT_EQ(frt1066_show_data_registers(nullptr, 1), -1);
    EXPECT_EQ(frt1066_show_data_registers(a.data(), -1), -1);
}

TEST(FrtTextTest, TrcTextsCarryTheirHeaderAndSignedSamples)
{
    const std::vector<uint32_t> words{Word(1), Word(-2), Word(3), Word(4), Word(5), Word(6)};
    const std::array<int32_t, 5> info{4, 0, 25, 30, 41};
    EXPECT_EQ(Stdout([&] { frt1066_show_data_trc(words.data(), 6, 0, info.data()); }),
              std::string("$#ADCS 4\n$ADCORDER ADC0,ADC3,ADC1,ADC2\n") + Header1066 +
                  "$TEMPERATURES 25 30 41\n$FULLSCALE 65536\n$SAMPIVAL 5e-10\n$CHANNELFSR 1.000000\n"
                  "1\n-2\n3\n4\n5\n6\n")
        << "a short last group prints its words";
    const std::array<int32_t, 5> other{1, 7, 0, 0, 0};
    EXPECT_EQ(Stdout([&] { frt1066_show_data_trc(words.data(), 0, 0, other.data()); }),
              std::string("$#ADCS 1\n") + Header1066 +
                  "$TEMPERATURES 0 0 0\n$FULLSCALE 65536\n$SAMPIVAL 2e-09\n$CHANNELFSR 1.000000\n");
    const std::array<int32_t, 2> temperatures{20, 21};
    const std::vector<uint32_t> nine{Word(0), Word(1), Word(2), Word(3), Word(4),
                                     Word(5), Word(6), Word(7), Word(8)};
    EXPECT_EQ(
        Stdout([&] { frt9566_show_data_trc(nine.data(), 9, 4, temperatures.data()); }),
        "$#ADCS 1\n$SIGNED 0\n$FORMATTING DECIMAL\n$MODEL FRT9566\n$SERIALNO 00000\n$TEMPERATURES 20 21\n"
        "$FULLSCALE 65536\n$SAMPIVAL 8e-9\n$CHANNELFSR 8.000000\n$HORPOS 0\n1\n5\n");
    const std::string noTemperatures = Stdout([&] { frt9566_show_data_trc(nine.data(), 9, 0, nullptr); });
    EXPECT_EQ(noTemperatures.substr(noTemperatures.find("$SERIALNO 00000\n") + 16),
              "$FULLSCALE 65536\n$SAMPIVAL 8e-9\n$CHANNELFSR 8.000000\n$HORPOS 0\n0\n4\n8\n");
    EXPECT_EQ(frt1066_show_data_trc(words.data(), 6, 0, nullptr), -1);
    EXPECT_EQ(frt9566_show_data_trc(nine.data(), 9, -1, nullptr), -1);
}

TEST(FrtTextTest, TheTriggerSearchPrintsFromTheFirstGroupPastTheTrigger)
{
    const std::array<int32_t, 5> info{4, 99, 0, 0, 0};
    const auto body = [&](const std::vector<uint32_t>& words) {
        const std::string text = Stdout(
            [&] { frt1066_show_data_trc(words.data(), static_cast<int32_t>(words.size()), 1, info.data()); });
        return text.substr(text.find("$CHANNELFSR 1.000000\n") + 21);
    };
    EXPECT_EQ(body({Word(1), Word(2), Word(3), Word(4)}), "") << "never negative: the header only";
    EXPECT_EQ(body({Word(1), Word(2), Word(3), Word(4), Word(-1), Word(-1), Word(-1), Word(-1), Word(-5),
                    Word(-6), Word(7), Word(8), Word(9), Word(10), Word(11), Word(12)}),
              "$HORPOS 2\n-5\n-6\n7\n8\n9\n10\n11\n12\n");
    EXPECT_EQ(body({Word(-1), Word(2), Word(3), Word(4)}), "$HORPOS 1\n-1\n2\n3\n4\n");
    EXPECT_EQ(body({Word(0), Word(0), Word(0), Word(0), Word(-1), Word(-2), Word(-3)}), "")
        << "a short group of negatives past the count ends the search";
}

TEST(FrtTextTest, XmlDocumentsAreWellFormed)
{
    const std::vector<uint32_t> words{Word(1), Word(-1), Word(300)};
    const std::string text = Stdout([&] { frt9566_show_data_xml(words.data(), 3); });
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<!DOCTYPE waveform>\n<waveform>\n"
                    "<samples type=\"integer\" min=\"0\" max=\"65535\" count=\"3\">\n1 65535\n300\n"
                    "</samples>\n</waveform>\n");
    if (!std::filesystem::exists("/usr/bin/xmllint")) {
        MV_SKIP_FOR_MISSING_TOOL() << "xmllint";
    }
    const auto path = std::filesystem::temp_directory_path() / ("frt_" + std::to_string(getpid()) + ".xml");
    std::ofstream(path) << text;
    const std::string command = "/usr/bin/xmllint --noout " + path.string() + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(path);
}

TEST(FrtTextTest, SparseBuffersKeepEverySecondWord)
{
    for (const int32_t input : {1, 2, 3, 4, 65}) {
        std::vector<uint32_t> words{10, 11, 12, 13, 14};
        int32_t kept = 0;
        ASSERT_EQ(frt1066_sparse_buffer(words.data(), 5, input, &kept), 0);
        const bool odd = input == 2 || input == 3;
        EXPECT_EQ(kept, odd ? 2 : 3);
        EXPECT_EQ(words[0], odd ? 11u : 10u);
        EXPECT_EQ(words[1], odd ? 13u : 12u);
    }
    EXPECT_EQ(frt1066_sparse_buffer(nullptr, 5, 1, nullptr), -1);
}

TEST(FrtTextTest, MergesLineTheBuffersUpOnTheirMarkers)
{
    std::vector<uint32_t> a(200, 0);
    std::vector<uint32_t> b(200, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = Word(static_cast<int32_t>(i));
        b[i] = Word(1000 + static_cast<int32_t>(i));
    }
    a[10] |= 0x1000;
    a[70] |= 0x1000;
    std::vector<uint32_t> out(400);
    int32_t count = 0;
    ASSERT_EQ(frt1066_merge_buffers(out.data(), a.data(), b.data(), 200, &count), 0);
    EXPECT_EQ(count, 400) << "no marker in B: both start at 0";
    EXPECT_EQ(out[0], a[0]);
    ASSERT_EQ(frt9566_merge_buffers(out.data(), a.data(), b.data(), 200, &count), 0);
    EXPECT_EQ(count, 2 * (200 - 70));
    EXPECT_EQ(out[0], a[70]);
    EXPECT_EQ(out[1], b[64]);
    b[20] |= 0x1000;
    ASSERT_EQ(frt1066_merge_buffers(out.data(), a.data(), b.data(), 200, &count), 0);
    EXPECT_EQ(count, 2 * 180);
    EXPECT_EQ(out[0], a[10]);
    EXPECT_EQ(out[1], b[20]);
    ASSERT_EQ(frt9566_merge_buffers(out.data(), a.data(), b.data(), 30, &count), 0);
    EXPECT_EQ(count, 2 * 10) << "nothing past the length is read";
    ASSERT_EQ(frt9566_merge_buffers(out.data(), a.data(), b.data(), 5, &count), 0);
    EXPECT_EQ(count, 0) << "a length below the start merges nothing";
    EXPECT_EQ(frt1066_merge_buffers(out.data(), a.data(), b.data(), -1, &count), -1);
}

class FrtReadoutTest : public ::testing::Test
{
protected:
    // Buffers 0x80 and 0x81 of FPGA 1 with samples that tell their buffer
    // and place.
    void Fill(uint32_t words)
    {
        std::vector<uint32_t> first(words);
        std::vector<uint32_t> second(words);
        for (uint32_t i = 0; i < words; ++i) {
            first[i] = Word(static_cast<int32_t>(i));
            second[i] = Word(10000 + static_cast<int32_t>(i));
        }
        rig.card->SetBuffer(1, 0x80, first);
        rig.card->SetBuffer(1, 0x81, second);
    }
    std::string Run(ViInt32 (*command)(void*, ViInt32, char**), std::vector<std::string> arguments,
                    std::string* errors = nullptr)
    {
        arguments.insert(arguments.begin(), "read");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        result = command(rig.regs, static_cast<ViInt32>(argv.size()), argv.data());
        const std::string error = testing::internal::GetCapturedStderr();
        if (errors != nullptr) {
            *errors = error;
        }
        return testing::internal::GetCapturedStdout();
    }

    TestGltRig rig;
    ViInt32 result = -99;
};

TEST_F(FrtReadoutTest, TheFrt1066CommandReadsAnInputAsTrcText)
{
    Fill(8192);
    std::string errors;
    const std::string text = Run(main_frt1066_read_acq_data, {"trc", "Input3", "1001"}, &errors);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors, "Warning: number of samples must be even. Using 1002.\n");
    EXPECT_NE(text.find("$#ADCS 1\n$ADCORDER ADC1\n"), std::string::npos);
    EXPECT_NE(text.find("$TEMPERATURES 25 30 30\n"), std::string::npos);
    EXPECT_NE(text.find("$CHANNELFSR 1.000000\n1\n3\n5\n"), std::string::npos)
        << "input 3: the odd words of 0x80";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10 + 1002);
}

TEST_F(FrtReadoutTest, TheFrt1066CommandWithTrcAloneGivesTheMergedHeader)
{
    Fill(256);
    const std::string text = Run(main_frt1066_read_acq_data, {"trc"});
    EXPECT_EQ(text, std::string("$#ADCS 4\n$ADCORDER ADC0,ADC3,ADC1,ADC2\n") + Header1066 +
                        "$TEMPERATURES 25 30 30\n$FULLSCALE 65536\n$SAMPIVAL 5e-10\n$CHANNELFSR 1.000000\n");
    std::string errors;
    Run(main_frt1066_read_acq_data, {"chC", "inputs", "xml"}, &errors);
    EXPECT_EQ(errors, "Error: unknown channel number 'C'.\nError: unknown input number 'nputs'.\n");
    Run(main_frt1066_read_acq_data, {"what"}, &errors);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(errors, "ERROR: Unknown argument 'what'.\n");
}

TEST_F(FrtReadoutTest, TheFrt1066PairsAndMergedReadsLineUp)
{
    Fill(300);
    const std::string pair = Run(main_frt1066_read_acq_data, {"cha", "4"});
    EXPECT_EQ(pair, "AcqData    0:\t0x00000000\nAcqData    1:\t0x00010000\nAcqData    2:\t0x00020000\n"
                    "AcqData    3:\t0x00030000\n");
    const std::string merged = Run(main_frt1066_read_acq_data, {"xml", "6"});
    EXPECT_NE(merged.find("count=\"6\">\n0 10000\n1 10001\n2 10002\n</samples>"), std::string::npos);
    const std::string registers = Run(main_frt1066_read_acq_data, {"20000"});
    EXPECT_EQ(std::count(registers.begin(), registers.end(), '\n'), 8192) << "never past the buffer read";
}

class Frt9566ReadoutTest : public FrtReadoutTest
{
protected:
    Frt9566ReadoutTest()
    {
        rig.card.reset();
        rig.card = std::make_unique<vmemodel::Glt9066Card>(rig.vme.modules[0], Mezzanine::Frt9566);
    }
};

TEST_F(Frt9566ReadoutTest, TheFrt9566CommandReadsOneInput)
{
    std::vector<uint32_t> words(8192);
    for (uint32_t i = 0; i < words.size(); ++i) {
        words[i] = Word(static_cast<int32_t>(i) - 100);
    }
    rig.card->SetBuffer(1, 0x81, words);
    std::string errors;
    const std::string text =
        Run(main_frt9566_read_acq_data, {"input9", "trc", "Input2", "10", "12"}, &errors);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(
        errors,
        "Error: unknown input number 'nput9'.\nWarning: number of samples specified twice. Dropping 10.\n");
    EXPECT_NE(text.find("$TEMPERATURES 25 30\n"), std::string::npos) << text;
    EXPECT_NE(text.find("$HORPOS 0\n-100\n-96\n-92\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10 + 12);
    const std::string registers = Run(main_frt9566_read_acq_data, {});
    EXPECT_EQ(std::count(registers.begin(), registers.end(), '\n'), 8000) << "2000 samples of input 1";
    const std::string xml = Run(main_frt9566_read_acq_data, {"XML", "input2", "2"});
    EXPECT_NE(xml.find("count=\"8\">\n65436 65437\n"), std::string::npos);
}

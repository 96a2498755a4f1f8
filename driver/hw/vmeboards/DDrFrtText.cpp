#include "DDrFrtText.h"

#include "DDrFrt1066.h"
#include "DDrGltBringUp.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t MarkerSearch = 64;
constexpr int32_t MarkerLimit = 128;
constexpr int32_t InputPair1 = 65;
constexpr int32_t InputPair2 = 66;
constexpr int32_t DefaultSamples9566 = 2000;

int32_t Sample(uint32_t word)
{
    return static_cast<int16_t>(word >> 16);
}

int32_t FirstMarker(const uint32_t* words, int32_t from, int32_t limit, int32_t length, int32_t none)
{
    for (int32_t i = from; i < std::min(limit, length); ++i) {
        if ((words[i] & DDrFrtText::MarkerBit) != 0) {
            return i;
        }
    }
    return none;
}

const char* AdcOrder(int32_t input)
{
    switch (input) {
    case 0:
        return "$ADCORDER ADC0,ADC3,ADC1,ADC2";
    case 1:
        return "$ADCORDER ADC3";
    case 2:
        return "$ADCORDER ADC2";
    case 3:
        return "$ADCORDER ADC1";
    case 4:
        return "$ADCORDER ADC0";
    case InputPair1:
        return "$ADCORDER ADC0,ADC1";
    case InputPair2:
        return "$ADCORDER ADC3,ADC2";
    default:
        return nullptr;
    }
}

bool IsOneOf(const char* text, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(),
                       [text](const char* name) { return std::strcmp(text, name) == 0; });
}

// A decimal number filling the whole text.
bool ParseNumber(const char* text, int32_t& number)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value > INT32_MAX - 1 || value < INT32_MIN) {
        return false;
    }
    number = static_cast<int32_t>(value);
    return true;
}

// The input of an argument beginning with 'i' or 'I': its digit 1 to
// `highest` after an optional "nput"; 0 when it names none.
int32_t ParseInput(const char* argument, int32_t highest)
{
    const char* rest = argument + 1;
    if (std::strncmp(rest, "nput", 4) == 0 || std::strncmp(rest, "NPUT", 4) == 0) {
        rest += 4;
    }
    if (rest[0] >= '1' && rest[0] < '1' + highest && rest[1] == '\0') {
        return rest[0] - '0';
    }
    return 0;
}

int32_t EvenSamples(int32_t samples)
{
    if (samples % 2 == 0) {
        return samples;
    }
    std::fprintf(stderr, "Warning: number of samples must be even. Using %d.\n", samples + 1);
    return samples + 1;
}

void PrintGroup(const uint32_t* words, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        std::printf("%d\n", Sample(words[i]));
    }
}

} // namespace

int32_t DDrFrtText::ReadFpgaBuffer(int32_t fpga, uint32_t select, uint32_t* destination, int32_t count) const
{
    if (m_window.IsNull() || destination == nullptr || count < 0) {
        return -1;
    }
    const uint32_t base = fpga == 1 ? 0x2200 : 0x3200;
    m_window.Write(base + 8, m_model == Model::Frt9566 ? select & 0xFF : select);
    m_window.Write(base + 4, 0);
    for (int32_t i = 0; i < count; ++i) {
        destination[i] = m_window.Read(base);
    }
    return 0;
}

int32_t DDrFrtText::SparseBuffer(uint32_t* buffer, int32_t count, int32_t input, int32_t* kept)
{
    if (buffer == nullptr || count < 0) {
        return -1;
    }
    int32_t copied = 0;
    for (int32_t i = input == 2 || input == 3 ? 1 : 0; i < count; i += 2) {
        buffer[copied++] = buffer[i];
    }
    if (kept != nullptr) {
        *kept = copied;
    }
    return 0;
}

int32_t DDrFrtText::MergeBuffers(Model model, uint32_t* out, const uint32_t* a, const uint32_t* b,
                                 int32_t length, int32_t* count)
{
    if (out == nullptr || a == nullptr || b == nullptr || count == nullptr || length < 0) {
        return -1;
    }
    int32_t ia = FirstMarker(a, 0, MarkerSearch, length, MarkerSearch);
    int32_t ib = FirstMarker(b, 0, MarkerSearch, length, MarkerSearch);
    if (ia - ib > 31) {
        ib = FirstMarker(b, ib + 1, MarkerLimit, length, MarkerLimit);
    } else if (ib >= ia && ib - ia > 31) {
        ia = FirstMarker(a, ia + 1, MarkerLimit, length, MarkerLimit);
    }
    if (model == Model::Frt1066 && (ia == MarkerSearch || ib == MarkerSearch)) {
        ia = 0;
        ib = 0;
    }
    const int32_t pairs = std::max(0, length - std::max(ia, ib));
    for (int32_t k = 0; k < pairs; ++k) {
        out[2 * k] = a[ia + k];
        out[2 * k + 1] = b[ib + k];
    }
    *count = 2 * pairs;
    return 0;
}

int32_t DDrFrtText::ShowRegisters(const uint32_t* words, int32_t count)
{
    if (count < 0 || (words == nullptr && count > 0)) {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::printf("AcqData %4d:\t0x%08x\n", i, words[i]);
    }
    std::fflush(stdout);
    return 0;
}

int32_t DDrFrtText::ShowRegisters2(const uint32_t* a, const uint32_t* b, int32_t count)
{
    if (count < 0 || ((a == nullptr || b == nullptr) && count > 0)) {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::printf("AcqData %4d:\t0x%08x\t0x%08x\n", i, a[i], b[i]);
    }
    std::fflush(stdout);
    return 0;
}

int32_t DDrFrtText::ShowTrc1066(const uint32_t* words, int32_t count, int32_t trigger, const int32_t* info)
{
    if (info == nullptr || count < 0 || (words == nullptr && count > 0)) {
        return -1;
    }
    std::printf("$#ADCS %d\n", info[0]);
    if (const char* order = AdcOrder(info[1])) {
        std::printf("%s\n", order);
    }
    std::printf("$SIGNED 0\n$FORMATTING DECIMAL\n$MODEL FRT1066\n$SERIALNO 00000\n");
    std::printf("$TEMPERATURES %d %d %d\n", info[2], info[3], info[4]);
    std::printf("$FULLSCALE 65536\n");
    std::printf("$SAMPIVAL %g\n", 2e-9 / info[0]);
    std::printf("$CHANNELFSR 1.000000\n");
    bool printing = trigger == 0;
    bool seenNegative = false;
    for (int32_t taken = 0; taken < count; taken += 4) {
        const int32_t size = std::min(4, count - taken);
        const uint32_t* const group = words + taken;
        if (!printing) {
            bool negative = false;
            bool allNegative = true;
            for (int32_t i = 0; i < size; ++i) {
                negative = negative || Sample(group[i]) < 0;
                allNegative = allNegative && Sample(group[i]) < 0;
            }
            seenNegative = seenNegative || negative;
            if (!seenNegative || allNegative) {
                continue;
            }
            const auto negativeAt = [&](int32_t i) { return i < size && Sample(group[i]) < 0; };
            int32_t position = 0;
            if (negativeAt(2)) {
                position = 3;
            } else if (negativeAt(1)) {
                position = 2;
            } else if (negativeAt(0)) {
                position = 1;
            }
            std::printf("$HORPOS %d\n", position);
            printing = true;
        }
        PrintGroup(group, size);
    }
    std::fflush(stdout);
    return 0;
}

int32_t DDrFrtText::ShowTrc9566(const uint32_t* words, int32_t count, int32_t input,
                                const int32_t* temperatures)
{
    if (input < 0 || count < 0 || (words == nullptr && count > 0)) {
        return -1;
    }
    std::printf("$#ADCS 1\n$SIGNED 0\n$FORMATTING DECIMAL\n$MODEL FRT9566\n$SERIALNO 00000\n");
    if (temperatures != nullptr) {
        std::printf("$TEMPERATURES %d %d\n", temperatures[0], temperatures[1]);
    }
    std::printf("$FULLSCALE 65536\n$SAMPIVAL 8e-9\n$CHANNELFSR 8.000000\n$HORPOS 0\n");
    for (int32_t i = input == 0 ? 0 : (input - 1) / 2; i < count; i += 4) {
        std::printf("%d\n", Sample(words[i]));
    }
    std::fflush(stdout);
    return 0;
}

int32_t DDrFrtText::ShowXml(const uint32_t* words, int32_t count)
{
    if (count < 0 || (words == nullptr && count > 0)) {
        return -1;
    }
    std::printf("<?xml version=\"1.0\"?>\n<!DOCTYPE waveform>\n<waveform>\n");
    std::printf("<samples type=\"integer\" min=\"0\" max=\"65535\" count=\"%d\">\n", count);
    for (int32_t i = 0; i + 1 < count; i += 2) {
        std::printf("%u %u\n", words[i] >> 16, words[i + 1] >> 16);
    }
    if (count % 2 != 0) {
        std::printf("%u\n", words[count - 1] >> 16);
    }
    std::printf("</samples>\n</waveform>\n");
    std::fflush(stdout);
    return 0;
}

int32_t DDrFrtText::ReadBuffer1066(int32_t input, int32_t kind, int32_t samples) const
{
    std::array<int32_t, 5> info{2, input, 0, 0, 0};
    const DDrGltBringUp carrier(m_window);
    carrier.ReadTemperature(1, &info[2]);
    carrier.ReadTemperature(2, &info[3]);
    DDrFrt1066(m_window).ReadTemperature(&info[4]);
    const bool single = input >= 1 && input <= 4;
    const uint32_t select = input == 3 || input == 4 || input == InputPair1 ? 0x80 : 0x81;
    const int64_t wanted = single ? 2 * int64_t{samples} : samples;
    int32_t count = static_cast<int32_t>(std::min<int64_t>(wanted, MaxWords));
    std::vector<uint32_t> words(static_cast<size_t>(count));
    ReadFpgaBuffer(1, select, words.data(), count);
    if (single) {
        SparseBuffer(words.data(), count, input, &count);
        info[0] = 1;
    }
    switch (kind) {
    case 0:
        return ShowRegisters(words.data(), count);
    case 1:
        return ShowXml(words.data(), count);
    case 2:
    case 3:
        return ShowTrc1066(words.data(), count, kind == 2 ? 1 : 0, info.data());
    default:
        return 0;
    }
}

int32_t DDrFrtText::ReadBuffer9566(int32_t input, int32_t kind, int32_t samples) const
{
    std::array<int32_t, 2> temperatures{};
    const DDrGltBringUp carrier(m_window);
    carrier.ReadTemperature(1, &temperatures[0]);
    carrier.ReadTemperature(2, &temperatures[1]);
    const auto count = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{samples}, MaxWords));
    std::vector<uint32_t> words(static_cast<size_t>(count));
    ReadFpgaBuffer(1, input % 2 != 0 ? 0x80 : 0x81, words.data(), count);
    switch (kind) {
    case 0:
        return ShowRegisters(words.data(), count);
    case 1:
        return ShowTrc9566(words.data(), count, input, temperatures.data());
    case 2:
        return ShowXml(words.data(), count);
    default:
        return 0;
    }
}

int32_t DDrFrtText::ReadDataBuffer(int32_t input, int32_t kind, int32_t samples) const
{
    if (m_window.IsNull() || samples < 0) {
        return -1;
    }
    return m_model == Model::Frt1066 ? ReadBuffer1066(input, kind, samples)
                                     : ReadBuffer9566(input, kind, samples);
}

int32_t DDrFrtText::ReadDataMerged(int32_t kind, int32_t samples) const
{
    if (m_window.IsNull() || samples < 0) {
        return -1;
    }
    const bool frt1066 = m_model == Model::Frt1066;
    std::array<int32_t, 5> info{4, 0, 0, 0, 0};
    if (frt1066) {
        const DDrGltBringUp carrier(m_window);
        carrier.ReadTemperature(1, &info[2]);
        carrier.ReadTemperature(2, &info[3]);
        DDrFrt1066(m_window).ReadTemperature(&info[4]);
    }
    const int32_t half = samples / 2;
    const int32_t length = std::min(half + (frt1066 ? 128 : 64), MaxWords);
    std::vector<uint32_t> a(static_cast<size_t>(length));
    std::vector<uint32_t> b(static_cast<size_t>(length));
    ReadFpgaBuffer(1, 0x80, a.data(), length);
    ReadFpgaBuffer(1, 0x81, b.data(), length);
    if (kind == 0) {
        return ShowRegisters2(a.data(), b.data(), std::min(half, length));
    }
    if (kind < 1 || kind > 3 || (!frt1066 && kind != 2)) {
        return 0;
    }
    std::vector<uint32_t> merged(2 * static_cast<size_t>(length));
    int32_t count = 0;
    MergeBuffers(m_model, merged.data(), a.data(), b.data(), length, &count);
    const int32_t shown = std::min(samples, count);
    if (kind == (frt1066 ? 1 : 2)) {
        return ShowXml(merged.data(), shown);
    }
    return ShowTrc1066(merged.data(), shown, kind == 2 ? 1 : 0, info.data());
}

int32_t DDrFrtText::Command(int32_t argc, char** argv) const
{
    if (argc < 0 || (argv == nullptr && argc > 0)) {
        return -1;
    }
    return m_model == Model::Frt1066 ? Command1066(argc, argv) : Command9566(argc, argv);
}

int32_t DDrFrtText::Command1066(int32_t argc, char** argv) const
{
    int32_t kind = 0;
    int32_t samples = 0;
    int32_t input = 0;
    for (int32_t i = 1; i < argc; ++i) {
        const char* const argument = argv[i] != nullptr ? argv[i] : "";
        int32_t number = 0;
        if (IsOneOf(argument, {"xml", "Xml", "XML"})) {
            kind = 1;
        } else if (IsOneOf(argument, {"trctrig", "TrcTrig", "TRCTRIG"})) {
            kind = 2;
        } else if (IsOneOf(argument, {"trc", "Trc", "TRC"})) {
            kind = 3;
        } else if (std::strncmp(argument, "ch", 2) == 0 || std::strncmp(argument, "Ch", 2) == 0 ||
                   std::strncmp(argument, "CH", 2) == 0) {
            if (argument[2] == 'A' || argument[2] == 'a') {
                input = InputPair1;
            } else if (argument[2] == 'B' || argument[2] == 'b') {
                input = InputPair2;
            } else {
                std::fprintf(stderr, "Error: unknown channel number '%s'.\n", argument + 2);
            }
        } else if (argument[0] == 'i' || argument[0] == 'I') {
            const int32_t chosen = ParseInput(argument, 4);
            if (chosen != 0) {
                input = chosen;
            } else {
                std::fprintf(stderr, "Error: unknown input number '%s'.\n", argument + 1);
            }
        } else if (ParseNumber(argument, number)) {
            samples = EvenSamples(number);
        } else {
            std::fprintf(stderr, "ERROR: Unknown argument '%s'.\n", argument);
            return 2;
        }
    }
    return input != 0 ? ReadDataBuffer(input, kind, samples) : ReadDataMerged(kind, samples);
}

int32_t DDrFrtText::Command9566(int32_t argc, char** argv) const
{
    int32_t kind = 0;
    int32_t samples = DefaultSamples9566;
    bool samplesGiven = false;
    int32_t input = 0;
    for (int32_t i = 1; i < argc; ++i) {
        const char* const argument = argv[i] != nullptr ? argv[i] : "";
        int32_t number = 0;
        if (IsOneOf(argument, {"xml", "Xml", "XML"})) {
            kind = 2;
        } else if (IsOneOf(argument, {"trc", "Trc", "TRC"})) {
            kind = 1;
        } else if (IsOneOf(argument, {"regs", "Regs", "REGS"})) {
            kind = 0;
        } else if (argument[0] == 'i' || argument[0] == 'I') {
            const int32_t chosen = ParseInput(argument, 8);
            if (chosen != 0) {
                input = chosen;
            } else {
                std::fprintf(stderr, "Error: unknown input number '%s'.\n", argument + 1);
            }
        } else if (ParseNumber(argument, number)) {
            if (samplesGiven) {
                std::fprintf(stderr, "Warning: number of samples specified twice. Dropping %d.\n", samples);
            }
            samples = EvenSamples(number);
            samplesGiven = true;
        } else {
            std::fprintf(stderr, "ERROR: Unknown argument '%s'.\n", argument);
            return 2;
        }
    }
    return ReadDataBuffer(input != 0 ? input : 1, kind, samples);
}

#include "KitSvfConverter.h"

#include "JtagKit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include <locale.h>

namespace jtagkit {

namespace {

// The SVF names of the sixteen TAP states, in the order of the IEEE 1149.1
// graph below.
constexpr const char* StateNames[16] = {
    "RESET",    "IDLE",     "DRSELECT",  "DRCAPTURE", "DRSHIFT", "DREXIT1", "DRPAUSE", "DREXIT2",
    "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT",   "IREXIT1", "IRPAUSE", "IREXIT2", "IRUPDATE",
};
constexpr uint8_t Reset = 0;
constexpr uint8_t Idle = 1;
constexpr uint8_t CaptureDR = 3;
constexpr uint8_t PauseDR = 6;
constexpr uint8_t CaptureIR = 10;
constexpr uint8_t PauseIR = 13;

// For each state: where TMS low leads, where TMS high leads.
constexpr std::array<std::array<uint8_t, 2>, 16> Next = {{
    {1, 0},
    {1, 2},
    {3, 9},
    {4, 5},
    {4, 5},
    {6, 8},
    {6, 7},
    {4, 8},
    {1, 2},
    {10, 0},
    {11, 12},
    {11, 12},
    {13, 15},
    {13, 14},
    {11, 15},
    {1, 2},
}};

std::vector<bool> PathBetween(uint8_t from, uint8_t to)
{
    std::array<int, 16> previous;
    std::array<bool, 16> high{};
    previous.fill(-1);
    previous[from] = from;
    std::deque<uint8_t> queue{from};
    while (!queue.empty()) {
        const uint8_t state = queue.front();
        queue.pop_front();
        for (uint8_t tms = 0; tms < 2; ++tms) {
            const uint8_t next = Next[state][tms];
            if (previous[next] < 0) {
                previous[next] = state;
                high[next] = tms != 0;
                queue.push_back(next);
            }
        }
    }
    std::vector<bool> path;
    for (uint8_t state = to; state != from; state = static_cast<uint8_t>(previous[state])) {
        path.insert(path.begin(), high[state]);
    }
    return path;
}

// Keywords match in any case with the letters of the "C" locale: the C
// library's toupper follows the program's locale, and a Turkish one keeps
// the 'i' of "sir" or "idle" in lower case.
std::string Upper(std::string word)
{
    for (char& c : word) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return word;
}

bool StateOf(const std::string& word, uint8_t& state)
{
    for (uint8_t s = 0; s < 16; ++s) {
        if (Upper(word) == StateNames[s]) {
            state = s;
            return true;
        }
    }
    return false;
}

bool IsStable(uint8_t state)
{
    return state == Reset || state == Idle || state == PauseDR || state == PauseIR;
}

// Programming files write their reals with a decimal point, whatever locale
// the program that plays them has set.
locale_t CLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool Number(const std::string& word, double& value)
{
    if (word.empty() || word.front() == '(') {
        return false;
    }
    char* end = nullptr;
    const locale_t previous = ::uselocale(CLocale());
    value = std::strtod(word.c_str(), &end);
    ::uselocale(previous);
    return end != nullptr && *end == '\0' && std::isfinite(value) && value >= 0.0;
}

// A parenthesised hex value of `length` bits, bit 0 in the last digit.
bool HexBits(const std::string& word, uint32_t length, std::vector<bool>& bits)
{
    if (word.size() < 2 || word.front() != '(' || word.back() != ')') {
        return false;
    }
    bits.assign(length, false);
    const std::string digits = word.substr(1, word.size() - 2);
    size_t bit = 0;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        if (std::isxdigit(static_cast<unsigned char>(*digit)) == 0) {
            return false;
        }
        const unsigned value = static_cast<unsigned>(std::stoul(std::string(1, *digit), nullptr, 16));
        for (unsigned b = 0; b < 4; ++b, ++bit) {
            const bool set = ((value >> b) & 1u) != 0;
            if (bit < length) {
                bits[bit] = set;
            } else if (set) {
                return false;
            }
        }
    }
    return true;
}

// Statements without comments, split into words; a parenthesised value is
// one word without its blanks.
bool Statements(const std::string& text, std::vector<std::vector<std::string>>& statements)
{
    std::vector<std::string> words;
    std::string word;
    bool inValue = false;
    const auto endWord = [&]() {
        if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '!' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            if (!inValue) {
                endWord();
            }
            continue;
        }
        if (inValue) {
            if (std::isspace(static_cast<unsigned char>(c)) == 0) {
                word += c;
            }
            inValue = c != ')';
            if (!inValue) {
                endWord();
            }
        } else if (c == '(') {
            endWord();
            word.assign(1, '(');
            inValue = true;
        } else if (c == ';') {
            endWord();
            statements.push_back(words);
            words.clear();
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            endWord();
        } else {
            word += c;
        }
    }
    endWord();
    return words.empty() && !inValue;
}

bool ReadWhole(const char* name, std::string& text, int& result)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name, "rb"), &std::fclose);
    if (!file) {
        result = errno == ENOENT ? JTAG_KIT_FILE_NOT_FOUND : JTAG_KIT_FILE_READ_ERROR;
        return false;
    }
    char buffer[65536];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (text.size() + read > Format::MaxBodyBytes) {
            result = JTAG_KIT_FILE_INVALID;
            return false;
        }
        text.append(buffer, read);
    }
    if (std::ferror(file.get()) != 0) {
        result = JTAG_KIT_FILE_READ_ERROR;
        return false;
    }
    return true;
}

} // namespace

int SvfConverter::Convert(const char* input, const char* output)
{
    if (input == nullptr || output == nullptr) {
        return JTAG_KIT_FILE_INVALID;
    }
    std::string text;
    int result = JTAG_KIT_OK;
    if (!ReadWhole(input, text, result)) {
        return result;
    }
    std::vector<std::vector<std::string>> statements;
    if (!Statements(text, statements)) {
        return JTAG_KIT_FILE_INVALID;
    }
    // The chain's state is unknown until five TMS-high pulses reset it.
    m_writer.Byte(Format::Move);
    m_writer.Move({true, true, true, true, true});
    m_state = Reset;
    // A file the player would refuse is refused here, before it grows: a
    // short statement that repeats a long scan adds megabytes each time. The
    // End record that follows the last statement counts in the player's
    // limit too.
    for (const std::vector<std::string>& statement : statements) {
        if (!statement.empty() && (!Command(statement) || m_writer.Size() >= Format::MaxBodyBytes)) {
            return JTAG_KIT_FILE_INVALID;
        }
    }
    m_writer.Byte(Format::End);
    const std::vector<uint8_t> file = m_writer.File();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(output, "wb"), &std::fclose);
    if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size() ||
        std::fclose(out.release()) != 0) {
        return JTAG_KIT_FILE_READ_ERROR;
    }
    return JTAG_KIT_OK;
}

bool SvfConverter::Command(const std::vector<std::string>& words)
{
    const std::string command = Upper(words[0]);
    if (command == "SIR" || command == "SDR") {
        return ScanCommand(words, command == "SIR" ? m_sir : m_sdr, true, command == "SIR");
    }
    if (command == "HIR" || command == "HDR" || command == "TIR" || command == "TDR") {
        Field& field = command == "HIR" ? m_hir : command == "HDR" ? m_hdr : command == "TIR" ? m_tir : m_tdr;
        return ScanCommand(words, field, false, false);
    }
    if (command == "ENDIR" || command == "ENDDR") {
        uint8_t state = 0;
        if (words.size() != 2 || !StateOf(words[1], state) || !IsStable(state)) {
            return false;
        }
        (command == "ENDIR" ? m_endIr : m_endDr) = state;
        return true;
    }
    if (command == "STATE") {
        return StateCommand(words);
    }
    if (command == "RUNTEST") {
        return RunTest(words);
    }
    if (command == "TRST") {
        const std::string mode = words.size() == 2 ? Upper(words[1]) : "";
        if (mode != "ON" && mode != "OFF" && mode != "Z" && mode != "ABSENT") {
            return false;
        }
        m_writer.Byte(Format::Trst);
        m_writer.Byte(mode == "ON" ? 0 : 1);
        return true;
    }
    if (command == "FREQUENCY") {
        double hertz = 0.0;
        return words.size() == 1 || (words.size() == 3 && Number(words[1], hertz) && Upper(words[2]) == "HZ");
    }
    return false;
}

bool SvfConverter::ScanCommand(const std::vector<std::string>& words, Field& field, bool scan,
                               bool instruction)
{
    double length = 0.0;
    if (words.size() < 2 || !Number(words[1], length) || length > Format::MaxScanBits ||
        length != std::floor(length)) {
        return false;
    }
    const auto bits = static_cast<uint32_t>(length);
    if (bits != field.length) {
        field = Field{};
        field.length = bits;
        field.mask.assign(bits, true);
    }
    field.tdo.clear();
    bool tdiGiven = false;
    for (size_t i = 2; i < words.size(); i += 2) {
        const std::string key = Upper(words[i]);
        std::vector<bool> value;
        if (i + 1 >= words.size() || !HexBits(words[i + 1], bits, value)) {
            return false;
        }
        if (key == "TDI") {
            field.tdi = value;
            tdiGiven = true;
        } else if (key == "TDO") {
            field.tdo = value;
        } else if (key == "MASK") {
            field.mask = value;
        } else if (key != "SMASK") {
            return false;
        }
    }
    field.tdiGiven = field.tdiGiven || tdiGiven;
    if (bits > 0 && !field.tdiGiven) {
        return false;
    }
    field.tdi.resize(bits, false);
    return !scan || EmitScan(instruction);
}

// False for a scan longer, with its header and trailer, than the player
// shifts.
bool SvfConverter::EmitScan(bool instruction)
{
    const Field* parts[3] = {instruction ? &m_hir : &m_hdr, instruction ? &m_sir : &m_sdr,
                             instruction ? &m_tir : &m_tdr};
    uint64_t length = 0;
    for (const Field* part : parts) {
        length += part->length;
    }
    if (length > Format::MaxScanBits) {
        return false;
    }
    std::vector<bool> tdi;
    std::vector<bool> tdo;
    std::vector<bool> mask;
    bool compare = false;
    for (const Field* part : parts) {
        const bool checked = !part->tdo.empty();
        compare = compare || checked;
        tdi.insert(tdi.end(), part->tdi.begin(), part->tdi.end());
        for (uint32_t i = 0; i < part->length; ++i) {
            tdo.push_back(checked && part->tdo[i]);
            mask.push_back(checked && part->mask[i]);
        }
    }
    const uint8_t endState = instruction ? m_endIr : m_endDr;
    if (tdi.empty()) {
        MoveTo(endState);
        return true;
    }
    const uint8_t capture = instruction ? CaptureIR : CaptureDR;
    std::vector<bool> toShift = PathBetween(m_state, capture);
    toShift.push_back(false);
    m_writer.Byte(Format::Move);
    m_writer.Move(toShift);
    m_writer.Byte(Format::Scan);
    m_writer.Byte(static_cast<uint8_t>((instruction ? Format::Instruction : 0) |
                                       (compare ? Format::Compare | Format::MaskGiven : 0)));
    m_writer.Word(static_cast<uint32_t>(tdi.size()));
    m_writer.Bits(tdi);
    if (compare) {
        m_writer.Bits(tdo);
        m_writer.Bits(mask);
    }
    // The last bit left the shift state for Exit1.
    m_writer.Move(PathBetween(static_cast<uint8_t>(capture + 2), endState));
    m_state = endState;
    return true;
}

void SvfConverter::MoveTo(uint8_t state)
{
    if (state == m_state) {
        return;
    }
    m_writer.Byte(Format::Move);
    m_writer.Move(PathBetween(m_state, state));
    m_state = state;
}

bool SvfConverter::StateCommand(const std::vector<std::string>& words)
{
    if (words.size() < 2) {
        return false;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        uint8_t state = 0;
        if (!StateOf(words[i], state)) {
            return false;
        }
        MoveTo(state);
    }
    return IsStable(m_state);
}

bool SvfConverter::RunTest(const std::vector<std::string>& words)
{
    size_t i = 1;
    uint8_t state = 0;
    if (i < words.size() && StateOf(words[i], state)) {
        if (!IsStable(state)) {
            return false;
        }
        m_runState = state;
        m_runEndState = state;
        ++i;
    }
    double count = 0.0;
    double seconds = 0.0;
    if (i + 1 < words.size() && (Upper(words[i + 1]) == "TCK" || Upper(words[i + 1]) == "SCK")) {
        if (!Number(words[i], count) || count > Format::MaxClocks) {
            return false;
        }
        i += 2;
    }
    if (i + 1 < words.size() && Upper(words[i + 1]) == "SEC") {
        if (!Number(words[i], seconds) || seconds > 2000.0) {
            return false;
        }
        i += 2;
    }
    double maximum = 0.0;
    if (i + 2 < words.size() && Upper(words[i]) == "MAXIMUM" && Upper(words[i + 2]) == "SEC" &&
        Number(words[i + 1], maximum)) {
        i += 3;
    }
    if (i + 1 < words.size() && Upper(words[i]) == "ENDSTATE") {
        if (!StateOf(words[i + 1], state) || !IsStable(state)) {
            return false;
        }
        m_runEndState = state;
        i += 2;
    }
    if (i != words.size() || (count == 0.0 && seconds == 0.0 && i == 1)) {
        return false;
    }
    MoveTo(m_runState);
    if (count > 0.0) {
        m_writer.Byte(Format::Clocks);
        m_writer.Word(static_cast<uint32_t>(count));
    }
    if (seconds > 0.0) {
        m_writer.Byte(Format::Wait);
        m_writer.Word(static_cast<uint32_t>(std::ceil(seconds * 1e6)));
    }
    MoveTo(m_runEndState);
    return true;
}

} // namespace jtagkit

#include "DDrLogicDevCPLDProgVme1.h"

#include "DDrLogicDevCPLDA.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

namespace {

constexpr char Header[] = "__VME1.0";
constexpr size_t HeaderLength = 8;
constexpr uint8_t Compressed = 0xF1;
constexpr uint8_t Plain = 0xF2;
constexpr int32_t MaxWaitMs = 5;

// The file format's moves: TMS values first to last, one pulse each.
struct Move
{
    int8_t from;
    int8_t to;
    uint8_t pattern;
    uint8_t pulses;
};

constexpr Move Moves[] = {
    {3, 5, 0x80, 2}, {2, 4, 0x80, 2}, {4, 2, 0x80, 2}, {5, 3, 0x80, 2}, {3, 1, 0xC0, 3},
    {2, 1, 0xC0, 3}, {0, 1, 0x00, 1}, {0, 3, 0x50, 5}, {0, 2, 0x68, 6}, {1, 0, 0xE0, 3},
    {1, 3, 0xA0, 4}, {1, 2, 0xD0, 5}, {3, 0, 0xF8, 5}, {3, 2, 0xF4, 7}, {2, 0, 0xF8, 5},
    {2, 3, 0xE8, 6}, {2, 5, 0xE0, 5}, {4, 1, 0xC0, 3}, {5, 1, 0xC0, 3}, {0, 0, 0xFC, 6},
};

// The IEEE 1149.1 graph over its sixteen states (Test-Logic-Reset,
// Run-Test/Idle, then the DR column Select to Update, then the IR column):
// the state TMS low and TMS high lead to.
constexpr std::array<std::array<uint8_t, 2>, 16> Graph = {{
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
// The file's states 0-5 in the graph.
constexpr uint8_t GraphState[6] = {0, 1, 13, 6, 11, 4};

std::vector<bool> ShortestPath(uint8_t from, uint8_t to)
{
    std::array<int, 16> previous;
    std::array<bool, 16> viaHigh{};
    previous.fill(-1);
    previous[from] = from;
    std::deque<uint8_t> queue{from};
    while (!queue.empty() && previous[to] < 0) {
        const uint8_t state = queue.front();
        queue.pop_front();
        for (int tms = 0; tms < 2; ++tms) {
            const uint8_t next = Graph[state][static_cast<size_t>(tms)];
            if (previous[next] < 0) {
                previous[next] = state;
                viaHigh[next] = tms != 0;
                queue.push_back(next);
            }
        }
    }
    std::vector<bool> path;
    for (uint8_t state = to; state != from; state = static_cast<uint8_t>(previous[state])) {
        path.insert(path.begin(), viaHigh[state]);
    }
    return path;
}

} // namespace

DDrLogicDevCPLDProgVme1::DDrLogicDevCPLDProgVme1(DDrLogicDevCPLDA* cpld)
    : DDrLogicDevCPLDProg(cpld), m_tdi(BufferBytes), m_tdo(BufferBytes), m_mask(BufferBytes)
{}

std::vector<bool> DDrLogicDevCPLDProgVme1::MovePath(int8_t from, int8_t to)
{
    for (const Move& move : Moves) {
        if (move.from == from && move.to == to) {
            std::vector<bool> path;
            for (uint8_t i = 0; i < move.pulses; ++i) {
                path.push_back(((move.pattern << i) & 0x80) != 0);
            }
            return path;
        }
    }
    if (from < 0 || from > 5 || to < 0 || to > 5) {
        // Where the chain stands after a state the table does not know is
        // unknown, but TMS held high reaches Test-Logic-Reset from any
        // state: the move every play ends with still resets the device.
        return to == TestLogicReset ? MovePath(TestLogicReset, TestLogicReset) : std::vector<bool>{};
    }
    return ShortestPath(GraphState[from], GraphState[to]);
}

void DDrLogicDevCPLDProgVme1::SClock()
{
    WritePort(DDrLogicDevCPLDA::PinTCK, 1);
    WritePort(DDrLogicDevCPLDA::PinTCK, 0);
}

void DDrLogicDevCPLDProgVme1::SetTdi(bool bit)
{
    WritePort(DDrLogicDevCPLDA::PinTDI, bit ? 1 : 0);
}

void DDrLogicDevCPLDProgVme1::VmeStateMachine(int8_t state)
{
    if (state != TestLogicReset && m_state == state) {
        return;
    }
    // After a move that sent nothing the chain stands where it stood, not
    // in the recorded state: only TMS held high finds the reset from there.
    const bool lost = m_chainLost && state == TestLogicReset;
    const std::vector<bool> path = MovePath(static_cast<int8_t>(lost ? TestLogicReset : m_state), state);
    m_chainLost = state != TestLogicReset && (m_chainLost || path.empty());
    m_state = state;
    for (const bool tms : path) {
        WritePort(DDrLogicDevCPLDA::PinTMS, tms ? 1 : 0);
        SClock();
    }
    WritePort(DDrLogicDevCPLDA::PinTDI | DDrLogicDevCPLDA::PinTMS, 0);
}

void DDrLogicDevCPLDProgVme1::VmeClocks(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        SClock();
    }
}

void DDrLogicDevCPLDProgVme1::VmeBypass(int32_t bits)
{
    if (bits <= 0) {
        return;
    }
    bool ones = false;
    if (m_state == PauseIR) {
        VmeStateMachine(ShiftIR);
        ones = true;
    } else if (m_state == PauseDR) {
        VmeStateMachine(ShiftDR);
    }
    SetTdi(ones);
    for (int32_t i = 0; i < bits - 1; ++i) {
        SClock();
    }
    SetTdi(ones);
    if (m_state == ShiftIR) {
        VmeStateMachine(PauseIR);
    } else if (m_state == ShiftDR) {
        VmeStateMachine(PauseDR);
    }
}

bool DDrLogicDevCPLDProgVme1::Bit(const std::vector<uint8_t>& buffer, int32_t index)
{
    return ((buffer[static_cast<size_t>(index / 8)] >> (7 - index % 8)) & 1) != 0;
}

DDrStatus DDrLogicDevCPLDProgVme1::VmeSend(int32_t bits)
{
    for (int32_t i = 0; i < bits; ++i) {
        SetTdi(Bit(m_tdi, i));
        if (i + 1 < bits) {
            SClock();
        }
    }
    return DDrStatus();
}

DDrStatus DDrLogicDevCPLDProgVme1::VmeRead(int32_t bits)
{
    bool mismatch = false;
    for (int32_t i = 0; i < bits; ++i) {
        const bool tdo = ReadPort() != 0;
        if ((!m_maskGiven || Bit(m_mask, i)) && tdo != Bit(m_tdo, i)) {
            mismatch = true;
        }
        SetTdi(Bit(m_tdi, i));
        if (i + 1 < bits) {
            SClock();
        }
    }
    return mismatch ? DDrStatus(MORVANE_ERROR_VM_VERIFICATION) : DDrStatus();
}

uint8_t DDrLogicDevCPLDProgVme1::VmeGetByte(UTlFile& file)
{
    Progress();
    const int byte = file.fgetc();
    if (byte == EOF) {
        m_ended = true;
        return 0xFF;
    }
    return static_cast<uint8_t>(byte);
}

int32_t DDrLogicDevCPLDProgVme1::VmeDataSize(UTlFile& file)
{
    const int32_t high = VmeGetByte(file);
    return (high << 8) | VmeGetByte(file);
}

// A 16-bit length needs at most 8,192 bytes: every field fits the buffers.
void DDrLogicDevCPLDProgVme1::VmeData(UTlFile& file, std::vector<uint8_t>& buffer, bool compressed)
{
    const size_t bytes = static_cast<size_t>(m_shiftLength + 7) / 8;
    const uint8_t mode = compressed ? VmeGetByte(file) : 0x00;
    if (mode == 0x00) {
        for (size_t i = 0; i < bytes; ++i) {
            buffer[i] = VmeGetByte(file);
        }
    } else if (mode == 0x01 || mode == 0x02) {
        const uint8_t run = mode == 0x01 ? 0x00 : 0xFF;
        for (size_t i = 0; i < bytes;) {
            const uint8_t byte = VmeGetByte(file);
            buffer[i++] = byte;
            if (byte == run) {
                const size_t count = std::min<size_t>(VmeGetByte(file), bytes - i);
                std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(i), count, run);
                i += count;
            }
        }
    } else if (mode == 0xFF) {
        const uint8_t fill = VmeGetByte(file);
        uint8_t stream = 0;
        int streamBits = 0;
        const auto nextBit = [&]() {
            if (streamBits == 0) {
                stream = VmeGetByte(file);
                streamBits = 8;
            }
            --streamBits;
            return (stream >> streamBits) & 1;
        };
        for (size_t i = 0; i < bytes; ++i) {
            if (nextBit() == 0) {
                buffer[i] = fill;
                continue;
            }
            uint8_t byte = 0;
            for (int b = 0; b < 8; ++b) {
                byte = static_cast<uint8_t>((byte << 1) | nextBit());
            }
            buffer[i] = byte;
        }
    } else {
        const size_t period = mode;
        std::vector<uint8_t> nibbles(period);
        for (size_t k = 0; k < period; k += 2) {
            const uint8_t byte = VmeGetByte(file);
            nibbles[k] = byte >> 4;
            if (k + 1 < period) {
                nibbles[k + 1] = byte & 0xF;
            }
        }
        std::fill_n(buffer.begin(), bytes, 0);
        const size_t filled = (2 * bytes / period) * period;
        for (size_t m = 0; m < filled; ++m) {
            const uint8_t nibble = nibbles[m % period];
            buffer[m / 2] |= m % 2 == 0 ? static_cast<uint8_t>(nibble << 4) : nibble;
        }
    }
    m_fieldCut = m_fieldCut || m_ended;
}

uint8_t DDrLogicDevCPLDProgVme1::VmeDataCode(UTlFile& file)
{
    m_compare = false;
    m_maskGiven = false;
    while (true) {
        const uint8_t code = VmeGetByte(file);
        switch (code) {
        case 0x03:
        case 0x0A:
            VmeData(file, m_tdi, m_shiftCompressed);
            break;
        case 0x04:
            VmeData(file, m_tdo, m_shiftCompressed);
            m_compare = true;
            break;
        case 0x05:
            VmeData(file, m_mask, m_shiftCompressed);
            m_maskGiven = true;
            break;
        case 0x0B:
            m_compare = false;
            break;
        default:
            return code;
        }
    }
}

void DDrLogicDevCPLDProgVme1::VmeDelay(int32_t value)
{
    int32_t milliseconds = 0;
    if ((value & 0x8000) != 0) {
        milliseconds = value - 0x8000;
    } else {
        milliseconds = value >= 1000 ? value / 1000 : 1;
    }
    Wait1us(std::min(milliseconds, MaxWaitMs) * 1000);
}

DDrStatus DDrLogicDevCPLDProgVme1::VmeShift(UTlFile& file, bool instruction)
{
    // A file cut inside the length or a field of a shift holds no shift:
    // the 0xFF read past its end would reach the device as its data (or
    // as a length of 65535 bits of the former field) and the block's end
    // would end the play as a success.
    m_shiftLength = VmeDataSize(file);
    if (m_ended) {
        return MORVANE_ERROR_VM_FILE_INVALID;
    }
    m_shiftCompressed = !instruction && m_fileCompressed;
    m_pending = static_cast<int8_t>(VmeDataCode(file));
    if (m_fieldCut) {
        return MORVANE_ERROR_VM_FILE_INVALID;
    }
    const int8_t pause = instruction ? PauseIR : PauseDR;
    const int8_t otherPause = instruction ? PauseDR : PauseIR;
    if (m_state == otherPause) {
        VmeBypass(instruction ? m_drTrailer : m_irTrailer);
    }
    if (m_state != pause) {
        VmeStateMachine(pause);
        VmeBypass(instruction ? m_irHeader : m_drHeader);
    }
    VmeStateMachine(instruction ? ShiftIR : ShiftDR);
    const DDrStatus status = m_compare ? VmeRead(m_shiftLength) : VmeSend(m_shiftLength);
    VmeStateMachine(pause);
    const int8_t endState = instruction ? m_irEndState : m_drEndState;
    if (endState != pause) {
        VmeBypass(instruction ? m_irTrailer : m_drTrailer);
    }
    VmeStateMachine(endState);
    return status;
}

DDrStatus DDrLogicDevCPLDProgVme1::VmeCode(UTlFile& file)
{
    DDrStatus status;
    uint8_t opcode = VmeGetByte(file);
    while (true) {
        switch (opcode) {
        case 0x00:
            return status;
        case 0x01:
        case 0x02:
        case 0x09:
            status.KeepWorse(VmeShift(file, opcode == 0x01));
            if (status.GetSeverity() > 1) {
                return status;
            }
            break;
        case 0x06: {
            const auto state = static_cast<int8_t>(VmeGetByte(file));
            if (state != m_state) {
                VmeStateMachine(state);
            }
            break;
        }
        case 0x07:
            VmeClocks(VmeDataSize(file));
            break;
        case 0x08:
            VmeDelay(VmeDataSize(file));
            break;
        case 0x0C:
            m_drEndState = static_cast<int8_t>(VmeGetByte(file));
            break;
        case 0x0D:
            m_irEndState = static_cast<int8_t>(VmeGetByte(file));
            break;
        case 0x0E:
            m_irHeader = VmeDataSize(file);
            break;
        case 0x0F:
            m_irTrailer = VmeDataSize(file);
            break;
        case 0x10:
            m_drHeader = VmeDataSize(file);
            break;
        case 0x11:
            m_drTrailer = VmeDataSize(file);
            break;
        case 0x12:
            VmeDataSize(file);
            break;
        default:
            status.KeepWorse(MORVANE_ERROR_VM_FILE_INVALID);
            return status;
        }
        if (m_pending != 0) {
            const auto pending = static_cast<uint8_t>(m_pending);
            m_pending = 0;
            if (pending >= 0x80) {
                return status;
            }
            opcode = pending;
        } else {
            opcode = VmeGetByte(file);
        }
    }
}

DDrStatus DDrLogicDevCPLDProgVme1::Program(int32_t device, UTlFile& file)
{
    DDrStatus status = Open(device);
    if (status.GetSeverity() > 1) {
        return status;
    }
    char header[HeaderLength];
    for (char& c : header) {
        c = static_cast<char>(VmeGetByte(file));
    }
    const uint8_t compression = std::memcmp(header, Header, HeaderLength) == 0 ? VmeGetByte(file) : 0;
    if (compression != Compressed && compression != Plain) {
        Close();
        return MORVANE_ERROR_VM_FILE_INVALID;
    }
    m_fileCompressed = compression == Compressed;
    WritePort(DDrLogicDevCPLDA::PinEnable, 1);
    VmeStateMachine(TestLogicReset);
    status.KeepWorse(VmeCode(file));
    VmeStateMachine(TestLogicReset);
    status.KeepWorse(Close());
    status.KeepWorse(Flush());
    return status;
}

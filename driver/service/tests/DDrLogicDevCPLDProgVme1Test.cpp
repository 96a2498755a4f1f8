#include <gtest/gtest.h>

#include "CpldTestRig.h"
#include "DDrLogicDevCPLDFe.h"
#include "DDrLogicDevCPLDMain.h"
#include "DDrLogicDevCPLDProgVme1.h"
#include "MvStatusCodes.h"

#include <deque>
#include <string>
#include <vector>

namespace {

using pcimodel::JtagTap;
using State = JtagTap::State;

uint8_t Reverse(uint8_t byte)
{
    uint8_t reversed = 0;
    for (int i = 0; i < 8; ++i) {
        reversed = static_cast<uint8_t>(reversed | (((byte >> i) & 1) << (7 - i)));
    }
    return reversed;
}

// A register value as the own format's field holds it: the first bit
// shifted is the most significant bit of the first byte.
std::vector<uint8_t> Field(uint64_t value, size_t bytes)
{
    std::vector<uint8_t> field;
    for (size_t i = 0; i < bytes; ++i) {
        field.push_back(Reverse(static_cast<uint8_t>(value >> (8 * i))));
    }
    return field;
}

uint64_t Value(const std::vector<uint8_t>& field)
{
    uint64_t value = 0;
    for (size_t i = 0; i < field.size(); ++i) {
        value |= static_cast<uint64_t>(Reverse(field[i])) << (8 * i);
    }
    return value;
}

uint64_t Value(const std::vector<bool>& bits)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bits.size() && i < 64; ++i) {
        value |= static_cast<uint64_t>(bits[i]) << i;
    }
    return value;
}

OwnVme& Append(OwnVme& file, const std::vector<uint8_t>& bytes)
{
    file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end());
    return file;
}

// An instruction shift of 8 bits, its block ended by the next opcode.
// Both end states Run-Test/Idle, so every shift ends with an update.
OwnVme Idle(uint8_t compression = 0xF2)
{
    OwnVme file(compression);
    file.Bytes({0x0C, 0x01, 0x0D, 0x01});
    return file;
}

OwnVme& Instruction(OwnVme& file, uint8_t instruction)
{
    return file.Byte(0x01).Word(8).Byte(0x03).Byte(Reverse(instruction));
}

class Vme1Test : public ::testing::Test
{
protected:
    DDrStatus Play(const std::vector<uint8_t>& bytes, int32_t device = 0)
    {
        const std::string path = rig.Write("file.vme", bytes);
        DDrLogicDevCPLDA& cpld = device == 0 ? static_cast<DDrLogicDevCPLDA&>(main) : frontEnd;
        return cpld.Program(device, path, 0);
    }
    const JtagTap& Tap() { return rig.MainChain().taps[0]; }

    CpldTestRig rig;
    DDrLogicDevCPLDMain main{&rig.control};
    DDrLogicDevCPLDFe frontEnd{&rig.control};
};

TEST_F(Vme1Test, AnEmptyProgramResetsTheChainBeforeAndAfter)
{
    rig.rig.modules[0]->MainJtag().taps[0].SetTrace(true);
    EXPECT_EQ(Play(OwnVme().Byte(0x00).bytes).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Tap().Trace(), std::vector<State>(12, State::TestLogicReset));
    uint32_t word = 0;
    rig.rig.modules[0]->ReadControl(0x6C, word);
    EXPECT_EQ(word & ~pcimodel::PciModule::EepromDataOutBit, 0u);
}

TEST_F(Vme1Test, ShiftsCompareTdoUnderTheMaskAndStopAtAMismatch)
{
    const auto idCode = [](uint32_t expected, bool mask, uint32_t maskValue) {
        OwnVme file = Idle();
        Instruction(file, JtagTap::IdCode).Byte(0x02).Word(32).Byte(0x03);
        Append(file, Field(0, 4)).Byte(0x04);
        Append(file, Field(expected, 4));
        if (mask) {
            Append(file.Byte(0x05), Field(maskValue, 4));
        }
        // A second shift that only runs when the first one passed.
        file.Byte(0x02).Word(32).Byte(0x03);
        return Append(file, Field(0, 4)).Byte(0x00).Byte(0x00).bytes;
    };
    EXPECT_EQ(Play(idCode(0x0CB2D043, false, 0)).GetCode(), VI_SUCCESS);
    ASSERT_EQ(Tap().Scans().size(), 3u);
    EXPECT_EQ(Value(Tap().Scans()[0].in), JtagTap::IdCode);
    EXPECT_EQ(Value(Tap().Scans()[1].out), 0x0CB2D043u);
    rig.MainChain().taps[0].ClearScans();
    EXPECT_EQ(Play(idCode(0x0CB2D042, false, 0)).GetCode(), MORVANE_ERROR_VM_VERIFICATION);
    EXPECT_EQ(Tap().Scans().size(), 2u);
    EXPECT_EQ(Tap().GetState(), State::TestLogicReset);
    // Without an end state the data shifts stop in Pause-DR, and the next
    // one resumes the same scan through Exit2-DR.
    std::vector<uint8_t> resumed = idCode(0x0CB2D043, false, 0);
    resumed.erase(resumed.begin() + 9, resumed.begin() + 13);
    rig.MainChain().taps[0].ClearScans();
    EXPECT_EQ(Play(resumed).GetCode(), VI_SUCCESS);
    ASSERT_EQ(Tap().Scans().size(), 2u);
    EXPECT_EQ(Tap().Scans()[1].in.size(), 64u);
    EXPECT_EQ(Play(idCode(0x0CB2D042, true, 0xFFFFFFFE)).GetCode(), VI_SUCCESS);
    // Opcode 0x0B sends the shift without comparing.
    std::vector<uint8_t> unchecked = idCode(0x0CB2D042, false, 0);
    unchecked.insert(unchecked.begin() + 13 + 5 + 4 + 4 + 5, 0x0B);
    EXPECT_EQ(Play(unchecked).GetCode(), VI_SUCCESS);
}

TEST_F(Vme1Test, CompressedFieldsOfDataShiftsDecodeInEveryMode)
{
    struct Case
    {
        const char* mode;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> field;
    };
    const Case cases[] = {
        {"plain", {0x00, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"zero runs", {0x01, 0x12, 0x00, 0x03, 0x34, 0x00, 0x00, 0x56}, {0x12, 0, 0, 0, 0, 0x34, 0, 0x56}},
        {"zero run past the field", {0x01, 0x12, 0x00, 0x40}, {0x12, 0, 0, 0, 0, 0, 0, 0}},
        {"one runs", {0x02, 0xFF, 0x06, 0x7E}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E}},
        {"bit map", {0xFF, 0xAA, 0x57, 0x00}, {0xAA, 0x5C, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"nibbles of period 3", {0x03, 0x12, 0x30}, {0x12, 0x31, 0x23, 0x12, 0x31, 0x23, 0x12, 0x30}},
        {"nibbles of period 16", {0x10, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        OwnVme file = Idle(0xF1);
        Instruction(file, JtagTap::Erase);
        Instruction(file, JtagTap::Address).Byte(0x02).Word(8).Byte(0x03).Bytes({0x00, Reverse(4)});
        Instruction(file, JtagTap::Program).Byte(0x02).Word(64).Byte(0x03);
        Append(file, c.stored).Byte(0x00).Byte(0x00);
        EXPECT_EQ(Play(file.bytes).GetCode(), VI_SUCCESS) << c.mode;
        EXPECT_EQ(Tap().Row(4), Value(c.field)) << c.mode;
    }
}

TEST_F(Vme1Test, OpcodesSetEndStatesBypassBitsClocksAndWaits)
{
    rig.device.regLogEnabled = true;
    // Two devices: the target nearest TDI, a bypassed one after it.
    rig.MainChain().taps.resize(2);
    OwnVme file;
    file.Byte(0x0E).Word(8).Byte(0x10).Word(1).Byte(0x0F).Word(0).Byte(0x11).Word(0);
    file.Byte(0x0C).Byte(1).Byte(0x0D).Byte(1);
    Instruction(file, JtagTap::Address).Byte(0x02).Word(8).Byte(0x03).Byte(Reverse(9));
    file.Byte(0x07).Word(25).Byte(0x12).Word(0xFFFF);
    file.Byte(0x08).Word(0x8007).Byte(0x08).Word(2500).Byte(0x08).Word(999).Byte(0x08).Word(0x8000);
    Instruction(file, JtagTap::IdCode).Bytes({0x00, 0x00});
    EXPECT_EQ(Play(file.bytes).GetCode(), VI_SUCCESS);
    const JtagTap& target = rig.MainChain().taps[0];
    ASSERT_EQ(target.Scans().size(), 3u);
    // The header's ones went first, to the device nearer TDO.
    EXPECT_EQ(Value(target.Scans()[0].in), JtagTap::Address << 8 | 0xFFu);
    EXPECT_EQ(target.Scans()[1].in.size(), 9u);
    EXPECT_EQ(Value(target.Scans()[1].in) >> 1, 9u);
    EXPECT_EQ(rig.MainChain().taps[1].GetInstruction(), JtagTap::IdCode);
    EXPECT_EQ(target.Scans()[2].idleClocks, 25u);
    std::vector<std::string> waits;
    for (const std::string& line : rig.device.regLog) {
        if (line.find("Wait1us") != std::string::npos && line.find(": 1 time") == std::string::npos) {
            waits.push_back(line);
        }
    }
    EXPECT_EQ(waits, (std::vector<std::string>{
                         "XListAdd Wait1us: 5000 time(s)\n", "XListAdd Wait1us: 2000 time(s)\n",
                         "XListAdd Wait1us: 1000 time(s)\n", "XListAdd Wait1us: 0 time(s)\n"}));
}

TEST_F(Vme1Test, BadFilesAndOpcodesAreInvalidAndLeaveThePortClosed)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    std::vector<uint8_t> lower = OwnVme().Byte(0x00).bytes;
    lower[2] = 'v';
    lower[3] = 'm';
    lower[4] = 'e';
    const Case cases[] = {
        {"lower-case header", lower, MORVANE_ERROR_VM_FILE_INVALID},
        {"compression byte", OwnVme(0xF3).Byte(0x00).bytes, MORVANE_ERROR_VM_FILE_INVALID},
        {"invalid opcode", OwnVme().Byte(0x05).bytes, MORVANE_ERROR_VM_FILE_INVALID},
        {"no end", OwnVme().bytes, MORVANE_ERROR_VM_FILE_INVALID},
        {"block ended by 0x00, then the end", OwnVme().Bytes({0x02, 0x00, 0x04, 0x03, 0xF0, 0x00}).bytes,
         MORVANE_ERROR_VM_FILE_INVALID},
        {"block ended by the end", OwnVme().Bytes({0x02, 0x00, 0x04, 0x03, 0xF0}).bytes, VI_SUCCESS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Play(c.bytes).GetCode(), c.expected) << c.what;
        uint32_t word = 0;
        rig.rig.modules[0]->ReadControl(0x6C, word);
        EXPECT_EQ(word & ~pcimodel::PciModule::EepromDataOutBit, 0u) << c.what;
    }
    EXPECT_EQ(Play(OwnVme().Byte(0x00).bytes, 10).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(Play(OwnVme().Byte(0x00).bytes, 9).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.FrontEndChain(9).taps[0].GetState(), State::TestLogicReset);
    EXPECT_EQ(rig.FrontEndChain(9).Clocks(), 12u);
}

// A file cut inside a shift's length or one of its fields holds no shift:
// the bytes past its end read as 0xFF, which the device must not get in
// place of the data (or a length of 65535 bits of the former field), and
// the play must not end as if the file had ended there. A block ended by
// the end of the file, its fields whole, ends the play as an end byte does.
TEST_F(Vme1Test, AFileCutInsideAShiftSendsNoneOfItAndIsInvalid)
{
    OwnVme file = Idle();
    Instruction(file, JtagTap::IdCode).Byte(0x02).Word(32).Byte(0x03);
    // The first end byte ends the block, the second the program.
    Append(file, Field(0x12345678, 4)).Byte(0x00).Byte(0x00);
    const std::vector<uint8_t> whole = file.bytes;
    // The data shift: its opcode, length, field code, field and the ends.
    const size_t shift = whole.size() - 10;
    struct Cut
    {
        const char* what;
        size_t kept;
        int32_t expected;
        size_t scans;
    };
    const Cut cuts[] = {
        {"whole", whole.size(), VI_SUCCESS, 2},
        {"before the data shift", shift, VI_SUCCESS, 1},
        {"after its opcode", shift + 1, MORVANE_ERROR_VM_FILE_INVALID, 1},
        {"inside its length", shift + 2, MORVANE_ERROR_VM_FILE_INVALID, 1},
        {"after its field code", shift + 4, MORVANE_ERROR_VM_FILE_INVALID, 1},
        {"after one byte of its field", shift + 5, MORVANE_ERROR_VM_FILE_INVALID, 1},
        {"after three bytes of its field", shift + 7, MORVANE_ERROR_VM_FILE_INVALID, 1},
        {"after its whole field", shift + 8, VI_SUCCESS, 2},
    };
    for (const Cut& cut : cuts) {
        rig.MainChain().taps[0].ClearScans();
        const std::vector<uint8_t> kept(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.kept));
        EXPECT_EQ(Play(kept).GetCode(), cut.expected) << cut.what;
        EXPECT_EQ(Tap().Scans().size(), cut.scans) << cut.what;
        if (Tap().Scans().size() != cut.scans) {
            continue;
        }
        EXPECT_EQ(Value(Tap().Scans()[0].in), JtagTap::IdCode) << cut.what;
        if (cut.scans == 2) {
            EXPECT_EQ(Value(Tap().Scans()[1].in), 0x12345678u) << cut.what;
        }
        EXPECT_EQ(Tap().GetState(), State::TestLogicReset) << cut.what;
        uint32_t word = 0;
        rig.rig.modules[0]->ReadControl(0x6C, word);
        EXPECT_EQ(word & ~pcimodel::PciModule::EepromDataOutBit, 0u) << cut.what;
    }
}

// The file's state numbers in the TAP controller's states.
const State Numbered[6] = {State::TestLogicReset, State::RunTestIdle, State::PauseIR,
                           State::PauseDR,        State::ShiftIR,     State::ShiftDR};

size_t Distance(State from, State to)
{
    std::deque<std::pair<State, size_t>> queue{{from, 0}};
    std::vector<bool> seen(16, false);
    while (!queue.empty()) {
        const auto [state, steps] = queue.front();
        queue.pop_front();
        if (state == to) {
            return steps;
        }
        for (const bool tms : {false, true}) {
            const State next = JtagTap::Next(state, tms);
            if (!seen[static_cast<size_t>(next)]) {
                seen[static_cast<size_t>(next)] = true;
                queue.push_back({next, steps + 1});
            }
        }
    }
    return 0;
}

// Every move of the format's table ends where its row says on the
// standard state graph, and a move without a row takes a shortest path.
TEST_F(Vme1Test, EveryMoveEndsInItsStateOnTheStandardGraph)
{
    const struct
    {
        int8_t from;
        int8_t to;
        size_t pulses;
    } rows[] = {{3, 5, 2}, {2, 4, 2}, {4, 2, 2}, {5, 3, 2}, {3, 1, 3}, {2, 1, 3}, {0, 1, 1},
                {0, 3, 5}, {0, 2, 6}, {1, 0, 3}, {1, 3, 4}, {1, 2, 5}, {3, 0, 5}, {3, 2, 7},
                {2, 0, 5}, {2, 3, 6}, {2, 5, 5}, {4, 1, 3}, {5, 1, 3}, {0, 0, 6}};
    for (const auto& row : rows) {
        EXPECT_EQ(DDrLogicDevCPLDProgVme1::MovePath(row.from, row.to).size(), row.pulses);
    }
    for (int8_t from = 0; from < 6; ++from) {
        for (int8_t to = 0; to < 6; ++to) {
            if (from == to) {
                continue;
            }
            const std::vector<bool> path = DDrLogicDevCPLDProgVme1::MovePath(from, to);
            bool inTable = false;
            for (const auto& row : rows) {
                inTable = inTable || (row.from == from && row.to == to);
            }
            if (!inTable) {
                EXPECT_EQ(path.size(), Distance(Numbered[from], Numbered[to]))
                    << int(from) << "->" << int(to);
            }
            // Played on the chain, the move ends where it should.
            rig.MainChain().taps[0] = JtagTap();
            rig.MainChain().taps[0].SetTrace(true);
            OwnVme file;
            if (from != 0) {
                file.Byte(0x06).Byte(static_cast<uint8_t>(from));
            }
            file.Byte(0x06).Byte(static_cast<uint8_t>(to)).Byte(0x00);
            ASSERT_EQ(Play(file.bytes).GetCode(), VI_SUCCESS);
            const std::vector<State>& trace = Tap().Trace();
            const size_t toFrom = from == 0 ? 0 : DDrLogicDevCPLDProgVme1::MovePath(0, from).size();
            const size_t reached = 6 + toFrom + path.size() - 1;
            ASSERT_LT(reached, trace.size());
            if (from != 0) {
                EXPECT_EQ(trace[6 + toFrom - 1], Numbered[from]);
            }
            EXPECT_EQ(trace[reached], Numbered[to]) << int(from) << "->" << int(to);
            EXPECT_EQ(trace.size(), reached + 1 + DDrLogicDevCPLDProgVme1::MovePath(to, 0).size());
        }
    }
    // A state outside 0-5 sends nothing and is recorded as current.
    EXPECT_TRUE(DDrLogicDevCPLDProgVme1::MovePath(1, 7).empty());
    EXPECT_TRUE(DDrLogicDevCPLDProgVme1::MovePath(-1, 1).empty());
    rig.MainChain().taps[0] = JtagTap();
    rig.MainChain().taps[0].SetTrace(true);
    EXPECT_EQ(Play(OwnVme().Bytes({0x06, 0xFF, 0x06, 0x01, 0x00}).bytes).GetCode(), VI_SUCCESS);
    // Only the resets: the moves sent nothing, so the way back from the
    // recorded Run-Test/Idle is TMS held high, not that state's row.
    EXPECT_EQ(Tap().Trace(), std::vector<State>(12, State::TestLogicReset));
}

// Every play ends in Test-Logic-Reset, also when the file named a state
// outside 0-5 (a state byte out of range, or one cut off by the end of the
// file): TMS held high reaches that state from wherever the chain stands,
// while the move from the recorded state sent nothing and left the
// programmed device in a pause state, a successful play among them.
TEST_F(Vme1Test, APlayThatRecordedAStateOutsideTheTableStillEndsInTestLogicReset)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> tail;
        int32_t expected;
    };
    const Case cases[] = {
        {"state 7 moved to", {0x06, 0x07, 0x00}, VI_SUCCESS},
        {"state 0x80 moved to", {0x06, 0x80, 0x00}, VI_SUCCESS},
        {"state byte cut off", {0x06}, MORVANE_ERROR_VM_FILE_INVALID},
        {"data end state 6", {0x0C, 0x06, 0x02, 0x00, 0x08, 0x03, 0x5A, 0x00, 0x00}, VI_SUCCESS},
        // A move from the unknown state to one of the table's sends nothing
        // either: the chain is still where it stood, not where the record
        // says, and the record's short way back does not reach the reset.
        {"state 7, then Run-Test/Idle", {0x06, 0x07, 0x06, 0x01, 0x00}, VI_SUCCESS},
        {"instruction end state 0xC8, then Run-Test/Idle, then an invalid opcode",
         {0x0D, 0xC8, 0x01, 0x00, 0x08, 0x03, 0x5A, 0x06, 0x01, 0x0B},
         MORVANE_ERROR_VM_FILE_INVALID},
    };
    for (const Case& c : cases) {
        // The chain is left in Pause-DR first, a state that stays put
        // without TMS high.
        OwnVme file;
        file.Bytes({0x06, 0x01, 0x06, 0x03});
        Append(file, c.tail);
        EXPECT_EQ(Play(file.bytes).GetCode(), c.expected) << c.what;
        EXPECT_EQ(Tap().GetState(), State::TestLogicReset) << c.what;
        uint32_t word = 0;
        rig.rig.modules[0]->ReadControl(0x6C, word);
        EXPECT_EQ(word & ~pcimodel::PciModule::EepromDataOutBit, 0u) << c.what;
    }
    EXPECT_EQ(DDrLogicDevCPLDProgVme1::MovePath(7, 0), DDrLogicDevCPLDProgVme1::MovePath(0, 0));
}

} // namespace

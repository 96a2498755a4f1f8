#pragma once

#include "DDrLogicDevCPLDProg.h"

#include <cstdint>
#include <vector>

// The player of the program's own ".vme" files (header "__VME1.0"): a
// compact byte code of instruction- and data-register shifts, compared
// against TDO under a mask or just sent, moves between TAP states, TCK
// pulses, waits and the bypass bits of the other devices in the chain; data
// fields of data-register shifts may be compressed. All numbers in the file
// are big-endian; a read past its end yields 0xFF.
class DDrLogicDevCPLDProgVme1 : public DDrLogicDevCPLDProg
{
public:
    // TAP states as the file numbers them.
    enum TapState : int8_t
    {
        TestLogicReset = 0,
        RunTestIdle = 1,
        PauseIR = 2,
        PauseDR = 3,
        ShiftIR = 4,
        ShiftDR = 5
    };

    static constexpr size_t BufferBytes = 10000;

    explicit DDrLogicDevCPLDProgVme1(DDrLogicDevCPLDA* cpld);

    DDrStatus Program(int32_t device, UTlFile& file) override;

    // The TMS values (one TCK pulse each) that take the TAP from one state
    // to another: the file format's own table where it has a row, else the
    // shortest path of the IEEE 1149.1 graph; none for a state outside 0-5.
    static std::vector<bool> MovePath(int8_t from, int8_t to);

private:
    void SClock();
    void SetTdi(bool bit);
    void VmeStateMachine(int8_t state);
    void VmeClocks(int32_t count);
    void VmeBypass(int32_t bits);
    DDrStatus VmeSend(int32_t bits);
    DDrStatus VmeRead(int32_t bits);
    uint8_t VmeGetByte(UTlFile& file);
    int32_t VmeDataSize(UTlFile& file);
    void VmeData(UTlFile& file, std::vector<uint8_t>& buffer, bool compressed);
    uint8_t VmeDataCode(UTlFile& file);
    void VmeDelay(int32_t value);
    DDrStatus VmeShift(UTlFile& file, bool instruction);
    DDrStatus VmeCode(UTlFile& file);

    static bool Bit(const std::vector<uint8_t>& buffer, int32_t index);

    std::vector<uint8_t> m_tdi;
    std::vector<uint8_t> m_tdo;
    std::vector<uint8_t> m_mask;
    int32_t m_state = TestLogicReset;
    int8_t m_pending = 0;
    int32_t m_shiftLength = 0;
    int8_t m_drEndState = PauseDR;
    int8_t m_irEndState = PauseIR;
    int32_t m_drHeader = 0;
    int32_t m_irHeader = 0;
    int32_t m_drTrailer = 0;
    int32_t m_irTrailer = 0;
    bool m_fileCompressed = true;
    bool m_shiftCompressed = true;
    bool m_compare = false;
    bool m_maskGiven = false;
    // A read went past the end of the file; it did so inside a data field.
    bool m_ended = false;
    bool m_fieldCut = false;
    // A move to or from a state outside the table sent nothing.
    bool m_chainLost = false;
};

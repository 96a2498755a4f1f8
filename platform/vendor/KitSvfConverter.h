#pragma once

#include "KitFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jtagkit {

// Converts a Serial Vector Format file into the kit's ".vme" format. It
// takes what CPLD programming files use: SIR and SDR with TDI, TDO, MASK and
// SMASK; HIR, HDR, TIR and TDR; ENDIR and ENDDR; STATE; RUNTEST; TRST;
// FREQUENCY. Any other command makes the file invalid. Every new scan goes
// through Capture; header bits are shifted first, then the data, then the
// trailer, as the chain sees them.
class SvfConverter
{
public:
    // 0, or a negative result code of JtagKit.h.
    int Convert(const char* input, const char* output);

private:
    struct Field
    {
        uint32_t length = 0;
        std::vector<bool> tdi;
        std::vector<bool> tdo;
        std::vector<bool> mask;
        bool tdiGiven = false;
    };

    bool Command(const std::vector<std::string>& words);
    bool ScanCommand(const std::vector<std::string>& words, Field& field, bool scan, bool instruction);
    bool RunTest(const std::vector<std::string>& words);
    bool StateCommand(const std::vector<std::string>& words);
    void MoveTo(uint8_t state);
    bool EmitScan(bool instruction);

    Writer m_writer;
    uint8_t m_state = 0;
    uint8_t m_endIr = 1;
    uint8_t m_endDr = 1;
    uint8_t m_runState = 1;
    uint8_t m_runEndState = 1;
    Field m_sir;
    Field m_sdr;
    Field m_hir;
    Field m_hdr;
    Field m_tir;
    Field m_tdr;
};

} // namespace jtagkit

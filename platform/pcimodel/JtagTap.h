#pragma once

#include <cstdint>
#include <vector>

namespace pcimodel {

// One device behind an IEEE 1149.1 test access port: the sixteen-state TAP
// controller, an 8-bit instruction register and a small CPLD's data
// registers. The device holds rows of configuration cells that an erase
// sets to ones and a program can only clear, so a row programmed without an
// erase, or a verify of the wrong row, reads back other data.
//
// TDI and TMS are sampled on the rising edge of TCK; TDO shows the bit the
// next rising edge shifts out (while shifting), and is high otherwise.
// Every completed shift (at Update-IR or Update-DR) is recorded with the
// bits that went in and came out, and the clocks spent waiting in
// Run-Test/Idle before it.
class JtagTap
{
public:
    enum class State : uint8_t
    {
        TestLogicReset,
        RunTestIdle,
        SelectDR,
        CaptureDR,
        ShiftDR,
        Exit1DR,
        PauseDR,
        Exit2DR,
        UpdateDR,
        SelectIR,
        CaptureIR,
        ShiftIR,
        Exit1IR,
        PauseIR,
        Exit2IR,
        UpdateIR
    };

    static constexpr uint32_t IrLength = 8;
    // Instructions; every other one selects the one-bit bypass register.
    static constexpr uint32_t Address = 0x01;
    static constexpr uint32_t Program = 0x07;
    static constexpr uint32_t Verify = 0x0A;
    static constexpr uint32_t Erase = 0x0E;
    static constexpr uint32_t IdCode = 0x16;
    static constexpr uint32_t Bypass = 0xFF;
    // The instruction register captures 0b01, and bit 2 once a row was
    // programmed since the last erase.
    static constexpr uint32_t IrCapture = 0x01;
    static constexpr uint32_t IrCaptureProgrammed = 0x04;

    struct Setup
    {
        uint32_t idCode = 0x0CB2D043;
        uint32_t rows = 16;
        uint32_t rowBits = 64;
        uint32_t addressBits = 8;
    };

    struct Scan
    {
        bool instruction;
        std::vector<bool> in;
        std::vector<bool> out;
        uint64_t idleClocks;
        bool operator==(const Scan& other) const = default;
    };

    JtagTap();
    explicit JtagTap(const Setup& setup);

    static State Next(State state, bool tms);

    // One rising edge of TCK.
    void Clock(bool tms, bool tdi);
    bool Tdo() const;

    State GetState() const { return m_state; }
    uint32_t GetInstruction() const { return m_instruction; }
    uint64_t GetClocks() const { return m_clocks; }
    const std::vector<Scan>& Scans() const { return m_scans; }
    void ClearScans() { m_scans.clear(); }
    // The state after each clock, while tracing is on.
    void SetTrace(bool on) { m_tracing = on; }
    const std::vector<State>& Trace() const { return m_trace; }

    const Setup& GetSetup() const { return m_setup; }
    uint64_t Row(uint32_t row) const { return m_cells.at(row); }
    void SetRow(uint32_t row, uint64_t value) { m_cells.at(row) = value & RowMask(); }

private:
    uint64_t RowMask() const;
    uint32_t DataLength() const;
    void Capture();
    void Update();

    Setup m_setup;
    State m_state = State::TestLogicReset;
    uint32_t m_instruction = IdCode;
    uint64_t m_shift = 0;
    uint32_t m_shiftLength = 0;
    uint32_t m_address = 0;
    bool m_programmed = false;
    std::vector<uint64_t> m_cells;
    std::vector<bool> m_in;
    std::vector<bool> m_out;
    uint64_t m_idleClocks = 0;
    uint64_t m_clocks = 0;
    std::vector<Scan> m_scans;
    bool m_tracing = false;
    std::vector<State> m_trace;
};

} // namespace pcimodel

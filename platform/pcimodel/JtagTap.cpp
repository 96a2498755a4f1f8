#include "JtagTap.h"

#include <algorithm>

namespace pcimodel {

namespace {

using State = JtagTap::State;

// The IEEE 1149.1 state graph: the next state for TMS low and for TMS high.
struct Edge
{
    State low;
    State high;
};

constexpr Edge Graph[16] = {
    {State::RunTestIdle, State::TestLogicReset},
    {State::RunTestIdle, State::SelectDR},
    {State::CaptureDR, State::SelectIR},
    {State::ShiftDR, State::Exit1DR},
    {State::ShiftDR, State::Exit1DR},
    {State::PauseDR, State::UpdateDR},
    {State::PauseDR, State::Exit2DR},
    {State::ShiftDR, State::UpdateDR},
    {State::RunTestIdle, State::SelectDR},
    {State::CaptureIR, State::TestLogicReset},
    {State::ShiftIR, State::Exit1IR},
    {State::ShiftIR, State::Exit1IR},
    {State::PauseIR, State::UpdateIR},
    {State::PauseIR, State::Exit2IR},
    {State::ShiftIR, State::UpdateIR},
    {State::RunTestIdle, State::SelectDR},
};

} // namespace

JtagTap::JtagTap() : JtagTap(Setup{}) {}

JtagTap::JtagTap(const Setup& setup) : m_setup(setup)
{
    // Registers of 1 to 64 bits and at least one row.
    m_setup.rows = std::max(m_setup.rows, 1u);
    m_setup.rowBits = std::clamp(m_setup.rowBits, 1u, 64u);
    m_setup.addressBits = std::clamp(m_setup.addressBits, 1u, 32u);
    m_cells.resize(m_setup.rows);
    for (uint64_t& row : m_cells) {
        row = RowMask();
    }
}

JtagTap::State JtagTap::Next(State state, bool tms)
{
    const Edge& edge = Graph[static_cast<size_t>(state)];
    return tms ? edge.high : edge.low;
}

uint64_t JtagTap::RowMask() const
{
    return m_setup.rowBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << m_setup.rowBits) - 1;
}

uint32_t JtagTap::DataLength() const
{
    switch (m_instruction) {
    case IdCode:
        return 32;
    case Address:
        return m_setup.addressBits;
    case Program:
    case Verify:
        return m_setup.rowBits;
    default:
        return 1;
    }
}

bool JtagTap::Tdo() const
{
    return m_state == State::ShiftDR || m_state == State::ShiftIR ? (m_shift & 1) != 0 : true;
}

void JtagTap::Clock(bool tms, bool tdi)
{
    ++m_clocks;
    if (m_state == State::ShiftDR || m_state == State::ShiftIR) {
        m_in.push_back(tdi);
        m_out.push_back((m_shift & 1) != 0);
        m_shift = (m_shift >> 1) | (static_cast<uint64_t>(tdi) << (m_shiftLength - 1));
    }
    if (m_state == State::RunTestIdle && !tms) {
        ++m_idleClocks;
    }
    m_state = Next(m_state, tms);
    if (m_state == State::CaptureDR || m_state == State::CaptureIR) {
        Capture();
    } else if (m_state == State::UpdateDR || m_state == State::UpdateIR) {
        Update();
    } else if (m_state == State::TestLogicReset) {
        m_instruction = IdCode;
    }
    if (m_tracing) {
        m_trace.push_back(m_state);
    }
}

void JtagTap::Capture()
{
    m_in.clear();
    m_out.clear();
    if (m_state == State::CaptureIR) {
        m_shiftLength = IrLength;
        m_shift = IrCapture | (m_programmed ? IrCaptureProgrammed : 0);
        return;
    }
    m_shiftLength = DataLength();
    switch (m_instruction) {
    case IdCode:
        m_shift = m_setup.idCode;
        break;
    case Address:
        m_shift = m_address;
        break;
    case Verify:
        m_shift = m_cells[m_address];
        break;
    default:
        m_shift = 0;
        break;
    }
}

void JtagTap::Update()
{
    const bool instruction = m_state == State::UpdateIR;
    m_scans.push_back(Scan{instruction, m_in, m_out, m_idleClocks});
    m_idleClocks = 0;
    const uint64_t mask = m_shiftLength >= 64 ? ~uint64_t{0} : (uint64_t{1} << m_shiftLength) - 1;
    const uint64_t value = m_shift & mask;
    if (instruction) {
        m_instruction = static_cast<uint32_t>(value);
        if (m_instruction == Erase) {
            for (uint64_t& row : m_cells) {
                row = RowMask();
            }
            m_programmed = false;
        }
        return;
    }
    if (m_instruction == Address) {
        m_address = static_cast<uint32_t>(value % m_setup.rows);
    } else if (m_instruction == Program) {
        m_cells[m_address] &= value;
        m_programmed = true;
    }
}

} // namespace pcimodel

#include "DTmSimBoardTDC.h"

#include "DDrIOInterface.h"

#include <algorithm>
#include <climits>

namespace {

// The ramp converter addresses of channels 0 to 12.
constexpr std::array<uint32_t, DTmSimBoardTDC::NbrChannels> RampAddresses{
    0x468, 0x460, 0x45C, 0x454, 0x450, 0x448, 0x444, 0x424, 0x420, 0x418, 0x414, 0x40C, 0x408};

constexpr uint32_t StatusEnded = 0xF04;

// Sleeps on the device layer's clock, in steps its wait takes.
void Sleep(int64_t microseconds)
{
    while (microseconds > 0) {
        const int64_t step = std::min<int64_t>(microseconds, INT_MAX);
        DDrIOInterface::SleepAWhile(static_cast<int32_t>(step));
        microseconds -= step;
    }
}

} // namespace

DTmSimBoardTDC::DTmSimBoardTDC()
{
    for (int32_t channel = 0; channel < NbrChannels; ++channel) {
        m_channels[static_cast<size_t>(channel)] = std::make_unique<DTmSimChannelTDC>(channel);
    }
}

DTmSimBoardTDC::~DTmSimBoardTDC() = default;

int64_t DTmSimBoardTDC::NowMicroseconds()
{
    return DDrIOInterface::WaitClockNow() / 1000;
}

uint32_t DTmSimBoardTDC::Register(uint32_t address) const
{
    const auto found = m_registers.find(address);
    return found != m_registers.end() ? found->second : 0;
}

int32_t DTmSimBoardTDC::RampChannel(uint32_t address)
{
    const auto* found = std::find(RampAddresses.begin(), RampAddresses.end(), address);
    return found != RampAddresses.end() ? static_cast<int32_t>(found - RampAddresses.begin()) : -1;
}

void DTmSimBoardTDC::ReadReg(uint32_t address, uint32_t* value)
{
    PreReadReg(address);
    if (value != nullptr) {
        *value = Register(address);
    }
    PostReadReg(address);
}

void DTmSimBoardTDC::WriteReg(uint32_t address, uint32_t value)
{
    // The register's place first: a write that finds no memory for it
    // changes nothing, where its effects (a start, a lock shown in the
    // status word) took place with the value left unstored.
    uint32_t& stored = m_registers.try_emplace(address, 0).first->second;
    PreWriteReg(address, value);
    stored = value;
    PostWriteReg(address);
}

void DTmSimBoardTDC::ReadData(uint32_t* destination, uint32_t& count)
{
    count = static_cast<uint32_t>(std::min<size_t>(count, m_buffer.size()));
    std::copy_n(m_buffer.begin(), count, destination);
}

void DTmSimBoardTDC::EndAcquisition()
{
    // The data first: a data set that finds no memory leaves the
    // acquisition running, for the next status read or wait to end it,
    // rather than shown ended over the data of the one before.
    CreateData();
    m_registers[RegTdcStatus] = (Register(RegTdcStatus) & ~3u) | StatusEnded;
}

uint32_t DTmSimBoardTDC::WaitForAcqEnd(uint32_t timeoutMs)
{
    int64_t remaining = 0;
    {
        const std::lock_guard lock(m_mutex);
        remaining = m_endTime - NowMicroseconds();
    }
    // The word is the caller's signed time-out, as the kernel driver reads
    // it: one below 0 is over at once, as 0 is, not some 49 days.
    const int64_t timeout = 1000 * std::max<int64_t>(0, static_cast<int32_t>(timeoutMs));
    if (timeout < remaining) {
        Sleep(timeout);
        return WaitTimedOut;
    }
    Sleep(remaining);
    const std::lock_guard lock(m_mutex);
    EndAcquisition();
    return 0;
}

void DTmSimBoardTDC::PreReadReg(uint32_t address)
{
    if (address == RegTdcStatus && (Register(RegTdcStatus) & 1) != 0 && NowMicroseconds() >= m_endTime) {
        EndAcquisition();
    }
}

void DTmSimBoardTDC::PostReadReg(uint32_t /*address*/) {}

void DTmSimBoardTDC::PreWriteReg(uint32_t address, uint32_t value)
{
    const int32_t ramp = RampChannel(address);
    if (ramp >= 0) {
        if ((value & 0x80000000) != 0) {
            ChannelAt(ramp).SetRampOffset(static_cast<int32_t>((value >> 16) & 0xFFF));
        } else if ((value & 0x8000) != 0) {
            ChannelAt(ramp).SetRampGain(static_cast<int32_t>(value & 0xFFF));
        }
    } else if (address == RegChannelCommon) {
        ChannelAt(0).SetEnabled((value & 1) != 0);
    } else if (address >= RegChannels0102 && address <= RegChannels1112 && address % 4 == 0) {
        const auto pair = static_cast<int32_t>((address - RegChannels0102) / 4);
        ChannelAt(2 * pair + 1).SetEnabled((value & 1) != 0);
        ChannelAt(2 * pair + 2).SetEnabled((value & 0x10000) != 0);
    } else if (address == RegTdcAcquire) {
        const uint32_t previous = Register(RegTdcAcquire);
        if ((value & 1) == 0 && (previous & 1) != 0) {
            StartAcquisition();
        }
        if ((value & 2) == 0 && (previous & 2) != 0) {
            m_endTime = NowMicroseconds();
        }
    } else if (address == RegAcqLock) {
        // A single-shot lock (1) shows in the status word, as the module
        // shows it, until its release (3, then 0): the driver takes its own
        // lock flag from that bit at every status read.
        if ((value & 2) != 0) {
            m_registers[RegTdcStatus] = Register(RegTdcStatus) & ~StatusLocked;
        } else if ((value & 1) != 0) {
            m_registers[RegTdcStatus] = Register(RegTdcStatus) | StatusLocked;
        }
    }
}

void DTmSimBoardTDC::PostWriteReg(uint32_t /*address*/) {}

void DTmSimBoardTDC::StartAcquisition()
{
    uint32_t status = 3 | (Register(RegTdcStatus) & StatusLocked);
    if ((Register(RegTdcControl) & 0x100) != 0) {
        status += 0x10;
    }
    if ((Register(RegCalibration) & 4) != 0) {
        status += 0x20;
    }
    m_registers[RegTdcStatus] = status;
    m_startTime = NowMicroseconds();
    m_endTime = m_startTime + AcquisitionMicroseconds;
}

uint32_t* DTmSimBoardTDC::PrepareBuffer(size_t words)
{
    if (words > m_buffer.size()) {
        m_buffer.assign(words, 0);
    }
    return m_buffer.data();
}

#include "DDrGltDdr2.h"

#include <initializer_list>

namespace {

constexpr int32_t Polls = 100;
constexpr int32_t PollMicroseconds = 50000;
constexpr uint32_t BlockDoneBit = 1u << 4;
constexpr int32_t NominalCoarse = 4;
constexpr int32_t NominalFine = 6;

} // namespace

bool DDrGltDdr2::PollEither(uint32_t mask) const
{
    for (int32_t i = 0; i < Polls; ++i) {
        if ((m_window.Read(BankA + Status) & mask) == mask ||
            (m_window.Read(BankB + Status) & mask) == mask) {
            return true;
        }
        DDrGltWindow::Delay(PollMicroseconds);
    }
    return false;
}

int32_t DDrGltDdr2::Init() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Open();
    for (const uint32_t bank : {BankA, BankB}) {
        m_window.Write(bank + Identification, 0x1406);
        if ((m_window.Read(bank + Identification) & 0xFF) != 0x56) {
            return -1;
        }
    }
    return CommandBoth(1, 1);
}

int32_t DDrGltDdr2::GetLock() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Open();
    return CommandBoth(0x400, 0x1001);
}

int32_t DDrGltDdr2::CommandBoth(uint32_t command, uint32_t mask) const
{
    m_window.Write(BankA + Command, command);
    m_window.Write(BankB + Command, command);
    const bool seen = PollEither(mask);
    Close();
    return seen ? 0 : -1;
}

int32_t DDrGltDdr2::ReleaseLock() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Open();
    m_window.Write(BankA + Command, 0x800, 1000);
    m_window.Write(BankB + Command, 0x800, 1000);
    Close();
    return 0;
}

int32_t DDrGltDdr2::Test() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Open();
    m_window.Write(BankA + Command, 0x138);
    m_window.Write(BankB + Command, 0x138);
    DDrGltWindow::Delay(3000000);
    Close();
    return 0;
}

int32_t DDrGltDdr2::WriteData(int32_t bank, uint32_t address, const uint32_t* words, int32_t length) const
{
    if (m_window.IsNull() || words == nullptr || length < 0) {
        return -1;
    }
    Open();
    const int32_t count = length / 4 + (length % 4 != 0 ? 1 : 0);
    m_window.Write(PortBank, static_cast<uint32_t>(bank), 1000);
    m_window.Write(PortAddress, address, 1000);
    for (int32_t i = 0; i < count; ++i) {
        m_window.Write(PortData, words[i], 1000);
    }
    Close();
    return 0;
}

int32_t DDrGltDdr2::ReadData(int32_t bank, uint32_t address, uint32_t* words, int32_t length) const
{
    if (m_window.IsNull() || words == nullptr || length < 0) {
        return -1;
    }
    Open();
    const int32_t count = length / 4 + (length % 4 != 0 ? 1 : 0);
    m_window.Write(PortBank, static_cast<uint32_t>(bank), 1000);
    m_window.Write(PortAddress, address, 1000);
    for (int32_t i = 0; i < count; ++i) {
        words[i] = m_window.Read(PortData);
    }
    Close();
    return 0;
}

int32_t DDrGltDdr2::Block(int32_t bank, uint32_t address, const uint32_t* write, uint32_t* read) const
{
    const uint32_t controller = Controller(bank);
    Open();
    m_window.Write(controller + BlockAddress, address, 1000);
    if (write != nullptr) {
        for (int32_t i = 0; i < BlockWords; ++i) {
            m_window.Write(controller + BlockWrite, write[i], 1000);
        }
        m_window.Write(controller + Command, 4);
    } else {
        m_window.Write(controller + Command, 2);
    }
    bool done = false;
    for (int32_t i = 0; !done && i < Polls; ++i) {
        done = (m_window.Read(controller + Status) & BlockDoneBit) != 0;
        if (!done) {
            DDrGltWindow::Delay(PollMicroseconds);
        }
    }
    // Without the end of the block the read data would be stale words.
    if (done && read != nullptr) {
        for (int32_t i = 0; i < BlockWords; ++i) {
            read[i] = m_window.Read(controller + BlockRead);
        }
    }
    Close();
    return done ? 0 : -1;
}

int32_t DDrGltDdr2::WriteBlock(int32_t bank, uint32_t address, const uint32_t* words) const
{
    if (m_window.IsNull() || words == nullptr) {
        return -1;
    }
    return Block(bank, address, words, nullptr);
}

int32_t DDrGltDdr2::ReadBlock(int32_t bank, uint32_t address, uint32_t* words) const
{
    if (m_window.IsNull() || words == nullptr) {
        return -1;
    }
    return Block(bank, address, nullptr, words);
}

void DDrGltDdr2::SetLanes(uint32_t command, const uint32_t* words) const
{
    for (uint32_t reset = 0x80000; reset <= 0xF0000; reset += 0x10000) {
        m_window.Write(command, reset);
    }
    for (uint32_t lane = 0; lane < 8; ++lane) {
        const uint32_t half = (lane % 2 == 0) ? words[lane / 2] >> 16 : words[lane / 2] & 0xFFFF;
        const int32_t coarse = static_cast<int32_t>(half >> 8);
        const int32_t fine = static_cast<int32_t>(half & 0xFF);
        const uint32_t select = lane * 0x10000;
        for (int32_t i = coarse; i < NominalCoarse; ++i) {
            m_window.Write(command, 0xFF800000 + select);
        }
        for (int32_t i = NominalCoarse; i < coarse; ++i) {
            m_window.Write(command, 0xFF400000 + select);
        }
        for (int32_t i = fine; i < NominalFine; ++i) {
            m_window.Write(command, 0x200000 + select);
        }
        for (int32_t i = NominalFine; i < fine; ++i) {
            m_window.Write(command, 0x100000 + select);
        }
    }
}

int32_t DDrGltDdr2::SetCaliber(const uint32_t* record) const
{
    if (m_window.IsNull() || record == nullptr) {
        return -1;
    }
    Open();
    SetLanes(BankA + Command, record + 1);
    SetLanes(BankB + Command, record + 5);
    Close();
    return 0;
}

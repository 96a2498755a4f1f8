#pragma once

#include "DDrGltWindow.h"

#include <cstdint>

// The two DDR2 banks of a GLT9066 carrier: the bank port (0x2600 data,
// 0x2604 start address, 0x2608 bank), each bank's controller (command,
// status, identification, block address, block write and read data; bank A
// from 0x2680, bank B from 0x26A4) and the calibration taps of its eight data
// lanes. Register 0x2624 opens the controllers to the host (1) and closes them
// (0); every operation opens and closes it around its work.
class DDrGltDdr2
{
public:
    static constexpr uint32_t PortData = 0x2600;
    static constexpr uint32_t PortAddress = 0x2604;
    static constexpr uint32_t PortBank = 0x2608;
    static constexpr uint32_t HostAccess = 0x2624;
    static constexpr uint32_t BankA = 0x2680;
    static constexpr uint32_t BankB = 0x26A4;
    static constexpr uint32_t Command = 0;
    static constexpr uint32_t Status = 4;
    static constexpr uint32_t Identification = 8;
    static constexpr uint32_t BlockAddress = 0xC;
    static constexpr uint32_t BlockWrite = 0x10;
    static constexpr uint32_t BlockRead = 0x14;
    static constexpr int32_t BlockWords = 8;
    static constexpr int32_t CaliberWords = 9;

    explicit DDrGltDdr2(const DDrGltWindow& window) : m_window(window) {}

    // The controller registers of a bank (0 A, any other B).
    static uint32_t Controller(int32_t bank) { return bank == 0 ? BankA : BankB; }

    int32_t Init() const;
    int32_t GetLock() const;
    int32_t ReleaseLock() const;
    int32_t Test() const;
    int32_t WriteData(int32_t bank, uint32_t address, const uint32_t* words, int32_t length) const;
    int32_t ReadData(int32_t bank, uint32_t address, uint32_t* words, int32_t length) const;
    int32_t WriteBlock(int32_t bank, uint32_t address, const uint32_t* words) const;
    int32_t ReadBlock(int32_t bank, uint32_t address, uint32_t* words) const;
    int32_t SetCaliber(const uint32_t* record) const;

private:
    void Open() const { m_window.Write(HostAccess, 1, 1000); }
    void Close() const { m_window.Write(HostAccess, 0, 1000); }
    // Polls both statuses at most 100 times, 50 ms apart, until `mask`
    // shows in either.
    bool PollEither(uint32_t mask) const;
    // The command to both controllers, the poll for `mask`, the host access
    // closed: 0 when seen, else -1.
    int32_t CommandBoth(uint32_t command, uint32_t mask) const;
    int32_t Block(int32_t bank, uint32_t address, const uint32_t* write, uint32_t* read) const;
    void SetLanes(uint32_t command, const uint32_t* words) const;

    DDrGltWindow m_window;
};

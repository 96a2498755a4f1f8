#pragma once

#include "DDrGltWindow.h"
#include "MvVmeBoards.h"

#include <cstdint>

// The flash storage controller of a GLT9066 carrier, through its registers
// from 0xC80: FPGA images (FPGA 1 in areas 0-6, FPGA 2 in areas 7-13, image
// slot s of FPGA f in area s - 1 or s + 6), data areas 1 and 2 (areas 14 and
// 15), the area table and the bad-block translation table.
//
// Translation table entries: bits 0-9 a block, bits 10-11 its state (both
// set: in use; 11 alone: free spare; 11 clear: replaced by the block in bits
// 0-9, valid when that block is in use). A spare is searched from the
// highest block down, never block 0.
class DDrGltFlash
{
public:
    static constexpr uint32_t CommandRegister = 0xC80;
    static constexpr uint32_t DataRegister = 0xC84;
    static constexpr uint32_t ControlRegister = 0xC88;
    static constexpr uint32_t AreaCountRegister = 0xC90;
    static constexpr uint32_t IdentityRegister = 0xC94;
    static constexpr uint32_t Identity = 0x420015;
    static constexpr uint32_t BusyBit = 1u << 31;
    static constexpr uint32_t DeviceErrorBit = 1u << 20;
    static constexpr uint32_t ResetValue = 0x800000;
    static constexpr uint32_t AreaTableRequest = 0x400000;
    static constexpr uint32_t TableRequest = 8;
    static constexpr uint32_t TableSend = 4;
    static constexpr uint32_t WriteCommand = 0x4000000;
    static constexpr uint32_t LoadCommand = 0x2000000;
    static constexpr int32_t TableEntries = 1024;
    static constexpr int32_t Areas = 16;
    static constexpr int32_t ChunkBytes = 2048;
    static constexpr uint16_t InUseBits = 0xC00;
    static constexpr uint16_t SpareBit = 0x800;

    explicit DDrGltFlash(const DDrGltWindow& window) : m_window(window) {}

    // The area of image slot 1-7 of FPGA 1 or 2, -1 outside them.
    static int32_t ImageArea(int32_t slot, int32_t fpga);

    int32_t CheckInit() const;
    int32_t Reset() const;
    int32_t ReadTableChecked(uint16_t* table) const;
    int32_t ReadInfo(MvGltFlashArea* items) const;
    int32_t ReadFpgaInfo(MvGltFlashArea* items) const;
    int32_t ReadFpgaArea(int32_t slot, int32_t fpga) const;
    int32_t WriteFpgaArea(int32_t slot, int32_t fpga, const uint8_t* data, const int32_t* size) const;
    int32_t WriteData(int32_t area, const uint8_t* data, const int32_t* size) const;
    int32_t ReadData(int32_t area, uint8_t* data, const int32_t* size) const;
    int32_t ReadTable(uint16_t* table) const;
    int32_t WriteTable(const uint16_t* table, int32_t count) const;
    int32_t LoadTranslationTable() const;
    int32_t UpdateTable() const;
    // Table operations on the first `count` entries: nothing at or past
    // count is read or taken.
    static int32_t CompleteTable(uint16_t* table, int32_t count);
    static bool HasValidReplacement(const uint16_t* table, int32_t count, int32_t index);

private:
    uint32_t Status() const { return m_window.Read(ControlRegister); }
    // Polls while busy, at most `polls` times `microseconds` apart; the last
    // status.
    uint32_t WaitWhileBusy(uint32_t status, int32_t polls, int32_t microseconds) const;
    int32_t ReadTableBody(uint16_t* table, bool checked) const;
    // A data area's number, the caller's buffer and size, then the
    // controller's check.
    int32_t CheckDataArea(int32_t area, const void* data, const int32_t* size) const;
    static int32_t FindSpare(const uint16_t* table, int32_t count);
    // Up to 16 records of the area table, all `count` records drained.
    int32_t ReadAreaTable(MvGltFlashArea* items, int32_t count, bool checkBytes) const;
    int32_t SendImage(int32_t area, const uint8_t* data, int32_t size, bool& blockFailed) const;
    // The table update; `remapped` tells whether an entry got a spare.
    int32_t UpdateTable(bool& remapped) const;
    int32_t WaitChunk(int32_t polls, int32_t microseconds, uint32_t& status) const;

    DDrGltWindow m_window;
};

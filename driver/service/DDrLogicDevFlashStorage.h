#pragma once

#include "DDrStatus.h"

#include <cstdint>

class DDrDevProgress;
class DDrLogicDevFlashRegisters;

// The data zones of a GLT board's NAND flash (locations 1 and 2 are zones 14
// and 15): sizes from the controller's zone table, reads, writes verified by
// reading back, erases, and the translation table that hides bad blocks.
// Every zone operation first makes sure the controller holds a table; a
// write or erase that fails is taken as a new bad block, the table is
// refreshed and the operation repeated once. Zone writes, erases and table
// clears need the safety lock released.
//
// The data object carries a zone's bytes: byte k of the caller's words is
// bits 8(k mod 4) and up of word k / 4, least significant byte first.
class DDrLogicDevFlashStorage
{
public:
    static constexpr int32_t TableEntries = 1024;
    static constexpr int32_t MaxZones = 16;
    static constexpr uint32_t PageBytes = 2048;
    static constexpr uint32_t BatchBytes = 148;
    static constexpr uint16_t GoodBit = 0x800;
    static constexpr uint16_t ReplacementBit = 0x400;
    static constexpr uint16_t BlockMask = 0x3FF;

    DDrLogicDevFlashStorage(DDrDevProgress& progress, DDrLogicDevFlashRegisters* registers, uint32_t unused);
    virtual ~DDrLogicDevFlashStorage();
    DDrLogicDevFlashStorage(const DDrLogicDevFlashStorage&) = delete;
    DDrLogicDevFlashStorage& operator=(const DDrLogicDevFlashStorage&) = delete;

    virtual int32_t LocationToZone(int32_t location, uint32_t block) const;
    virtual void SetDataObject(int32_t* data, uint32_t bytes);
    // Copies min(bytes, remaining) bytes out of the data object; the count.
    virtual uint32_t GetDataFromObject(uint8_t* buffer, uint32_t bytes);
    // Copies at most the remaining bytes into the data object; what remains.
    virtual uint32_t DataToObject(const uint8_t* buffer, uint32_t bytes);

    DDrStatus InitFlash(bool* fromBackplane);
    DDrStatus LocationSizeInBytes(int32_t location, uint32_t* bytes, uint32_t block);
    DDrStatus LocationSizeInWords(int32_t location, uint32_t* words, uint32_t block);
    DDrStatus ReadZone(int32_t* data, uint32_t words, int32_t location);
    DDrStatus WriteZone(int32_t* data, uint32_t words, int32_t location);
    DDrStatus EraseZone(int32_t location);
    DDrStatus ClearTranslationTable();
    DDrStatus UpdateTranslationTable();
    DDrStatus Reset();
    DDrStatus IsIdle(bool* idle);
    DDrStatus CheckAutoloadStatus(uint32_t control) const;
    // "major.minor" of the version register, always terminated within
    // `length` characters.
    DDrStatus FirmwareVersion(char* text, int32_t length);
    int32_t GetReplacedBlocks() const { return m_replaced; }

    // Fills the bad blocks' replacements in; a status code.
    static int32_t CompleteTranslationTable(uint16_t* table, int32_t count, int32_t* replaced);

    // Status codes. A zone outside this storage's range or the controller's
    // zone count never reaches the controller.
    int32_t InternalReadZone(int32_t zone);
    int32_t InternalWriteZone(int32_t zone);
    int32_t InternalEraseZone(int32_t zone);

protected:
    // The zones this storage may reach.
    virtual bool IsOwnZone(int32_t zone) const;
    // The bytes the data object still takes or gives.
    virtual uint32_t RemainingBytes() const { return m_remaining; }
    DDrLogicDevFlashRegisters& Registers() { return m_registers; }
    static bool IsErrorCode(int32_t code);
    // The larger of two codes, compared as the status words they are: a
    // status that becomes at least `floor`.
    static int32_t AtLeastCode(int32_t code, int32_t floor);
    // A status code: the zone is this storage's and below the controller's
    // zone count.
    int32_t CheckZone(int32_t zone);
    // Register 4; a status code, a failure for more zones than a command
    // can name.
    int32_t ReadZoneCount(uint32_t* zones);

private:
    // A write or erase needs the safety lock released as well.
    int32_t CheckZoneChange(int32_t zone);
    int32_t SizeOfZone(int32_t zone, uint32_t* bytes);
    // Sends a zone command; a status code.
    int32_t SendZoneCommand(int32_t zone, uint32_t command);
    // The zone's size in words, and in bytes: its last word may be taken
    // in part.
    DDrStatus ZoneWords(int32_t location, uint32_t* words, uint32_t* bytes = nullptr);
    // Whether the zone's bytes of two word arrays are the same.
    static bool SameZoneBytes(const int32_t* first, const int32_t* second, uint32_t bytes);
    // Through the data port, one list execution per batch.
    void SendBytes(const uint8_t* bytes, uint32_t count);
    // Through the data port, one list execution per byte. A refused read
    // brought no byte and left the controller's next one unread, so the
    // bytes stop there: its status, with `*received` the bytes before it.
    DDrStatus ReceiveBytes(uint8_t* bytes, uint32_t count, uint32_t* received);
    int32_t SendTable(const uint16_t* table);
    void HardwareAssert(const char* message) const;

    DDrLogicDevFlashRegisters& m_registers;
    DDrDevProgress& m_progress;
    int32_t m_replaced = 0;
    int32_t* m_data = nullptr;
    uint32_t m_position = 0;
    uint32_t m_remaining = 0;
};

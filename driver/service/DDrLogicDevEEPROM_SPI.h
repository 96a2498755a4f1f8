#pragma once

#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32Bit;

// A board's second EEPROM: a 32,768-byte SPI EEPROM with 64-byte write
// pages, its lines driven bit by bit through the module register "EEPROM SPI
// Register" (chip select, active low, in bit 18, clock in 19, data to the
// EEPROM in 17, data from it in bit 16 of a read; the device is chosen by
// index + 1 in bits 20 and up). Addresses count 32-bit words; values are 8,
// 16, 24 or 32 bits wide, a negative size taking the value's high bits.
// Instructions, addresses and whole page chunks go out as fixed-address
// block writes; reads need one list execution per value. The board-specific
// layouts derive from it.
class DDrLogicDevEEPROM_SPI
{
public:
    enum Type : int32_t
    {
        Standard32K = 0
    };

    struct Verify
    {
        // 1 asks for a read-back comparison after a write.
        int32_t verify;
    };

    static constexpr int32_t RegisterAddress = 0xB14;

    DDrLogicDevEEPROM_SPI(int32_t index, const Type& type, HW_Control* control);
    virtual ~DDrLogicDevEEPROM_SPI();
    DDrLogicDevEEPROM_SPI(const DDrLogicDevEEPROM_SPI&) = delete;
    DDrLogicDevEEPROM_SPI& operator=(const DDrLogicDevEEPROM_SPI&) = delete;

    // Both return a status code.
    int32_t Read(int32_t address, uint32_t count, int32_t dataSize, int32_t* values);
    int32_t Write(int32_t address, uint32_t count, int32_t dataSize, const Verify& verify,
                  const int32_t* values);

    static int32_t GetMemorySizeInBytes(const Type& type);
    static int32_t GetMemorySizeInLong();
    static int32_t GetWritePageSizeInBytes(const Type& type);

    Type GetType() const { return m_type; }

private:
    int32_t CheckArguments(int32_t address, uint32_t count, int32_t dataSize) const;
    int32_t ReadValues(int32_t address, uint32_t count, int32_t dataSize, int32_t* values);
    int32_t WritePage(uint32_t byteAddress, const uint8_t* bytes, uint32_t count);
    int32_t WaitWhileWriting();
    int32_t Verified(int32_t address, uint32_t count, int32_t dataSize, const int32_t* values);
    void WriteLines(uint32_t word);
    void Wait(uint32_t microseconds);
    void BitOut(bool bit);
    void Instruction(uint32_t opcode);
    void DataOut(uint32_t value, int32_t bits);
    void BitIn();
    int32_t DataIn(int32_t bits, uint32_t& value);
    int32_t DeselectExecute();

    HW_Control& m_list;
    Type m_type;
    uint32_t m_base;
    std::unique_ptr<HW_Reg32Bit> m_register;
    uint32_t m_clockRepetitions = 8;
};

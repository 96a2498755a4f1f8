#pragma once

#include <cstdint>
#include <memory>

class HW_Control;
class UTlAttrList;
class UTlAttrLong;

// The KX823 board's SPI EEPROM, wired to the PCI bridge's control register
// 0x6C (chip select, active low, in bit 16, clock in 24, data to the EEPROM
// in 26, data from it in bit 27 of an interface read) and kept as 8192
// 32-bit values, value i at byte address 4i, most significant byte first.
// It publishes its size in values as the read-only attribute "eeprom1Size"
// of the board's list while it lives.
class DDrLogicDevEEPROM_SPI_KX826
{
public:
    static constexpr uint32_t BridgeRegister = 0x6C;
    static constexpr int32_t Values = 8192;

    DDrLogicDevEEPROM_SPI_KX826(UTlAttrList& attributes, HW_Control* control);
    ~DDrLogicDevEEPROM_SPI_KX826();
    DDrLogicDevEEPROM_SPI_KX826(const DDrLogicDevEEPROM_SPI_KX826&) = delete;
    DDrLogicDevEEPROM_SPI_KX826& operator=(const DDrLogicDevEEPROM_SPI_KX826&) = delete;

    // Both return a status code: 0, or the device's error when a list
    // execution failed; PutConf also fails with MORVANE_ERROR_IO_WRITE when a
    // value is still being written after every status poll.
    int32_t GetConf(int32_t* values, uint32_t count);
    int32_t PutConf(const int32_t* values, uint32_t count);

private:
    int32_t Prepare();
    int32_t WriteValue(uint32_t index, uint32_t value);
    int32_t WaitWhileWriting();
    void WriteLines(uint32_t word);
    void Wait(uint32_t microseconds);
    void BitOut(bool bit);
    void Instruction(uint32_t opcode);
    void DataOut(uint32_t value, int32_t bits);
    void BitIn();
    int32_t DataIn(int32_t bits, uint32_t& value);
    int32_t DeselectExecute();

    UTlAttrList& m_attributes;
    std::unique_ptr<UTlAttrLong> m_eeprom1Size;
    uint32_t m_control = 0;
    HW_Control& m_list;
};

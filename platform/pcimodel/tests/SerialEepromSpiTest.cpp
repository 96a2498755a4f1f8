#include "SerialEepromSpi.h"

#include <gtest/gtest.h>

#include <vector>

using pcimodel::SerialEepromSpi;

namespace serial_eeprom_spi_test {

// Drives a chip's lines in SPI mode 0 through the word of its register.
class SpiLines
{
public:
    explicit SpiLines(SerialEepromSpi& chip, const SerialEepromSpi::Lines& lines)
        : m_chip(chip), m_lines(lines)
    {}

    void Command(std::vector<uint8_t> bytes)
    {
        Put(m_lines.deselectBit);
        Put(0);
        for (uint8_t byte : bytes) {
            Send(byte);
        }
    }
    void Send(uint8_t byte)
    {
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t data = ((byte >> bit) & 1) != 0 ? m_lines.dataInBit : 0;
            Put(data);
            Put(data | m_lines.clockBit);
        }
    }
    uint8_t Receive()
    {
        uint32_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            Put(0);
            Put(m_lines.clockBit);
            value = (value << 1) | ((m_chip.ReadRegister() & m_lines.dataOutBit) != 0 ? 1 : 0);
        }
        return static_cast<uint8_t>(value);
    }
    void Deselect() { Put(m_lines.deselectBit); }
    uint8_t Status()
    {
        Command({0x05});
        return Receive();
    }
    void WriteEnable()
    {
        Command({0x06});
        Deselect();
    }
    void WriteBytes(uint16_t address, const std::vector<uint8_t>& bytes)
    {
        WriteEnable();
        Command({0x02, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
        for (uint8_t byte : bytes) {
            Send(byte);
        }
        Put(0);
        Deselect();
    }
    std::vector<uint8_t> ReadBytes(uint16_t address, size_t count)
    {
        Command({0x03, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
        std::vector<uint8_t> bytes;
        for (size_t k = 0; k < count; ++k) {
            bytes.push_back(Receive());
        }
        Deselect();
        return bytes;
    }

private:
    void Put(uint32_t lines) { m_chip.WriteRegister(m_lines.selectValue | lines); }

    SerialEepromSpi& m_chip;
    SerialEepromSpi::Lines m_lines;
};

class SerialEepromSpiTest : public testing::Test
{
protected:
    SerialEepromSpi chip{SerialEepromSpi::BridgeRegisterLines()};
    SpiLines lines{chip, SerialEepromSpi::BridgeRegisterLines()};
};

TEST_F(SerialEepromSpiTest, ReadStreamsOnAndWrapsAtTheEndOfTheMemory)
{
    chip.SetByte(0x7FFE, 0x12);
    chip.SetByte(0x7FFF, 0x34);
    chip.SetByte(0, 0x56);
    EXPECT_EQ(lines.ReadBytes(0x7FFE, 3), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    // The address's top bit is beyond the memory.
    EXPECT_EQ(lines.ReadBytes(0xFFFF, 1), std::vector<uint8_t>{0x34});
}

TEST_F(SerialEepromSpiTest, WriteNeedsWriteEnableAndEndsAfterItsStatusReads)
{
    lines.Command({0x02, 0x00, 0x10, 0xAA});
    lines.Deselect();
    EXPECT_TRUE(chip.WriteCycles().empty());

    chip.SetBusyStatusReads(2);
    lines.WriteBytes(0x10, {0xAA, 0xBB});
    ASSERT_EQ(chip.WriteCycles().size(), 1u);
    EXPECT_EQ(chip.WriteCycles()[0].address, 0x10u);
    EXPECT_EQ(chip.WriteCycles()[0].bytes, 2u);
    // A busy chip answers nothing but status reads.
    EXPECT_EQ(lines.ReadBytes(0x10, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(lines.Status(), SerialEepromSpi::StatusWriteInProgress | SerialEepromSpi::StatusWriteEnabled);
    EXPECT_EQ(lines.Status(), SerialEepromSpi::StatusWriteInProgress | SerialEepromSpi::StatusWriteEnabled);
    EXPECT_EQ(lines.Status(), 0);
    EXPECT_FALSE(chip.IsWriteEnabled());
    EXPECT_EQ(lines.ReadBytes(0x10, 2), (std::vector<uint8_t>{0xAA, 0xBB}));
}

TEST_F(SerialEepromSpiTest, WriteWrapsWithinItsPage)
{
    lines.WriteBytes(62, {1, 2, 3, 4});
    lines.Status();
    EXPECT_EQ(lines.ReadBytes(62, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(lines.ReadBytes(0, 2), (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(chip.Byte(64), 0xFF);
}

TEST_F(SerialEepromSpiTest, CommandsTakeEffectOnlyOnWholeBytes)
{
    lines.Command({0x06});
    lines.Send(0x00);
    lines.Deselect();
    EXPECT_FALSE(chip.IsWriteEnabled());
    lines.WriteEnable();
    lines.Command({0x02, 0x00, 0x00, 0x5A});
    lines.Send(0x01);
    // One bit more: the chip drops the write.
    chip.WriteRegister(0);
    chip.WriteRegister(SerialEepromSpi::BridgeRegisterLines().clockBit);
    lines.Deselect();
    EXPECT_TRUE(chip.WriteCycles().empty());
}

TEST_F(SerialEepromSpiTest, AWriteThatNeverEndsStaysBusyAndStoresNothing)
{
    chip.SetWriteNeverEnds(true);
    lines.WriteBytes(0, {0x00});
    for (int poll = 0; poll < 1000; ++poll) {
        ASSERT_EQ(lines.Status() & SerialEepromSpi::StatusWriteInProgress,
                  SerialEepromSpi::StatusWriteInProgress);
    }
    EXPECT_EQ(chip.Byte(0), 0xFF);
}

TEST(SerialEepromSpiModuleLinesTest, OnlyTheChipOfTheSelectFieldAnswers)
{
    SerialEepromSpi first(SerialEepromSpi::ModuleRegisterLines(0));
    SerialEepromSpi second(SerialEepromSpi::ModuleRegisterLines(1));
    const SerialEepromSpi::Lines lines = SerialEepromSpi::ModuleRegisterLines(1);
    EXPECT_EQ(lines.selectValue, 2u << 20);
    second.SetBusyStatusReads(0);
    for (SerialEepromSpi* chip : {&first, &second}) {
        SpiLines wires(*chip, lines);
        wires.WriteBytes(4, {0x42});
    }
    EXPECT_EQ(first.Byte(4), 0xFF);
    EXPECT_EQ(second.Byte(4), 0x42);
    // Data from the EEPROM is bit 16 of the register.
    EXPECT_EQ(lines.dataOutBit, 1u << 16);
}

} // namespace serial_eeprom_spi_test

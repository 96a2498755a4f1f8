#include "PciModule.h"

#include <gtest/gtest.h>

using pcimodel::PciModule;

namespace {

// Drives the bridge's EEPROM lines through register 0x6C as a driver does.
class EepromLines
{
public:
    explicit EepromLines(PciModule& module) : m_module(module) {}

    void Select()
    {
        Write(0);
        Write(PciModule::EepromChipSelectBit);
    }
    void Deselect() { Write(0); }
    void BitOut(bool bit)
    {
        const uint32_t word = PciModule::EepromChipSelectBit | (bit ? PciModule::EepromDataInBit : 0);
        Write(word);
        Write(word | PciModule::EepromClockBit);
        Write(word);
    }
    bool BitIn()
    {
        BitOut(true);
        uint32_t value = 0;
        m_module.ReadControl(PciModule::EepromControlRegister, value);
        return (value & PciModule::EepromDataOutBit) != 0;
    }
    void Instruction(uint32_t opcode, uint32_t address)
    {
        Select();
        BitOut(true);
        BitOut((opcode & 2) != 0);
        BitOut((opcode & 1) != 0);
        for (int bit = 7; bit >= 0; --bit) {
            BitOut(((address >> bit) & 1) != 0);
        }
    }
    uint16_t ReadWord(uint32_t address)
    {
        Instruction(2, address);
        uint16_t word = 0;
        for (int bit = 0; bit < 16; ++bit) {
            word = static_cast<uint16_t>((word << 1) | (BitIn() ? 1 : 0));
        }
        Deselect();
        return word;
    }
    void WriteWord(uint32_t address, uint16_t word)
    {
        Instruction(1, address);
        for (int bit = 15; bit >= 0; --bit) {
            BitOut(((word >> bit) & 1) != 0);
        }
        Deselect();
    }

private:
    void Write(uint32_t value) { m_module.WriteControl(PciModule::EepromControlRegister, value); }

    PciModule& m_module;
};

} // namespace

TEST(SerialEeprom93C66, ReadsWordsMostSignificantBitFirst)
{
    PciModule module(PciModule::Setup{});
    module.Eeprom().SetWord(0x12, 0xA55A);
    module.Eeprom().SetWord(0xFF, 0x8001);
    EepromLines lines(module);
    EXPECT_EQ(lines.ReadWord(0x12), 0xA55A);
    EXPECT_EQ(lines.ReadWord(0xFF), 0x8001);
    EXPECT_EQ(lines.ReadWord(0x00), 0xFFFF) << "an erased word";
}

TEST(SerialEeprom93C66, ProgramsOnlyWhileWritingIsEnabled)
{
    PciModule module(PciModule::Setup{});
    EepromLines lines(module);
    lines.WriteWord(0x05, 0x1234);
    EXPECT_EQ(module.Eeprom().Word(0x05), 0xFFFF);

    lines.Instruction(0, 0xFF);
    lines.Deselect();
    EXPECT_TRUE(module.Eeprom().IsWriteEnabled());
    lines.WriteWord(0x05, 0x1234);
    lines.WriteWord(0x06, 0x0000);
    EXPECT_EQ(lines.ReadWord(0x05), 0x1234);
    EXPECT_EQ(lines.ReadWord(0x06), 0x0000);
    EXPECT_EQ(module.Eeprom().ProgrammedWords(), 2u);

    lines.Instruction(0, 0x3F);
    lines.Deselect();
    EXPECT_FALSE(module.Eeprom().IsWriteEnabled());
    lines.WriteWord(0x05, 0x4321);
    EXPECT_EQ(module.Eeprom().Word(0x05), 0x1234);
}

TEST(SerialEeprom93C66, AWriteCutShortByDeselectingIsNotProgrammed)
{
    PciModule module(PciModule::Setup{});
    EepromLines lines(module);
    lines.Instruction(0, 0xC0);
    lines.Deselect();
    lines.Instruction(1, 0x07);
    lines.BitOut(false);
    lines.Deselect();
    EXPECT_EQ(module.Eeprom().Word(0x07), 0xFFFF);
    EXPECT_EQ(module.Eeprom().ProgrammedWords(), 0u);
}

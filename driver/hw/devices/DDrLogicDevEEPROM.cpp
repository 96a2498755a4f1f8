#include "DDrLogicDevEEPROM.h"

#include "HW_Control.h"
#include "HW_Reg32BitWO.h"

#include <cstdio>

namespace {

constexpr uint32_t BridgeProgrammingBit = 1u << 16;
constexpr uint32_t BridgeClockBit = 1u << 24;
constexpr uint32_t BridgeSelectBit = 1u << 25;
constexpr uint32_t BridgeDataInBit = 1u << 26;
constexpr uint32_t BridgeDataOutBit = 1u << 27;
constexpr uint32_t BridgeLineBits = BridgeProgrammingBit | 0x0F000000u;
constexpr uint32_t KobBitOne = 0x30000;
constexpr uint32_t KobBitZero = 0x20000;
constexpr uint32_t KobDataOutBit = 1u << 18;
constexpr uint32_t LineSettling = 5;
constexpr uint32_t KobDummySettling = 20;
constexpr int32_t WriteCycle = 10000;
constexpr uint32_t OpcodeRead = 2;
constexpr uint32_t OpcodeWrite = 1;
constexpr uint32_t OpcodeEnableDisable = 0;
constexpr uint32_t AddressEnable = 0xFF;
constexpr uint32_t AddressDisable = 0x3F;
constexpr uint32_t BitsPerValue = 32;

} // namespace

DDrLogicDevEEPROM::DDrLogicDevEEPROM(HW_Control* control, const EEPROMType& type)
    : m_type(type), m_list(*control)
{
    if (m_type == KobEeprom) {
        m_kobRegister = std::make_unique<HW_Reg32BitWO>(control, "KOB EEPROM", KobRegisterAddress);
    }
}

DDrLogicDevEEPROM::~DDrLogicDevEEPROM() = default;

void DDrLogicDevEEPROM::WriteLines(uint32_t word)
{
    if (m_type == BridgeEeprom) {
        m_list.XListAdd(BridgeRegister, HW_Control::WriteIfc, word);
    } else {
        m_list.XListAdd(*m_kobRegister, HW_Control::WriteDev, word);
    }
}

void DDrLogicDevEEPROM::Wait(uint32_t microseconds)
{
    m_list.XListAdd(0u, HW_Control::Wait1us, microseconds);
}

void DDrLogicDevEEPROM::Prepare()
{
    if (m_type != BridgeEeprom) {
        m_readMask = KobDataOutBit;
        return;
    }
    uint32_t value = 0;
    m_list.XListAdd(BridgeRegister, HW_Control::ReadIfc, 1);
    m_list.XListExe(&value, true);
    m_control = value & ~BridgeLineBits;
    WriteLines(m_control);
    WriteLines(m_control | BridgeClockBit);
    WriteLines(m_control);
    m_list.XListExe(nullptr, true);
    m_control |= BridgeSelectBit;
    m_readMask = BridgeDataOutBit;
}

void DDrLogicDevEEPROM::BitOut(bool bit)
{
    if (m_type != BridgeEeprom) {
        WriteLines(bit ? KobBitOne : KobBitZero);
        return;
    }
    const uint32_t word = (m_control & ~BridgeDataInBit) | (bit ? BridgeDataInBit : 0);
    WriteLines(word);
    WriteLines(word | BridgeClockBit);
    Wait(LineSettling);
    WriteLines(word);
}

void DDrLogicDevEEPROM::BitIn()
{
    if (m_type != BridgeEeprom) {
        Wait(LineSettling);
        m_list.XListAdd(*m_kobRegister, HW_Control::ReadDev, 1);
        return;
    }
    const uint32_t word = m_control | BridgeDataInBit;
    WriteLines(word);
    WriteLines(word | BridgeClockBit);
    Wait(LineSettling);
    WriteLines(word);
    m_list.XListAdd(BridgeRegister, HW_Control::ReadIfc, 1);
}

void DDrLogicDevEEPROM::DeselectSelect()
{
    if (m_type != BridgeEeprom) {
        WriteLines(0);
        Wait(LineSettling);
        return;
    }
    WriteLines(m_control & ~BridgeSelectBit);
    Wait(LineSettling);
    WriteLines(m_control);
}

void DDrLogicDevEEPROM::Reset()
{
    if (m_type == BridgeEeprom) {
        m_control &= ~BridgeLineBits;
        WriteLines(m_control);
    } else {
        WriteLines(0);
    }
    m_list.XListExe(nullptr, true);
}

void DDrLogicDevEEPROM::Instruction(uint32_t opcode)
{
    DeselectSelect();
    BitOut(true);
    BitOut((opcode & 2) != 0);
    BitOut((opcode & 1) != 0);
}

void DDrLogicDevEEPROM::Address(uint32_t address)
{
    for (int bit = 7; bit >= 0; --bit) {
        BitOut(((address >> bit) & 1) != 0);
    }
}

void DDrLogicDevEEPROM::Programming(bool enable)
{
    if (enable && m_type == BridgeEeprom) {
        m_control |= BridgeProgrammingBit;
    }
    Instruction(OpcodeEnableDisable);
    Address(enable ? AddressEnable : AddressDisable);
    DeselectSelect();
}

int32_t DDrLogicDevEEPROM::GetConf(int32_t* values, uint32_t count)
{
    Prepare();
    uint32_t bits[BitsPerValue + 2] = {};
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t half = 0; half < 2; ++half) {
            Instruction(OpcodeRead);
            Address(2 * i + half);
            if (m_type != BridgeEeprom) {
                Wait(KobDummySettling);
                m_list.XListAdd(*m_kobRegister, HW_Control::ReadDev, 1);
            }
            for (uint32_t bit = 0; bit < 16; ++bit) {
                BitIn();
            }
            DeselectSelect();
        }
        const uint32_t returned = static_cast<uint32_t>(m_list.XListExe(bits, true));
        // The KOB path's dummy bit leads each half.
        const uint32_t perHalf = m_type == BridgeEeprom ? 16 : 17;
        uint32_t value = 0;
        for (uint32_t half = 0; half < 2; ++half) {
            for (uint32_t bit = perHalf - 16; bit < perHalf; ++bit) {
                const uint32_t index = half * perHalf + bit;
                const bool set = index < returned && (bits[index] & m_readMask) != 0;
                value = (value << 1) | (set ? 1u : 0u);
            }
        }
        values[i] = static_cast<int32_t>(value);
    }
    Reset();
    return 0;
}

void DDrLogicDevEEPROM::AdvanceProgress()
{
    static uint32_t counter = 0;
    if (++counter >= 10) {
        std::fputs(".", stdout);
        std::fflush(stdout);
        counter = 0;
    }
}

int32_t DDrLogicDevEEPROM::PutConf(const int32_t* values, uint32_t count)
{
    Prepare();
    Programming(true);
    for (uint32_t i = 0; i < count; ++i) {
        AdvanceProgress();
        const auto value = static_cast<uint32_t>(values[i]);
        for (uint32_t half = 0; half < 2; ++half) {
            const uint32_t word = half == 0 ? value >> 16 : value & 0xFFFF;
            Instruction(OpcodeWrite);
            Address(2 * i + half);
            for (int bit = 15; bit >= 0; --bit) {
                BitOut(((word >> bit) & 1) != 0);
            }
            DeselectSelect();
            m_list.XListExe(nullptr, true);
            m_list.SleepAWhile(WriteCycle);
        }
    }
    Programming(false);
    m_list.XListExe(nullptr, true);
    Reset();
    return 0;
}

#include "DDrLogicDevEEPROM.h"

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "UTlPipeSignalHeld.h"

#include <atomic>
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
constexpr uint32_t HalfBits = 16;
constexpr uint32_t ValuesPerDot = 10;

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

int32_t DDrLogicDevEEPROM::Execute(uint32_t* result, uint32_t expectedWords)
{
    const auto returned = static_cast<uint32_t>(m_list.XListExe(result, true));
    const int32_t code = m_list.XListStatus().GetCode();
    if (DDrStatus(code).GetSeverity() > 1) {
        return code;
    }
    return returned < expectedWords ? MORVANE_ERROR_IO_READ : 0;
}

int32_t DDrLogicDevEEPROM::Prepare()
{
    if (m_type != BridgeEeprom) {
        m_readMask = KobDataOutBit;
        return 0;
    }
    uint32_t value = 0;
    m_list.XListAdd(BridgeRegister, HW_Control::ReadIfc, 1);
    if (const int32_t code = Execute(&value, 1); code != 0) {
        return code;
    }
    m_control = value & ~BridgeLineBits;
    WriteLines(m_control);
    WriteLines(m_control | BridgeClockBit);
    WriteLines(m_control);
    if (const int32_t code = Execute(nullptr, 0); code != 0) {
        return code;
    }
    m_control |= BridgeSelectBit;
    m_readMask = BridgeDataOutBit;
    return 0;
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
    int32_t code = Prepare();
    if (code != 0) {
        return code;
    }
    // The KOB path's dummy bit leads each half.
    const uint32_t perHalf = m_type == BridgeEeprom ? HalfBits : HalfBits + 1;
    uint32_t bits[2 * (HalfBits + 1)] = {};
    for (uint32_t i = 0; i < count && code == 0; ++i) {
        for (uint32_t half = 0; half < 2; ++half) {
            Instruction(OpcodeRead);
            Address(2 * i + half);
            if (m_type != BridgeEeprom) {
                Wait(KobDummySettling);
                m_list.XListAdd(*m_kobRegister, HW_Control::ReadDev, 1);
            }
            for (uint32_t bit = 0; bit < HalfBits; ++bit) {
                BitIn();
            }
            DeselectSelect();
        }
        code = Execute(bits, 2 * perHalf);
        if (code != 0) {
            break;
        }
        uint32_t value = 0;
        for (uint32_t half = 0; half < 2; ++half) {
            for (uint32_t bit = perHalf - HalfBits; bit < perHalf; ++bit) {
                value = (value << 1) | ((bits[half * perHalf + bit] & m_readMask) != 0 ? 1u : 0u);
            }
        }
        values[i] = static_cast<int32_t>(value);
    }
    // The first failure is the one reported, not that of leaving the lines.
    Reset();
    return code;
}

// Modules are written from several threads at once (one per device): they
// share the count, each value takes a number of its own, and every tenth
// prints the dot.
void DDrLogicDevEEPROM::AdvanceProgress()
{
    static std::atomic<uint32_t> counter{0};
    if ((counter.fetch_add(1) + 1) % ValuesPerDot == 0) {
        // A standard output nobody reads any more loses the dot; a SIGPIPE
        // would end the host with the EEPROM half written.
        const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stdout));
        std::fputs(".", stdout);
        std::fflush(stdout);
    }
}

int32_t DDrLogicDevEEPROM::PutConf(const int32_t* values, uint32_t count)
{
    int32_t code = Prepare();
    if (code != 0) {
        return code;
    }
    Programming(true);
    for (uint32_t i = 0; i < count && code == 0; ++i) {
        AdvanceProgress();
        const auto value = static_cast<uint32_t>(values[i]);
        for (uint32_t half = 0; half < 2 && code == 0; ++half) {
            const uint32_t word = half == 0 ? value >> 16 : value & 0xFFFF;
            Instruction(OpcodeWrite);
            Address(2 * i + half);
            for (int bit = 15; bit >= 0; --bit) {
                BitOut(((word >> bit) & 1) != 0);
            }
            DeselectSelect();
            code = Execute(nullptr, 0);
            if (code == 0) {
                m_list.SleepAWhile(WriteCycle);
            }
        }
    }
    // Programming is disabled after a failure too, so that nothing later on
    // the lines can change the descriptor.
    Programming(false);
    const int32_t disabled = Execute(nullptr, 0);
    Reset();
    return code != 0 ? code : disabled;
}

#include "TRcTOR866ConfigA.h"

#include "TRcBoardConfA.h"

namespace {

constexpr const char* Tor866ConfigNames[] = {
    "Invalid",
    "Single_x1",
    "Interlaced_x2",
    "Interlaced_x4",
    "CascadedMaster",
    "CascadedSlave_Pos1",
    "CascadedSlave_Pos1_Last",
    "CascadedSlave_Pos2",
    "CascadedSlave_Pos2_Last",
    "CascadedSlave_Pos3_Last",
    "Single_x1_B",
    "Single_x2_B",
    "Generator",
};

constexpr uint32_t Tor866PortAPower = 0x0001001F;
constexpr uint32_t Tor866PortB0B1PowerCkB0B1 = 0x00067FE0;
constexpr uint32_t Tor866PortB0B1PowerCkB = 0x00087FE0;
constexpr uint32_t Tor866PortYPower = 0xFFF;
constexpr uint32_t Tor866GenPower = 0x80000;
constexpr uint32_t Tor866GenYPower = 0xBFF;
// Bits 11-13, 22-24 and 26 of the standard AB-port setting.
constexpr uint32_t Tor866StdSetting = 0x05C03800;
constexpr uint32_t Tor866StdProcessing = 0xFFF;
constexpr uint32_t Tor866GenSetting = 0x04000000 | (10u << 16) | 0x8000 | 3u;

} // namespace

const char* TRcTOR866ConfigA::GetTypeName(int32_t type)
{
    const bool known = type >= Invalid && type <= Generator;
    return Tor866ConfigNames[known ? type : Invalid];
}

TRcTOR866ConfigA::Type TRcTOR866ConfigA::CascadeType(int32_t position, int32_t perAdc, int32_t index)
{
    if (position == 0) {
        return CascadedMaster;
    }
    const bool last = position >= perAdc - 1;
    switch (index) {
    case 1:
        return last ? CascadedSlave_Pos1_Last : CascadedSlave_Pos1;
    case 2:
        return last ? CascadedSlave_Pos2_Last : CascadedSlave_Pos2;
    case 3:
        return CascadedSlave_Pos3_Last;
    default:
        return Invalid;
    }
}

const std::string& TRcTOR866ConfigA::GetInfo()
{
    m_text = GetTypeName(m_type);
    return m_text;
}

void TRcTOR866ConfigA::SetField(int32_t word, uint32_t mask, int32_t shift, uint32_t value)
{
    m_words[word] = (m_words[word] & ~(mask << shift)) | ((value & mask) << shift);
}

void TRcTOR866ConfigA::EnablePortA()
{
    SetBits(AbPortPowerEnable, Tor866PortAPower);
}

void TRcTOR866ConfigA::EnablePortB0B1_ckB0B1()
{
    SetBits(AbPortPowerEnable, Tor866PortB0B1PowerCkB0B1);
    SetField(AbPortSetting, 0x7, 4, 4);
}

void TRcTOR866ConfigA::EnablePortB0B1_ckB()
{
    SetBits(AbPortPowerEnable, Tor866PortB0B1PowerCkB);
    SetField(AbPortSetting, 0x7, 4, 6);
}

void TRcTOR866ConfigA::EnablePortY(bool disable)
{
    if (disable) {
        m_words[YPortPowerEnable] &= ~Tor866PortYPower;
    } else {
        SetBits(YPortPowerEnable, Tor866PortYPower);
    }
}

TRcTOR866ConfigStd::TRcTOR866ConfigStd(Type type, const TRcBoardConfA& conf, int32_t firCoef)
    : TRcTOR866ConfigA(type)
{
    SetBits(AbPortSetting, Tor866StdSetting);
    SetBits(AbPortProcessing, Tor866StdProcessing);
    SetField(AbPortProcessing, 0xFFF, 16, static_cast<uint32_t>(firCoef));
    SetField(AbPortProcessing, 0x3, 28, 0);
    const auto inputMode = static_cast<uint32_t>(conf.GetTorInputMode());
    const auto slaveMode = static_cast<uint32_t>(conf.GetTorSlaveMode());
    switch (type) {
    case CascadedMaster:
        EnablePortA();
        SetField(AbPortSetting, 0x3, 0, inputMode);
        SetField(AbPortSetting, 0x1, 14, 0);
        SetField(YPortSetting, 0x7, 1, 6);
        EnablePortY(false);
        break;
    case CascadedSlave_Pos1:
    case CascadedSlave_Pos2:
        EnablePortB0B1_ckB0B1();
        SetField(AbPortSetting, 0x3, 0, slaveMode);
        SetField(AbPortSetting, 0x1, 14, type == CascadedSlave_Pos1 ? 1 : 0);
        SetBits(YPortSetting, 7u << 1);
        EnablePortY(false);
        break;
    case CascadedSlave_Pos1_Last:
    case CascadedSlave_Pos3_Last:
        EnablePortB0B1_ckB0B1();
        SetField(AbPortSetting, 0x3, 0, slaveMode);
        SetField(AbPortSetting, 0x1, 14, 1);
        break;
    case CascadedSlave_Pos2_Last:
        EnablePortB0B1_ckB0B1();
        SetField(AbPortSetting, 0x3, 0, slaveMode);
        SetField(AbPortSetting, 0x1, 14, 0);
        break;
    default:
        EnablePortA();
        SetField(AbPortSetting, 0x3, 0, inputMode);
        break;
    }
}

TRcTOR866ConfigQW1066::TRcTOR866ConfigQW1066(Type type, const TRcBoardConfA&) : TRcTOR866ConfigA(type)
{
    EnablePortB0B1_ckB();
    SetField(AbPortSetting, 0x3, 0, 3);
    SetField(AbPortSetting, 0x3, 14, 2);
    SetField(AbPortSetting, 0x3, 24, 2);
    SetField(AbPortProcessing, 0x3, 28, 1);
}

TRcTOR866ConfigQNT8677::TRcTOR866ConfigQNT8677(Type type, const TRcBoardConfA& conf) : TRcTOR866ConfigA(type)
{
    EnablePortB0B1_ckB();
    SetField(AbPortSetting, 0x3, 0, static_cast<uint32_t>(conf.GetTorInputMode()));
    SetField(AbPortSetting, 0x3, 14, 2);
    SetField(AbPortProcessing, 0x3, 28, 1);
}

TRcTOR866ConfigKV3966::TRcTOR866ConfigKV3966(Type type, const TRcBoardConfA& conf) : TRcTOR866ConfigA(type)
{
    EnablePortB0B1_ckB();
    SetField(AbPortSetting, 0x3, 0, static_cast<uint32_t>(conf.GetTorInputMode()));
    SetField(AbPortSetting, 0x1, 24, 1);
    const bool single = conf.GetInterleaveFactor() == 1;
    SetField(AbPortProcessing, 0x3, 28, single ? 2 : 0);
    SetField(AbPortSetting, 0x3, 14, single ? 0 : 1);
}

TRcTOR866ConfigGEn::TRcTOR866ConfigGEn(Type type, int32_t sparser) : TRcTOR866ConfigA(type)
{
    const auto sparse = static_cast<uint32_t>(sparser) & 0x7;
    SetBits(AbPortPowerEnable, Tor866GenPower);
    m_words[YPortPowerEnable] = Tor866GenYPower;
    m_words[YPortSetting] = Tor866GenSetting | (sparse << 4) | (sparse << 8);
}

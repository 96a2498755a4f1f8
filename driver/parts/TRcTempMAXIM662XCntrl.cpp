#include "TRcTempMAXIM662XCntrl.h"

#include "HW_Control.h"
#include "HW_Reg32BitRO.h"

namespace {

struct MaximLevelRegister
{
    TRcTempCntrlA::Position position;
    const char* name;
    int32_t address;
};

constexpr MaximLevelRegister MaximLevelRegisters[] = {
    {0, "Mainboard Temperature Level", 0xB40}, {1, "FEN Temperature Level", 0xB48},
    {2, "ADC0 Temperature Level", 0xB50},      {3, "ADC1 Temperature Level", 0xB54},
    {4, "ADC2 Temperature Level", 0xB58},      {5, "ADC3 Temperature Level", 0xB5C},
    {10, "FPGA-BUS Temperature Level", 0xB44},
};
constexpr uint32_t MaximReadWait = 30;
constexpr uint32_t MaximLevelMask = 0xFFF80000;
constexpr uint32_t MaximLevelShift = 19;
constexpr long double MaximDegreesPerStep = 0.0625L;

} // namespace

TRcTempMAXIM662XCntrl::TRcTempMAXIM662XCntrl(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                                             HW_Control* control, const Position& position)
    : TRcTempCntrlA(attrList, boardDesc, position), m_control(control)
{
    for (const MaximLevelRegister& level : MaximLevelRegisters) {
        if (level.position == position) {
            m_levelRegister = std::make_unique<HW_Reg32BitRO>(control, level.name, level.address);
        }
    }
}

TRcTempMAXIM662XCntrl::~TRcTempMAXIM662XCntrl() = default;

long double TRcTempMAXIM662XCntrl::GetMainBoardTemperature(DDrDevice*)
{
    if (!m_levelRegister) {
        return NoTemperature;
    }
    m_control->XListAdd(*m_levelRegister, HW_Control::ReadDev, 1);
    m_control->XListAdd(*m_levelRegister, HW_Control::Wait1us, MaximReadWait);
    m_control->XListAdd(*m_levelRegister, HW_Control::ReadDev, 1);
    m_control->XListAdd(*m_levelRegister, HW_Control::Wait1us, MaximReadWait);
    uint32_t readings[2] = {};
    const int32_t read = m_control->XListExe(readings, true);
    if (read < 2 || m_control->XListStatus().GetSeverity() > 1) {
        return NoTemperature;
    }
    // The sensor's count is two's complement, its sign in bit 31: below zero
    // an unsigned count would read the coldest boards as the hottest, -1
    // degree as 511.
    const int32_t count = static_cast<int32_t>(readings[1] & MaximLevelMask) >> MaximLevelShift;
    return static_cast<long double>(count) * MaximDegreesPerStep;
}

void TRcTempMAXIM662XCntrl::AddToLoadLists(HW_Control*) {}

#include "TRcClkDist_AD9512.h"

#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"

namespace {

constexpr const char* Ad9512Names[] = {
    "AD9512 Config Control",
    "AD9512 Delay FullScale and Bypass",
    "AD9512 Delay Fine Adjust",
    "AD9512 LVPECL OUT0",
    "AD9512 LVPECL OUT1+OUT2",
    "AD9512 LVDS CMOS OUT3+OUT4",
    "AD9512 Clock Select",
    "AD9512 Divider 0",
    "AD9512 Divider 1",
    "AD9512 Divider 2",
    "AD9512 Divider 3",
    "AD9512 Divider 4",
    "AD9512 Function Pin and Sync",
    "AD9512 Update Register",
    "AD9512 Update Register (2nd)",
};

constexpr uint32_t Ad9512Update = 0x00010000;
constexpr uint32_t Ad9512Divider2Bypassed = 0x80000000;

} // namespace

TRcClkDist_AD9512::TRcClkDist_AD9512(HW_Control* control, const TRcDesc& desc, uint32_t base)
    : m_control(control), m_desc(&desc)
{
    for (int32_t i = 0; i < NbrRegisters; ++i) {
        // The second update object shares the first one's address.
        const int32_t slot = i == UpdateSecond ? Update : i;
        m_registers[i] =
            std::make_unique<HW_Reg32Bit>(control, Ad9512Names[i], static_cast<int32_t>(base) + 4 * slot);
    }
}

TRcClkDist_AD9512::~TRcClkDist_AD9512() = default;

uint32_t TRcClkDist_AD9512::DividerWord(const DivideType& type)
{
    switch (type) {
    case 2:
        return 0x00000000;
    case 4:
        return 0x00330000;
    default:
        return 0x00110000;
    }
}

void TRcClkDist_AD9512::QueueDividersAndUpdate(HW_ListExec& list, uint32_t divider, bool withDivider2)
{
    Write(list, *m_registers[Divider0], divider);
    Write(list, *m_registers[Divider1], divider);
    if (withDivider2) {
        Write(list, *m_registers[Divider2], Ad9512Divider2Bypassed);
    }
    Write(list, *m_registers[Divider3], divider);
    Write(list, *m_registers[Divider4], divider);
}

DDrSettlingTime TRcClkDist_AD9512::ConfigureForInit(HW_ListExec& list, const DivideType& type)
{
    Write(list, *m_registers[ConfigControl], 0x00300000, " -> Reset");
    Wait1us(list, 30, " -> Wait for AD9512 SW Reset completion");
    Write(list, *m_registers[ConfigControl], 0x00100000);
    Write(list, *m_registers[DelayFullScale], 0x00010000);
    Write(list, *m_registers[DelayFineAdjust], 0);
    Write(list, *m_registers[LvpeclOut0], 0);
    Write(list, *m_registers[LvpeclOut12], 0x03000000);
    Write(list, *m_registers[LvdsCmosOut34], 0x02020000);
    QueueDividersAndUpdate(list, DividerWord(type), true);
    Write(list, *m_registers[ClockSelect], 0x05000000);
    Write(list, *m_registers[FunctionPin], 0);
    Write(list, *m_registers[Update], Ad9512Update);
    Write(list, *m_registers[UpdateSecond], Ad9512Update);
    return DDrSettlingTime();
}

DDrSettlingTime TRcClkDist_AD9512::ConfigureForNewSetup(HW_ListExec& list, const DivideType& type)
{
    QueueDividersAndUpdate(list, DividerWord(type), false);
    Write(list, *m_registers[Update], Ad9512Update);
    Write(list, *m_registers[UpdateSecond], Ad9512Update);
    return DDrSettlingTime();
}

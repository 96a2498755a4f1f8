#include "TRcMck.h"

#include "DDrStatus.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"

namespace {

constexpr int32_t MckRegisterOffset = 0xEC;
constexpr int32_t MckLastFirstMezzaninePosition = 3;
constexpr uint32_t MckWait = 100;
constexpr const char* MckActiveResetComment = " to keep 'Active Reset' high for a while";

uint32_t MckConverterBits(int32_t converters)
{
    switch (converters) {
    case 1:
        return 0x00070000;
    case 2:
        return 0x00030000;
    case 4:
        return 0x00010000;
    default:
        return 0;
    }
}

} // namespace

TRcMck::TRcMck(DDrPartList& list, const UTlIniFile&, const TRcDescBoardA&, const TRcChanDesc& chanDesc,
               HW_Control* control)
    : DDrPart(list, "TRcMck", 30, 30 + 30 * chanDesc.GetIntChanNbr(), 5, 20, 20),
      m_register(std::make_unique<HW_Reg32Bit>(
          control,
          chanDesc.GetPhysicalPosition() > MckLastFirstMezzaninePosition ? "MCK 2 Register" : "MCK Register",
          chanDesc.GetMezzanineAddress() + MckRegisterOffset))
{}

TRcMck::~TRcMck() = default;

DDrStatus TRcMck::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcMck::Reset(HW_ListExec& list)
{
    Write(list, *m_register, 0x80000000);
    Wait1us(list, MckWait);
    Write(list, *m_register, 0);
    return DDrStatus();
}

DDrStatus TRcMck::Init(HW_ListExec& list)
{
    DDrStatus status = Reset(list);
    Write(list, *m_register, 0x01010000);
    Wait1us(list, MckWait);
    Write(list, *m_register, 0x01110000);
    return status;
}

DDrStatus TRcMck::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcMck::GetRegisters(std::list<HW_RegisterA*>& registers)
{
    registers.push_back(m_register.get());
    return DDrStatus();
}

DDrStatus TRcMck::Config(HW_ListExec& list, const TRcInstrSetup& setup)
{
    Write(list, *m_register, 0);
    Wait1us(list, MckWait, MckActiveResetComment);
    int32_t converters = 0;
    setup.GetLUVSetup().GetChannelCombination(&converters, nullptr);
    const uint32_t bits = MckConverterBits(converters);
    Write(list, *m_register, bits | 0x01000000);
    Wait1us(list, MckWait, MckActiveResetComment);
    Write(list, *m_register, bits | 0x01100000);
    Wait1us(list, 1000, " for MCK clocks to be active");
    return DDrStatus();
}

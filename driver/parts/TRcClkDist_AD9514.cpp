#include "TRcClkDist_AD9514.h"

#include "DDrStatus.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "TRcChanDesc.h"

namespace {

constexpr int32_t Ad9514RegisterOffset = 0xEC;
constexpr int32_t Ad9514LastFirstMezzaninePosition = 3;

} // namespace

TRcClkDist_AD9514::TRcClkDist_AD9514(DDrPartList& list, const UTlIniFile&, const TRcDescBoardA&,
                                     const TRcChanDesc& chanDesc, HW_Control* control)
    : DDrPart(list, "TRcClkDist_AD9514", 30, 30 + 30 * chanDesc.GetIntChanNbr(), 5, 20, 20),
      m_register(std::make_unique<HW_Reg32Bit>(
          control,
          chanDesc.GetPhysicalPosition() > Ad9514LastFirstMezzaninePosition ? "AD9514 2 Register"
                                                                            : "AD9514 Register",
          chanDesc.GetMezzanineAddress() + Ad9514RegisterOffset))
{}

TRcClkDist_AD9514::~TRcClkDist_AD9514() = default;

DDrStatus TRcClkDist_AD9514::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcClkDist_AD9514::Init(HW_ListExec& list)
{
    Write(list, *m_register, 0x00020000);
    return DDrStatus();
}

DDrStatus TRcClkDist_AD9514::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcClkDist_AD9514::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcClkDist_AD9514::GetRegisters(std::list<HW_RegisterA*>& registers)
{
    registers.push_back(m_register.get());
    return DDrStatus();
}

DDrStatus TRcClkDist_AD9514::Config(HW_ListExec&, const TRcInstrSetup&)
{
    return DDrStatus();
}

#include "TRcChannelCntrlQvkTester.h"

#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcQvk.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32_t QvkAdcOffsets[TRcChannelCntrlQvkTester::NbrAdcRegisters] = {64, 96, 128, 160};
constexpr int32_t QvkFpgaOffset = 512;
constexpr int32_t QvkTimebaseOffset = 704;

} // namespace

TRcChannelCntrlQvkTester::TRcChannelCntrlQvkTester(DDrPartList& list, const TRcChanDesc& chanDesc,
                                                   HW_Control* control)
    : TRcChannelCntrlA(list, "To Be Done", 0, 0, 0, 0, 0, chanDesc),
      m_qvk(std::make_unique<TRcQvk>(control, chanDesc))
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Ch%1d", chanDesc.GetIntChanNbr());
    const int32_t base = chanDesc.GetMezzanineAddress();
    auto add = [&](const std::string& name, int32_t offset) {
        m_registers.push_back(std::make_unique<HW_Reg32Bit>(
            control, (std::string(prefix) + " " + name).c_str(), base + offset));
    };
    for (int32_t i = 0; i < NbrAdcRegisters; ++i)
        add("ADC " + std::to_string(i) + " Register", QvkAdcOffsets[i]);
    for (int32_t i = 0; i < NbrFpgaRegisters; ++i)
        add("FPGA M0 Register " + std::to_string(i), QvkFpgaOffset + 4 * i);
    add("Time Base Control Reg", QvkTimebaseOffset);
}

TRcChannelCntrlQvkTester::~TRcChannelCntrlQvkTester() = default;

DDrStatus TRcChannelCntrlQvkTester::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlQvkTester::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlQvkTester::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlQvkTester::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlQvkTester::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void TRcChannelCntrlQvkTester::AddToLoadLists(HW_Control*) {}

DDrSettlingTime TRcChannelCntrlQvkTester::ConfigureForNewSetup(const TRcLUVSetup&, const TRcChannelSetup&,
                                                               const TRcTriggerSetup&, const TRcBoardConfA&,
                                                               const TRcCalibratorA*)
{
    return DDrSettlingTime();
}

int32_t TRcChannelCntrlQvkTester::GetCPLDInfo(int32_t)
{
    return -1;
}

DDrStatus TRcChannelCntrlQvkTester::RetrieveCPLDValues()
{
    return DDrStatus();
}

HW_RegisterA* TRcChannelCntrlQvkTester::SetRawTrigLevel(int32_t level, int32_t comparator)
{
    return m_qvk->SetRawTrigLevel(level, comparator);
}

DDrStatus TRcChannelCntrlQvkTester::SwitchToSafe1MOhm()
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlQvkTester::TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS,
                                                 MvBandWidthLimit, int32_t, int32_t, int32_t, int32_t,
                                                 int32_t*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

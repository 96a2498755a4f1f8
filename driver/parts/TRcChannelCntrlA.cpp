#include "TRcChannelCntrlA.h"

#include "GEnChannelSetup.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcAveragerChannelSetupBrisa.h"
#include "TRcBoard.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcDescChanA.h"

#include <cstdio>

namespace {

constexpr uint32_t ChanCPLDWait = 30;
constexpr MvBandWidthLimit ChanNoLimit = 0;
constexpr MvBandWidthLimit Chan700MHz = 2;
constexpr MvBandWidthLimit Chan200MHz = 3;
constexpr MvFixedFS ChanEightVolts = 28;
constexpr TRcDescBoardA::DefaultFe ChanLastUndetectedFrontEnd = 3;
constexpr int32_t ChanInterruptStatusOffset = 28;

// A board of demultiplexer type 2 with an averaging mode keeps the averager's
// per-channel settings in the setups of its channels.
bool BrisaAveragerBoard(const TRcBoard* board)
{
    if (board == nullptr) {
        return false;
    }
    const TRcDescBoardA& desc = board->GetBoardDesc();
    return desc.GetDemuxType() == 2 && (desc.GetAvailableMode(TRcDescBoardA::AcqPeakTDC) ||
                                        desc.GetAvailableMode(TRcDescBoardA::AcqAverager));
}

} // namespace

TRcChannelCntrlA::TRcChannelCntrlA(DDrPartList& list, const std::string& name, int32_t value1, int32_t value2,
                                   int32_t value3, int32_t value4, int32_t value5,
                                   const TRcChanDesc& chanDesc)
    : TRcPart(list, name, value1, value2, value3, value4, value5, IdChannelCntrl0 + chanDesc.GetIntChanNbr()),
      m_chanDesc(chanDesc)
{}

DDrStatus TRcChannelCntrlA::ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcChannelCntrlA::ConfReload(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TRcChannelCntrlA::ConfigureForGenStart(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

DDrSettlingTime TRcChannelCntrlA::ConfigureForGenSetup(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcChannelCntrlA::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

int32_t TRcChannelCntrlA::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

int32_t TRcChannelCntrlA::ConfigureForGenStop(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

DDrStatus TRcChannelCntrlA::GetCPLDReg(HW_Control* control, HW_RegisterA* reg, uint32_t* value)
{
    if (control == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    if (reg == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    HW_ListExec list("Read FE CPLD Reg");
    ::Read(list, *reg, value);
    ::Wait1us(list, ChanCPLDWait);
    ::Read(list, *reg, value);
    ::Wait1us(list, ChanCPLDWait);
    return list.Execute(control->GetDevice());
}

uint32_t TRcChannelCntrlA::GetCPLDReg(HW_Control* control, HW_RegisterA* reg)
{
    uint32_t value = 0;
    GetCPLDReg(control, reg, &value);
    return value;
}

MvBandWidthLimit TRcChannelCntrlA::RestrictBw(const MvBandWidthLimit& bwLimit, const MvCalImpIndex& impIndex,
                                              const MvFixedFS& fullScale, const TRcChanDesc& chanDesc)
{
    if (bwLimit != ChanNoLimit) {
        return bwLimit;
    }
    const MvBandWidthLimit reduced = chanDesc.GetReducedTo();
    if (impIndex == 1 && reduced == ChanNoLimit) {
        return chanDesc.GetHas700MHzBWAt100V() || fullScale <= ChanEightVolts ? Chan700MHz : Chan200MHz;
    }
    return reduced;
}

TRcChannelSetup* TRcChannelCntrlA::GetNewDigSetup(UTlAttrList& list, TRcChanDesc* chanDesc,
                                                  const UTlSetupBase::Visibility& visibility)
{
    if (chanDesc == nullptr) {
        return nullptr;
    }
    TRcChannelSetup* setup = BrisaAveragerBoard(chanDesc->GetBoardP())
                                 ? new TRcAveragerChannelSetupBrisa(list, *chanDesc, visibility)
                                 : new TRcChannelSetup(list, *chanDesc, visibility);
    chanDesc->SetDigSetupP(setup, visibility);
    return setup;
}

GEnChannelSetup* TRcChannelCntrlA::GetNewGenSetup(UTlAttrList& list, TRcChannelCntrlA* cntrl,
                                                  const UTlSetupBase::Visibility& visibility)
{
    if (cntrl == nullptr) {
        return nullptr;
    }
    TRcChanDesc& chanDesc = cntrl->GetChanDesc();
    auto* setup = new GEnChannelSetup(list, chanDesc, visibility);
    chanDesc.SetGenSetupP(setup, visibility);
    return setup;
}

TRcChanDesc TRcChannelCntrlA::GetAutoDetectedFe(TRcBoard* board, const TRcDescBoardA& boardDesc,
                                                const TRcDescChanA& chanDescBase, int32_t channel,
                                                int32_t userBase, int32_t trigBase, bool simulated,
                                                HW_Control* control)
{
    TRcChanDesc nominal(boardDesc, chanDescBase, board, channel, userBase, trigBase);
    if (boardDesc.GetDefaultFrontendType() <= ChanLastUndetectedFrontEnd ||
        !chanDescBase.GetUseFEAutoDetect() || control == nullptr) {
        return nominal;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Temporary Ch%1ld Interrupt Status Register",
                  static_cast<long>(nominal.GetIntChanNbr()));
    HW_Reg32BitRO status(control, name, nominal.GetMezzanineAddress() + ChanInterruptStatusOffset);
    uint32_t word = 0;
    const bool refused = GetCPLDReg(control, &status, &word).GetSeverity() > 1;
    TRcChanDesc::FrontEndType type = static_cast<int32_t>((word >> 16) & 0xFF);
    if (simulated) {
        type = nominal.GetUserChanNbr() == -1 ? 0 : nominal.GetFrontEndType();
    } else if (refused) {
        // A refused read names no front end: its word would pass for kind
        // 0, the trigger-only input, on a channel that digitizes.
        return nominal;
    }
    return TRcChanDesc(boardDesc, chanDescBase, board, channel, userBase, trigBase, type);
}

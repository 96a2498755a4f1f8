#include "TRcChannelCntrlJibManConst.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcMap.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "UTlFunc.h"

namespace {

constexpr uint32_t ManConstSettling = 300;
constexpr uint32_t ManConstCPLDWait = 30;
constexpr uint32_t ManConstDacSettling = 600;
constexpr MvFixedFS ManConstFirstCorrectedFullScale = 22;
constexpr MvFixedFS ManConstLastCorrectedFullScale = 27;

} // namespace

TRcChannelCntrlJibManConst::TRcChannelCntrlJibManConst(DDrPartList& partList, TRcCalPartList& calPartList,
                                                       TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                                       const TRcDescBoardA&, const TRcChanDesc& chanDesc,
                                                       HW_Control* control, TRcCalAdcMap& calMap)
    : TRcChannelCntrlJIB368(partList, calPartList, timers, calDesc, calMap, chanDesc, control)
{
    // Until the constants were read the attenuator counts as exact: a
    // negative factor would code a negative attenuation.
    m_attenuationCorrection = 1.0;
}

DDrStatus TRcChannelCntrlJibManConst::Init(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void TRcChannelCntrlJibManConst::AddToLoadLists(HW_Control*) {}

DDrSettlingTime TRcChannelCntrlJibManConst::ConfigureForNewSetup(const TRcLUVSetup&, const TRcChannelSetup&,
                                                                 const TRcTriggerSetup&, const TRcBoardConfA&,
                                                                 const TRcCalibratorA*)
{
    return DDrSettlingTime();
}

DDrStatus TRcChannelCntrlJibManConst::ConfFull(HW_ListExec& list, const TRcInstrSetup& setup,
                                               const TRcBoardConfA& conf)
{
    list.AddSettling(DDrSettlingTime(ManConstSettling));
    const DDrBoardId board(static_cast<uint32_t>(m_control != nullptr ? m_control->GetBoardId() : 0));
    const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(board, m_chanDesc.GetIntChanNbr());
    if (channel == nullptr) {
        return MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL;
    }
    const TRcLUVSetup& luv = setup.GetLUVSetup();
    const MvFixedFS fullScale = channel->GetFullScale(UTlVar::Status::Coherent);
    double attenuation = m_chanDesc.GetAttenuation(fullScale);
    if (channel->GetImpedance() != 1 && fullScale >= ManConstFirstCorrectedFullScale &&
        fullScale <= ManConstLastCorrectedFullScale) {
        attenuation *= m_attenuationCorrection;
    }
    DDrStatus status;
    m_jib.CodeAmpAndTrigger(luv, *channel, setup.GetTrigSetup(), conf, m_chanDesc, m_attenuationCorrection,
                            &list, &status);
    m_jib.CodeChanCoupl(&list, attenuation, *channel, conf, m_chanDesc);
    const TRcCalibratorOffsetRelAndGain* calibration =
        m_adcMap->Get(TRcCalAdcIndex(channel->GetMultiInput(), channel->GetCalImpIndex(), luv.GetPath(),
                                     channel->GetBandWidthLimit(), fullScale, conf.GetDelayCase()));
    int32_t deltaOffset = 0;
    if (calibration != nullptr) {
        // A file may hold the lowest code, whose opposite is no 32-bit code:
        // it takes the highest.
        deltaOffset = UTlFunc::Clip_s64Tos32(
            -int64_t{calibration->GetDeltaOffset(m_chanDesc, conf.GetADCSampleRate())});
    } else if (luv.IsChannelValid(m_chanDesc)) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_NOT_CALIBRATED));
    }
    m_jib.CodeOffset(&list, *channel, m_chanDesc, conf, attenuation, deltaOffset);
    if (m_flatnessDacReg) {
        ::Write(list, *m_flatnessDacReg,
                channel->GetCalImpIndex() == 0 ? m_correctionValueA : m_correctionValueB);
    }
    return status;
}

DDrStatus TRcChannelCntrlJibManConst::RetrieveCPLDValues()
{
    HW_ListExec list("RetrieveCPLDValues");
    CPLDReads reads{};
    AddCPLDReads(list, reads);
    DDrStatus status = list.Execute(m_control->GetDevice());
    if (status.GetSeverity() > 1) {
        return status;
    }
    TakeCPLDValues(reads);
    list.Clear();
    ::Write(list, *m_correctionRegA, reads[2]);
    ::Wait1us(list, ManConstCPLDWait);
    ::Write(list, *m_correctionRegB, reads[3]);
    ::Wait1us(list, ManConstDacSettling,
              " <- Ensure the settling time of the DAC's is elapsed before leaving");
    status.KeepWorse(list.Execute(m_control->GetDevice()));
    return status;
}

#include "TRcChannelCntrlDualJIB368.h"

#include "TRcChannelCntrlJIB368.h"
#include "TRcChannelSetup.h"

#include <algorithm>

namespace {

constexpr TRcChanDesc::Entry DualInputB = 1;
constexpr TRcChanDesc::Entry DualInputA = 0;

// An element's input index: the selection clamped to the two elements.
int32_t DualElement(int32_t input)
{
    return std::clamp(input, 0, TRcChannelCntrlDualJIB368::NbrInputs - 1);
}

} // namespace

TRcChannelCntrlDualJIB368::TRcChannelCntrlDualJIB368(DDrPartList& list, TRcCalPartList& calPartList,
                                                     TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                                     TRcCalAdcMap& adcMap, const TRcChanDesc& chanDesc,
                                                     HW_Control* control)
    : TRcChannelCntrlA(list, "To Be Done", 0, 0, 0, 0, 0, chanDesc)
{
    // Each input keeps the channel's number; the second one's front end sits
    // further on. The channel's trigger identity lists the first input's
    // map, which the calibration fills, saves and loads for both inputs (its
    // keys name the input): the second input codes and reads its trigger
    // from that map, its own never being listed.
    const int32_t position = chanDesc.GetPhysicalPosition();
    const int32_t channel = chanDesc.GetIntChanNbr();
    m_elements[0] = std::make_unique<TRcChannelCntrlJIB368>(
        list, calPartList, timers, calDesc, adcMap, TRcChanDesc(chanDesc, DualInputB, position, channel),
        control);
    m_elements[1] = std::make_unique<TRcChannelCntrlJIB368>(
        list, calPartList, timers, calDesc, adcMap,
        TRcChanDesc(chanDesc, DualInputA, position + SecondInputPositionOffset, channel), control,
        &m_elements[0]->GetJib().GetIntTrigMap());
}

TRcChannelCntrlDualJIB368::~TRcChannelCntrlDualJIB368() = default;

DDrStatus TRcChannelCntrlDualJIB368::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlDualJIB368::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlDualJIB368::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlDualJIB368::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlDualJIB368::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void TRcChannelCntrlDualJIB368::AddToLoadLists(HW_Control* control)
{
    for (const std::unique_ptr<TRcChannelCntrlJIB368>& element : m_elements) {
        element->AddToLoadLists(control);
    }
}

DDrSettlingTime TRcChannelCntrlDualJIB368::ConfigureForNewSetup(const TRcLUVSetup& luv,
                                                                const TRcChannelSetup& channel,
                                                                const TRcTriggerSetup& trigger,
                                                                const TRcBoardConfA& conf,
                                                                const TRcCalibratorA* calibrator)
{
    m_selected = DualElement(channel.GetMultiInput());
    DDrSettlingTime settling;
    for (const std::unique_ptr<TRcChannelCntrlJIB368>& element : m_elements) {
        settling |= element->ConfigureForNewSetup(luv, channel, trigger, conf, calibrator);
    }
    return settling;
}

int32_t TRcChannelCntrlDualJIB368::GetCPLDInfo(int32_t item)
{
    return Selected().GetCPLDInfo(item);
}

DDrStatus TRcChannelCntrlDualJIB368::RetrieveCPLDValues()
{
    DDrStatus status;
    for (const std::unique_ptr<TRcChannelCntrlJIB368>& element : m_elements) {
        status.KeepWorse(element->RetrieveCPLDValues());
    }
    return status;
}

HW_RegisterA* TRcChannelCntrlDualJIB368::SetRawTrigLevel(int32_t level, int32_t comparator)
{
    return Selected().SetRawTrigLevel(level, comparator);
}

DDrStatus TRcChannelCntrlDualJIB368::SwitchToSafe1MOhm()
{
    DDrStatus status;
    for (const std::unique_ptr<TRcChannelCntrlJIB368>& element : m_elements) {
        status.KeepWorse(element->SwitchToSafe1MOhm());
    }
    return status;
}

DDrStatus TRcChannelCntrlDualJIB368::TestCalParam(const TRcChanConf& conf, const MvCalParam& param,
                                                  MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t a,
                                                  int32_t b, int32_t comparator, int32_t trigCoupling,
                                                  int32_t* outLong, double* outDouble)
{
    // The elements' descriptors were copied before the channel had setups.
    const TRcChannelSetup* user = m_chanDesc.GetDigSetupUserP();
    return GetElement(DualElement(user != nullptr ? user->GetMultiInput() : 0))
        .TestCalParamOfSetup(user, conf, param, fullScale, bwLimit, a, b, comparator, trigCoupling, outLong,
                             outDouble);
}

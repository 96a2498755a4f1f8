#pragma once

#include "TRcChannelCntrlA.h"

// The channel control of front-end type 15, the sampler front end: it only
// stands in the channel-control slots and programs nothing.
class TRcChannelCntrlSamplerVex : public TRcChannelCntrlA
{
public:
    TRcChannelCntrlSamplerVex(DDrPartList& parts, const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrlSamplerVex() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    int32_t GetCPLDInfo(int32_t item) override;
    DDrStatus RetrieveCPLDValues() override;
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;

private:
    HW_Control* m_control;
};

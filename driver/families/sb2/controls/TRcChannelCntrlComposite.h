#pragma once

#include "TRcChannelCntrlA.h"

#include <memory>

// A channel control of the KX858 family that programs no register of its
// own: it holds a front-end channel control and the channel's converter
// part, codes a new setup converter first and front end second, lists the
// front end's registers before the converter's, and passes every other
// channel operation to the front end alone. Power, initialisation, reset
// and device I/O do nothing.
class TRcChannelCntrlComposite : public TRcChannelCntrlA
{
public:
    ~TRcChannelCntrlComposite() override;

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

    TRcChannelCntrlA& GetFrontEnd() { return *m_frontEnd; }

protected:
    TRcChannelCntrlComposite(DDrPartList& list, const TRcChanDesc& chanDesc);

    // The front end is made by the derived control once the base exists.
    void SetFrontEnd(std::unique_ptr<TRcChannelCntrlA> frontEnd) { m_frontEnd = std::move(frontEnd); }
    virtual void AddAdcToLoadLists(HW_Control* control) = 0;
    virtual DDrSettlingTime ConfigureAdc(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator) = 0;

private:
    void HandSetupsToFrontEnd();

    std::unique_ptr<TRcChannelCntrlA> m_frontEnd;
};

#pragma once

#include "TRcChannelCntrlComposite.h"

#include <memory>

class TRcADCDual_PN59653;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcDescBoardA;
class UTlIniFile;

// What the KV3966 and KV3936 channel controls share: one dual PN59653
// converter serves a channel pair and belongs to the even channel, which
// codes it with the setup of the next channel that the board hands it
// before each new setup. An even channel without that setup leaves the
// converter as it was.
class TRcChannelCntrlDualAdc : public TRcChannelCntrlComposite
{
public:
    ~TRcChannelCntrlDualAdc() override;

    // Kept, not owned, for the next new setup only.
    void SetChan1Setup(const TRcChannelSetup* partner) { m_partner = partner; }
    bool HasAdc() const { return m_adc != nullptr; }

protected:
    TRcChannelCntrlDualAdc(DDrPartList& list, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                           const TRcChanDesc& chanDesc, TRcCalAdcMap& adcMap, TRcCalDelayMap& delayMap,
                           HW_Control* control);

    void AddAdcToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureAdc(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                 const TRcBoardConfA& conf, const TRcCalibratorA* calibrator) override;

private:
    std::unique_ptr<TRcADCDual_PN59653> m_adc;
    const TRcChannelSetup* m_partner = nullptr;
};

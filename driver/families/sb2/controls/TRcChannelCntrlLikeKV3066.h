#pragma once

#include "TRcChannelCntrlComposite.h"

#include <memory>

class TRcADC10Bits_AT84AS008;
class TRcCalAdcMap;
class TRcCalDescA;
class TRcCalPartList;
class TRcCalTimers;
class TRcDescBoardA;
class UTlIniFile;

// The channel control of the KV3066 front end: the JIB368 front end and
// the channel's AT84AS008 converter.
class TRcChannelCntrlLikeKV3066 : public TRcChannelCntrlComposite
{
public:
    TRcChannelCntrlLikeKV3066(DDrPartList& list, TRcCalPartList& calPartList, TRcCalTimers& timers,
                              const TRcCalDescA& calDesc, TRcCalAdcMap& adcMap, const UTlIniFile& ini,
                              const TRcDescBoardA& boardDesc, const TRcChanDesc& chanDesc,
                              HW_Control* control);
    ~TRcChannelCntrlLikeKV3066() override;

protected:
    void AddAdcToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureAdc(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                 const TRcBoardConfA& conf, const TRcCalibratorA* calibrator) override;

private:
    std::unique_ptr<TRcADC10Bits_AT84AS008> m_adc;
};

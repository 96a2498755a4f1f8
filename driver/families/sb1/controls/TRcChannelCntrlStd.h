#pragma once

#include "TRcChannelCntrlOwnRegisters.h"
#include "TRcChannelRegistersStd.h"

#include <cstdint>

class TRcCalAdcMap;

// The channel control of the plain front end of the KX823 boards: one word
// selects coupling, impedance, gain range, input and bandwidth limit, and
// an offset DAC centres the signal. Every new setup is coded as requested
// values for the board's "FullSetup" list. The relays and amplifiers that
// change with the word set how long the channel needs to settle, judged
// against the word the hardware holds.
class TRcChannelCntrlStd : public TRcChannelCntrlOwnRegisters, private TRcChannelRegistersStd
{
public:
    TRcChannelCntrlStd(DDrPartList& list, const TRcCalAdcMap& adcMap, const TRcChanDesc& chanDesc,
                       HW_Control* control);
    ~TRcChannelCntrlStd() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    // The plain front end has no CPLD to report.
    int32_t GetCPLDInfo(int32_t item) override;

    const HW_RegisterA& GetFrontEndRegister() const { return *m_frontEndReg; }
    const HW_RegisterA& GetOffsetDacRegister() const { return *m_offsetDacReg; }

    // The settling a new front-end word asks after the one loaded.
    static DDrSettlingTime SettlingAfter(uint32_t loaded, uint32_t word);

private:
    const TRcCalAdcMap* m_adcMap;
    // Until a word is coded the relays are where the board's reset put
    // them; once one is, a list that failed may have left them anywhere.
    bool m_frontEndCoded = false;
};

#pragma once

#include "TRcChannelCntrlOwnRegisters.h"
#include "TRcChannelRegistersLikeKX996.h"

#include <cstdint>

// The channel control of the KX996 front ends: one amplifier word selects
// gain range, input, bandwidth limit and the calibration paths, and an
// offset DAC takes the calibrator's correction of the requested offset.
// The front end reports its type and revision in its interrupt status
// register. The words are requested values for the board's "FullSetup"
// list; the relays and amplifiers that change set the settling, judged
// against the word the hardware holds.
class TRcChannelCntrlLikeKX996 : public TRcChannelCntrlOwnRegisters, private TRcChannelRegistersLikeKX996
{
public:
    TRcChannelCntrlLikeKX996(DDrPartList& list, const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrlLikeKX996() override;

    void AddToLoadLists(HW_Control* control) override;
    // Without a calibrator the offset DAC takes 0.
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    // 0 the front-end type, 1 its revision; -1 for any other item or a
    // failed read.
    int32_t GetCPLDInfo(int32_t item) override;

    const HW_RegisterA& GetAmplifierRegister() const { return *m_amplifierReg; }
    const HW_RegisterA& GetOffsetDacRegister() const { return *m_offsetDacReg; }
    const HW_RegisterA& GetStatusRegister() const { return *m_statusReg; }
    const HW_RegisterA& GetInterruptEnableRegister() const { return *m_interruptEnableReg; }

    // The settling a new amplifier word asks after the one loaded.
    DDrSettlingTime SettlingAfter(uint32_t loaded, uint32_t word) const;

private:
    HW_Control* m_control;
    // Until a word is coded the switches are where the board's reset put
    // them; once one is, a list that failed may have left them anywhere.
    bool m_amplifierCoded = false;
};

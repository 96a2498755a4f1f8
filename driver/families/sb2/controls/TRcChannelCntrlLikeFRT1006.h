#pragma once

#include "TRcChannelCntrlA.h"

class UTlIniFile;

// The channel control of a GLT9006 channel: the module's acquisition path
// is configured through the board-level library, so the front end has
// nothing of its own to load or read back.
class TRcChannelCntrlLikeFRT1006 : public TRcChannelCntrlA
{
public:
    TRcChannelCntrlLikeFRT1006(DDrPartList& list, const UTlIniFile& iniFile, const TRcDescBoardA& boardDesc,
                               const TRcChanDesc& channel, HW_Control* control);
    ~TRcChannelCntrlLikeFRT1006() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    // -1: the front end reports nothing.
    int32_t GetCPLDInfo(int32_t item) override;
    DDrStatus RetrieveCPLDValues() override;
    // No register carries a trigger level.
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;
};

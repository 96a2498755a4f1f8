#pragma once

#include "TRcChannelCntrlA.h"

#include <array>
#include <cstdint>
#include <memory>

class TRcCalAdcMap;
class TRcCalDescA;
class TRcCalPartList;
class TRcCalTimers;
class TRcChannelCntrlJIB368;

// The channel control of a Jib368 front end with two selectable inputs: one
// Jib368 channel control per input, both coded for every setup; the
// channel's input selects the one that answers the CPLD and raw trigger
// requests.
class TRcChannelCntrlDualJIB368 : public TRcChannelCntrlA
{
public:
    static constexpr int32_t NbrInputs = 2;
    // The second element sits this many front-end positions after the
    // channel's own.
    static constexpr int32_t SecondInputPositionOffset = 4;

    TRcChannelCntrlDualJIB368(DDrPartList& list, TRcCalPartList& calPartList, TRcCalTimers& timers,
                              const TRcCalDescA& calDesc, TRcCalAdcMap& adcMap, const TRcChanDesc& chanDesc,
                              HW_Control* control);
    ~TRcChannelCntrlDualJIB368() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    void AddToLoadLists(HW_Control* control) override;
    // Both inputs are coded; the larger settling of the two counts.
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    int32_t GetCPLDInfo(int32_t item) override;
    // Both inputs; the worse status of the two.
    DDrStatus RetrieveCPLDValues() override;
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    // On the input the channel's user setup selects.
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;

    TRcChannelCntrlJIB368& GetElement(int32_t index) const { return *m_elements[Slot(index)]; }
    int32_t GetSelectedInput() const { return m_selected; }

private:
    static size_t Slot(int32_t index) { return static_cast<size_t>(index); }
    TRcChannelCntrlJIB368& Selected() const { return GetElement(m_selected); }

    std::array<std::unique_ptr<TRcChannelCntrlJIB368>, NbrInputs> m_elements;
    int32_t m_selected = 0;
};

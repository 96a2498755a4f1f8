#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvCalImpIndex.h"
#include "MvCalParam.h"
#include "MvChannelCodes.h"
#include "TRcCal.h"
#include "TRcCalIntTrigMap.h"
#include "TRcDescTrigA.h"
#include "TRcJib368Registers.h"

#include <cstdint>
#include <memory>
#include <string>

class DDrPartList;
class HW_Control;
class HW_ListExec;
class HW_RegisterA;
class TRcBoardConfA;
class TRcCalDescA;
class TRcCalIntTrigIndex;
class TRcCalPartList;
class TRcCalTimers;
class TRcChanDesc;
class TRcChannelSetup;
class TRcLUVSetup;
class TRcTriggerSetup;
struct TRcChanConf;

// One input of the Jib368 front-end amplifier chip: gain range and
// bandwidth limit, coupling, impedance and attenuator, the offset DAC and
// the input's internal trigger (two comparator levels, mode and hysteresis)
// in five registers at a base address, with the internal-trigger
// calibration of the input. The channel controls embed one per input and
// code it without lists: its words are requested values, which the load
// lists "FullSetup" and "TrigLevel" send. Each coding reports how long the
// analog path needs to settle.
class TRcJib368 : private TRcJib368Registers
{
public:
    // The part list, the name and the five values are the creator's only.
    // Given a calibration, the input codes its trigger from that one (the
    // other input of a two-input channel, whose map holds both inputs'
    // entries under the channel's identity) and not from its own map.
    TRcJib368(DDrPartList& partList, TRcCalPartList& calPartList, TRcCalTimers& timers,
              const TRcCalDescA& calDesc, const std::string& name, int32_t value1, int32_t value2,
              int32_t value3, int32_t value4, int32_t value5, const TRcCal::Id& calId,
              const std::string& prefix, int32_t base, HW_Control* control,
              TRcCalIntTrigMap* sharedCalibration = nullptr);
    TRcJib368(const TRcJib368&) = delete;
    TRcJib368& operator=(const TRcJib368&) = delete;
    virtual ~TRcJib368();

    // With a list queues a write, without one sets the requested value.
    void Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const;
    DDrSettlingTime CodeAmpRegister(HW_ListExec* list, const MvBandWidthLimit& bwLimit,
                                    const MvFixedFS& fullScale,
                                    const TRcDescTrigA::TrgCouplAndImp& trigCoupling,
                                    const TRcChanDesc& chanDesc, const TRcBoardConfA& conf);
    // A front end without an offset DAC (no scale or no codes) gets code 0.
    DDrSettlingTime CodeOffset(HW_ListExec* list, const TRcChannelSetup& setup, const TRcChanDesc& chanDesc,
                               const TRcBoardConfA& conf, double attenuation, int32_t deltaOffset);
    DDrSettlingTime CodeChanCoupl(HW_ListExec* list, double attenuation, const TRcChannelSetup& setup,
                                  const TRcBoardConfA& conf, const TRcChanDesc& chanDesc);
    DDrSettlingTime CodeTrigMode(HW_ListExec* list, const TRcDescTrigA::TrgSlope& slope, int32_t hysteresis,
                                 bool enabled);
    // Comparator 0 takes the higher level of a window. 50 Ohm inputs from
    // 1 V on scale their levels by the attenuator's correction.
    DDrStatus CodeTrigLevel(HW_ListExec* list, const TRcCalIntTrigIndex& comp0,
                            const TRcCalIntTrigIndex& comp1, const TRcDescTrigA::TrgSlope& slope,
                            double level0, double level1, double attenuationCorrection);
    // The amplifier and the input's internal trigger of a channel's setups:
    // the channel's trigger source, not in use on the input a two-input
    // channel does not select, its levels scaled by the correction. Returns
    // the amplifier's settling; the trigger's does not count. Given a list
    // the words go into it, and given a status the trigger level's coding
    // is merged into it.
    DDrSettlingTime CodeAmpAndTrigger(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                      const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                      const TRcChanDesc& chanDesc, double levelCorrection,
                                      HW_ListExec* list = nullptr, DDrStatus* levelStatus = nullptr);
    // Requests a raw level of a comparator (the other comparator's field
    // takes a fixed value); returns the register for the caller to load.
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator);
    bool GetIsOffsetChanged() const;
    void AddToLoadLists(HW_Control* control);
    // Puts the input on 1 MOhm at once.
    DDrStatus SwitchToSafe1MOhm();
    // The internal-trigger calibration of the channel's input, its
    // impedance class and input taken from the channel's user setup.
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble,
                           const TRcChannelSetup* userSetup);
    // The 50 Ohm class at 500 mV, the 1 MOhm class at 500 mV, 5 V and 50 V.
    static bool IsFSAcceptedForTrigCal(const MvCalImpIndex& impIndex, const MvFixedFS& fullScale);

    // The calibration the input codes its trigger from.
    TRcCalIntTrigMap& GetIntTrigMap() { return *m_calibration; }

private:
    TRcCalIntTrigMap m_intTrigMap;
    TRcCalIntTrigMap* m_calibration;
    HW_Control* m_control;
    std::unique_ptr<HW_Reg32BitWO> m_ampReg;
    // Until a word is coded the relays are where the board's reset put
    // them; once one is, a list that failed may have left them anywhere.
    bool m_ampCoded = false;
    bool m_couplingCoded = false;
    bool m_offsetCoded = false;
    // The offset coded last followed a failed list.
    bool m_offsetUnknown = false;
};

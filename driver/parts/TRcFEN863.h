#pragma once

#include "DDrSettlingTime.h"
#include "MvCkState.h"
#include "TRcBaseCntrl.h"
#include "TRcDescBoardA.h"
#include "TRcPart.h"
#include "UTlAttrCoherentLong.h"
#include "UTlCrc.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class HW_Control;
class HW_Reg32BitWO;
class TRcZkbusSetup;
class UTlAttrList;

// The words of the trigger registers that the generator timebase codes
// itself.
using FEN863TriggerSource = uint32_t;
using FEN863TriggerSynchAndTAC = uint32_t;

// The FEN863 clock, trigger and TDC chip of a board: clock source and
// distribution, ADC clock delays, sync-bus routing, trigger routing and the
// power of its outputs. The board's timebase controller hands it the setup
// values; the model subclasses add the trigger coding and the TDC
// calibration. A coding operation given no list only sets the register's
// requested value.
class TRcFEN863 : public TRcPart
{
public:
    // Zero names the ADC delay registers "ADC%ld Delay DAC" without prefix,
    // any other value "ADC%ld Ck Delay" behind it.
    using DelayRegisterNaming = int32_t;
    // Non-zero when the clock reaches the chip through its VCO input.
    using VcoInputFreq = int32_t;
    // The clock chip's output mode of the board configuration.
    using FENOutputModes = int32_t;

    static constexpr int32_t NbrAdcDelays = 4;

    TRcFEN863(UTlAttrList& attrList, DDrPartList& parts, const TRcPart::Id& id, HW_Control* control,
              const DelayRegisterNaming& naming, const char* prefix, uint32_t base, uint32_t nbrConverters,
              bool hasTdc, bool extraClockOut);
    ~TRcFEN863() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;

    void AddToLoadLists(HW_Control* control);
    DDrSettlingTime CodeMainCntrl(HW_ListExec* list, const TRcBoardConfA& conf);
    DDrSettlingTime CodeClockSelCntrl(HW_ListExec* list, const MvCkState& clockState, bool systemBus10MHz,
                                      double clockFrequency, bool startOnTrig, bool vcoDiv4, bool clockOption,
                                      const VcoInputFreq& vcoInputFreq, bool lastFlag);
    DDrSettlingTime CodeZKBusRegister(HW_ListExec* list, const TRcZkbusSetup& zkbus);
    DDrSettlingTime CodeClockDistrib(HW_ListExec* list, const FENOutputModes& outputMode,
                                     const TRcDescBoardA::Combination& combination);
    DDrSettlingTime CodeDelayCntrl(HW_ListExec* list, bool delayOff, int32_t delayStep, bool delayOn,
                                   bool fineStep);
    // At most four delays are taken.
    DDrSettlingTime CodeAdcDelay(HW_ListExec* list, const int32_t* delays, int32_t nbrDelays);
    DDrSettlingTime CodePowerCntrl(HW_ListExec* list, bool enableBoth, bool enableBit18, bool enableBit24);
    DDrSettlingTime CodeTrigSrc_Direct(const FEN863TriggerSource& word);
    DDrSettlingTime CodeTrigSyncAndTac_Direct(const FEN863TriggerSynchAndTAC& word);
    DDrSettlingTime CodeTacOffset_Direct(int32_t word);
    DDrStatus ForceTriggerHWLike(const TRcBaseCntrl::HWTrigType& type);
    // The CRC-32 of the coded words; a chip without its TDC takes 0 for the
    // TAC offset.
    int32_t GetCrc() const;
    static double GetHoldoffRes(bool halve, bool useFirst, double firstFreq, double secondFreq, bool quarter);

    uint32_t GetPowerEnableValue() const { return m_powerEnableValue; }
    bool GetLoadListsAdded() const { return m_loadListsAdded; }

protected:
    void Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const;
    // Writes the word and asks the settling when it differs from the word
    // loaded last.
    DDrSettlingTime WriteSettling(HW_ListExec* list, HW_RegisterA* reg, uint32_t value,
                                  uint32_t settling) const;

    UTlAttrList* m_attrList;
    UTlAttrCoherentLong m_tdcOffset;
    UTlAttrCoherentLong m_tdcRefCurrent;
    HW_Control* m_control;
    std::unique_ptr<HW_Reg32BitWO> m_mainControl;
    std::unique_ptr<HW_Reg32BitWO> m_clockSelection;
    std::unique_ptr<HW_Reg32BitWO> m_zkbusRegister;
    std::unique_ptr<HW_Reg32BitWO> m_clockDelay;
    std::unique_ptr<HW_Reg32BitWO> m_clockDistribution;
    std::unique_ptr<HW_Reg32BitWO> m_adcDutyCycle01;
    std::unique_ptr<HW_Reg32BitWO> m_adcDutyCycle23;
    std::unique_ptr<HW_Reg32BitWO> m_tacOffset;
    std::unique_ptr<HW_Reg32BitWO> m_triggerSource;
    std::unique_ptr<HW_Reg32BitWO> m_triggerFunction;
    std::unique_ptr<HW_Reg32BitWO> m_triggerSyncTac;
    std::unique_ptr<HW_Reg32BitWO> m_powerEnable;
    std::array<std::unique_ptr<HW_Reg32BitWO>, NbrAdcDelays> m_adcDelay;
    uint32_t m_powerEnableValue = 0;
    bool m_loadListsAdded = false;
    UTlCrc m_crc;
    UTlAttrCoherentLong m_ckCntDiv16;
    uint32_t m_nbrConverters;
    bool m_extraClockOut;
};

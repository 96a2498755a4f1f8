#pragma once

#include "DDrBoardId.h"
#include "TRcFEN863Brisa.h"
#include "TRcTimebaseCntrlA.h"

#include <cstdint>
#include <memory>

class HW_Reg32Bit;
class HW_Reg32BitRO;
class HW_Reg32BitWO;
class TRcCalDescBrisa;
class TRcCalPartList;
class TRcCalTimers;
class TRcPLL_ADF4106;

// The timebase control of a Brisa board: the main control and status
// registers of its base, the sampling clock chain (an ADF4106 PLL and the
// FEN863 part, whose TDC answers its width and time per bin), the
// external-clock threshold, the sequential-recording bank registers and main
// control register 13 (clock start/stop, ADC reset). A new setup whose
// FEN863 words changed asks the board to stop and restart the clock and
// adjust the TOR166 capture.
class TRcTimebaseCntrlBrisa : public TRcTimebaseCntrlA
{
public:
    TRcTimebaseCntrlBrisa(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                          const TRcCalDescBrisa& calDesc, UTlAttrList& attrList, const TRcDescBoardA& desc,
                          HW_Control* control, const UTlIniFile& ini);
    ~TRcTimebaseCntrlBrisa() override;

    // The Brisa registers are never loaded by list.
    void AddToLoadLists(HW_Control* control) override;
    DDrStatus Reset(HW_ListExec& list, const ResetType& type) override;
    // The low 31 bits of the write bank last read, when neither 0 nor the
    // bank being read, say ready; else its bit 31 does.
    DDrStatus AcqDataReady(bool* ready) override;
    DDrSettlingTime ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup) override;
    // Required operation 1 loads; 2 also adjusts the TOR166-to-ADC capture
    // after the clock restarted for new FEN863 words.
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                         RequiredOperation* required) override;
    DDrStatus ForceTriggerHWLike(const HWTrigType& type) override;
    DDrStatus GoToNextBank() override;

    void ConfigureForAdcReset(HW_ListExec& list);
    void ConfigureForClockStop(HW_ListExec& list);
    void ConfigureForClockStart(HW_ListExec& list);
    // The next new setup then counts the FEN863 words as changed.
    void ForgetFEN863Checksum() { m_fen863Checksum = -1; }
    double GetBaseTrigDelayOnZKBus() override { return 0.0; }
    int32_t GetFENCtrl(int32_t) override { return 0; }

    double GetTDCTimePerBin(double frequency) const { return m_fen863.GetTDCTimePerBin(frequency); }
    int32_t GetTDCWidth(double frequency) const { return m_fen863.GetTDCWidth(frequency); }

    TRcFEN863Brisa& GetFEN863() { return m_fen863; }
    HW_Reg32BitWO& GetExtClockLevel() const { return *m_extClockLevel; }

protected:
    // The external-clock level and the bank registers from the timebase
    // setup.
    void CodeBanks(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrBoardId Board() const;

    TRcFEN863Brisa m_fen863;
    int32_t m_fen863Checksum = -1;
    int32_t m_readBank = 0;
    int32_t m_pendingBank = 0;
    int32_t m_nbrBanks = 1;
    std::unique_ptr<TRcPLL_ADF4106> m_pll;
    std::unique_ptr<HW_Reg32BitWO> m_extClockLevel;
    std::unique_ptr<HW_Reg32Bit> m_ssrNumBank;
    std::unique_ptr<HW_Reg32Bit> m_ssrNSegPerBank;
    std::unique_ptr<HW_Reg32BitRO> m_ssrWrBNum;
    std::unique_ptr<HW_Reg32Bit> m_ssrRdBNum;
    std::unique_ptr<HW_Reg32Bit> m_mainControl13;
    std::unique_ptr<HW_Reg32Bit> m_mainControl13StopClock;
};

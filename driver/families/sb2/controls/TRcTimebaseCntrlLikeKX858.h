#pragma once

#include "MvCalParam.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcFEN863KX858.h"
#include "TRcTimebaseCntrlA.h"

#include <cstdint>
#include <memory>

class DDrPartList;
class HW_Reg32Bit;
class HW_Reg32BitRO;
class TRcCalDelayMap;
class TRcCalDescKX858;
class TRcCalPartList;
class TRcCalTimers;
class TRcCalibratorMeasuresA;
class TRcChanConf;
class TRcChanDesc;
class TRcDesc;
class TRcPLL_ADF4106;
class UTlAttrList;

// The timebase of the KX858 boards (timebase types 6 and 8) and the base of
// the GLT timebase: the FEN863 clock, trigger and TDC chip, the ADF4106
// PLL, the external clock threshold and the bank registers of segmented
// acquisitions. It codes them for initialisation, reset and every new
// setup, steps the read bank of a banked acquisition and tells whether a
// new bank has been written.
class TRcTimebaseCntrlLikeKX858 : public TRcTimebaseCntrlA
{
public:
    static constexpr uint32_t Fen863Base = 0x1A00;
    static constexpr uint32_t PllAddress = 0xB20;
    static constexpr int32_t ExtClockLevelAddress = 0xA14;
    static constexpr int32_t ExtClockLevelAltAddress = 0xA38;
    static constexpr int32_t SsrNumBankAddress = 0x320;
    static constexpr int32_t SsrNSegPerBankAddress = 0x324;
    static constexpr int32_t SsrWrBNumAddress = 0x328;
    static constexpr int32_t SsrRdBNumAddress = 0x32C;
    static constexpr int32_t MainControl13Address = 0x330;
    // The requirement a new setup reports: a full load.
    static constexpr RequiredOperation RequiresFullLoad = 1;
    // The reset that ends a banked acquisition.
    static constexpr ResetType ResetStopSsr = 2;

    // The FEN863 part's calibratable part enters the calibration list; the
    // delay map is the board's.
    TRcTimebaseCntrlLikeKX858(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                              const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList,
                              const TRcDesc& desc, HW_Control* control, const UTlIniFile& ini);
    ~TRcTimebaseCntrlLikeKX858() override;

    void AddToLoadLists(HW_Control* control) override;
    void ConfigureForReset(const ResetType& type) override;
    // Reads the write bank of the board's last "SSRWriteBank" read.
    DDrStatus AcqDataReady(bool* ready) override;
    // The initialisation statuses of the PLL and the chip are not reported.
    DDrSettlingTime ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup) override;
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                         RequiredOperation* required) override;
    DDrStatus ForceTriggerHWLike(const HWTrigType& type) override;
    double GetBaseTrigDelayOnZKBus() override;
    int32_t GetFENCtrl(int32_t index) override;
    // The bank cursor advances even when "SSRReadBank" fails to load.
    DDrStatus GoToNextBank() override;

    // The delay map's answers: the calibration parameter takes the second
    // of the four longs and the long result; the rest is not read.
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bandwidth, int32_t first, int32_t second, int32_t third,
                           int32_t fourth, int32_t* longResult, double* doubleResult);
    DDrStatus TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                             int32_t relAdc, double sampInterval, int32_t nPoints, double codeStart,
                             double codeEnd, double* codes, double* delays);
    DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                                double sampInterval, int32_t n, double* out1, double* out2);

    // 27.68 ps on boards of calibrator type 6, else the chip's TDC at the
    // rate.
    double GetTDCTimePerBin(double adcRate);

    TRcFEN863KX858& GetFEN863() { return m_fen863; }
    int32_t GetNbrBanks() const { return m_nbrBanks; }
    int32_t GetReadBank() const { return m_readBank; }
    uint32_t GetWriteBankRef() const { return m_writeBankRef; }

protected:
    // The derived timebases reset the TOR866 controllers and switch
    // generation through it.
    HW_Reg32Bit& GetMainControl13() const { return *m_mainControl13; }

private:
    // The ADC delays of the configuration's delay cell at its converter
    // rate.
    DDrSettlingTime CodeAdcDelays(HW_ListExec* list, const TRcInstrSetup& setup, const TRcBoardConfA& conf);
    uint32_t CodeThreshold(const TRcInstrSetup& setup) const;

    const TRcDesc& m_desc;
    TRcFEN863KX858 m_fen863;
    TRcCalDelayMap& m_delayMap;
    std::unique_ptr<TRcPLL_ADF4106> m_pll;
    std::unique_ptr<HW_Reg32BitWO> m_extClockLevel;
    std::unique_ptr<HW_Reg32Bit> m_ssrNumBank;
    std::unique_ptr<HW_Reg32Bit> m_ssrNSegPerBank;
    std::unique_ptr<HW_Reg32BitRO> m_ssrWrBNum;
    std::unique_ptr<HW_Reg32Bit> m_ssrRdBNum;
    std::unique_ptr<HW_Reg32Bit> m_mainControl13;
    int32_t m_nbrBanks = 1;
    int32_t m_readBank = 0;
    uint32_t m_writeBankRef = 0;
};

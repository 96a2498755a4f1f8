#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfTor866.h"
#include "TRcBoardConfRules.h"
#include "TRcSamplerVexRow.h"

class TRcCalibratorTDCFenS863;
class TRcDesc;
class UTlIniFile;

// The board configuration of the boards with the SamplerVex front end: the
// sampling rate, clock type and controllers per signal select a row of
// constant settings tables, from which it derives the converter rate, the
// TOR866 controllers' modes, the delay compensation and, through the
// controllers, the trigger counts.
class TRcBoardConfSamplerVex : public TRcBoardConfTor866
{
public:
    // The TDC calibrator may be null: the TDC then adds no range delay. The
    // ini file is not read.
    TRcBoardConfSamplerVex(const TRcDesc& desc, const UTlIniFile& ini, const TRcCalibratorTDCFenS863* calTdc,
                           UTlAttrList& attrList);

    bool GetInvertDataOrder() const override { return m_invertDataOrder; }
    bool GetDoNotSwapInputB() const override { return m_doNotSwapInputB; }
    int32_t GetVco_div4() const override { return m_vcoDivider; }
    int32_t GetFenOutputMode() const override { return m_fenOutputMode; }
    int32_t GetTorInputMode() const override { return m_torInputMode; }
    int32_t GetTorSlaveMode() const override { return m_torSlaveMode; }
    // Under the calibration control CalibrateTDC, the synchro code of the
    // calibration controls.
    int32_t GetTorTDCSynchro() const override;
    int32_t GetSparserCountMaskTDC() const override { return m_sparserCountMaskTDC; }
    bool GetUseTDC() const override { return m_useTDC; }
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;
    int32_t GetVcoFrequency() const override { return m_vcoFrequency; }

    // The delay case, controllers and places in the trace of the row the
    // setups select.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* nbrTor,
                      std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const;
    using TRcBoardConfTor866::GetDelayCase;

    // The settings row of a table place for the controllers per signal.
    static TRcSamplerVexRow Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                int32_t torsPerSignal);

private:
    const TRcCalibratorTDCFenS863* m_calTdc;
    bool m_invertDataOrder = false;
    bool m_doNotSwapInputB = false;
    int32_t m_vcoFrequency = 0;
    int32_t m_vcoDivider = 0;
    int32_t m_fenOutputMode = 0;
    int32_t m_torInputMode = 0;
    int32_t m_torSlaveMode = 0;
    int32_t m_tdcSynchro = 0;
    int32_t m_sparserCountMaskTDC = 7;
    bool m_useTDC = true;
};

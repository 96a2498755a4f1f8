#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfRules.h"
#include "TRcBoardConfTor866.h"
#include "TRcTor866Row.h"

class TRcCalibratorTDCFenS863;

// What the board configurations that read their settings from rows of
// constant tables share: the settings a row gives, the TDC's range delay and
// whether the TDC serves the clock.
class TRcBoardConfTor866Rows : public TRcBoardConfTor866
{
public:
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
    int32_t GetVcoFrequency() const override { return m_vcoFrequency; }
    // The channel's converters on the path, placed as the row the setups
    // select places its controllers.
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;

    // The delay case, the interleave of the controllers and their places in
    // the trace of the row the setups select.
    virtual void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                              int32_t* interleave,
                              std::array<int32_t, TRcBoardConfRules::MaxPositions>& torMap) const = 0;
    using TRcBoardConfTor866::GetDelayCase;

protected:
    // The TDC calibrator may be null: the TDC then adds no range delay.
    TRcBoardConfTor866Rows(const TRcDesc& desc, const TRcCalibratorTDCFenS863* calTdc, UTlAttrList& attrList,
                           bool doNotSwapInputB);

    // The row's settings, its sparsers with the extra decimal stages of the
    // row's place; the TDC synchro waits for the calibration controls.
    void ApplyRow(const TRcTor866Row& row, const TRcBoardConfRules::RowIndex& index, int32_t torsPerSignal);
    double TdcRangeDelay(double adcRate) const;
    // The TDC serves the internal clock and the 10 MHz reference, and a
    // continuous external clock that reaches the board through its VCO.
    void SetUseTDC(const TRcTbSetup& tbSetup);
    // The hold-off resolution of the FEN863 at the row's divider: halved on
    // a divided clock in the acquisition mode flags 5, from the external
    // clock on an external clock, else from 2 GHz.
    static double HoldOffResolution(const TRcTor866Row& row, const TRcTbSetup& tbSetup,
                                    const TRcAcqSetup& acqSetup);
    // The places in the trace of the controllers of a signal: one each, but
    // every other place when four controllers share a signal at a row of two
    // per converter.
    static void TorPlaces(int32_t torsPerSignal, int32_t rowTorsPerAdc, int32_t* interleave,
                          std::array<int32_t, TRcBoardConfRules::MaxPositions>& places);

    const TRcCalibratorTDCFenS863* m_calTdc;
    bool m_invertDataOrder = false;
    bool m_doNotSwapInputB;
    int32_t m_vcoFrequency = 0;
    int32_t m_vcoDivider = 0;
    int32_t m_fenOutputMode = 0;
    int32_t m_torInputMode = 0;
    int32_t m_torSlaveMode = 0;
    int32_t m_tdcSynchro = 0;
    int32_t m_sparserCountMaskTDC = 7;
    bool m_useTDC = true;
};

#pragma once

#include <array>
#include <cstdint>

#include "MvSampRate.h"
#include "TRcBoardConfDiscreteRates.h"
#include "TRcBoardConfRules.h"
#include "TRcDiscreteRateRow.h"

class TRcCalResyncMap;
class TRcCalibratorTDC;
class TRcDesc;

// The board configuration of the KX823 boards with a discrete timebase
// other than the KX396's: the sampling rate, clock type and controllers per
// signal select a row of constant settings tables, from which it derives the
// converter rate, the memory controllers' modes and trigger counts and the
// delay compensation.
class TRcBoardConfKX826 : public TRcBoardConfDiscreteRates
{
public:
    // At most this many master converter rates of the descriptor are kept.
    static constexpr int32_t MaxMasterAdcRates = 13;
    static constexpr int32_t NbrTrigDelayAdjustments = 4;

    TRcBoardConfKX826(const TRcDesc& desc, const TRcCalResyncMap& resyncMap, const TRcCalibratorTDC& calTdc,
                      UTlAttrList& attrList);

    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetTORSampleRate() const override { return GetADCSampleRate(); }
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;

    // The delay case, controllers and places in the trace of the row the
    // setups select.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* nbrTor,
                      std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const;
    using TRcBoardConfDiscreteRates::GetDelayCase;

    // The settings row of a table place for the controllers per signal.
    static TRcDiscreteRateRow Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                  int32_t torsPerSignal);

    // The converter rate code the last preparation chose.
    MvSampRate GetSelectedAdcRate() const { return m_selectedAdcRate; }

private:
    TRcDiscreteRateRow SelectRow(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup) const;
    double ExternalClockAdjustment(const TRcTbSetup& tbSetup) const;

    int32_t m_nbrMasterAdcRates;
    std::array<MvSampRate, MaxMasterAdcRates> m_masterAdcRates{};
    MvSampRate m_selectedAdcRate = 0;
    // Units of 10 ps.
    std::array<int16_t, NbrTrigDelayAdjustments> m_trigDelayAdjustments{};
};

#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfDiscreteRates.h"
#include "TRcBoardConfRules.h"
#include "TRcDiscreteRateRow.h"

class TRcCalResyncMap;
class TRcCalibratorTDC;
class TRcDesc;

// The board configuration of the KX396 boards (discrete timebase type 4):
// as the KX826 one, with its own tables per channel combination and
// converters per channel, converters always on the oscillator's fixed
// frequencies, and a delay compensation that counts the converters' and
// memory controllers' pipeline stages.
class TRcBoardConfKX396 : public TRcBoardConfDiscreteRates
{
public:
    TRcBoardConfKX396(const TRcDesc& desc, const TRcCalResyncMap& resyncMap, const TRcCalibratorTDC& calTdc,
                      UTlAttrList& attrList);

    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetTORSampleRate() const override { return m_torSampleRate; }
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;

    // The delay case, controllers and places in the trace of the row the
    // setups select.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* nbrTor,
                      std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const;
    using TRcBoardConfDiscreteRates::GetDelayCase;

    // The settings row of a table place for the controllers per signal and converters per channel.
    static TRcDiscreteRateRow Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                  int32_t torsPerSignal, int32_t converters);

private:
    TRcDiscreteRateRow SelectRow(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup) const;
    // The converters' and controllers' pipeline delay, seconds.
    double PipelineDelay(const TRcLUVSetup& luvSetup) const;

    double m_torSampleRate = -1.0;
};

#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfTor866Rows.h"

// The board configuration of the KX858-family boards of timebase type 8,
// the KV3966 front-end variant: the sampling rate, clock state and
// converters per channel select a row of constant tables, from which it
// derives the converter and TOR866 rates, the controllers' modes, the delay
// compensation and, through the controllers, the trigger counts.
class TRcBoardConfKV3966 : public TRcBoardConfTor866Rows
{
public:
    TRcBoardConfKV3966(const TRcDesc& desc, const TRcCalibratorTDCFenS863* calTdc, UTlAttrList& attrList);

    double GetTORSampleRate() const override { return m_torSampleRate; }
    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;

    // The delay case of the row the setups select, the interleave of the
    // converters and the places of the controllers in the trace.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* interleave,
                      std::array<int32_t, TRcBoardConfRules::MaxPositions>& torMap) const override;
    using TRcBoardConfTor866Rows::GetDelayCase;

    // The row of a table place for 1 or 2 converters per channel; another
    // count reads the table of one.
    static TRcTor866Row Row(const TRcBoardConfRules::RowIndex& index, int32_t convertersPerChannel);

private:
    double m_torSampleRate = -1.0;
};

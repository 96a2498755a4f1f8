#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfTor866Rows.h"

class UTlIniFile;

// The board configuration of the KX858 boards (every timebase type but 8)
// and of the boards that reuse the KX858 instrument: the sampling rate,
// clock state and controllers per signal select a row of constant tables,
// from which it derives the converter rate, the TOR866 controllers' modes,
// the delay compensation and, through the controllers, the trigger counts.
class TRcBoardConfKX858 : public TRcBoardConfTor866Rows
{
public:
    // The ini file is not read.
    TRcBoardConfKX858(const TRcDesc& desc, const TRcCalibratorTDCFenS863* calTdc, const UTlIniFile& ini,
                      UTlAttrList& attrList);

    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    // A row of VCO code -1 keeps the time-stamp period of the preparation
    // before it, 0 before the first.
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;

    // The delay case, controllers and places in the trace of the row the
    // setups select.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* interleave,
                      std::array<int32_t, TRcBoardConfRules::MaxPositions>& torMap) const override;
    using TRcBoardConfTor866Rows::GetDelayCase;

    // The row of a table place for 1, 2 or 4 controllers per signal; another
    // count reads the table of one.
    static TRcTor866Row Row(const TRcBoardConfRules::RowIndex& index, int32_t torsPerSignal);
};

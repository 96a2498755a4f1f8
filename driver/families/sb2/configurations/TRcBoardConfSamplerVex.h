#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfTor866Rows.h"

class UTlIniFile;

// The board configuration of the boards with the SamplerVex front end: the
// sampling rate, clock type and controllers per signal select a row of
// constant settings tables, from which it derives the converter rate, the
// TOR866 controllers' modes, the delay compensation and, through the
// controllers, the trigger counts.
class TRcBoardConfSamplerVex : public TRcBoardConfTor866Rows
{
public:
    // The TDC calibrator may be null: the TDC then adds no range delay. The
    // ini file is not read.
    TRcBoardConfSamplerVex(const TRcDesc& desc, const UTlIniFile& ini, const TRcCalibratorTDCFenS863* calTdc,
                           UTlAttrList& attrList);

    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;

    // The delay case, controllers and places in the trace of the row the
    // setups select.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* nbrTor,
                      std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const override;
    using TRcBoardConfTor866Rows::GetDelayCase;

    // The settings row of a table place for the controllers per signal.
    static TRcTor866Row Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                            int32_t torsPerSignal);
};

#pragma once

#include "TRcInstrZkbus1.h"

// The digitizer instrument of the KX996 boards (board types -4 and -3): the
// sync-bus-1 instrument with the KX996 board configuration, whose delay
// calibration asks the master board's digitizer control too.
class TRcInstrKX996 : public TRcInstrZkbus1
{
public:
    using TRcInstrZkbus1::TRcInstrZkbus1;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

protected:
    std::unique_ptr<TRcBoardConfA> new_TRcBoardConf(const TRcDesc& desc) override;
    DDrStatus PrepareDelayCalibration(const TRcInstrSetup& setup, TRcBoardConfA& boardConf) const override;
};

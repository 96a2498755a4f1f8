#pragma once

#include <cstdint>

#include "TRcBoardConfTor866.h"

class TRcDesc;
class UTlIniFile;

// The board configuration of the boards with the FRT1066 front end, whose
// converters always run on a quarter of the external input frequency: the
// external clock's sparsing gives the TOR866 controllers' sparsers, the
// channel combination their count, and the controllers the trigger counts.
class TRcBoardConfFRT1066 : public TRcBoardConfTor866
{
public:
    // The ini file is not read.
    TRcBoardConfFRT1066(const TRcDesc& desc, const UTlIniFile& ini, UTlAttrList& attrList);

    bool GetInvertDataOrder() const override { return false; }
    bool GetDoNotSwapInputB() const override { return false; }
    int32_t GetVco_div4() const override { return 0; }
    int32_t GetFenOutputMode() const override { return 6; }
    int32_t GetTorInputMode() const override { return 4; }
    int32_t GetTorSlaveMode() const override { return 4; }
    // Under the calibration control CalibrateTDC, the synchro code of the
    // calibration controls, 0 otherwise.
    int32_t GetTorTDCSynchro() const override;
    int32_t GetSparserCountMaskTDC() const override { return 15; }
    bool GetUseTDC() const override { return true; }
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    // Four input periods on an external clock, 2 ns otherwise.
    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;
    int32_t GetVcoFrequency() const override { return 3; }
};

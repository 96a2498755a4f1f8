#pragma once

#include "TRcCalStatus.h"
#include "TRcDigitizerCntrlLikeHZ896.h"

class DDrCalProgress;
class DDrLogicDevFPGAWithDDr;
class TRcCalFlags;
class TRcCalSeqSetup;
class TRcCalibratorMeasuresA;
class UTlAttrList;
class UTlLogFile;

// The HZ896 control of the first digitizer on a board whose FPGA carries
// the DDR acquisition memory: the memory's service test and calibration go
// to that FPGA, which checks the memory itself after each load.
class TRcDigitizerCntrlLikeHZ896DDrMemory : public TRcDigitizerCntrlLikeHZ896
{
public:
    // The FPGA stays the board's.
    TRcDigitizerCntrlLikeHZ896DDrMemory(UTlAttrList& attrList, DDrLogicDevFPGAWithDDr* fpga, TRcBoard* board,
                                        const TRcDesc& desc, const TRcCalAdcMap& adcMap,
                                        const TRcCalDelayMap& delayMap, const TRcCalibratorSampEffDtCycle& sampEff,
                                        const TRcChanDesc& chanDesc, HW_Control* control, int32_t digitizerIndex);

    DDrStatus SelfCheck() override;
    DDrStatus TestDDrMemory(int32_t a, int32_t b, int32_t c, int32_t* d, int32_t* e) override;
    virtual TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                   TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                                   double temperature, DDrCalProgress& progress);

private:
    DDrLogicDevFPGAWithDDr* m_fpga;
};

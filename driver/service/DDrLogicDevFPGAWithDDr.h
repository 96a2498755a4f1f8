#pragma once

#include "DDrLogicDevFPGA.h"
#include "TRcDDrMemoryLikeHZ896.h"

class DDrCalProgress;
class DDrPartList;
class TRcCalFlags;
class TRcCalPartList;
class TRcCalSeqSetup;
class TRcCalibratorMeasuresA;
class UTlAttrList;
class UTlLogFile;

// The first FPGA of block 1 on a board whose FPGA memory type is 1: the
// FPGA whose design carries the board's DDR memory controller. The device
// owns that controller's part (on the board's part, calibration part and
// attribute lists), checks the memory after every load and forwards the
// memory's calibration and service test to it.
class DDrLogicDevFPGAWithDDr : public DDrLogicDevFPGA
{
public:
    DDrLogicDevFPGAWithDDr(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attributes,
                           HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                           const MvFPGARegConf& regConf, const MvFPGAProg& progMode);

    // The load, then the memory's self-check.
    DDrStatus Program(const char* path, int32_t modifier) override;
    DDrStatus TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA, int32_t* errorsB);
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress);

    TRcDDrMemoryLikeHZ896& GetDDrMemory() { return m_memory; }

private:
    TRcDDrMemoryLikeHZ896 m_memory;
};

#pragma once

#include "DDrLogicDevFPGA.h"

class DDrPartList;
class TRcCalPartList;
class UTlAttrList;

// The first FPGA of block 1 on a board whose FPGA memory type is 1: the
// FPGA whose design carries the board's DDR memory controller. It takes the
// board's part, calibration part and attribute lists, which that
// controller needs.
class DDrLogicDevFPGAWithDDr : public DDrLogicDevFPGA
{
public:
    DDrLogicDevFPGAWithDDr(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attributes,
                           HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                           const MvFPGARegConf& regConf, const MvFPGAProg& progMode);
};

#include "DDrLogicDevFPGAWithDDr.h"

DDrLogicDevFPGAWithDDr::DDrLogicDevFPGAWithDDr(DDrPartList&, TRcCalPartList&, UTlAttrList&,
                                               HW_Control* control, int32_t fpgaNbr,
                                               const MvFPGAType& fpgaType, const MvFPGARegConf& regConf,
                                               const MvFPGAProg& progMode)
    : DDrLogicDevFPGA(control, fpgaNbr, fpgaType, regConf, progMode)
{}

#include "TRcDigitizerCntrlLikeHZ896.h"

TRcDigitizerCntrlLikeHZ896::TRcDigitizerCntrlLikeHZ896(TRcBoard* board, const TRcDesc& desc,
                                                       const TRcChanDesc& chanDesc,
                                                       const TRcCalAdcMap& adcMap,
                                                       const TRcCalDelayMap& delayMap,
                                                       const TRcCalibratorSampEffDtCycle& sampEff,
                                                       HW_Control* control, int32_t digitizerIndex)
    : TRcDigitizerCntrlStd(board, desc, chanDesc, adcMap, delayMap, sampEff, control, digitizerIndex, true)
{}

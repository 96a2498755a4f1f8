#include "TRcCalSeqKX858LUV.h"

TRcCalSeqKX858LUV::TRcCalSeqKX858LUV(const char* serial, const MvPath& path, int32_t inputs,
                                     int32_t impedances, int32_t nbrMemories, bool generator,
                                     TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                                     const DDrDescA&, const TRcCalDescKX858& calDesc,
                                     const TRcCalPartList& parts)
    : TRcCalSeqKX858(serial, parts)
{
    AddFrameStart(nbrMemories, generator, measures, calDesc);
    AddPath(inputs, impedances, measures, calDesc, path);
    AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX858LUV::~TRcCalSeqKX858LUV() = default;

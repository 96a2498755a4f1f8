#include "TRcCalSeqKX823LUV.h"

TRcCalSeqKX823LUV::TRcCalSeqKX823LUV(const char* serial, const MvPath& path, int32_t inputs,
                                     int32_t impedances, bool ddrPresent, TRcCalibratorMeasuresA& measures,
                                     const TRcDescBoardA& boardDesc, const TRcCalDescA& calDesc,
                                     const TRcCalPartList& parts)
    : TRcCalSeqKX823(parts, serial)
{
    AddDDRAndTdc(ddrPresent, measures, calDesc);
    AddPath(inputs, impedances, measures, calDesc, path);
    AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX823LUV::~TRcCalSeqKX823LUV() = default;

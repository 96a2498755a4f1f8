#include "TRcCalSeqKX823Full.h"

#include "TRcDescBoardA.h"

TRcCalSeqKX823Full::TRcCalSeqKX823Full(const char* serial, int32_t inputs, int32_t impedances,
                                       bool ddrPresent, TRcCalibratorMeasuresA& measures,
                                       const TRcDescBoardA& boardDesc, const TRcCalDescA& calDesc,
                                       const TRcCalPartList& parts)
    : TRcCalSeqKX823(parts, serial)
{
    AddDDRAndTdc(ddrPresent, measures, calDesc);
    for (MvPath path = 0; path < boardDesc.GetNbrPath(); ++path)
        AddPath(inputs, impedances, measures, calDesc, path);
    AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX823Full::~TRcCalSeqKX823Full() = default;

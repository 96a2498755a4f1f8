#include "TRcCalSeqKX858Full.h"

#include "TRcDescBoardA.h"

TRcCalSeqKX858Full::TRcCalSeqKX858Full(const char* serial, int32_t inputs, int32_t impedances,
                                       int32_t nbrMemories, bool generator, TRcCalibratorMeasuresA& measures,
                                       const TRcDescBoardA& boardDesc, const DDrDescA&,
                                       const TRcCalDescKX858& calDesc, const TRcCalPartList& parts)
    : TRcCalSeqKX858(serial, parts)
{
    AddFrameStart(nbrMemories, generator, measures, calDesc);
    for (MvPath path = 0; path < boardDesc.GetNbrPath(); ++path)
        AddPath(inputs, impedances, measures, calDesc, path);
    AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX858Full::~TRcCalSeqKX858Full() = default;

#include "TRcCalSeqBrisaFull.h"

#include "TRcCalibratorMeasuresA.h"
#include "TRcDescBoardA.h"

TRcCalSeqBrisaFull::TRcCalSeqBrisaFull(const char* name, const TRcCalPartList& parts, int32_t nbrImpedances,
                                       const CalibrateWhichDDR& which, TRcCalibratorMeasuresA& measures,
                                       const TRcDescBoardA& boardDesc, const TRcDescBrisa&,
                                       const TRcCalDescBrisa& calDesc)
    : TRcCalSeqBrisa(name, parts)
{
    AddDDR(which);
    for (MvPath path = 0; path < boardDesc.GetNbrPath(); ++path) {
        AddPath(nbrImpedances, measures, calDesc, path);
    }
    if (!measures.IsAnZKBUSSlave()) {
        AddTdc(TRcCalSeqSetup(), measures, boardDesc, calDesc);
    }
}

TRcCalSeqBrisaFull::~TRcCalSeqBrisaFull() = default;

#include "TRcCalSeqBrisaMini.h"

#include "TRcCalibratorMeasuresA.h"

TRcCalSeqBrisaMini::TRcCalSeqBrisaMini(const char* name, const TRcCalPartList& parts,
                                       TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                                       const TRcCalDescBrisa& calDesc)
    : TRcCalSeqBrisa(name, parts)
{
    if (!measures.IsAnZKBUSSlave()) {
        AddTdc(TRcCalSeqSetup(), measures, boardDesc, calDesc);
    }
}

TRcCalSeqBrisaMini::~TRcCalSeqBrisaMini() = default;

#include "TRcCalSeqBrisaLUV.h"

#include "TRcCalibratorMeasuresA.h"

TRcCalSeqBrisaLUV::TRcCalSeqBrisaLUV(const char* name, const TRcCalPartList& parts, MvPath path,
                                     int32_t nbrImpedances, const CalibrateWhichDDR& which,
                                     TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                                     const TRcDescBrisa&, const TRcCalDescBrisa& calDesc)
    : TRcCalSeqBrisa(name, parts)
{
    AddDDR(which);
    AddPath(nbrImpedances, measures, calDesc, path);
    if (!measures.IsAnZKBUSSlave()) {
        AddTdc(TRcCalSeqSetup(), measures, boardDesc, calDesc);
    }
}

TRcCalSeqBrisaLUV::~TRcCalSeqBrisaLUV() = default;

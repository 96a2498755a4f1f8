#include "TRcCalSeqKX823ExtCk.h"

#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"

TRcCalSeqKX823ExtCk::TRcCalSeqKX823ExtCk(const char* serial, TRcCalibratorMeasuresA& measures,
                                         const TRcCalPartList& parts)
    : TRcCalSeqKX823(parts, serial)
{
    if (measures.IsAnZKBUSSlave())
        return;
    const TRcInstrSetup* user = measures.GetUserSetupP();
    const TRcChanDesc* channel0 = measures.GetDigChanDesc(0);
    TRcCalSeqSetup setup;
    setup.Add_s32(TRcCalSeqSetupItem::AttrPath, user != nullptr ? user->GetLUVSetup().GetPath() : 0);
    setup.Add_s32(TRcCalSeqSetupItem::AttrExtClockFreq, TRcCalibratorMeasuresA::ExtCkInputIfFast);
    setup.Add_s32(TRcCalSeqSetupItem::AttrChannel, channel0 != nullptr ? channel0->GetIntChanNbr() : 0);
    AddStep(TRcCal::IdFEN863_BaseBoard_CalResync, setup);
    AddStep(TRcCal::IdFEN863_BaseBoard_CalTDC, setup);
    AddStep(TRcCal::IdFEN863_BaseBoard_CalResync, setup);
}

TRcCalSeqKX823ExtCk::~TRcCalSeqKX823ExtCk() = default;

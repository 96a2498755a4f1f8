#include "TRcCalAutoRule.h"

#include "TRcBoard.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"

DDrStatus TRcCalAutoRule::Required(TRcBoard& board, TRcCalibratorMeasuresA* measures,
                                   const TRcInstrSetup* user, const TRcCalFlags& flags,
                                   int32_t nbrDigChannels, bool& required)
{
    DDrStatus status;
    uint16_t needed = 0;
    if (measures == nullptr) {
        required = false;
        return status;
    }
    if (flags.GetChannelNbr() != 0) {
        if (flags.GetChanDesc() != nullptr) {
            status.KeepWorse(
                board.CalRequired(measures->GetChanConfUser(*flags.GetChanDesc()), &needed, MaxAgeSeconds));
        }
    } else if (user != nullptr) {
        for (int32_t index = 0; index < nbrDigChannels && needed == 0; ++index) {
            const TRcChanDesc* channel = board.GetDigChanDesc(index);
            if (channel != nullptr && user->GetLUVSetup().IsChannelValid(*channel)) {
                status.KeepWorse(
                    board.CalRequired(measures->GetChanConfUser(*channel), &needed, MaxAgeSeconds));
            }
        }
    }
    required = needed != 0;
    return status;
}

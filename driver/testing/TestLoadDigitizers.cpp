#include "TestLoadDigitizers.h"

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcBoardZkbus.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcInstrSetup.h"
#include "TRcZkbusSetup.h"

DDrStatus TestLoadDigitizers(TRcBoardZkbus& board, TRcInstrSetup* setup, TRcBoardConfA* conf,
                             DDrSettlingTime* settling, const TRcBoardDelay* delay,
                             TRcBoard::AfterLoadType* afterLoad)
{
    if (setup == nullptr || conf == nullptr || setup->GetTbSetup() == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcBoardDelay noDelay;
    const TRcZkbusSetup* zkbus = setup->GetZkbusSetup(board.GetBoardId());
    DDrSettlingTime longest;
    for (int32_t index = 0; TRcDigitizerCntrlA* digitizer = board.GetDigCntrl(index); ++index) {
        const TRcChannelSetup* channel =
            setup->GetSetupOfChannel_IntNb(board.GetBoardId(), digitizer->GetIndex());
        if (channel == nullptr || zkbus == nullptr) {
            continue;
        }
        longest |= digitizer->ConfigureForNewSetup(*channel, setup->GetLUVSetup(), *setup->GetTbSetup(),
                                                   *conf, nullptr, *zkbus, setup->GetTrigSetup(),
                                                   setup->GetAcqSetup(), delay != nullptr ? *delay : noDelay);
    }
    DDrStatus status(board.GetHW_Control()->Load("FullSetup"));
    board.LoadSimulatedSetup(*setup);
    if (settling != nullptr) {
        *settling |= longest;
    }
    if (afterLoad != nullptr) {
        *afterLoad = TRcBoard::AfterLoadNothing;
    }
    return status;
}

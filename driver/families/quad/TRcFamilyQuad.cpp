#include "TRcFamilyQuad.h"

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"
#include "DDrLogicDevFpgaBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcBoardBrisa.h"
#include "TRcBoardZkbus3.h"
#include "TRcDescBrisa.h"
#include "TRcInstrBrisa.h"
#include "TRcSimBoardBrisa.h"
#include "TRcSupportCntrl.h"

#include <algorithm>

namespace {

// The firmware of a Brisa board bounds the averager's record length; any
// other board offers no internal memory to it.
uint64_t BrisaFirmwareMemory(const TRcBoard& board, const TRcDescBoardA::AcqMode& mode)
{
    const auto* brisa = dynamic_cast<const TRcBoardBrisa*>(&board);
    return brisa != nullptr
               ? static_cast<uint64_t>(std::max<int64_t>(brisa->GetFirmwareInternalMemorySamples(mode), 0))
               : 0;
}

} // namespace

void TRcFamilyQuad::Register()
{
    DDrDescManager::RegisterKind(DescKindBrisa, &TRcDescBrisa::Make);
    DDrDeviceSim::RegisterSimBoard(DescKindBrisa, &TRcSimBoardBrisa::Make);
    TRcSupportCntrl::SetRegConf3Maker(&DDrLogicDevFpgaBrisa::Make);
    DDrBoardList::RegisterBoardFactory(TRcDescBrisa::BoardTypeBrisa, &TRcBoardBrisa::Make);
    DDrInstrList::RegisterInstrFactory(TRcDescBrisa::BoardTypeBrisa, &TRcInstrBrisa::Make);
    TRcBoardZkbus3::SetBoardConfHook(&TRcInstrBrisa::new_TRcBoardConf);
    TRcAveragerSetupBrisa::SetFirmwareMemoryHook(&BrisaFirmwareMemory);
}

#include "TRcAveragerCntrlA.h"

#include "DDrFpgaFirmwareGeneric.h"
#include "DDrLogicDevFpgaA.h"
#include "TRcBoardZkbus1.h"
#include "TRcSupportCntrl.h"

TRcAveragerCntrlA::TRcAveragerCntrlA(TRcBoardZkbus1* board) : board(board) {}

TRcAveragerCntrlA::~TRcAveragerCntrlA() = default;

DDrFpgaFirmwareGeneric* TRcAveragerCntrlA::AvgFPGA(int32_t i) const
{
    const TRcSupportCntrl* support = board != nullptr ? board->GetSupportCntrl() : nullptr;
    DDrLogicDevFpgaA* fpga = support != nullptr ? support->GetFPGA(0, i) : nullptr;
    return fpga != nullptr ? dynamic_cast<DDrFpgaFirmwareGeneric*>(fpga->GetFirmwareP()) : nullptr;
}

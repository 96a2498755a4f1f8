#include "TRcAveragerCntrlLikeHQ896Base.h"

#include "DDrFpgaFirmwareGeneric.h"
#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoardZkbus1.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcLUVSetup.h"
#include "TRcSupportCntrl.h"
#include "TRcTimebaseCntrlA.h"

#include <algorithm>

TRcAveragerCntrlLikeHQ896Base::TRcAveragerCntrlLikeHQ896Base(TRcBoardZkbus1* board, const TRcDesc& desc,
                                                             HW_Control* control)
    : TRcAveragerCntrlCommon(board, desc, control), digMuxFactor(desc.GetDigMuxFactor()),
      adcsPerSignal(samplesPerWord)
{}

bool TRcAveragerCntrlLikeHQ896Base::Ready() const
{
    if (!HasFpgas()) {
        return false;
    }
    for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
        if (AvgFPGA(fpga)->GetRegP(RegMemory2) == nullptr) {
            return false;
        }
    }
    return true;
}

void TRcAveragerCntrlLikeHQ896Base::ReadGeometry(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv)
{
    luv.GetChannelCombination(&convertersPerChannel, &usedChannelMask);
    adcsPerSignal = std::max(digMuxFactor * avg.GetADCsPerChan(), 1);
}

int32_t TRcAveragerCntrlLikeHQ896Base::ChannelFpga(const TRcChanDesc& chanDesc) const
{
    const int32_t fpga = convertersPerChannel == 2 ? 0 : chanDesc.GetIntChanNbr();
    return fpga >= 0 && fpga < nbrFpga ? fpga : -1;
}

void TRcAveragerCntrlLikeHQ896Base::SelectMemory(uint32_t value)
{
    const TRcSupportCntrl* support = board != nullptr ? board->GetSupportCntrl() : nullptr;
    if (HW_Reg32Bit* selector = support != nullptr ? support->GetMultiAccessReg() : nullptr) {
        control->XListAdd(*selector, HW_Control::WriteDev, value);
    }
}

int32_t TRcAveragerCntrlLikeHQ896Base::ReadRegister(int32_t fpga, int32_t number, uint32_t* value)
{
    control->XListAdd(Reg(fpga, number), HW_Control::ReadDev, 1);
    uint32_t result = 0;
    control->XListExe(&result, true);
    const DDrStatus& status = control->XListStatus();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    *value = result;
    return 0;
}

std::array<uint32_t, 3> TRcAveragerCntrlLikeHQ896Base::ClockWords(int32_t digitizer) const
{
    std::array<uint32_t, 3> words = BoardWords();
    if (digitizer != 0) {
        TRcDigitizerCntrlA* other = board != nullptr ? board->GetDigCntrl(digitizer) : nullptr;
        words[1] = other != nullptr ? static_cast<uint32_t>(other->GetTORCtrl(1)) : 0;
        words[2] = other != nullptr ? static_cast<uint32_t>(other->GetTORCtrl(2)) : 0;
    }
    return words;
}

int32_t TRcAveragerCntrlLikeHQ896Base::Value(const TRcAveragerSetupHQxxx& avg, int32_t channel,
                                             const char* name)
{
    int32_t value = 0;
    avg.GetAttribute(channel, name, &value, UTlVar::Status::Coherent);
    return value;
}

int32_t TRcAveragerCntrlLikeHQ896Base::HardwareValue(const TRcAveragerSetupHQxxx& avg, int32_t channel,
                                                     const char* name)
{
    int32_t value = 0;
    avg.GetAttributeHW(channel, name, &value);
    return value;
}

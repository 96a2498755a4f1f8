#include "TRcTempTreshChipCntrl.h"

#include "DDrDevice.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t TreshLevelAddress = 0xA80;
constexpr int32_t TreshCoarseStep = 8;
constexpr int32_t TreshCoarseEnd = 104;
constexpr int32_t TreshFineSteps = 9;
constexpr int32_t TreshWindowSteps = 7;
constexpr int32_t TreshSettleSleep = 100;
constexpr int32_t TreshLastCode = 255;
constexpr uint32_t TreshCodeShift = 20;

} // namespace

TRcTempTreshChipCntrl::TRcTempTreshChipCntrl(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                                             HW_Control* control, const Position& position)
    : TRcTempCntrlA(attrList, boardDesc, position), m_control(control),
      m_thresholdRegister(control, "Temperature Level", TreshLevelAddress)
{}

TRcTempTreshChipCntrl::~TRcTempTreshChipCntrl() = default;

void TRcTempTreshChipCntrl::AddToLoadLists(HW_Control* control)
{
    control->AddToList(&m_thresholdRegister, "Temperature");
}

DDrStatus TRcTempTreshChipCntrl::SetTemperatureThreshold(DDrDevice* device, int32_t degrees,
                                                         uint32_t* interruptStatus)
{
    if (device == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    if (interruptStatus == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    const auto code = static_cast<int64_t>(std::trunc(degrees * 2.5 + 7.0));
    uint32_t value = 0;
    if (code > TreshLastCode) {
        value = static_cast<uint32_t>(TreshLastCode) << TreshCodeShift;
    } else if (code > 0) {
        value = static_cast<uint32_t>(code) << TreshCodeShift;
    }
    m_thresholdRegister.SetVal(value);
    DDrStatus status(m_control->Load("Temperature"));
    device->SleepAWhile(TreshSettleSleep);
    status.KeepWorse(device->InterruptStatus(interruptStatus));
    return status;
}

long double TRcTempTreshChipCntrl::GetMainBoardTemperature(DDrDevice* device)
{
    uint32_t status = 0;
    const auto program = [&](int32_t degrees) {
        return SetTemperatureThreshold(device, degrees, &status).GetSeverity() <= 1;
    };
    int32_t coarse = 0;
    for (; coarse < TreshCoarseEnd; coarse += TreshCoarseStep) {
        if (!program(coarse)) {
            return NoTemperature;
        }
        if ((status & AboveBit) == 0) {
            break;
        }
    }
    const int32_t base = std::max(coarse - TreshCoarseStep, 0);
    int32_t fine = 0;
    for (; fine < TreshFineSteps; ++fine) {
        if (!program(base + fine)) {
            return NoTemperature;
        }
        if ((status & AboveBit) == 0) {
            break;
        }
    }
    const int32_t above = base + fine;
    int32_t window = 0;
    for (; window < TreshWindowSteps; ++window) {
        if (!program(above + window)) {
            return NoTemperature;
        }
        if ((status & WindowBit) != 0) {
            break;
        }
    }
    return static_cast<long double>(above + window / 2);
}

#include "TRcBoardSb1.h"

#include "DDrDevice.h"
#include "DDrLog.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcChannelCntrlA.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcLUVCntrl.h"
#include "TRcSupportCntrl.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcTriggerCntrlA.h"

namespace {

constexpr uint32_t InterruptFailed = 0xFFFFFFFF;

} // namespace

TRcBoardSb1::~TRcBoardSb1() = default;

TRcChannelCntrlA* TRcBoardSb1::GetChannelCntrl(int32_t index) const
{
    return index >= 0 && index < MaxChannelCntrls ? m_channels[static_cast<size_t>(index)].get() : nullptr;
}

DDrStatus TRcBoardSb1::LoadFullStart()
{
    DDrTRcInstr(GetDevice(), "LoadFullStart for start after full load\n");
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        timebase->SetAcqStartBit();
    }
    return GetHW_Control()->Load("Start");
}

DDrStatus TRcBoardSb1::LoadPartialAndStart(const TRcAcqSetup& acq)
{
    DDrTRcInstr(GetDevice(), "LoadPartialAndStart() for partial reload\n");
    for (int32_t index = 0; TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); ++index) {
        digitizer->ConfigureForSetupReload();
    }
    TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    if (timebase != nullptr) {
        timebase->ConfigureForSetupReload();
    }
    LoadPreviousProcessingSetup(acq);
    if (timebase != nullptr) {
        timebase->SetAcqStartBit();
    }
    return GetHW_Control()->Load("ReloadSetup");
}

void TRcBoardSb1::LoadPreviousProcessingSetup(const TRcAcqSetup&) {}

DDrStatus TRcBoardSb1::AcqStop()
{
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        timebase->SetAcqStopBit();
    }
    if (TRcDigitizerCntrlA* first = GetDigCntrl(0); first != nullptr) {
        first->SetAcqStopBit();
    }
    return GetHW_Control()->Load("Stop");
}

DDrStatus TRcBoardSb1::AcqRunning(bool* running)
{
    TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    if (timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = timebase->ReadAcqStatus();
    status.KeepWorse(timebase->IsAcquisitionRunning(running));
    return status;
}

DDrStatus TRcBoardSb1::AcqForceTrigger(const TRcAcqSetup&, int32_t hardwareLike, int32_t, int32_t)
{
    DDrStatus status;
    if (hardwareLike != 0) {
        if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
            HW_KeepLargerCode(status, timebase->ForceTriggerHWLike(0));
        }
        return status;
    }
    for (int32_t index = 0; TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); ++index) {
        digitizer->ForcedTriggerSet();
    }
    return GetHW_Control()->Load("ForcedTrigger");
}

DDrStatus TRcBoardSb1::WaitForAcqEndInterrupt(int32_t timeoutMs, uint32_t overloadMask)
{
    uint32_t interrupt = 0;
    DDrStatus status;
    HW_KeepLargerCode(status,
                      GetDevice().WaitForAcquisitionEnd(static_cast<uint32_t>(timeoutMs), &interrupt));
    if (status.GetCode() != 0) {
        return status;
    }
    if (interrupt == InterruptFailed) {
        return MORVANE_ERROR_IO_READ;
    }
    if ((interrupt & overloadMask) != 0) {
        return MORVANE_ERROR_OVERLOAD;
    }
    if ((interrupt & AcqTimeOutBit) != 0) {
        return MORVANE_ERROR_ACQ_TIMEOUT;
    }
    return DDrStatus();
}

DDrStatus TRcBoardSb1::RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM()
{
    if (TRcTriggerCntrlA* trigger = GetTrigCntrl(); trigger != nullptr) {
        trigger->RetrieveCPLDValues();
    }
    for (const auto& channel : m_channels) {
        if (channel) {
            channel->RetrieveCPLDValues();
        }
    }
    return DDrStatus();
}

void TRcBoardSb1::SetDMAPermission(bool dmaOff)
{
    GetDevice().SetDMAPermission(dmaOff ? DDrDevice::DMANever : DDrDevice::DMAFrom50Words, 0);
}

void TRcBoardSb1::AddPartsToLoadLists(HW_Control& control)
{
    GetLUVCntrl()->AddToLoadLists(&control);
    for (const auto& channel : m_channels) {
        if (channel) {
            channel->AddToLoadLists(&control);
        }
    }
    for (int32_t index = 0; TRcDigitizerCntrlA* digitizer = GetDigCntrl(index); ++index) {
        digitizer->AddToLoadLists(&control);
    }
    GetSupportCntrl()->AddToLoadLists(&control);
    GetTrigCntrl()->AddToLoadLists(&control);
    if (TRcTimebaseCntrlA* timebase = GetTimebaseCntrl(); timebase != nullptr) {
        timebase->AddToLoadLists(&control);
    }
    control.Read("Capabilities");
}

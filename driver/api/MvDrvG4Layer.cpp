#include "MvDrvG4Layer.h"

#include "DDrLog.h"
#include "GEnInstr.h"
#include "MvDrvFrame.h"
#include "MvStatusCodes.h"
#include "TRcTriggerSetup.h"

namespace {

int32_t IdOf(const MvDrvG4Instrument& instrument)
{
    return instrument.GetInstr()->GetId().GetId();
}

DDrStatus G4Logged(const DDrStatus& status)
{
    return DDrStatus(status.DDrLogApi_status());
}

} // namespace

DDrStatus MvDrvG4_GetNbrChannels(const MvDrvG4Instrument& instrument, int32_t* count)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_GetNbrChannels(0x%x,  0x%p)\n", id, static_cast<void*>(count));
    if (count == nullptr) {
        return G4Logged(VI_ERROR_PARAMETER2);
    }
    *count = instrument->GetNbrOfGenChannels();
    return DDrStatus();
}

DDrStatus MvDrvG4_GenDone(const MvDrvG4Instrument& instrument, uint16_t* done)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_GenDone(0x%x, 0x%p)\n", id, static_cast<void*>(done));
    if (done == nullptr) {
        return G4Logged(VI_ERROR_PARAMETER2);
    }
    bool running = false;
    const DDrStatus status = instrument->GenerationRunning(&running);
    *done = running ? 0 : 1;
    return G4Logged(status);
}

DDrStatus MvDrvG4_StartGeneration(const MvDrvG4Instrument& instrument)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_StartGeneration(0x%x)\n", id);
    return G4Logged(instrument->GenerationStart());
}

DDrStatus MvDrvG4_StopGeneration(const MvDrvG4Instrument& instrument)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_StopGeneration(0x%x)\n", id);
    return G4Logged(instrument->GenerationStop());
}

DDrStatus MvDrvG4_SendSoftwareTrigger(const MvDrvG4Instrument& instrument)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_SendSoftwareTrigger(0x%x)\n", id);
    return G4Logged(instrument->GenerationForceTrigger());
}

DDrStatus MvDrvG4_UpdateGeneration(const MvDrvG4Instrument& instrument)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_UpdateGeneration(0x%x)\n", id);
    bool running = false;
    DDrStatus status = instrument->GenerationRunning(&running);
    if (running) {
        status.KeepWorse(instrument->GenerationStop());
        status.KeepWorse(instrument->GenerationStart());
    }
    return G4Logged(status);
}

DDrStatus MvDrvG4_ConfigTrigClass(const MvDrvG4Instrument& instrument, int32_t trigClass,
                                  int32_t sourcePattern, int32_t validatePattern, int32_t holdType,
                                  double holdValue1, double holdValue2)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_ConfigTrigClass(0x%x, %d, %d, %d, %d, %f, %f)\n", id, trigClass, sourcePattern,
              validatePattern, holdType, holdValue1, holdValue2);
    TRcTriggerSetup* trigger = instrument->GetSetupOfTrigger();
    if (trigger == nullptr) {
        return G4Logged(MORVANE_ERROR_NOT_SUPPORTED);
    }
    trigger->SetTrigClass(0);
    trigger->SetTrigSrcPattern(static_cast<uint32_t>(sourcePattern));
    instrument->Update();
    if (trigger->GetTrigClass() != 0 ||
        trigger->GetTrigSourcePattern() != static_cast<uint32_t>(sourcePattern)) {
        return G4Logged(MORVANE_WARN_SETUP_ADAPTED);
    }
    return DDrStatus();
}

DDrStatus MvDrvG4_GetTrigClass(const MvDrvG4Instrument& instrument, int32_t* trigClass,
                               int32_t* sourcePattern, int32_t* validatePattern, int32_t* holdType,
                               double* holdValue1, double* holdValue2)
{
    const int32_t id = IdOf(instrument);
    DDrLogApi(id, "MvDrvG4_GetTrigClass(0x%x, 0x%p, 0x%p, 0x%p, 0x%p, 0x%p, 0x%p)\n", id,
              static_cast<void*>(trigClass), static_cast<void*>(sourcePattern),
              static_cast<void*>(validatePattern), static_cast<void*>(holdType),
              static_cast<void*>(holdValue1), static_cast<void*>(holdValue2));
    const DDrStatus refused = MvDrvFrame::FirstNull(
        {trigClass, sourcePattern, validatePattern, holdType, holdValue1, holdValue2}, 2);
    if (refused.GetCode() != 0) {
        return G4Logged(refused);
    }
    const TRcTriggerSetup* trigger = instrument->GetSetupOfTrigger();
    if (trigger == nullptr) {
        return G4Logged(MORVANE_ERROR_NOT_SUPPORTED);
    }
    *trigClass = trigger->GetTrigClass();
    *sourcePattern = static_cast<int32_t>(trigger->GetTrigSourcePattern());
    *validatePattern = 0;
    *holdType = 0;
    *holdValue1 = 0.0;
    *holdValue2 = 0.0;
    return DDrStatus();
}

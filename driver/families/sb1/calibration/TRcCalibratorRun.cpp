#include "TRcCalibratorRun.h"

#include "DDrCalProgress.h"
#include "MvStatusCodes.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"

namespace {

constexpr int32_t calRunAutoType = 5;

} // namespace

DDrStatus TRcCalibratorRun::Guarded(DDrCalProgress& progress, TRcCalibratorMeasuresA& measures,
                                    TRcCalStatus& status, bool cancelTest,
                                    const std::function<TRcCalStatus()>& run)
{
    if (cancelTest && progress.IsCalibrateCancel())
        return MORVANE_ERROR_OPERATION_CANCELLED;
    measures.SetReadyForCal();
    status |= run();
    measures.SetReadyForAqc(status);
    return Answer(status);
}

DDrStatus TRcCalibratorRun::Answer(const TRcCalStatus& status)
{
    // A measure the device did not answer failed for the device's error:
    // answered as a failed calibration, which the simulated modules and the
    // boards that hide their failures take for success, the refused request
    // would go unheard.
    DDrStatus answer = status.GetDDrStatus();
    const DDrStatus& device = status.GetDriverStatus();
    if (answer.GetCode() == MORVANE_ERROR_CALIBRATION_FAILED &&
        device.GetSeverity() >= answer.GetSeverity()) {
        answer = device;
    }
    return answer;
}

void TRcCalibratorRun::ShowUnlessAuto(const TRcCalFlags& flags, DDrCalProgress& progress)
{
    if (flags.GetType() != calRunAutoType)
        progress.Show();
}

MvPath TRcCalibratorRun::UserPath(const TRcCalibratorMeasuresA& measures)
{
    const TRcInstrSetup* user = measures.GetUserSetupP();
    return user != nullptr ? user->GetLUVSetup().GetPath() : 0;
}

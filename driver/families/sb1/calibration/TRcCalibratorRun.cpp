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
    return status.GetDDrStatus();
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

#include "TRcInstrReadGLT.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"
#include "TRcReadParams.h"
#include "TRcTbSetup.h"

namespace {

constexpr UTlVar::Status GltReadLoaded = UTlVar::Status::Saved;

} // namespace

TRcInstrReadGLT::~TRcInstrReadGLT() = default;

DDrStatus TRcInstrReadGLT::CheckMemSettings(TRcReadParams& params)
{
    DDrStatus status = TRcInstrReadStd::CheckMemSettings(params);
    const TRcTbSetup* tb = params.setup->GetTbSetup();
    if (!GoesOn(status) || tb == nullptr ||
        params.setup->GetAcqSetup().GetAcqMode(GltReadLoaded) != TRcDescBoardA::AcqQW1066) {
        return status;
    }
    // The single FIFO acquisition starts on the trigger, yet a read of the
    // FIFOs ends at the record's end: one past it is cut to it with the
    // warning, as where the acquisition does not start on the trigger,
    // rather than answered with the FIFOs' words behind the record.
    MvReadParameters& request = params.request;
    const int64_t samples = tb->GetMemSamples(GltReadLoaded);
    if (int64_t{request.firstSample} + request.nbrSamplesPerSeg > samples) {
        request.nbrSamplesPerSeg = static_cast<int32_t>(samples - request.firstSample);
        status.KeepWorse(MORVANE_WARN_READPARA_NBRSAMP_ADAPTED);
    }
    return status;
}

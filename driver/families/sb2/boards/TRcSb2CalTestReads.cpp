#include "TRcSb2CalTestReads.h"

#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayMap.h"
#include "TRcCalDescKX858.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorSampEffFir.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcDesc.h"
#include "TRcLUVCntrl.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlLikeKX858.h"
#include "TRcTriggerCntrlA.h"

#include <cmath>

namespace sb2caltestreads {

enum CalParam : int32_t
{
    ParamOffset = 0,
    ParamMasterGain = 1,
    ParamAdcFirst = 2,
    ParamDelay = 4,
    ParamInterval = 5,
    ParamTriggerFirst = 6,
    ParamTriggerLast = 9,
    ParamSampEfficiency = 10,
};

constexpr double IntervalTolerance = 1e-20;
constexpr double SampEffTestFrequency = 8e9;
constexpr int32_t CurveDelay = 0;
constexpr int32_t CurveCurrentDelays = 1;

// Raises the status to the code when the code is the larger.
void Raise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = DDrStatus(code);
    }
}

// Runs the read on the calibration setup's requested combination and puts
// the setup's own back however the read ends, an exception (out of memory)
// included: the instrument's copy of the user's settings into the
// calibration setup leaves the combination, and every later calibration
// would run on the one left.
template <typename Read>
DDrStatus OnCombination(TRcLUVSetup& luv, int32_t combination1, int32_t combination2, Read read)
{
    int32_t savedConverters = 0;
    int32_t savedMask = 0;
    luv.GetChannelCombination(&savedConverters, &savedMask);
    const auto putBack = [&] {
        luv.SetChannelCombination(savedConverters, savedMask);
        luv.Update();
    };
    DDrStatus status;
    try {
        luv.SetChannelCombination(combination1, combination2);
        status = read();
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return status;
}

} // namespace sb2caltestreads

DDrStatus TRcSb2CalTestReads::TestCalParam(const Parts& parts, const TRcChanDesc& channel, int32_t param,
                                           MvFixedFS fullScale, MvBandWidthLimit bandwidth, int32_t p6,
                                           int32_t combination1, int32_t combination2, int32_t adc,
                                           double interval, int32_t p11, int32_t p12, int32_t* out,
                                           double* outValue)
{
    TRcLUVSetup* luv = parts.measures != nullptr ? parts.measures->GetLUVSetup() : nullptr;
    TRcTbSetup* tb = parts.measures != nullptr ? parts.measures->GetTimeBaseSetup() : nullptr;
    if (luv == nullptr || tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return sb2caltestreads::OnCombination(*luv, combination1, combination2, [&] {
        tb->SetIntCkSampInterval(interval);
        parts.measures->Update(false);
        return ReadCalParam(parts, channel, param, fullScale, bandwidth, p6, adc, interval, p11, p12, out,
                            outValue);
    });
}

DDrStatus TRcSb2CalTestReads::ReadCalParam(const Parts& parts, const TRcChanDesc& channel, int32_t param,
                                           MvFixedFS fullScale, MvBandWidthLimit bandwidth, int32_t p6,
                                           int32_t adc, double interval, int32_t p11, int32_t p12,
                                           int32_t* out, double* outValue)
{
    using namespace sb2caltestreads;
    TRcCalibratorMeasuresA& measures = *parts.measures;
    const int32_t channels = parts.desc.GetNbrOfDigChannels();
    const TRcChanDesc* target = &channel;
    if (param >= ParamAdcFirst && param <= ParamDelay) {
        const int32_t number =
            TRcLUVCntrl::GetChannelFromADC(parts.desc, measures.GetLUVSetup()->GetPath(), adc);
        if (number < 0 || number >= channels) {
            return MORVANE_ERROR_PARAMETER10;
        }
        target = parts.board.GetDigChanDesc(number);
    }
    const TRcChanConf conf = measures.GetChanConfCal(*target);
    DDrStatus status;
    if ((param == ParamOffset || param == ParamMasterGain) && channel.GetUserChanNbr() >= 0 &&
        conf.nbrAdc <= 0) {
        Raise(status, MORVANE_ERROR_PARAMETER9);
    }
    if (param >= ParamOffset && param < ParamDelay) {
        if (!measures.IsCalFreqValid(conf, parts.calDesc, interval)) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        status.KeepWorse(parts.adcMap->TestCalParam(*target, conf, param, fullScale, bandwidth, adc, out));
        return status;
    }
    if (param == ParamDelay) {
        if (!measures.IsCalFreqValid(conf, parts.calDesc, interval) || conf.delayCase <= 0) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        status.KeepWorse(parts.delayMap->TestCalParam(conf, param, adc, out));
        return status;
    }
    if (param == ParamInterval) {
        TRcTbSetup& tb = *measures.GetTimeBaseSetup();
        tb.SetIntCkSampInterval(interval);
        measures.Update(false);
        if (std::fabs(tb.GetSampInterval(UTlVar::Status::Coherent) - interval) > IntervalTolerance) {
            Raise(status, MORVANE_ERROR_SETUP_NOT_AVAILABLE);
            return status;
        }
        if (outValue == nullptr) {
            return MORVANE_ERROR_PARAMETER14;
        }
        *outValue = conf.adcSampleRate > 0.0 ? 1.0 / conf.adcSampleRate : 0.0;
        return status;
    }
    if (param >= ParamTriggerFirst && param <= ParamTriggerLast) {
        const int32_t number = channel.GetIntChanNbr();
        TRcTriggerCntrlA* trigger = number < 0 ? parts.trigger : nullptr;
        TRcChannelCntrlA* control = number >= 0 ? parts.board.GetChannelCntrl(number) : nullptr;
        if (trigger != nullptr) {
            status.KeepWorse(
                trigger->TestCalParam(conf, param, fullScale, bandwidth, p6, adc, p11, p12, out, outValue));
        } else if (control != nullptr && number < channels) {
            status.KeepWorse(
                control->TestCalParam(conf, param, fullScale, bandwidth, p6, adc, p11, p12, out, outValue));
        } else {
            Raise(status, MORVANE_ERROR_SETUP_NOT_AVAILABLE);
        }
        return status;
    }
    if (param == ParamSampEfficiency) {
        if (out == nullptr) {
            return MORVANE_ERROR_PARAMETER13;
        }
        *out = parts.sampEff->GetCorrADCSampEff(conf.path, adc, SampEffTestFrequency);
    }
    return status;
}

DDrStatus TRcSb2CalTestReads::TestCalCurve(const Parts& parts, const TRcChanDesc& channel, int32_t mode,
                                           int32_t combination1, int32_t combination2, int32_t p9, double p10,
                                           int32_t p13, double p14, double p15, double* outA, double* outB)
{
    using namespace sb2caltestreads;
    if (channel.GetIntChanNbr() < 0 || channel.GetIntChanNbr() >= parts.desc.GetNbrOfDigChannels()) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    TRcLUVSetup* luv = parts.measures != nullptr ? parts.measures->GetLUVSetup() : nullptr;
    TRcTbSetup* tb = parts.measures != nullptr ? parts.measures->GetTimeBaseSetup() : nullptr;
    if (luv == nullptr || tb == nullptr || parts.timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return OnCombination(*luv, combination1, combination2, [&] {
        luv->SetStartStop(false);
        luv->Update();
        const MvPath path = luv->GetPath();
        tb->SetClockState(MvCkInternal, true);
        tb->SetMemSegments(1);
        tb->Update(false);
        DDrStatus status;
        switch (mode) {
        case CurveDelay:
            status.KeepWorse(parts.timebase->TestDelayCurve(*parts.measures, channel, path, p9, p10, p13, p14,
                                                            p15, outA, outB));
            break;
        case CurveCurrentDelays:
            status.KeepWorse(
                parts.timebase->TestCurrentDelays(*parts.measures, channel, path, p10, p13, outA, outB));
            break;
        default:
            Raise(status, VI_ERROR_PARAMETER3);
            break;
        }
        return status;
    });
}

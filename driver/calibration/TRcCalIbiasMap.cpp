#include "TRcCalIbiasMap.h"

#include "TRcCalDescA.h"
#include "TRcCalTimers.h"

TRcCalIbiasMap::TRcCalIbiasMap(DDrPartList&, const TRcCal::Id& id, TRcCalTimers& timers,
                               const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc)
    : TRcCalAdcKeyedMap(id, boardDesc), m_timers(timers), m_calDesc(calDesc)
{}

TRcCalIbiasMap::~TRcCalIbiasMap() = default;

std::unique_ptr<TRcCalibratorIBias> TRcCalIbiasMap::new_TRcCalibratorIBias() const
{
    return std::make_unique<TRcCalibratorIBias>(m_timers.Get(TRcCalTimers::TimerIBias), m_calDesc.GetIbias(),
                                                AdcCodes());
}

std::unique_ptr<TRcCalibratorIBias> TRcCalIbiasMap::NewCalibrator(const TRcCalAdcIndex&) const
{
    return new_TRcCalibratorIBias();
}

TRcCalStatus TRcCalIbiasMap::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                       TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                       int32_t stepIndex, double temperature, DDrCalProgress&)
{
    TRcChanConf conf;
    TRcCalibratorIBias* calibrator = StepCalibrator(measures, setup, conf);
    if (calibrator == nullptr)
        return TRcCalStatus(TRcCalStatus::CalNotSupported);
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    return calibrator->Calibrate(measures, conf, logFile, flags, temperature, stepIndex, result);
}

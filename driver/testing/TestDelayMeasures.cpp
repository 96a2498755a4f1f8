#include "TestDelayMeasures.h"

#include "TRcChanConf.h"

double TestDelayMeasures::SkewPs(int32_t adc) const
{
    const auto skew = skewPs.find(adc);
    const double atReference = skew != skewPs.end() ? skew->second : 0.0;
    return atReference + psPerCode * (code(adc) - referenceCode);
}

TRcCalStatus TestDelayMeasures::ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                                    const TRcCalFlags&, int32_t, UTlLogFile*)
{
    ++phaseReads;
    const double periodPs = 1e12 / conf.adcSampleRate;
    for (int32_t pass = 0; pass <= shifts; ++pass) {
        for (int32_t j = 0; j < conf.nbrAdc; ++j) {
            delays[pass * conf.nbrTor + conf.adcPosInTrace[j]] =
                static_cast<double>(j) / conf.nbrAdc + SkewPs(conf.adcPosOnBoard[j]) / periodPs;
        }
    }
    return TRcCalStatus(TRcCalStatus::CalSucceed);
}

TRcCalStatus TestDelayMeasures::ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays,
                                                           const TRcCalFlags&, int32_t, UTlLogFile*)
{
    ++sineFitReads;
    for (int32_t j = 0; j < conf.nbrAdc; ++j) {
        delays[conf.adcPosInTrace[j]] = SkewPs(conf.adcPosOnBoard[j]) * 1e-12;
    }
    return sineFitVerdict;
}

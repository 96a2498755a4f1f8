#include "TestSigmaPlant.h"

#include "TRcChanConf.h"

double TestSigmaPlant::Sigma(const Adc& adc, int32_t dacCode) const
{
    if (adc.atCode0 == 0.0)
        return 0.0;
    if (dacCode <= adc.knee)
        return adc.atCode0 - slope * dacCode;
    return adc.atCode0 - slope * adc.knee + rise * (dacCode - adc.knee);
}

TRcCalStatus TestSigmaPlant::ReadTraceMultiSigma(const TRcChanConf& conf, double* means, double* sdevs,
                                                 const char*, int32_t acqNbr, const TRcCalFlags&, UTlLogFile*)
{
    if (reads++ >= cancelAt)
        return TRcCalStatus::CalCancelled;
    acquisitions.push_back(acqNbr);
    for (int32_t i = 0; i < conf.nbrAdc && i < TRcChanConf::MaxAdcs; ++i) {
        const int32_t board = conf.adcPosOnBoard[i];
        const int32_t trace = conf.adcPosInTrace[i];
        means[trace] = 0.0;
        sdevs[trace] = acqNbr == -1 ? referenceSdev : Sigma(adcs[board], code(conf.path, board));
    }
    return TRcCalStatus::CalSucceed;
}

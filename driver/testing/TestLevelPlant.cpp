#include "TestLevelPlant.h"

#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"

namespace {

constexpr int32_t RelativeMidCode = 128;

} // namespace

void TestLevelPlant::Interleave(TRcChanConf& conf, double adcRate, int32_t n)
{
    conf.intChan = 0;
    conf.adcSampleRate = adcRate;
    conf.nbrAdc = n;
    conf.nbrTor = n;
    for (int32_t j = 0; j < n && j < TRcChanConf::MaxAdcs; ++j) {
        conf.adcPosOnBoard[j] = j;
        conf.adcPosInTrace[j] = j;
    }
}

TRcCalStatus TestLevelPlant::ReadTraceMultiAverage(const TRcChanConf& conf, double* means, const char*,
                                                   int32_t acqNbr, const TRcCalFlags&, UTlLogFile*)
{
    if (failAfterReads >= 0 && static_cast<int32_t>(reads.size()) >= failAfterReads)
        return TRcCalStatus::CalCancelled;
    reads.push_back(acqNbr);
    const TRcChanDesc& channel = *GetDigChanDesc(conf.intChan);
    const double level = -channel.GetDigSetupCalP()->GetOffset() / GetChannelFullScale(channel);
    const double common = (offsetTarget - offsetCode()) * offsetLsbPerCode;
    for (int32_t j = 0; j < conf.nbrAdc && j < TRcChanConf::MaxAdcs; ++j) {
        const int32_t adc = conf.adcPosOnBoard[j];
        const auto slot = static_cast<size_t>(adc);
        const double gain = 1.0 + (adcGainCode(adc) - adcGainTarget[slot]) * gainPerCode;
        means[conf.adcPosInTrace[j]] = level * adcFullScaleLsb * gain + common + adcMidShift[slot] +
                                       (adcRelativeCode(adc) - RelativeMidCode) * relativeLsbPerCode;
    }
    return TRcCalStatus::CalSucceed;
}

TRcCalStatus TestLevelPlant::ReadTraceAverage(const TRcChanConf&, double* mean, double* spread,
                                              ADCAverageTraceType position, const char*, const TRcCalFlags&,
                                              int32_t acqNbr, UTlLogFile*)
{
    if (failAfterReads >= 0 && static_cast<int32_t>(reads.size()) >= failAfterReads)
        return TRcCalStatus::CalCancelled;
    reads.push_back(acqNbr);
    *spread = sdev;
    const auto level = [this] {
        const TRcChanDesc& channel = *GetDigChanDesc(0);
        // The setup holds the offset with the input's sign.
        return -channel.GetDigSetupCalP()->GetOffset() / GetChannelFullScale(channel);
    };
    if (gainCode && position == gainPosition) {
        const double gain = 1.0 + (gainCode() - gainTargetCode) * gainPerCode;
        *mean = level() * adcFullScaleLsb * gain;
        *spread = sdev * gain;
    } else if (gainCode && referenceAtLevel && position == 0)
        *mean = level() * adcFullScaleLsb;
    else if (position == AllPositions)
        *mean = (offsetTarget - offsetCode()) * offsetLsbPerCode;
    else if (position == 0)
        *mean = masterMean;
    else
        *mean = masterMean + slaveShift + (relativeCode() - RelativeMidCode) * relativeLsbPerCode;
    return TRcCalStatus::CalSucceed;
}

#include "TestLevelPlant.h"

#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"

namespace {

constexpr int32_t RelativeMidCode = 128;

} // namespace

TRcCalStatus TestLevelPlant::ReadTraceAverage(const TRcChanConf&, double* mean, double* spread,
                                              ADCAverageTraceType position, const char*, const TRcCalFlags&,
                                              int32_t acqNbr, UTlLogFile*)
{
    if (failAfterReads >= 0 && static_cast<int32_t>(reads.size()) >= failAfterReads)
        return TRcCalStatus::CalCancelled;
    reads.push_back(acqNbr);
    if (gainCode && position == gainPosition) {
        const TRcChanDesc& channel = *GetDigChanDesc(0);
        // The setup holds the offset with the input's sign.
        const double level = -channel.GetDigSetupCalP()->GetOffset() / GetChannelFullScale(channel);
        *mean = level * adcFullScaleLsb * (1.0 + (gainCode() - gainTargetCode) * gainPerCode);
    } else if (position == AllPositions)
        *mean = (offsetTarget - offsetCode()) * offsetLsbPerCode;
    else if (position == 0)
        *mean = masterMean;
    else
        *mean = masterMean + slaveShift + (relativeCode() - RelativeMidCode) * relativeLsbPerCode;
    *spread = sdev;
    return TRcCalStatus::CalSucceed;
}

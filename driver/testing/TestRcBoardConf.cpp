#include "TestRcBoardConf.h"

#include <algorithm>
#include <iterator>

#include "DDrStatus.h"

DDrStatus TestRcBoardConf::PrepareBoardConf(const TRcLUVSetup&, const TRcTbSetup& tbSetup,
                                            const TRcTriggerSetup&, const TRcAcqSetup&)
{
    ++prepareCount;
    if (delayCaseRule)
        values.delayCase = delayCaseRule(tbSetup);
    SetIsValid();
    return DDrStatus();
}

DDrStatus TestRcBoardConf::RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup,
                                          int32_t banks, int32_t segments, double maxInterChannelDelay,
                                          const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                                          uint64_t* realNbrSamples, uint64_t* nbrStopGroups,
                                          uint64_t* nbrReservedGroups, uint64_t* maxNomSamples) const
{
    lastRealNbrSamples = {nominalSamples, sampInterval,         acqGroup,   banks,
                          segments,       maxInterChannelDelay, memoryUsage};
    ++realNbrSamplesCount;
    std::array<uint64_t, 5> answers{};
    std::copy(std::begin(values.realSamples), std::end(values.realSamples), answers.begin());
    if (realNbrSamplesRule) {
        answers = realNbrSamplesRule(lastRealNbrSamples);
    }
    uint64_t* const results[] = {nbrGroups, realNbrSamples, nbrStopGroups, nbrReservedGroups, maxNomSamples};
    for (std::size_t index = 0; index < std::size(results); ++index) {
        if (results[index] != nullptr) {
            *results[index] = answers[index];
        }
    }
    return DDrStatus();
}

void TestRcBoardConf::SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status)
{
    isCalibrationConfig = isCalibration;
    interleaveStatus = status;
}

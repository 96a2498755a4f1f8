#include "TestRcBoardConf.h"

#include "DDrStatus.h"

DDrStatus TestRcBoardConf::PrepareBoardConf(const TRcLUVSetup&, const TRcTbSetup&, const TRcTriggerSetup&,
                                            const TRcAcqSetup&)
{
    ++prepareCount;
    SetIsValid();
    return DDrStatus();
}

DDrStatus TestRcBoardConf::RealNbrSamples(uint64_t, double, int32_t, int32_t, int32_t, double,
                                          const TRcTbSetup::MemoryUsage&, uint64_t* nbrGroups,
                                          uint64_t* realNbrSamples, uint64_t* nbrStopGroups,
                                          uint64_t* nbrReservedGroups, uint64_t* maxNomSamples) const
{
    uint64_t* const results[] = {nbrGroups, realNbrSamples, nbrStopGroups, nbrReservedGroups, maxNomSamples};
    for (std::size_t index = 0; index < std::size(results); ++index) {
        if (results[index] != nullptr) {
            *results[index] = values.realSamples[index];
        }
    }
    return DDrStatus();
}

void TestRcBoardConf::SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status)
{
    isCalibrationConfig = isCalibration;
    interleaveStatus = status;
}

#include "TRcCalDescBrisa.h"

namespace {

constexpr MvCalImpIndex CalDescBrisa1MOhm = 1;

} // namespace

TRcCalDescBrisa::TRcCalDescBrisa(int32_t calConstants) : m_revision(calConstants >= 1 ? 1 : 0) {}

int32_t TRcCalDescBrisa::Column(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex)
{
    if (impIndex != CalDescBrisa1MOhm) {
        return 2;
    }
    if (fullScale < 14) {
        return 0;
    }
    return fullScale <= 17 ? 1 : 2;
}

TRcCalibratorOffset::CalConstants TRcCalDescBrisa::GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                                     const MvCalImpIndex& impIndex) const
{
    static constexpr TRcCalibratorOffset::CalConstants revision1[] = {12, 12, 11};
    static constexpr TRcCalibratorOffset::CalConstants revision0[] = {7, 6, 5};
    return (m_revision == 1 ? revision1 : revision0)[Column(fullScale, impIndex)];
}

TRcCalibratorOffsetRelative::CalConstants TRcCalDescBrisa::GetRelativeOffset(const MvFixedFS&,
                                                                             const MvCalImpIndex&) const
{
    return 11;
}

TRcCalibratorGain::CalConstants TRcCalDescBrisa::GetGainMaster(const MvFixedFS& fullScale,
                                                               const MvCalImpIndex& impIndex) const
{
    static constexpr TRcCalibratorGain::CalConstants sets[] = {37, 36, 35};
    return sets[Column(fullScale, impIndex)];
}

TRcCalibratorGain::CalConstants TRcCalDescBrisa::GetGainSlave(const MvFixedFS& fullScale,
                                                              const MvCalImpIndex& impIndex) const
{
    static constexpr TRcCalibratorGain::CalConstants sets[] = {40, 39, 38};
    return sets[Column(fullScale, impIndex)];
}

void TRcCalDescBrisa::GetTDCFrequencies(std::set<double>& frequencies) const
{
    frequencies.insert({1e9, 2e9});
}

const std::set<double>& TRcCalDescBrisa::GetCalibrationFrequencies(const MvPath& path, Freq) const
{
    static const std::set<double> interleaved{2e9, 4e9};
    static const std::set<double> single{1e9, 2e9};
    return path == 1 || path == 2 ? interleaved : single;
}

int32_t TRcCalDescBrisa::GetNbrPoints(const MvCalImpIndex& impIndex) const
{
    return impIndex == 0 ? 20000 : 40000;
}

bool TRcCalDescBrisa::GetIsPointsXNbrADCS(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const
{
    return impIndex == CalDescBrisa1MOhm && fullScale < 18;
}

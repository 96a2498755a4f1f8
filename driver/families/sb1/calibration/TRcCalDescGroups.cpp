#include "TRcCalDescGroups.h"

#include "TRcCalibratorMeasuresA.h"
#include "TRcDescBoardA.h"

#include <algorithm>

namespace {

constexpr MvCalImpIndex calDescGroupsOneMegOhm = 1;
constexpr MvCalImpIndex calDescGroupsFiftyOhm = 0;
// On the 1 MOhm input, full scales below this one use group 3, up to the
// next group 2.
constexpr MvFixedFS calDescGroupsGroup2From = 14;
constexpr MvFixedFS calDescGroupsGroup2UpTo = 17;

} // namespace

const std::set<double> TRcCalDescGroups::s_noFrequencies;

TRcCalDescGroups::TRcCalDescGroups() = default;

TRcCalDescGroups::TRcCalDescGroups(const Group& group1, const Group& group2, const Group& group3,
                                   const double* frequencyTable, int32_t frequencyCount, int32_t nbrPoints,
                                   int32_t nbrPointsImp0)
    : m_group1(group1), m_group2(group2), m_group3(group3), m_frequencyTable(frequencyTable),
      m_frequencyCount(frequencyTable != nullptr ? std::max(frequencyCount, 0) : 0), m_nbrPoints(nbrPoints),
      m_nbrPointsImp0(nbrPointsImp0)
{}

TRcCalDescGroups::~TRcCalDescGroups() = default;

void TRcCalDescGroups::AssignGroups(const TRcCalDescGroups& other)
{
    m_group1 = other.m_group1;
    m_group2 = other.m_group2;
    m_group3 = other.m_group3;
    m_frequencyTable = other.m_frequencyTable;
    m_frequencyCount = other.m_frequencyCount;
    m_nbrPoints = other.m_nbrPoints;
    m_nbrPointsImp0 = other.m_nbrPointsImp0;
    m_frequencyLists = other.m_frequencyLists;
}

const TRcCalDescGroups::Group& TRcCalDescGroups::GroupOf(const MvFixedFS& fullScale,
                                                         const MvCalImpIndex& impIndex) const
{
    if (impIndex != calDescGroupsOneMegOhm || fullScale > calDescGroupsGroup2UpTo)
        return m_group1;
    return fullScale < calDescGroupsGroup2From ? m_group3 : m_group2;
}

TRcCalibratorOffset::CalConstants TRcCalDescGroups::GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                                      const MvCalImpIndex& impIndex) const
{
    return GroupOf(fullScale, impIndex).offset;
}

TRcCalibratorOffsetRelative::CalConstants
TRcCalDescGroups::GetRelativeOffset(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const
{
    return GroupOf(fullScale, impIndex).relativeOffset;
}

TRcCalibratorGain::CalConstants TRcCalDescGroups::GetGainMaster(const MvFixedFS& fullScale,
                                                                const MvCalImpIndex& impIndex) const
{
    return GroupOf(fullScale, impIndex).gainMaster;
}

TRcCalibratorGain::CalConstants TRcCalDescGroups::GetGainSlave(const MvFixedFS& fullScale,
                                                               const MvCalImpIndex& impIndex) const
{
    return GroupOf(fullScale, impIndex).gainSlave;
}

const std::set<double>& TRcCalDescGroups::GetCalibrationFrequencies(const MvPath& path, Freq kind) const
{
    if (kind != FreqGainOffsetResync && kind != FreqDelaySampEff)
        return s_noFrequencies;
    const FrequencyLists& lists = m_frequencyLists[static_cast<size_t>(kind)];
    const auto found = lists.find(path);
    return found != lists.end() ? found->second : s_noFrequencies;
}

int32_t TRcCalDescGroups::GetNbrPoints(const MvCalImpIndex& impIndex) const
{
    return impIndex == calDescGroupsFiftyOhm ? m_nbrPointsImp0 : m_nbrPoints;
}

bool TRcCalDescGroups::GetIsPointsXNbrADCS(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const
{
    return impIndex == calDescGroupsOneMegOhm && fullScale <= calDescGroupsGroup2UpTo;
}

void TRcCalDescGroups::BuildCalFrequecyLists(TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc)
{
    const std::set<double> candidates(m_frequencyTable, m_frequencyTable + m_frequencyCount);
    for (MvPath path = 0; path < boardDesc.GetNbrPath(); ++path) {
        measures.SetPath(path);
        measures.Update(true);
        m_frequencyLists[FreqGainOffsetResync][path] =
            measures.RemoveInvalidFreq(candidates, TRcCalibratorMeasuresA::FreqFilterNone);
        m_frequencyLists[FreqDelaySampEff][path] =
            measures.RemoveInvalidFreq(candidates, TRcCalibratorMeasuresA::FreqFilterDelayCase);
    }
}

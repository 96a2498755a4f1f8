#pragma once

#include "TRcCalDescA.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>

class TRcCalibratorMeasuresA;
class TRcDescBoardA;

// What the calibration descriptions of the KX823 and KX858 families share:
// the offset and gain constant sets in three groups of full scales and
// impedances, the points of a measure per impedance, and the frequency
// lists each path is calibrated at, kept from a table of candidates.
class TRcCalDescGroups : public TRcCalDescA
{
public:
    // The offset, relative-offset and gain constant sets of one range of
    // full scales and impedances.
    struct Group
    {
        TRcCalibratorOffset::CalConstants offset;
        TRcCalibratorOffsetRelative::CalConstants relativeOffset;
        TRcCalibratorGain::CalConstants gainMaster;
        TRcCalibratorGain::CalConstants gainSlave;
    };

    ~TRcCalDescGroups() override;

    // Group 2 serves the 1 MOhm full scales 14 to 17, group 3 those below,
    // group 1 every other case.
    TRcCalibratorOffset::CalConstants GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                        const MvCalImpIndex& impIndex) const override;
    TRcCalibratorOffsetRelative::CalConstants GetRelativeOffset(const MvFixedFS& fullScale,
                                                                const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainMaster(const MvFixedFS& fullScale,
                                                  const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainSlave(const MvFixedFS& fullScale,
                                                 const MvCalImpIndex& impIndex) const override;
    // Empty for a path whose lists were not built and for any other kind.
    const std::set<double>& GetCalibrationFrequencies(const MvPath& path, Freq kind) const override;
    // The 50 Ohm count for impedance index 0, the other for every other.
    int32_t GetNbrPoints(const MvCalImpIndex& impIndex) const override;
    bool GetIsPointsXNbrADCS(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const override;

    // For every path of the board: list 0 keeps the table's frequencies the
    // calibration time base runs at on that path, list 1 those of them with
    // a delay case of 1 or more. Lists built before are replaced.
    void BuildCalFrequecyLists(TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc);

protected:
    TRcCalDescGroups();
    TRcCalDescGroups(const Group& group1, const Group& group2, const Group& group3,
                     const double* frequencyTable, int32_t frequencyCount, int32_t nbrPoints,
                     int32_t nbrPointsImp0);
    // The copy of the descriptions built from a type.
    void AssignGroups(const TRcCalDescGroups& other);

private:
    using FrequencyLists = std::map<MvPath, std::set<double>>;
    static constexpr int32_t NbrFrequencyLists = 2;

    const Group& GroupOf(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const;

    static const std::set<double> s_noFrequencies;

    Group m_group1{};
    Group m_group2{};
    Group m_group3{};
    const double* m_frequencyTable = nullptr;
    int32_t m_frequencyCount = 0;
    int32_t m_nbrPoints = 0;
    int32_t m_nbrPointsImp0 = 0;
    std::array<FrequencyLists, NbrFrequencyLists> m_frequencyLists;
};

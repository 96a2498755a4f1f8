#pragma once

#include "TRcCalDescA.h"
#include "TRcCalibratorTDC.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>

class TRcCalibratorMeasuresA;
class TRcDescBoardA;

// The calibration description of the KX823-family boards: the constant sets
// of their elementary calibrators, chosen by one of twelve calibration
// types, the frequencies each path is calibrated at, the calibrations a type
// skips and the numbers the calibration framework asks for. A board keeps a
// copy of its type's description and fills its frequency lists once it
// knows the frequencies its time base runs at.
class TRcCalDescKX823A : public TRcCalDescA
{
public:
    // 0 to 11; other values are clamped into that range.
    using CalType = int32_t;
    using TdcResynchConstants = int32_t;

    static constexpr CalType NbrCalTypes = 12;

    // The offset, relative-offset and gain constant sets of one range of
    // full scales and impedances.
    struct Group
    {
        TRcCalibratorOffset::CalConstants offset;
        TRcCalibratorOffsetRelative::CalConstants relativeOffset;
        TRcCalibratorGain::CalConstants gainMaster;
        TRcCalibratorGain::CalConstants gainSlave;
    };

    // Every value 0 and no frequency, until a type's description is assigned
    // over it.
    TRcCalDescKX823A();
    // Group 2 serves the 1 MOhm full scales 14 to 17, group 3 those below,
    // group 1 every other case.
    TRcCalDescKX823A(CalType calType, const Group& group1, const Group& group2, const Group& group3,
                     TRcCalibratorIBias::CalConstants ibias, TRcCalibratorTDC::CalConstants tdc,
                     TdcResynchConstants tdcResynch, TRcCalibratorDelay::CalConstants delay,
                     TRcCalibratorTrigger::CalConstants internalTrigger,
                     TRcCalibratorTrigger::CalConstants externalTrigger, bool skipDelay,
                     bool hideZkbusSampEffErrors, bool skipSampEffCal, bool hasOldTriggers,
                     bool hideAllFailures, int32_t defaultSettlingTime, const double* frequencyTable,
                     int32_t frequencyCount, int32_t nbrPoints, int32_t nbrPointsImp0);
    // A copy of the type's static description, frequency lists included.
    explicit TRcCalDescKX823A(const CalType& calType);
    TRcCalDescKX823A(const TRcCalDescKX823A& other);
    TRcCalDescKX823A& operator=(const TRcCalDescKX823A& other);
    ~TRcCalDescKX823A() override;

    // The static description of a calibration type.
    static const TRcCalDescKX823A& GetCalDesc(CalType calType);

    TRcCalibratorOffset::CalConstants GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                        const MvCalImpIndex& impIndex) const override;
    double GetCalTimeEstimateFactor() const override;
    TRcCalibratorOffsetRelative::CalConstants GetRelativeOffset(const MvFixedFS& fullScale,
                                                                const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainMaster(const MvFixedFS& fullScale,
                                                  const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainSlave(const MvFixedFS& fullScale,
                                                 const MvCalImpIndex& impIndex) const override;
    // 0: no input-bias calibration.
    TRcCalibratorIBias::CalConstants GetIbias() const override;
    // Adds the one TDC frequency, 500 MHz.
    void GetTDCFrequencies(std::set<double>& frequencies) const override;
    // Empty for a path whose lists were not built and for any other kind.
    const std::set<double>& GetCalibrationFrequencies(const MvPath& path, Freq kind) const override;
    TRcCalibratorDelay::CalConstants GetDelay() const override;
    TRcCalibratorTrigger::CalConstants GetInternalTrigger() const override;
    TRcCalibratorTrigger::CalConstants GetExternalTrigger() const override;
    int32_t GetNbrPoints(const MvCalImpIndex& impIndex) const override;
    bool GetIsPointsXNbrADCS(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const override;
    int32_t GetDefaultSettlingTime() const override;
    bool GetSkipDelay() const override;
    bool GetSkipSampEffCal() const override;
    bool GetHasOldTriggers() const override;
    double GetAdcFreqForSampEffCal() const override;

    CalType GetCalType() const { return m_calType; }
    TRcCalibratorTDC::CalConstants GetTDC() const { return m_tdc; }
    TdcResynchConstants GetTDCResynch() const { return m_tdcResynch; }
    bool GetHideZKBUSSampligEfficiencyErrors() const { return m_hideZkbusSampEffErrors; }
    bool GetHideAllFailures() const { return m_hideAllFailures; }

    // For every path of the board: list 0 keeps the table's frequencies the
    // calibration time base runs at on that path, list 1 those of them with
    // a delay case of 1 or more. Lists built before are replaced.
    void BuildCalFrequecyLists(TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc);

private:
    using FrequencyLists = std::map<MvPath, std::set<double>>;
    static constexpr int32_t NbrFrequencyLists = 2;

    const Group& GroupOf(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const;

    static const std::set<double> s_noFrequencies;

    CalType m_calType = 0;
    Group m_group1{};
    Group m_group2{};
    Group m_group3{};
    TRcCalibratorIBias::CalConstants m_ibias = 0;
    TRcCalibratorTDC::CalConstants m_tdc = 0;
    TdcResynchConstants m_tdcResynch = 0;
    TRcCalibratorDelay::CalConstants m_delay = 0;
    TRcCalibratorTrigger::CalConstants m_internalTrigger = 0;
    TRcCalibratorTrigger::CalConstants m_externalTrigger = 0;
    bool m_skipDelay = false;
    bool m_hideZkbusSampEffErrors = false;
    bool m_skipSampEffCal = false;
    bool m_hasOldTriggers = false;
    bool m_hideAllFailures = false;
    int32_t m_defaultSettlingTime = 0;
    const double* m_frequencyTable = nullptr;
    int32_t m_frequencyCount = 0;
    int32_t m_nbrPoints = 0;
    int32_t m_nbrPointsImp0 = 0;
    std::array<FrequencyLists, NbrFrequencyLists> m_frequencyLists;
};

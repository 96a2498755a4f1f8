#pragma once

#include <cstdint>
#include <set>

#include "TRcCalDescA.h"

// The calibration description of the KX996 boards: the constant sets of
// their elementary calibrators, chosen by one of seven calibration types,
// and the fixed answers of the calibration framework's questions.
class TRcCalDescKX996 : public TRcCalDescA
{
public:
    // 0 to 6; other values are clamped into that range.
    using CalType = int32_t;
    // The constant set of the time-to-digital converter's calibrator.
    using TdcConstants = int32_t;

    static constexpr CalType NbrCalTypes = 7;

    // Every selector 0, until a description of a calibration type is
    // assigned over it.
    TRcCalDescKX996() = default;
    explicit TRcCalDescKX996(CalType calType);
    TRcCalDescKX996(TRcCalibratorOffset::CalConstants offsetAbove,
                    TRcCalibratorOffset::CalConstants offsetUpTo,
                    TRcCalibratorOffsetRelative::CalConstants relative, TdcConstants tdc,
                    TRcCalibratorGain::CalConstants gainMasterAbove,
                    TRcCalibratorGain::CalConstants gainOtherAbove,
                    TRcCalibratorGain::CalConstants gainMasterUpTo,
                    TRcCalibratorGain::CalConstants gainOtherUpTo, TRcCalibratorDelay::CalConstants delay,
                    TRcCalibratorDelay::CalConstants delaySingle, TRcCalibratorTrigger::CalConstants trigger);
    TRcCalDescKX996(const TRcCalDescKX996& other);
    TRcCalDescKX996& operator=(const TRcCalDescKX996& other);

    // The static description of a calibration type.
    static const TRcCalDescKX996& GetCalDesc(CalType calType);

    TRcCalibratorOffset::CalConstants GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                        const MvCalImpIndex& impIndex) const override;
    double GetCalTimeEstimateFactor() const override;
    TRcCalibratorOffsetRelative::CalConstants GetRelativeOffset(const MvFixedFS& fullScale,
                                                                const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainMaster(const MvFixedFS& fullScale,
                                                  const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainSlave(const MvFixedFS& fullScale,
                                                 const MvCalImpIndex& impIndex) const override;
    TRcCalibratorIBias::CalConstants GetIbias() const override;
    void GetTDCFrequencies(std::set<double>& frequencies) const override;
    const std::set<double>& GetCalibrationFrequencies(const MvPath& path, Freq kind) const override;
    // The set of the boards with two or more converters per channel.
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
    // The delay set of the boards with one converter per channel.
    virtual TRcCalibratorDelay::CalConstants GetDelaySingle() const;

    TdcConstants GetTDC() const { return m_tdc; }

private:
    static const std::set<double> s_emptyBuffer;
    static const TRcCalibratorIBias::CalConstants s_ibias;

    TRcCalibratorOffset::CalConstants m_offsetAbove = 0;
    TRcCalibratorOffset::CalConstants m_offsetUpTo = 0;
    TRcCalibratorOffsetRelative::CalConstants m_relative = 0;
    TdcConstants m_tdc = 0;
    TRcCalibratorGain::CalConstants m_gainMasterAbove = 0;
    TRcCalibratorGain::CalConstants m_gainOtherAbove = 0;
    TRcCalibratorGain::CalConstants m_gainMasterUpTo = 0;
    TRcCalibratorGain::CalConstants m_gainOtherUpTo = 0;
    TRcCalibratorDelay::CalConstants m_delay = 0;
    TRcCalibratorDelay::CalConstants m_delaySingle = 0;
    TRcCalibratorTrigger::CalConstants m_trigger = 0;
};

#pragma once

#include <cstdint>
#include <set>

#include "TRcCalDescA.h"
#include "TRcCalibratorTDCBrisa.h"

// The calibration description of the Brisa boards: the constant sets of the
// elementary calibrators (the absolute offset's depends on the revision,
// 1 for a calibration-constants selector of 1 or more, else 0), the
// calibrated frequencies by path and the framework's switches.
class TRcCalDescBrisa : public TRcCalDescA
{
public:
    explicit TRcCalDescBrisa(int32_t calConstants);

    TRcCalibratorOffset::CalConstants GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                        const MvCalImpIndex& impIndex) const override;
    double GetCalTimeEstimateFactor() const override { return 1.0; }
    TRcCalibratorOffsetRelative::CalConstants GetRelativeOffset(const MvFixedFS& fullScale,
                                                                const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainMaster(const MvFixedFS& fullScale,
                                                  const MvCalImpIndex& impIndex) const override;
    TRcCalibratorGain::CalConstants GetGainSlave(const MvFixedFS& fullScale,
                                                 const MvCalImpIndex& impIndex) const override;
    TRcCalibratorIBias::CalConstants GetIbias() const override { return 0; }
    // Adds 1 GHz and 2 GHz.
    void GetTDCFrequencies(std::set<double>& frequencies) const override;
    // Paths 1 and 2 at 2 and 4 GHz, any other at 1 and 2 GHz.
    const std::set<double>& GetCalibrationFrequencies(const MvPath& path, Freq kind) const override;
    TRcCalibratorDelay::CalConstants GetDelay() const override { return 15; }
    TRcCalibratorTrigger::CalConstants GetInternalTrigger() const override { return 1; }
    TRcCalibratorTrigger::CalConstants GetExternalTrigger() const override { return 2; }
    int32_t GetNbrPoints(const MvCalImpIndex& impIndex) const override;
    bool GetIsPointsXNbrADCS(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const override;
    int32_t GetDefaultSettlingTime() const override { return 300; }
    bool GetSkipDelay() const override { return false; }
    bool GetSkipSampEffCal() const override { return true; }
    bool GetHasOldTriggers() const override { return false; }
    double GetAdcFreqForSampEffCal() const override { return 0.0; }
    TRcCalibratorTDCBrisa::CalConstants GetTDC() const { return 0; }

    int32_t GetRevision() const { return m_revision; }

private:
    // 0 for fs below 14 in 1 MOhm, 1 for fs 14 to 17 in 1 MOhm, 2 otherwise.
    static int32_t Column(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex);

    int32_t m_revision;
};

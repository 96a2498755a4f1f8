#pragma once

#include "MvCalImpIndex.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorGain.h"
#include "TRcCalibratorIBias.h"
#include "TRcCalibratorOffset.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TRcCalibratorTrigger.h"

#include <cstdint>
#include <set>

// The calibration description of one board model: which constant sets its
// calibrators use, at which frequencies each path is calibrated, which
// calibrations it skips, and the numbers the calibration framework asks for.
// Every model writes its own.
class TRcCalDescA
{
public:
    // The two lists of calibration frequencies of a path.
    enum Freq : int32_t
    {
        FreqGainOffsetResync = 0,
        FreqDelaySampEff = 1,
    };

    TRcCalDescA() = default;
    TRcCalDescA(const TRcCalDescA&) = delete;
    TRcCalDescA& operator=(const TRcCalDescA&) = delete;
    virtual ~TRcCalDescA();

    virtual TRcCalibratorOffset::CalConstants GetAbsoluteOffset(const MvFixedFS& fullScale,
                                                                const MvCalImpIndex& impIndex) const = 0;
    virtual double GetCalTimeEstimateFactor() const = 0;
    virtual TRcCalibratorOffsetRelative::CalConstants
    GetRelativeOffset(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const = 0;
    virtual TRcCalibratorGain::CalConstants GetGainMaster(const MvFixedFS& fullScale,
                                                          const MvCalImpIndex& impIndex) const = 0;
    virtual TRcCalibratorGain::CalConstants GetGainSlave(const MvFixedFS& fullScale,
                                                         const MvCalImpIndex& impIndex) const = 0;
    virtual TRcCalibratorIBias::CalConstants GetIbias() const = 0;
    virtual void GetTDCFrequencies(std::set<double>& frequencies) const = 0;
    virtual const std::set<double>& GetCalibrationFrequencies(const MvPath& path, Freq kind) const = 0;
    virtual TRcCalibratorDelay::CalConstants GetDelay() const = 0;
    virtual TRcCalibratorTrigger::CalConstants GetInternalTrigger() const = 0;
    virtual TRcCalibratorTrigger::CalConstants GetExternalTrigger() const = 0;
    virtual int32_t GetNbrPoints(const MvCalImpIndex& impIndex) const = 0;
    virtual bool GetIsPointsXNbrADCS(const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) const = 0;
    virtual int32_t GetDefaultSettlingTime() const = 0;
    virtual bool GetSkipDelay() const = 0;
    virtual bool GetSkipSampEffCal() const = 0;
    virtual bool GetHasOldTriggers() const = 0;
    virtual double GetAdcFreqForSampEffCal() const = 0;
};

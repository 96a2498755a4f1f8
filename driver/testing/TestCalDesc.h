#pragma once

#include "TRcCalDescA.h"

#include <set>

// A calibration description whose answers a test sets.
class TestCalDesc : public TRcCalDescA
{
public:
    struct Values
    {
        TRcCalibratorOffset::CalConstants absoluteOffset = 0;
        double calTimeEstimateFactor = 1.0;
        TRcCalibratorOffsetRelative::CalConstants relativeOffset = 0;
        TRcCalibratorGain::CalConstants gainMaster = 0;
        TRcCalibratorGain::CalConstants gainSlave = 0;
        TRcCalibratorIBias::CalConstants ibias = 0;
        TRcCalibratorDelay::CalConstants delay = 0;
        TRcCalibratorTrigger::CalConstants internalTrigger = 1;
        TRcCalibratorTrigger::CalConstants externalTrigger = 2;
        int32_t nbrPoints = 1000;
        bool pointsTimesAdcs = false;
        int32_t defaultSettlingTime = 300;
        bool skipDelay = false;
        bool skipSampEffCal = false;
        bool hasOldTriggers = false;
        double adcFreqForSampEffCal = 0.0;
    };

    TRcCalibratorOffset::CalConstants GetAbsoluteOffset(const MvFixedFS&, const MvCalImpIndex&) const override
    {
        return values.absoluteOffset;
    }
    double GetCalTimeEstimateFactor() const override { return values.calTimeEstimateFactor; }
    TRcCalibratorOffsetRelative::CalConstants GetRelativeOffset(const MvFixedFS&,
                                                                const MvCalImpIndex&) const override
    {
        return values.relativeOffset;
    }
    TRcCalibratorGain::CalConstants GetGainMaster(const MvFixedFS&, const MvCalImpIndex&) const override
    {
        return values.gainMaster;
    }
    TRcCalibratorGain::CalConstants GetGainSlave(const MvFixedFS&, const MvCalImpIndex&) const override
    {
        return values.gainSlave;
    }
    TRcCalibratorIBias::CalConstants GetIbias() const override { return values.ibias; }
    void GetTDCFrequencies(std::set<double>& frequencies) const override { frequencies = tdcFrequencies; }
    const std::set<double>& GetCalibrationFrequencies(const MvPath&, Freq) const override
    {
        return calibrationFrequencies;
    }
    TRcCalibratorDelay::CalConstants GetDelay() const override { return values.delay; }
    TRcCalibratorTrigger::CalConstants GetInternalTrigger() const override { return values.internalTrigger; }
    TRcCalibratorTrigger::CalConstants GetExternalTrigger() const override { return values.externalTrigger; }
    int32_t GetNbrPoints(const MvCalImpIndex&) const override { return values.nbrPoints; }
    bool GetIsPointsXNbrADCS(const MvFixedFS&, const MvCalImpIndex&) const override
    {
        return values.pointsTimesAdcs;
    }
    int32_t GetDefaultSettlingTime() const override { return values.defaultSettlingTime; }
    bool GetSkipDelay() const override { return values.skipDelay; }
    bool GetSkipSampEffCal() const override { return values.skipSampEffCal; }
    bool GetHasOldTriggers() const override { return values.hasOldTriggers; }
    double GetAdcFreqForSampEffCal() const override { return values.adcFreqForSampEffCal; }

    Values values;
    std::set<double> tdcFrequencies;
    std::set<double> calibrationFrequencies;
};

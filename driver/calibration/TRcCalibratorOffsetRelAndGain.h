#pragma once

#include "MvCalStyle.h"
#include "MvChannelCodes.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorGain.h"
#include "TRcCalibratorOffset.h"
#include "TRcCalibratorOffsetRelative.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class UTlLogFile;
class UTlTimer;
struct TRcChanConf;

// The joint calibrator of a channel's offset and of the gains and relative
// offsets of its interleaved converters, one per entry of the ADC
// calibration map. Each pass acquires the channel at -0.375 and +0.375 of
// its full scale and judges all three kinds of DAC from the streams' mean
// codes: the master converter is brought to the ideal swing, the slaves to
// its swing and to a common mid level. The sub-calibrators (eight channel
// offsets, eight gains, eight relative offsets) come into being on first
// use; until then a converter or channel reads what a new one would.
class TRcCalibratorOffsetRelAndGain
{
public:
    // Channel and converter slots; numbers outside 0 .. NbrSlots - 1 have
    // no calibrator.
    static constexpr int32_t NbrSlots = 8;
    static constexpr signed char TagOffsetRel = 8;
    static constexpr signed char TagGain = 9;
    static constexpr signed char TagOffset = 10;

    // Not configured: no constants, no converters.
    TRcCalibratorOffsetRelAndGain();
    // adcCount and channelCount are bounded to the slots.
    TRcCalibratorOffsetRelAndGain(UTlTimer* timer, const TRcCalibratorOffset::CalConstants& offset,
                                  const TRcCalibratorGain::CalConstants& master,
                                  const TRcCalibratorGain::CalConstants& slave,
                                  const TRcCalibratorOffsetRelative::CalConstants& offsetRel,
                                  int32_t adcCodes, int32_t nbrPoints, bool pointsTimesAdcs,
                                  int32_t acqsPerMean, int32_t adcCount, int32_t channelCount);
    virtual ~TRcCalibratorOffsetRelAndGain();
    TRcCalibratorOffsetRelAndGain(const TRcCalibratorOffsetRelAndGain&) = delete;
    TRcCalibratorOffsetRelAndGain& operator=(const TRcCalibratorOffsetRelAndGain&) = delete;

    // The answer of the gain of converter 0.
    virtual bool CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style, bool fast,
                             bool keep) const;
    virtual bool CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const;
    // Clears every existing sub-calibrator.
    virtual void Clear();
    // Clears the existing calibrators of the configuration's converters and
    // channel.
    virtual void ClearFast(const TRcChanConf& conf);

    // The joint run on the configuration; returns status. A configuration
    // naming a channel or converter outside the slots, or none, is not
    // calibrated and makes the status CalCouldNotCalibrate.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf, UTlLogFile& log,
                            const TRcCalFlags& flags, int32_t stepIndex, double temperature,
                            TRcCalStatus& status);
    // Separate runs on the single calibrators: the channel offset, the
    // slaves' relative offsets against the master, every converter's gain.
    TRcCalStatus& CalibrateChanOffset(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                      UTlLogFile& log, const TRcCalFlags& flags, double temperature,
                                      int32_t stepIndex, TRcCalStatus& status);
    TRcCalStatus& CalibrateOffsetRel(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                     UTlLogFile& log, const TRcCalFlags& flags, double temperature,
                                     int32_t stepIndex, TRcCalStatus& status);
    TRcCalStatus& CalibrateGain(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf, UTlLogFile& log,
                                const TRcCalFlags& flags, double temperature, int32_t stepIndex,
                                TRcCalStatus& status);

    // The sub-calibrators, created when missing; null outside the slots.
    TRcCalibratorOffset* GetOffset(int32_t intChan);
    TRcCalibratorGain* GetGain(int32_t adc);
    TRcCalibratorOffsetRelative* GetOffsetRel(int32_t adc);

    // Uncalibrated: half the slave set's codes.
    int32_t GetADCGain(int32_t adc, double adcRate) const;
    void RestoreADCGain(int32_t adc, double adcRate, int32_t code);
    // Uncalibrated: mid-range.
    int32_t GetADCRelativeOffset(int32_t adc, double adcRate) const;
    // The correction of the channel's offset DAC code; uncalibrated 0.
    int32_t GetDeltaOffset(const TRcChanDesc& chanDesc, double adcRate) const;
    // The DAC code for an input offset with the correction applied.
    int32_t GetDeltaOffset(const TRcChanDesc& chanDesc, double offsetVolts, double adcRate) const;
    void RestoreDeltaOffset(const TRcChanDesc& chanDesc, double adcRate, int32_t code);

    // The record of the channel offset's last calibration at the
    // configuration's rate: none reads 0 and "Not calibrated".
    void GetLastTemperature(const TRcChanConf& conf, double& temperature) const;
    void GetLastTimestamp(const TRcChanConf& conf, int32_t& time) const;
    void GetLastTimestampString(const TRcChanConf& conf, std::string& text) const;

    // While any value of the configuration is still in progress.
    bool ContinueCal(const TRcChanConf& conf) const;
    void SetStatus(const TRcChanConf& conf, const TRcCalStatus& status, int32_t iteration);
    // Moves the gain DAC of adc by gainError with the master's set (adc is
    // the master) or the slave's, then its relative-offset DAC by
    // offsetError; an error of 0 leaves that DAC alone.
    void CorrectSlaveADC(int32_t adc, int32_t master, double adcRate, double gainError, double offsetError);
    // The mean code of every stream over acqs acquisitions at the channel
    // offset; an interruption stops the acquisitions.
    TRcCalStatus& GetMean(TRcCalibratorMeasuresA* measures, double offsetVolts, const TRcChanConf& conf,
                          int32_t acqs, const char* name, int32_t acqNbr, const TRcCalFlags& flags,
                          double* means, TRcCalStatus& status);

    // The relative offsets' lines by converter, then the gains', then the
    // channel offsets'.
    std::string& GetCSVInfo(const std::string& lead, std::string& out) const;
    // Tagged tables: relative offsets (8), gains (9), channel offsets (10),
    // each with its unsigned slot byte; no count, no end mark.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    // A slot at or above the count is a corrupted file and ends the load.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);

    bool IsConfigured() const { return configured; }
    int32_t GetAdcCodes() const { return adcCodes; }
    int32_t GetAdcCount() const { return adcCount; }
    int32_t GetChannelCount() const { return channelCount; }
    int32_t GetNbrPoints() const { return nbrPoints; }
    int32_t GetAcqsPerMean() const { return acqsPerMean; }
    bool GetPointsTimesAdcs() const { return pointsTimesAdcs; }
    const TRcCalibratorOffset::CalConstants& GetOffsetConstants() const { return offsetConstants; }
    const TRcCalibratorGain::CalConstants& GetGainMasterConstants() const { return gainMasterConstants; }
    const TRcCalibratorGain::CalConstants& GetGainSlaveConstants() const { return gainSlaveConstants; }
    const TRcCalibratorOffsetRelative::CalConstants& GetOffsetRelConstants() const
    {
        return offsetRelConstants;
    }
    UTlTimer* GetTimer() const { return timer; }
    // The existing sub-calibrators; null when absent or outside the slots.
    const TRcCalibratorOffset* FindOffset(int32_t intChan) const;
    const TRcCalibratorGain* FindGain(int32_t adc) const;
    const TRcCalibratorOffsetRelative* FindOffsetRel(int32_t adc) const;

private:
    static bool IsSlot(int32_t number) { return number >= 0 && number < NbrSlots; }
    // Whether the configuration's channel, converters and streams fit the
    // slots.
    static bool FitsSlots(const TRcChanConf& conf);
    // The configuration's channel when it fits the slots; otherwise null,
    // and the status says it could not be calibrated.
    static const TRcChanDesc* RunnableChannel(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                              TRcCalStatus& status);

    bool configured;
    int32_t adcCodes;
    int32_t adcCount;
    int32_t channelCount;
    int32_t nbrPoints;
    int32_t acqsPerMean;
    bool pointsTimesAdcs;
    TRcCalibratorOffset::CalConstants offsetConstants;
    TRcCalibratorGain::CalConstants gainMasterConstants;
    TRcCalibratorGain::CalConstants gainSlaveConstants;
    TRcCalibratorOffsetRelative::CalConstants offsetRelConstants;
    std::array<std::unique_ptr<TRcCalibratorOffset>, NbrSlots> offsets;
    std::array<std::unique_ptr<TRcCalibratorGain>, NbrSlots> gains;
    std::array<std::unique_ptr<TRcCalibratorOffsetRelative>, NbrSlots> offsetRels;
    UTlTimer* timer;
};

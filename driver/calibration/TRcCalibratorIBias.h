#pragma once

#include "TRcCalibratorValueA.h"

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
class UTlInterpolator;
class UTlLogFile;
class UTlTimer;
struct TRcChanConf;

// The calibrator of the input-bias (leakage) DAC of the channels: the code
// that keeps the mean ADC code where it is when the channel's input is
// switched to its calibration state 2. One table per internal channel, one
// code per ADC sample rate in each. The calibration descriptions choose its
// constant set by index.
class TRcCalibratorIBias : public TRcCalibratorValueA
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    struct CalConstantsValue
    {
        // Volts at the input over the whole DAC range; negative for a DAC
        // that acts the other way.
        double dacFullScale;
        int32_t dacCodes;
        double tolerance;
        const char* name;
        // Whether the calibration is done at all.
        bool enabled;
    };

    static constexpr int32_t NbrConstantSets = 4;
    static const CalConstantsValue allConstants[NbrConstantSets];
    static constexpr int32_t NbrChannels = 8;
    // The code of a channel or rate never calibrated.
    static constexpr int32_t DefaultCode = 1023;
    // Opens and closes each channel's record in a calibration file.
    static constexpr signed char RecordTag = 11;

    TRcCalibratorIBias(UTlTimer* timer, const CalConstants& constants, int32_t adcCodes);
    // The last constant set, not configured, without ADC codes or a timer.
    TRcCalibratorIBias();
    ~TRcCalibratorIBias() override;
    TRcCalibratorIBias(const TRcCalibratorIBias&) = delete;
    TRcCalibratorIBias& operator=(const TRcCalibratorIBias&) = delete;

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Empties every channel's table.
    void Clear() override;
    // Empties the table of the configuration's channel.
    void ClearFast(const TRcChanConf& conf);

    // Brings the code of the configuration's channel at its ADC rate to the
    // one where switching the input to calibration state 2 leaves the mean
    // code where the reference measure found it. Runs only with an enabled
    // set on a channel whose calibration impedance is 50 Ohm (2 or 4), and
    // not once the status is interrupted; otherwise returns it unchanged.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf, UTlLogFile& log,
                            const TRcCalFlags& flags, double temperature, int32_t stepIndex,
                            TRcCalStatus& status);

    // Moves the code of the channel at the rate by the deviation (LSB) with
    // the set's DAC, by at least one code, within the DAC.
    void CorrectIBias(TRcCalibratorMeasuresA* measures, const TRcChanDesc& chanDesc, double deviation,
                      double adcRate);
    // The code of the channel at the rate; a channel outside 0..7 has no
    // table and reads the default.
    int32_t GetIBiasCorrDac(const TRcChanDesc& chanDesc, double adcRate) const;
    // The table of an internal channel, created on first use; null outside
    // 0..7.
    UTlInterpolator* GetCalValues(int32_t intChan) const;

    // One tagged record per channel whose table exists.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& out) const;
    // Records while the next byte is the tag; a channel outside 0..7 is a
    // corrupted file.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& in);
    std::string& GetCSVInfo(const std::string& lead, std::string& out) const;

    const CalConstants& GetCalConstants() const { return calConstants; }
    bool IsConfigured() const { return configured; }
    int32_t GetAdcCodes() const { return adcCodes; }
    UTlTimer* GetTimer() const { return timer; }

private:
    CalConstants calConstants;
    bool configured;
    int32_t adcCodes;
    // Reading a channel creates its table, as calibrating it does.
    mutable std::array<std::unique_ptr<UTlInterpolator>, NbrChannels> ibiasTables;
    UTlTimer* timer;
};

#pragma once

#include "DDrStatus.h"
#include "MvCalControls.h"
#include "MvCalStyle.h"
#include "MvChannelCodes.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorDelayValue.h"
#include "UTlAttrDouble.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class UTlAttrList;
class UTlLogFile;
class UTlTimer;
struct TRcChanConf;

// The calibrator of the sampling delays of the converters interleaved into a
// channel: converter j of n samples j / n of the converter period after the
// master. It measures where each converter's samples fall and moves each
// slave's delay DAC until its time error is within the tolerance, keeping
// one code per converter number and converter rate. The calibration
// descriptions choose its constant set by index.
class TRcCalibratorDelay
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    struct CalConstantsValue
    {
        // Picoseconds spanned by the whole DAC; negative when it acts the
        // other way.
        double delayScale;
        int32_t dacCodes;
        int32_t defaultCode;
        // The default of converters 0 and 2 when useEvenDefault.
        int32_t defaultCodeEven;
        bool useEvenDefault;
        double tolerance;
        int32_t nbrSamples;
        bool measureRange;
        bool enabled;
        MvFixedFS fullScale;
        bool failureIsWarning;
        bool preAcquireLow;
        // 0 phase delay, 1 sine fit, 2 sine fit for four converters inside
        // a calibration run.
        int32_t readMode;
        MvCalControls calFlag;
        const char* name;
    };

    static constexpr int32_t NbrConstantSets = 16;
    static constexpr int32_t NbrAdcs = 8;
    static const CalConstantsValue allDelayConstants[NbrConstantSets];

    TRcCalibratorDelay(UTlAttrList& attrList, UTlTimer* timer, const CalConstants& constants);
    TRcCalibratorDelay(const TRcCalibratorDelay&) = delete;
    TRcCalibratorDelay& operator=(const TRcCalibratorDelay&) = delete;
    virtual ~TRcCalibratorDelay();

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Style 0 on the set's full scale from 55 MHz on (below only when
    // partial), style 1 on the set's full scale or when partial, any other
    // style always.
    virtual bool CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style, bool slave,
                             bool partial) const;
    virtual bool CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const;
    // Forgets every code; the measured noise and DAC ranges stay.
    virtual void Clear();
    // Forgets the codes of the configuration's converters.
    virtual void ClearFast(const TRcChanConf& conf);

    // Brings the slaves of the configuration to their times at its rate; a
    // configuration without converters, or with one outside the board's
    // eight, is left as it is.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf, UTlLogFile& log,
                            const TRcCalFlags& flags, double temperature, int32_t stepIndex,
                            TRcCalStatus& status);
    // The position of each stream as a fraction of the converter period,
    // by position in the trace; T is the time scale in picoseconds.
    TRcCalStatus ReadTraceDelay(const CalConstantsValue& set, const TRcChanConf& conf, double T,
                                double* results, const TRcCalFlags& flags, int32_t acqNbr,
                                TRcCalibratorMeasuresA* measures, UTlLogFile* log);
    void MeasureSigmaAndDacRange(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                 const TRcCalFlags& flags, TRcCalStatus& status);
    // Moves the converter's code against its time error (picoseconds).
    void CorrectSlaveTime(int32_t adc, double adcRate, double errorPs, int32_t dacCodes);

    // The converter's code at the rate; a converter outside the board's
    // eight answers the set's default code.
    int32_t GetCorrDelay(int32_t adc, double adcRate) const;
    void SetCorrDelay(int32_t adc, double adcRate, int32_t code);
    bool IsEmpty() const;
    bool ContinueCal(const TRcChanConf& conf) const;
    void SetStatus(const TRcCalStatus& status, const TRcChanConf& conf, int32_t iteration);
    const TRcCalibratorDelayValue& GetValue(int32_t adc) const
    {
        return delayValues.at(static_cast<size_t>(adc));
    }
    // A converter's codes, noise and range as they are, to be put back
    // after a sweep; none for a converter outside the board's eight.
    std::optional<TRcCalibratorDelayValue> KeepValue(int32_t adc) const
    {
        if (adc < 0 || adc >= NbrAdcs) {
            return std::nullopt;
        }
        return delayValues[static_cast<size_t>(adc)];
    }
    // A converter's codes, noise and range as kept before a run cleared
    // them.
    void PutBackValue(int32_t adc, const TRcCalibratorDelayValue& value)
    {
        delayValues.at(static_cast<size_t>(adc)) = value;
    }

    // The eight code tables by converter number, unframed.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    std::string& GetCSVInfo(const std::string& lead, std::string& out) const;

    // A sweep of the code of the converter relAdc places after the
    // configuration's first, from codeStart to codeEnd: the codes set and
    // the delays measured (nanoseconds).
    DDrStatus TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf, int32_t relAdc,
                             double, int32_t nPoints, double codeStart, double codeEnd, double* codes,
                             double* delays);
    // The present delays of the configuration's t streams at t shifts:
    // out[0] = t, out[1] the sampling interval in nanoseconds times t, then
    // the t² positions. At most four streams.
    DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
                                double sampInterval, int32_t, double*, double* out);

private:
    // Whether every converter and stream the configuration names has a slot.
    static bool IsServed(const TRcChanConf& conf);
    // The calibration signal at the delay input after one acquisition with
    // its low level, on the channel's calibration setup at 0.5 V without
    // bandwidth limit.
    TRcCalStatus PrepareDelaySignal(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf);

    UTlAttrList& attrList;
    UTlAttrDouble m_delayScale;
    UTlAttrDouble m_delayCodes;
    CalConstants calConstants;
    std::array<TRcCalibratorDelayValue, NbrAdcs> delayValues;
    UTlTimer* timer;
};

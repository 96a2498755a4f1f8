#pragma once

#include "DDrStatus.h"
#include "MvCalControls.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorValueA.h"
#include "UTlInterpolator.h"

#include <cstdint>
#include <string>

class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class UTlLogFile;
class UTlTimer;
struct TRcChanConf;

// The correction of the trigger's resynchronisation to the sample clock:
// per sampling rate whether the resynchronisation runs on the inverted
// clock, and the delay it adds, measured with either clock.
class TRcCalibratorTDCResynch : public TRcCalibratorValueA
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    struct CalConstantsValue
    {
        bool invertClk0;
        // The calibration does nothing but report itself skipped.
        bool skip;
    };

    static constexpr int32_t NbrConstantSets = 4;
    static const CalConstantsValue allConstants[NbrConstantSets];

    TRcCalibratorTDCResynch(UTlTimer* timer, const CalConstants& constants);
    // The last set, without a timer.
    TRcCalibratorTDCResynch();

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Forgets every rate.
    void Clear() override;
    bool GetInvert(double sampleRate) const;
    // Seconds, with the clock GetInvert chooses.
    double GetDelta(double sampleRate) const;

    // The TDC code's mean and deviation over ten acquisitions, with the
    // flags given added for the measure.
    TRcCalStatus& Measure(bool verbose, TRcCalibratorMeasuresA* measures, UTlLogFile& log, double* avg,
                          double* sdev, TRcCalStatus& status);
    TRcCalStatus& Measure(const MvCalControls& flag, bool verbose, TRcCalibratorMeasuresA* measures,
                          UTlLogFile& log, double* avg, double* sdev, TRcCalStatus& status);
    TRcCalStatus& Measure(const MvCalControls& flag1, const MvCalControls& flag2, bool verbose,
                          TRcCalibratorMeasuresA* measures, UTlLogFile& log, double* avg, double* sdev,
                          TRcCalStatus& status);
    // timePerBin: seconds per TDC code at the configuration's rate. An
    // interrupted run leaves the rate's points as they were.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf, double timePerBin,
                            UTlLogFile& log, const TRcCalFlags& flags, TRcCalStatus& status);

    // The three tables, invert, delta inverted and delta normal, untagged.
    virtual DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    virtual DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    std::string& GetCSVInfo(const std::string& prefix, std::string& out) const;

private:
    CalConstants constants;
    UTlInterpolator invert{0.0};
    UTlInterpolator deltaInverted{0.0};
    UTlInterpolator deltaNormal{0.0};
    UTlTimer* timer;
};

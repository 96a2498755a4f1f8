#pragma once

#include "TRcCalStatus.h"

#include <cstdint>
#include <optional>
#include <string>

class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcCalibratorValueA;
class UTlLogFile;

// The convergence loop the single-value calibrators share (offset, relative
// offset, gain, input bias): a heading, the code made explicit at the rate,
// acquire and judge until the verdict is final or the run is interrupted,
// the failure line with the failing trace written out, and the record. A
// calibrator supplies its measure, its correction and its texts; it prepares
// the board before Run and restores it after.
class TRcCalValueLoop
{
public:
    // One iteration's deviation and the two spreads its progress line shows.
    struct Reading
    {
        double deviation = 0.0;
        double sdev1 = 0.0;
        double sdev2 = 0.0;
    };

    TRcCalValueLoop(TRcCalibratorValueA& value, TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                    UTlLogFile& log, const char* tempLogName, const char* tempLogAlias);
    virtual ~TRcCalValueLoop();
    TRcCalValueLoop(const TRcCalValueLoop&) = delete;
    TRcCalValueLoop& operator=(const TRcCalValueLoop&) = delete;

    // Runs the loop, attaches the record and merges the verdict into the
    // status.
    TRcCalStatus& Run(double temperature, int32_t stepIndex, TRcCalStatus& status);

protected:
    // The heading of the run in the progress logs.
    virtual std::string Heading() const = 0;
    // The code at the calibrated rate.
    virtual int32_t Code() const = 0;
    // Adds the point of the present code at the rate, so the table holds it.
    virtual void MakeCodeExplicit() = 0;
    // Measures before the loop (a reference); base is the run's first
    // acquisition number.
    virtual void BeforeLoop(int32_t base, TRcCalStatus& status);
    // Undoes what BeforeLoop switched, also when the loop throws.
    virtual void AfterLoop();
    // Acquires and reads one iteration; none when an interruption cut the
    // acquisition short, which leaves nothing new to judge.
    virtual std::optional<Reading> Measure(int32_t base, int32_t iteration, TRcCalStatus& status) = 0;
    virtual void Correct(double deviation) = 0;
    virtual double Tolerance() const = 0;
    virtual double FailFactor() const = 0;
    virtual int32_t DacCodes() const = 0;
    virtual const char* ProgressLabel() const = 0;
    virtual std::string FailureLine(int32_t dac, double deviation) const = 0;
    // Reads the last acquisition once more so its trace is written out.
    virtual void ReadFailingTrace(const TRcCalFlags& dumpFlags, int32_t acqNbr, UTlLogFile& tempLog,
                                  TRcCalStatus& status) = 0;
    virtual void Record(double temperature) = 0;

    // A progress line to the caller's log when verbose and to the failure
    // dump's log when there may be one.
    void Progress(const std::string& text);
    // The acquisition number of an iteration: a hundred apart from the
    // run's base.
    static int32_t IterationAcqNbr(int32_t base, int32_t iteration);

    TRcCalibratorValueA& value;
    TRcCalibratorMeasuresA& measures;
    const TRcCalFlags& flags;
    UTlLogFile& log;

private:
    bool WantsProgress() const;

    const char* tempLogName;
    const char* tempLogAlias;
    UTlLogFile* tempLog = nullptr;
};

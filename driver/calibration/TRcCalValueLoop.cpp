#include "TRcCalValueLoop.h"

#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorValueA.h"
#include "UTlLogFile.h"

namespace {

constexpr int32_t OutputCalWaves = 0x4;
constexpr int32_t AcqNbrPerStep = 10000;
constexpr int32_t AcqNbrPerIteration = 100;
constexpr int32_t FailingTraceAcqNbr = 1000;

} // namespace

TRcCalValueLoop::TRcCalValueLoop(TRcCalibratorValueA& value, TRcCalibratorMeasuresA& measures,
                                 const TRcCalFlags& flags, UTlLogFile& log, const char* tempLogName,
                                 const char* tempLogAlias)
    : value(value), measures(measures), flags(flags), log(log), tempLogName(tempLogName),
      tempLogAlias(tempLogAlias)
{}

TRcCalValueLoop::~TRcCalValueLoop() = default;

void TRcCalValueLoop::BeforeLoop(int32_t, TRcCalStatus&) {}

void TRcCalValueLoop::AfterLoop() {}

bool TRcCalValueLoop::WantsProgress() const
{
    return flags.IsVerbose() || flags.IsOutputCalWavesOnCalFailure();
}

void TRcCalValueLoop::Progress(const std::string& text)
{
    if (flags.IsVerbose())
        log.Append(text.c_str());
    if (flags.IsOutputCalWavesOnCalFailure() && tempLog != nullptr)
        tempLog->Append(text.c_str());
}

int32_t TRcCalValueLoop::IterationAcqNbr(int32_t base, int32_t iteration)
{
    return base + iteration * AcqNbrPerIteration;
}

TRcCalStatus& TRcCalValueLoop::Run(double temperature, int32_t stepIndex, TRcCalStatus& status)
{
    UTlLogFile dumpLog(tempLogName, tempLogAlias, 0, 0);
    tempLog = &dumpLog;
    if (WantsProgress())
        Progress(Heading());
    MakeCodeExplicit();
    value.SetStatus(TRcCalStatus::CalInProgress, 0);
    const int32_t base = stepIndex * AcqNbrPerStep;
    BeforeLoop(base, status);

    int32_t dac = Code();
    double deviation = 0.0;
    // What the run switched before the loop is switched back however the
    // loop ends: an exception (out of memory) would leave the calibration
    // setup, which later calibrations start from, in the measuring state.
    try {
        for (int32_t iteration = 0; value.IsCalInProgress() && !status.IsInterrupted(); ++iteration) {
            const std::optional<Reading> reading = Measure(base, iteration, status);
            if (!reading)
                break;
            dac = Code();
            deviation = reading->deviation;
            value.SetStatus(deviation, Tolerance(), iteration, dac, DacCodes(), FailFactor());
            if (value.IsCalInProgress())
                Correct(deviation);
            if (WantsProgress()) {
                std::string line;
                Progress(value.GetProgressInfo(line, ProgressLabel(), iteration, dac, deviation, "LSB",
                                               reading->sdev1, reading->sdev2));
            }
        }
    } catch (...) {
        AfterLoop();
        throw;
    }
    AfterLoop();

    if (value.GetStatus().IsDisplay()) {
        const std::string line = FailureLine(dac, deviation);
        log.Append(line.c_str());
        if (flags.IsOutputCalWavesOnCalFailure()) {
            dumpLog.Append(line.c_str());
            const TRcCalFlags dumpFlags(flags.GetType(), flags.GetChannelNbr(),
                                        flags.GetFlags() | OutputCalWaves, flags.GetChanDesc());
            ReadFailingTrace(dumpFlags, base + FailingTraceAcqNbr, dumpLog, status);
        }
    }
    Record(temperature);
    tempLog = nullptr;
    status |= value.GetStatus();
    return status;
}

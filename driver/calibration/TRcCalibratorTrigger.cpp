#include "TRcCalibratorTrigger.h"

#include "DDrChanSetupA.h"
#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcBaseCntrl.h"
#include "TRcBoard.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalTriggerSettings.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcInstr.h"
#include "TRcTbSetup.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"
#include "UTlRunEachStep.h"
#include "UTlTimer.h"
#include "Z_Exception.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr MvCalParam TriggerParamGain = 6;
constexpr MvCalParam TriggerParamOffsetPos = 7;
constexpr MvCalParam TriggerParamOffsetNeg = 8;
constexpr MvCalParam TriggerParamOffsetAC = 9;
constexpr TRcDescTrigA::TrgCouplAndImp TriggerCouplingAC = 1;
constexpr TRcDescTrigA::TrgCouplAndImp TriggerCouplingAC50 = 4;
constexpr MvFixedFS TriggerCalOneVolt = 22;
constexpr MvFixedFS TriggerCalHalfVolt = 20;
constexpr std::size_t TriggerCsvLineSize = 256;
constexpr std::size_t TriggerLogLineSize = 1000;
constexpr double TriggerPercent = 100.0;
constexpr int32_t TriggerSamples = 10;
constexpr uint32_t TriggerSettlingMicroseconds = 50;
constexpr uint32_t TriggerBatchWaitMicroseconds = 200;
constexpr uint32_t TriggerComparatorState = 0x4000000;
constexpr int32_t TriggerHighestCode = 255;
constexpr int32_t TriggerSearchHalfWidth = 64;
constexpr int32_t TriggerJibCount = 128;
constexpr int32_t TriggerCentre = 128;
constexpr int32_t TriggerCentreUpper = 192;
constexpr int32_t TriggerCentreLower = 64;
// The gain offsets lie 30 % of the full scale each side of 0 V: 60 % apart.
constexpr double TriggerGainOffset = 0.3;
constexpr double TriggerGainSpanPercent = 60.0;
constexpr int32_t TriggerHysteresisSteps = 5;
constexpr int32_t TriggerHysteresisMeasure = 128;
constexpr int32_t TriggerHysteresisNormal = 64;
constexpr double TriggerDefaultGain = 2.0;
constexpr MvFixedFS TriggerExtGainFullScale = 27;
constexpr TRcDescTrigA::TrgSlope TriggerSlopePositive = 0;
constexpr TRcDescTrigA::TrgSlope TriggerSlopeNegative = 1;
constexpr TRcDescTrigA::TrgSlope TriggerSlopeSecondComparator = 3;
constexpr int32_t TriggerSourceDC = 1;
constexpr int32_t TriggerSourceAC = 2;
constexpr int32_t TriggerSourceHFRej = 3;
constexpr int32_t TriggerOriginLow = 88;
constexpr int32_t TriggerOriginHigh = 168;
constexpr double TriggerGainLow = 1.5;
constexpr double TriggerGainHigh = 2.5;
constexpr double TriggerHysteresisLow = 4.0;
constexpr double TriggerHysteresisHigh = 24.0;
constexpr int TriggerAssertLine = 639;
const char* const TriggerAssertSource = "Products/DeviceDrivers/ZoKOB/TRcCalibratorTrigger";
const char* const TriggerAssertText =
    "This error indicates that an negative hysteresis was measured. It should be impossible and will give "
    "wrong calibration results.\nIt might be caused by spurious triggers, due to very insufficent "
    "hysteresis, or a trigger malfunction.";

// Ten samples without trigger delay while the levels are searched; the
// kept values are put back by Restore.
class TriggerTimeBase
{
public:
    explicit TriggerTimeBase(TRcTbSetup& setup)
        : m_setup(setup), m_samples(setup.GetMemSamples(UTlVar::Status::Requested)),
          m_delay(setup.GetDelay(UTlVar::Status::Requested))
    {
        m_setup.SetMemSamples(TriggerSamples);
        m_setup.SetDelay(0.0);
        m_setup.Update(false);
    }
    void Restore() const
    {
        m_setup.SetMemSamples(m_samples);
        m_setup.SetDelay(m_delay);
        m_setup.Update(false);
    }

private:
    TRcTbSetup& m_setup;
    int32_t m_samples;
    double m_delay;
};

// The offset of the channel's calibration setup; the external trigger
// input has none.
void TriggerSetOffset(const TRcChanDesc& chanDesc, double volts)
{
    if (TRcChannelSetup* channel = chanDesc.GetDigSetupCalP()) {
        channel->SetOffset(volts);
        channel->Update();
    }
}

// Puts back what a trigger calibration switched for its searches: the
// offset, the trigger source and the time base.
void TriggerPutBack(const TRcChanDesc& chanDesc, const TRcCalTriggerSettings& trigger,
                    const TriggerTimeBase& timeBase, TRcCalibratorMeasuresA& measures)
{
    // Each step runs even when an earlier one throws (an update that runs
    // out of memory): a step left out would leave its setting as the search
    // made it, for every later calibration.
    UTlRunEachStep([&] { TriggerSetOffset(chanDesc, 0.0); }, [&] { trigger.Restore(); },
                   [&] { timeBase.Restore(); }, [&] { measures.Update(false); });
}

// The channel's calibration setup at the full scale and 0 V, with the
// bandwidth limit of trigger calibrations when asked; none for the external
// trigger input.
TRcChannelSetup* TriggerChannelAtZero(const TRcChanDesc& chanDesc, MvFixedFS fullScale, bool bandwidthLimit)
{
    TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    if (channel != nullptr) {
        if (bandwidthLimit) {
            channel->SetBandWidthLimitForTrigCal();
        }
        channel->SetFullScale(fullScale);
        channel->SetOffset(0.0);
        channel->Update();
    }
    return channel;
}

double TriggerNegatedOffset(const TRcChanDesc& chanDesc)
{
    const TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    return channel != nullptr ? -channel->GetOffset() : 0.0;
}

void TriggerStartTimer(const TRcCalFlags& flags, UTlTimer* timer)
{
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Start();
    }
}

void TriggerStopTimer(const TRcCalFlags& flags, UTlTimer* timer)
{
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Stop();
    }
}

} // namespace

const TRcCalibratorTrigger::MeasureValue TRcCalibratorTrigger::s_measures[NbrMeasures] = {
    {"Measure offset", true},      {"Measure gain upper level", true}, {"Measure gain lower level", true},
    {"Measure hysteresys", false}, {"Measure AC correction", true},
};

const TRcCalibratorTrigger::CalConstantsValue TRcCalibratorTrigger::s_allConstants[NbrConstantSets] = {
    {255, 112, 128, 2.5, 0, -1.0},
    {255, 128, 128, 1.75, 0, -1.0},
    {255, 128, 128, 38.0, 1, 5.0},
};

TRcCalibratorTrigger::TRcCalibratorTrigger(UTlTimer* timer, const CalConstants& constants)
    : TRcCalibratorValueA(TypeTrigTdc), m_fullScaleVolts(1.0), m_constantsFullScale(1.0),
      m_constants(constants), m_timer(timer)
{
    Clear();
}

TRcCalibratorTrigger::TRcCalibratorTrigger(UTlTimer* timer, const CalConstants& constants,
                                           double fullScaleVolts)
    : TRcCalibratorValueA(TypeTrigTdc), m_fullScaleVolts(fullScaleVolts),
      m_constantsFullScale(GetCalConstantsValue(constants).gainFullScale), m_constants(constants),
      m_timer(timer)
{
    Clear();
}

TRcCalibratorTrigger::TRcCalibratorTrigger() : TRcCalibratorTrigger(nullptr, NbrConstantSets - 1) {}

// A negative index is as far out of the table as one past its end.
const TRcCalibratorTrigger::CalConstantsValue&
TRcCalibratorTrigger::GetCalConstantsValue(const CalConstants& constants)
{
    const auto index = static_cast<uint32_t>(constants);
    return s_allConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorTrigger::Clear()
{
    const CalConstantsValue& values = GetCalConstantsValue(m_constants);
    m_originPos = values.originPos;
    m_originNeg = values.originNeg;
    SetGain(values.gain);
    m_offsetAC = 0.0;
}

void TRcCalibratorTrigger::SetGain(double gain)
{
    m_gain = gain * m_constantsFullScale / m_fullScaleVolts;
}

int32_t TRcCalibratorTrigger::GetOffsetAC() const
{
    return UTlFunc::RoundClip_f64Tos32(m_offsetAC);
}

int32_t TRcCalibratorTrigger::GetOffset(const TRcDescTrigA::TrgSlope& slope,
                                        const TRcDescTrigA::TrgCouplAndImp& coupling,
                                        int32_t comparator) const
{
    int32_t origin = 0;
    switch (slope) {
    case 0:
    case 4:
    case 5:
        origin = m_originPos;
        break;
    case 1:
        origin = m_originNeg;
        break;
    case 2:
        origin = comparator != 0 ? m_originNeg : m_originPos;
        break;
    case 3:
        origin = comparator != 0 ? m_originPos : m_originNeg;
        break;
    default:
        break;
    }
    // A file may hold any origin and correction: their sum keeps to the
    // codes' range.
    if (coupling == TriggerCouplingAC || coupling == TriggerCouplingAC50) {
        return UTlFunc::Clip_s64Tos32(int64_t{origin} + GetOffsetAC());
    }
    return origin;
}

DDrStatus TRcCalibratorTrigger::TestCalParam(const MvCalParam& param, const MvTrigComparators& comparator,
                                             const TRcDescTrigA::TrgCouplAndImp& coupling, int32_t* outLong,
                                             double* outDouble) const
{
    switch (param) {
    case TriggerParamGain:
        if (outDouble == nullptr) {
            return VI_ERROR_PARAMETER5;
        }
        *outDouble = GetGain();
        return DDrStatus();
    case TriggerParamOffsetPos:
    case TriggerParamOffsetNeg:
    case TriggerParamOffsetAC:
        break;
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (outLong == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    if (param == TriggerParamOffsetPos) {
        *outLong = GetOffset(0, coupling, comparator);
    } else if (param == TriggerParamOffsetNeg) {
        *outLong = GetOffset(1, coupling, comparator);
    } else {
        *outLong = GetOffset(0, TriggerCouplingAC, comparator) - GetOffset(0, coupling, comparator);
    }
    return DDrStatus();
}

bool TRcCalibratorTrigger::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const
{
    if (style == 0) {
        return fullScale == TriggerCalOneVolt;
    }
    if (style == 1) {
        return fullScale == TriggerCalHalfVolt;
    }
    return true;
}

bool TRcCalibratorTrigger::CalibrateMe(double, const MvFixedFS& fullScale, const MvCalStyle& style, bool,
                                       bool last) const
{
    return CalibrateMe(fullScale, style) && last;
}

bool TRcCalibratorTrigger::CalibrateMe(double adcRate, bool other, const MvFixedFS& fullScale,
                                       const MvCalStyle& style, bool fast, bool last) const
{
    if (CalibrateMe(adcRate, fullScale, style, fast, last)) {
        return true;
    }
    return CalibrateMe(fullScale, style) && other;
}

void TRcCalibratorTrigger::CorrectTrigLevel(const TRcChanDesc& chanDesc, const MvFixedFS& fullScale,
                                            int32_t pos, int32_t neg, int32_t acPos, int32_t acNeg,
                                            double gain)
{
    m_originPos = pos;
    m_originNeg = neg;
    m_gain = chanDesc.GetUserChanNbr() < 0
                 ? gain * TriggerPercent / DDrChanSetupA::ConvertFullScaleToVolts(fullScale)
                 : gain;
    // Integer halving, toward zero, as the codes are whole.
    m_offsetAC = static_cast<double>((acPos + acNeg - neg - pos) / 2);
}

DDrStatus TRcCalibratorTrigger::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result = CalSaveInfoToFile(buffer);
    try {
        buffer.PutLong(m_originPos);
        buffer.PutLong(m_originNeg);
        buffer.PutDouble(m_gain);
        buffer.PutDouble(m_offsetAC);
    } catch (const Z_Exception& exception) {
        result.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
    }
    return result;
}

DDrStatus TRcCalibratorTrigger::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result = CalLoadInfoFromFile(buffer);
    result.KeepWorse(buffer.Get_s32(&m_originPos));
    result.KeepWorse(buffer.Get_s32(&m_originNeg));
    result.KeepWorse(buffer.Get_f64(&m_gain));
    result.KeepWorse(buffer.Get_f64(&m_offsetAC));
    return result;
}

std::string& TRcCalibratorTrigger::GetCSVInfo(const std::string& prefix, int32_t channel, int32_t comparator,
                                              std::string& out) const
{
    if (GetStatus().Get() == TRcCalStatus::CalInvalid) {
        return out;
    }
    const std::string verdict = GetStatusString();
    char line[TriggerCsvLineSize] = "";
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Offset PosSlope,,,,%s,,%d\n", channel, comparator,
                     verdict.c_str(), m_originPos);
    out += prefix + line;
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Offset NegSlope,,,,%s,,%d\n", channel, comparator,
                     verdict.c_str(), m_originNeg);
    out += prefix + line;
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Gain,,,,%s,,%g\n", channel, comparator,
                     verdict.c_str(), m_gain);
    out += prefix + line;
    UTlCrt::snprintf(line, sizeof line, "%d,Comp %d,Trigger,Offset AC,,,,%s,,%g\n", channel, comparator,
                     verdict.c_str(), m_offsetAC);
    out += prefix + line;
    return out;
}

int32_t TRcCalibratorTrigger::FindTrigLevelStd(const char* what, const char* slopeName,
                                               const TRcChanDesc& chanDesc, int32_t first, int32_t step,
                                               int32_t, int32_t comparator, TRcCalibratorMeasuresA* measures,
                                               UTlLogFile& log, bool verbose, TRcCalStatus& status)
{
    const int32_t maxLevel = GetCalConstantsValue(m_constants).maxLevel;
    // No step never leaves the first level: no scan.
    const int32_t steps = step != 0 ? ((step > 0 ? maxLevel : 0) - first) / step : 0;
    measures->AcquireTrig_ReturnImmediately(status);
    TRcCalStatus local(TRcCalStatus::CalInProgress);
    int32_t level = 0;
    TRcBoard* board = measures->GetBoardP();
    TRcInstr* instrument = measures->GetInstrP();
    // The acquisition armed waits until a level triggers it.
    bool running = true;
    for (int32_t i = 0; i < steps; ++i) {
        level = first + i * step;
        if (board != nullptr) {
            if (TRcTriggerCntrlA* trigger = board->GetTrigCntrl()) {
                trigger->SetRawTrigLevel(level, comparator);
            }
            if (HW_Control* control = board->GetHW_Control()) {
                control->Load("TrigLevel");
            }
            board->SleepAWhile(DDrSettlingTime(TriggerSettlingMicroseconds));
        }
        // The engine marks an acquisition left running as done at its
        // start: only the board itself tells whether the trigger came.
        running = false;
        if (instrument != nullptr) {
            instrument->AcqRunning(TRcInstr::SetupCalibration, true, &running);
        }
        if (!running) {
            // A trigger at the first level tells nothing of where it toggles.
            if (i != 0) {
                local = TRcCalStatus(TRcCalStatus::CalSucceed);
            }
            break;
        }
    }
    // For the same reason no stop of the engine reaches an acquisition the
    // search gave up on: the module is stopped here, or it would go on
    // waiting for a trigger while the instrument reads stopped.
    if (running && steps <= 0 && instrument != nullptr) {
        instrument->AcqRunning(TRcInstr::SetupCalibration, true, &running);
    }
    if (running && instrument != nullptr) {
        if (auto* master = dynamic_cast<TRcBoard*>(instrument->GetMasterP()); master != nullptr) {
            status |= master->AcqStop();
        }
    }
    const bool failed = local.Get() != TRcCalStatus::CalSucceed;
    char line[TriggerLogLineSize] = "";
    if (failed) {
        local = TRcCalStatus(TRcCalStatus::CalFailed);
        UTlCrt::snprintf(
            line, sizeof line,
            "FAILED Trigger channel %d, %s %s calibration  (-1 mean external). Level out of bounds.\n",
            chanDesc.GetUserChanNbr(), what, slopeName);
        log.Append(line);
    }
    if (failed || verbose) {
        UTlCrt::snprintf(
            line, sizeof line,
            "         %s %s first level: %d, step size: %d, nb steps: %d, trigger toggle at: %d\n", what,
            slopeName, first, step, steps, level);
        log.Append(line);
    }
    status |= local;
    status |= GetStatus();
    return level;
}

void TRcCalibratorTrigger::FindDualLevelsStd(const char* what, TRcTriggerSource* source,
                                             TRcTriggerSetup* trigSetup, const TRcChanDesc& chanDesc,
                                             int32_t comparator, int32_t centre, int32_t* pos, int32_t* neg,
                                             TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose,
                                             TRcCalStatus& status)
{
    const int32_t maxLevel = GetCalConstantsValue(m_constants).maxLevel;
    const TRcDescTrigA::TrgSlope slope = source->GetTrigSlope();
    const double level = source->GetTrigLevel();
    source->SetTrigSlope(TriggerSlopePositive);
    source->SetTrigLevel(10000.0);
    trigSetup->Update();
    const int32_t positive = FindTrigLevelStd(what, "positive slope", chanDesc,
                                              std::clamp(centre + TriggerSearchHalfWidth, 0, maxLevel), -1, 0,
                                              comparator, measures, log, verbose, status);
    source->SetTrigSlope(TriggerSlopeNegative);
    source->SetTrigLevel(-10000.0);
    trigSetup->Update();
    const int32_t negative = FindTrigLevelStd(what, "negative slope", chanDesc,
                                              std::clamp(centre - TriggerSearchHalfWidth, 0, maxLevel), 1, 0,
                                              comparator, measures, log, verbose, status);
    *pos = std::min(positive, maxLevel);
    *neg = std::max(negative, 0);
    source->SetTrigSlope(slope);
    source->SetTrigLevel(level);
    trigSetup->Update();
}

TRcCalStatus& TRcCalibratorTrigger::CalibrateTrigger(const TRcChanDesc& chanDesc, MvFixedFS fullScale,
                                                     TRcCalibratorMeasuresA* measures, UTlLogFile& log,
                                                     const TRcCalFlags& flags, TRcCalStatus& status)
{
    if (status.IsInterrupted() || measures == nullptr || measures->GetTimeBaseSetup() == nullptr) {
        return status;
    }
    TriggerStartTimer(flags, m_timer);
    const bool verbose = flags.IsVerbose();
    // The trigger settings are kept first: keeping them allocates, and a
    // keeping that runs out of memory must find the time base unchanged.
    const TRcCalTriggerSettings trigger(*measures, chanDesc);
    const TriggerTimeBase timeBase(*measures->GetTimeBaseSetup());
    // The service's setups outlive the calibration: a search that throws
    // (out of memory) puts them back too, or later calibrations would
    // acquire on the levels it left.
    try {
        TriggerChannelAtZero(chanDesc, fullScale, false);
        TRcTriggerSource* source = trigger.GetSource();
        TRcTriggerSetup* trigSetup = trigger.GetSetup();
        // Without a trigger source for the channel there is nothing to search
        // with: the calibrator keeps its values.
        if (source == nullptr) {
            timeBase.Restore();
            TriggerStopTimer(flags, m_timer);
            return status;
        }
        trigger.TriggerOnChannel(TriggerSourceDC);
        measures->Update(false);
        char line[TriggerLogLineSize] = "";
        if (verbose) {
            UTlCrt::snprintf(line, sizeof line, "Trigger level and gain search on Chan: %d\n",
                             chanDesc.GetUserChanNbr());
            log.Append(line);
        }
        TRcCalStatus working(TRcCalStatus::CalNotSupported);
        SetStatus(working, -1);
        const double fullScaleVolts = DDrChanSetupA::ConvertFullScaleToVolts(fullScale);
        int32_t pos0 = 0;
        int32_t neg0 = 0;
        FindDualLevelsStd("offset", source, trigSetup, chanDesc, 0, TriggerCentre, &pos0, &neg0, measures,
                          log, verbose, working);
        int32_t pos1 = 0;
        int32_t neg1 = 0;
        TriggerSetOffset(chanDesc, -TriggerGainOffset * fullScaleVolts);
        FindDualLevelsStd("gain upper level", source, trigSetup, chanDesc, 0, TriggerCentreUpper, &pos1,
                          &neg1, measures, log, verbose, working);
        int32_t pos2 = 0;
        int32_t neg2 = 0;
        TriggerSetOffset(chanDesc, TriggerGainOffset * fullScaleVolts);
        FindDualLevelsStd("gain lower level", source, trigSetup, chanDesc, 0, TriggerCentreLower, &pos2,
                          &neg2, measures, log, verbose, working);
        SetStatus(working, -1);
        // Levels found by searches cut short are no calibration: the values of
        // before stay.
        if (!working.IsInterrupted()) {
            const double gain = ((pos1 + neg1) / 2 - (pos2 + neg2) / 2) / TriggerGainSpanPercent;
            CorrectTrigLevel(chanDesc, fullScale, pos0, neg0, pos0, neg0, gain);
        }
    } catch (...) {
        TriggerPutBack(chanDesc, trigger, timeBase, *measures);
        throw;
    }
    TriggerPutBack(chanDesc, trigger, timeBase, *measures);
    status |= GetStatus();
    TriggerStopTimer(flags, m_timer);
    return status;
}

bool TRcCalibratorTrigger::ScanLevelsJIB368(const TRcChanDesc& chanDesc, int32_t start, int32_t last,
                                            int32_t step, int32_t count, int32_t comparator,
                                            TRcCalibratorMeasuresA* measures, int32_t* level)
{
    *level = start;
    TRcBoard* board = measures->GetBoardP();
    HW_Control* control = board != nullptr ? board->GetHW_Control() : nullptr;
    if (control == nullptr) {
        return false;
    }
    HW_ListExec list("Trigger Calibration");
    Wait1us(list, TriggerBatchWaitMicroseconds);
    const int32_t entries = std::abs(last - start) + 1;
    std::vector<uint32_t> words(static_cast<size_t>(entries), 0);
    int32_t value = start;
    for (int32_t j = 0; j < entries; ++j) {
        HW_RegisterA* reg = nullptr;
        if (chanDesc.GetUserChanNbr() >= 0) {
            if (TRcChannelCntrlA* channel = board->GetChannelCntrl(chanDesc.GetIntChanNbr())) {
                reg = channel->SetRawTrigLevel(value, comparator);
            }
        } else if (TRcTriggerCntrlA* trigger = board->GetTrigCntrl()) {
            reg = trigger->SetRawTrigLevel(value, comparator);
        }
        // A board without the level's register has no comparator to read.
        if (reg == nullptr) {
            return false;
        }
        Write(list, *reg, reg->RequestedVal());
        Read(list, TRcBaseCntrl::MainControl1Address, &words[static_cast<size_t>(j)]);
        value += step;
    }
    // A batch the module refused read no state: its words, left at zero,
    // would read as a comparator that never toggled, which a scan clamped at
    // an end of the codes, shorter than its count, takes for a toggle at
    // its last level. It finds nothing, and is tried again as any scan that
    // found no toggle.
    if (list.Execute(control->GetDevice()).GetSeverity() >= 2) {
        return false;
    }
    const auto state = [&](int32_t j) {
        const bool set = (words[static_cast<size_t>(j)] & TriggerComparatorState) != 0;
        return comparator != 0 ? !set : set;
    };
    const int32_t scanned = entries - 1;
    int32_t j = 0;
    while (j < scanned && (step > 0 ? state(j) : step < 0 ? !state(j) : true)) {
        ++j;
        *level += step;
    }
    return j != 0 && j != count && *level > 0 && *level < TriggerHighestCode;
}

bool TRcCalibratorTrigger::FindTrigLevelJIB368(const MeasType& kind, const char* slopeName,
                                               const char* chanInfo, const char* trigInfo,
                                               const TRcChanDesc& chanDesc, int32_t first, int32_t step,
                                               int32_t count, int32_t comparator,
                                               TRcCalibratorMeasuresA* measures, UTlLogFile& log,
                                               bool verbose, TRcCalStatus& status, bool firstTry,
                                               int32_t* level)
{
    if (status.IsInterrupted()) {
        return false;
    }
    const MeasureValue& measure = s_measures[static_cast<uint32_t>(kind) < NbrMeasures ? kind : MeasOffset];
    if (firstTry) {
        measures->AddCalFlag(MvCalFEN863TrigCalibration);
    }
    // The flag is the board's: a search that throws (out of memory) takes
    // it off too, or every later acquisition would carry it.
    try {
        measures->AcquireNothing_OnlyLoadRegisters(status);
        const int32_t last = std::clamp(first + step * count, 0, TriggerHighestCode);
        const int32_t start = std::clamp(first, 0, TriggerHighestCode);
        bool found = ScanLevelsJIB368(chanDesc, start, last, step, count, comparator, measures, level);
        if (!found) {
            *level = std::abs(start + (last - start) / 2);
        }
        const int32_t user = chanDesc.GetUserChanNbr();
        char line[TriggerLogLineSize] = "";
        if (verbose) {
            UTlCrt::snprintf(line, sizeof line,
                             "         %s%s %s, Offset: %2.2f, Try to toggle from: %d, to: %d -> %s: %d\n",
                             firstTry ? "" : "RETRY ", measure.name, slopeName,
                             TriggerNegatedOffset(chanDesc), start, last,
                             found ? "Found" : "FAILED, Use mean value (or ignored later)", *level);
            log.Append(line);
        }
        if (firstTry) {
            if (!found) {
                found = FindTrigLevelJIB368(kind, slopeName, chanInfo, trigInfo, chanDesc, first, step, count,
                                            comparator, measures, log, verbose, status, false, level);
            }
            measures->RemoveCalFlag(MvCalFEN863TrigCalibration);
            return found;
        }
        if (!measure.reports) {
            return found;
        }
        if (found) {
            SetStatus(TRcCalStatus(TRcCalStatus::CalWarningSuccess), -1);
            status |= GetStatus();
            UTlCrt::snprintf(
                line, sizeof line,
                "Warning TriggerJIB368 calibration retry, %s %s, Chan: %d, %s, comparator: %d, %s\n",
                measure.name, slopeName, user, chanInfo, comparator, trigInfo);
            log.Append(line);
            return true;
        }
        SetStatus(TRcCalStatus(TRcCalStatus::CalFailed), -1);
        status |= GetStatus();
        SetStatus(TRcCalStatus(TRcCalStatus::CalFailed), 0);
        UTlCrt::snprintf(
            line, sizeof line,
            "FAILED TriggerJIB368 calibration, %s %s, Chan: %d, %s, Offset: %2.2f[V], comparator: %d, %s\n",
            measure.name, slopeName, user, chanInfo, TriggerNegatedOffset(chanDesc), comparator, trigInfo);
        log.Append(line);
        UTlCrt::snprintf(line, sizeof line,
                         "\t\ttrigger did not toggle between the trigger level %d and %d.\n", start + step,
                         last - step);
        log.Append(line);
        return false;
    } catch (...) {
        if (firstTry) {
            measures->RemoveCalFlag(MvCalFEN863TrigCalibration);
        }
        throw;
    }
}

bool TRcCalibratorTrigger::FindDualLevelsJIB368(const MeasType& kind, const char* chanInfo,
                                                const char* trigInfo, const TRcChanDesc& chanDesc,
                                                int32_t comparator, int32_t centre, int32_t* pos,
                                                int32_t* neg, TRcCalibratorMeasuresA* measures,
                                                UTlLogFile& log, bool verbose, TRcCalStatus& status)
{
    const bool positive =
        FindTrigLevelJIB368(kind, "pos slope", chanInfo, trigInfo, chanDesc, centre + TriggerSearchHalfWidth,
                            -1, TriggerJibCount, comparator, measures, log, verbose, status, true, pos);
    const bool negative =
        FindTrigLevelJIB368(kind, "neg slope", chanInfo, trigInfo, chanDesc, centre - TriggerSearchHalfWidth,
                            1, TriggerJibCount, comparator, measures, log, verbose, status, true, neg);
    return positive && negative;
}

TRcCalStatus& TRcCalibratorTrigger::CalibrateTriggerJIB368(const TRcChanDesc& chanDesc, int32_t comparator,
                                                           const TRcDescTrigA::TrgCouplAndImp& coupling,
                                                           const MvFixedFS& fullScale,
                                                           TRcCalibratorMeasuresA* measures, UTlLogFile& log,
                                                           const TRcCalFlags& flags, TRcCalStatus& status)
{
    if (status.IsInterrupted() || measures == nullptr || measures->GetTimeBaseSetup() == nullptr) {
        return status;
    }
    TriggerStartTimer(flags, m_timer);
    const bool verbose = flags.IsVerbose();
    // The trigger settings are kept first: keeping them allocates, and a
    // keeping that runs out of memory must find the time base unchanged.
    const TRcCalTriggerSettings trigger(*measures, chanDesc);
    const TriggerTimeBase timeBase(*measures->GetTimeBaseSetup());
    // The service's setups outlive the calibration: a search that throws
    // (out of memory) puts them back too, or later calibrations would
    // acquire on the levels it left.
    try {
        const TRcChannelSetup* channel = TriggerChannelAtZero(chanDesc, fullScale, true);
        TRcTriggerSource* source = trigger.GetSource();
        TRcTriggerSetup* trigSetup = trigger.GetSetup();
        if (source == nullptr) {
            TriggerSetOffset(chanDesc, 0.0);
            timeBase.Restore();
            TriggerStopTimer(flags, m_timer);
            return status;
        }
        source->SetTrigSlope(comparator != 0 ? TriggerSlopeSecondComparator : TriggerSlopePositive);
        trigger.TriggerOnChannel(coupling != 0 ? TriggerSourceHFRej : TriggerSourceDC);
        source->SetTrigHysteresis(TriggerHysteresisNormal);
        measures->Update(false);
        const double fullScaleVolts = DDrChanSetupA::ConvertFullScaleToVolts(
            channel != nullptr ? channel->GetFullScale(UTlVar::Status::Coherent) : fullScale);
        const int32_t user = chanDesc.GetUserChanNbr();
        const std::string chanText = channel != nullptr ? channel->GetSettingsInfo() : std::string();
        const std::string trigText = trigSetup->GetSettingsInfo(chanDesc);
        const char* chanInfo = chanText.c_str();
        const char* trigInfo = trigText.c_str();
        char line[TriggerLogLineSize] = "";
        if (verbose) {
            UTlCrt::snprintf(line, sizeof line,
                             "TriggerJIB368 calibration, Chan: %d, %s, comparator: %d, %s\n", user, chanInfo,
                             comparator, trigInfo);
            log.Append(line);
        }
        SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), -1);

        TriggerSetOffset(chanDesc, 0.0);
        int32_t pos0 = 0;
        int32_t neg0 = 0;
        FindDualLevelsJIB368(MeasOffset, chanInfo, trigInfo, chanDesc, comparator, TriggerCentre, &pos0,
                             &neg0, measures, log, verbose, status);

        double gain = TriggerDefaultGain;
        if (user > 0 || fullScale == TriggerExtGainFullScale) {
            int32_t pos = 0;
            int32_t neg = 0;
            TriggerSetOffset(chanDesc, -TriggerGainOffset * fullScaleVolts);
            FindDualLevelsJIB368(MeasGainUpper, chanInfo, trigInfo, chanDesc, comparator, TriggerCentreUpper,
                                 &pos, &neg, measures, log, verbose, status);
            const int32_t upper = (pos + neg) / 2;
            TriggerSetOffset(chanDesc, TriggerGainOffset * fullScaleVolts);
            FindDualLevelsJIB368(MeasGainLower, chanInfo, trigInfo, chanDesc, comparator, TriggerCentreLower,
                                 &pos, &neg, measures, log, verbose, status);
            const int32_t lower = (pos + neg) / 2;
            gain = (upper - lower) / TriggerGainSpanPercent;
        } else if (verbose) {
            log.Append("         SKIPPED Measure gain. For this ext trigger FS range, the value is "
                       "calculated from 5V "
                       "FS range.\n");
        }

        source->SetTrigHysteresis(TriggerHysteresisMeasure);
        trigSetup->Update();
        int32_t hysteresis = 0;
        for (int32_t i = 0; i < TriggerHysteresisSteps && !status.IsInterrupted(); ++i) {
            const double fraction = i * 0.8 * 0.25 - 0.4;
            const int32_t centre = TriggerCentre + static_cast<int32_t>(fraction * 256 / 1.2);
            TriggerSetOffset(chanDesc, -fraction * fullScaleVolts);
            int32_t pos = 0;
            int32_t neg = 0;
            if (FindDualLevelsJIB368(MeasHysteresis, chanInfo, trigInfo, chanDesc, comparator, centre, &pos,
                                     &neg, measures, log, verbose, status)) {
                if (neg - pos < 0) {
                    bool reported = false;
                    UTlFunc::_assert_HW("(neg - pos) >= 0", TriggerAssertSource, TriggerAssertLine,
                                        TriggerAssertText, reported);
                }
                hysteresis = std::max(hysteresis, neg - pos);
            }
        }
        if (hysteresis > 1) {
            hysteresis -= 1;
        }
        const double origin = (pos0 + neg0 - hysteresis) * 0.5;
        const int32_t originPos = UTlFunc::RoundClip_f64Tos32(origin);
        const int32_t originNeg = UTlFunc::RoundClip_f64Tos32(origin + hysteresis);

        source->SetCoupling(TriggerSourceAC);
        source->SetTrigHysteresis(TriggerHysteresisNormal);
        trigSetup->Update();
        TriggerSetOffset(chanDesc, 0.0);
        int32_t acPos = 0;
        int32_t acNeg = 0;
        FindDualLevelsJIB368(MeasAC, chanInfo, trigInfo, chanDesc, comparator, TriggerCentre, &acPos, &acNeg,
                             measures, log, verbose, status);

        if (!status.IsInterrupted()) {
            // A search that needed its retry keeps its warning or failure: the
            // record and the correction lines must not claim a clean success
            // where a level fell back to the middle of its scan.
            if (GetStatus().Get() == TRcCalStatus::CalInProgress) {
                SetStatus(TRcCalStatus(TRcCalStatus::CalSucceed), -1);
            }
            const auto fail = [&](const char* what) {
                SetStatus(TRcCalStatus(TRcCalStatus::CalFailed), 0);
                log.Append(what);
            };
            // The message shows the level measured, the check the origin made
            // from it.
            const auto checkOrigin = [&](int32_t origin, const char* slope, int32_t measured) {
                if (origin >= TriggerOriginLow && origin <= TriggerOriginHigh) {
                    return;
                }
                UTlCrt::snprintf(
                    line, sizeof line,
                    "FAILED TriggerJIB368 calibration, Chan: %d, %s, comparator: %d, %s, Offset %s level "
                    "out-of-bounds, value: %d[LSB] (must be between 88 and 168)\n",
                    user, chanInfo, comparator, trigInfo, slope, measured);
                fail(line);
            };
            checkOrigin(originPos, "Pos", pos0);
            checkOrigin(originNeg, "Neg", neg0);
            if (gain < TriggerGainLow || gain > TriggerGainHigh) {
                UTlCrt::snprintf(
                    line, sizeof line,
                    "FAILED TriggerJIB368 calibration, Chan: %d, %s, comparator: %d, %s, Gain out-of-bounds, "
                    "range: %g[-] (must be between 1.5 and 2.5)\n",
                    user, chanInfo, comparator, trigInfo, gain);
                fail(line);
            }
            if (hysteresis < TriggerHysteresisLow || hysteresis > TriggerHysteresisHigh) {
                UTlCrt::snprintf(
                    line, sizeof line,
                    "FAILED TriggerJIB368 calibration, Chan: %d, %s, comparator: %d, %s, Hysteresis "
                    "out-of-bounds, range: %.2g[LSB] (must be between 4.0 and 24.0)\n",
                    user, chanInfo, comparator, trigInfo, static_cast<double>(hysteresis));
                fail(line);
            }
            CorrectTrigLevel(chanDesc, fullScale, originPos, originNeg, acPos, acNeg, gain);
        }

    } catch (...) {
        TriggerPutBack(chanDesc, trigger, timeBase, *measures);
        throw;
    }
    TriggerPutBack(chanDesc, trigger, timeBase, *measures);
    status |= GetStatus();
    TriggerStopTimer(flags, m_timer);
    return status;
}

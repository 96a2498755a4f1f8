#include "TRcCalibratorOffsetRelAndGain.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalInfo.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "UTlInterpolator.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"
#include "Z_Exception.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double JointLevel = 0.375;
// The ideal swing between the two levels, as a fraction of the codes.
constexpr double JointIdealSwing = 2.0 * JointLevel;
constexpr double JointFailFactor = 5.0;
// The master's relative offset is judged at this fixed tolerance.
constexpr double JointMasterRelTolerance = 2.0;
// Up to this iteration a value whose reference still moves is kept going.
constexpr int32_t JointLastForcedIteration = 8;
constexpr int32_t JointAcqNbrPerStep = 10000;
constexpr int32_t JointAcqNbrPerPass = 100;
constexpr int32_t JointFailingTraceAcqNbr = 1000;
constexpr int32_t JointOutputCalWaves = 0x4;
constexpr double JointGainFullScaleLsb = 255.0;
constexpr const char* JointLowName = "GainAndOffsetRel_Low";
constexpr const char* JointHighName = "GainAndOffsetRel_High";
constexpr int32_t JointStreams = 8;

// Severities from an error on end the reading and writing of tables.
bool JointGoesOn(const DDrStatus& status)
{
    return status.GetSeverity() < 2;
}

template <class Calibrator>
void JointSaveTagged(
    TRcCalBinFileBufferOut& buffer, signed char tag,
    const std::array<std::unique_ptr<Calibrator>, TRcCalibratorOffsetRelAndGain::NbrSlots>& slots,
    int32_t count, DDrStatus& result)
{
    for (int32_t slot = 0; slot < count && JointGoesOn(result); ++slot) {
        if (!slots[static_cast<size_t>(slot)])
            continue;
        buffer.PutChar(tag);
        buffer.PutUChar(static_cast<unsigned char>(slot));
        result.KeepWorse(slots[static_cast<size_t>(slot)]->CalSaveTo(buffer));
    }
}

template <class Calibrator, class Make>
void JointLoadTagged(TRcCalBinFileBufferIn& buffer, signed char tag,
                     std::array<std::unique_ptr<Calibrator>, TRcCalibratorOffsetRelAndGain::NbrSlots>& slots,
                     int32_t count, const Make& make, DDrStatus& result)
{
    unsigned char next = 0;
    while (JointGoesOn(result) && buffer.Get_u8(&next, TRcCalBinFileBufferIn::Peek).GetCode() == VI_SUCCESS &&
           next == static_cast<unsigned char>(tag)) {
        result.KeepWorse(buffer.Get_u8(&next, TRcCalBinFileBufferIn::Advance));
        unsigned char slot = 0;
        result.KeepWorse(buffer.Get_u8(&slot, TRcCalBinFileBufferIn::Advance));
        if (!JointGoesOn(result))
            return;
        if (slot >= count) {
            result.KeepWorse(DDrStatus(MORVANE_ERROR_CAL_FILE_CORRUPTED));
            return;
        }
        std::unique_ptr<Calibrator>& calibrator = slots[slot];
        if (!calibrator)
            calibrator = make();
        result.KeepWorse(calibrator->CalLoadFrom(buffer));
    }
}

} // namespace

TRcCalibratorOffsetRelAndGain::TRcCalibratorOffsetRelAndGain()
    : configured(false), adcCodes(-1), adcCount(0), channelCount(0), nbrPoints(0), acqsPerMean(1),
      pointsTimesAdcs(false), offsetConstants(TRcCalibratorOffset::NbrConstantSets - 1),
      gainMasterConstants(TRcCalibratorGain::NbrConstantSets - 1),
      gainSlaveConstants(TRcCalibratorGain::NbrConstantSets - 1),
      offsetRelConstants(TRcCalibratorOffsetRelative::NbrConstantSets - 1), timer(nullptr)
{}

TRcCalibratorOffsetRelAndGain::TRcCalibratorOffsetRelAndGain(
    UTlTimer* timer, const TRcCalibratorOffset::CalConstants& offset,
    const TRcCalibratorGain::CalConstants& master, const TRcCalibratorGain::CalConstants& slave,
    const TRcCalibratorOffsetRelative::CalConstants& offsetRel, int32_t adcCodes, int32_t nbrPoints,
    bool pointsTimesAdcs, int32_t acqsPerMean, int32_t adcCount, int32_t channelCount)
    : configured(true), adcCodes(adcCodes), adcCount(std::clamp(adcCount, 0, NbrSlots)),
      channelCount(std::clamp(channelCount, 0, NbrSlots)), nbrPoints(nbrPoints),
      acqsPerMean(std::max(acqsPerMean, 1)), pointsTimesAdcs(pointsTimesAdcs), offsetConstants(offset),
      gainMasterConstants(master), gainSlaveConstants(slave), offsetRelConstants(offsetRel), timer(timer)
{}

TRcCalibratorOffsetRelAndGain::~TRcCalibratorOffsetRelAndGain() = default;

bool TRcCalibratorOffsetRelAndGain::CalibrateMe(double, const MvFixedFS& fullScale, const MvCalStyle& style,
                                                bool, bool) const
{
    return CalibrateMe(fullScale, style);
}

bool TRcCalibratorOffsetRelAndGain::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const
{
    const TRcCalibratorGain* gain = FindGain(0);
    return gain != nullptr ? gain->CalibrateMe(fullScale, style)
                           : TRcCalibratorGain(timer, gainSlaveConstants).CalibrateMe(fullScale, style);
}

void TRcCalibratorOffsetRelAndGain::Clear()
{
    for (size_t slot = 0; slot < NbrSlots; ++slot) {
        if (offsets[slot])
            offsets[slot]->Clear();
        if (gains[slot])
            gains[slot]->Clear();
        if (offsetRels[slot])
            offsetRels[slot]->Clear();
    }
}

void TRcCalibratorOffsetRelAndGain::ClearFast(const TRcChanConf& conf)
{
    const int32_t adcs = std::clamp(conf.nbrAdc, 0, TRcChanConf::MaxAdcs);
    for (int32_t j = 0; j < adcs; ++j) {
        const int32_t adc = conf.adcPosOnBoard[j];
        if (!IsSlot(adc))
            continue;
        if (gains[static_cast<size_t>(adc)])
            gains[static_cast<size_t>(adc)]->Clear();
        if (offsetRels[static_cast<size_t>(adc)])
            offsetRels[static_cast<size_t>(adc)]->Clear();
    }
    if (IsSlot(conf.intChan) && offsets[static_cast<size_t>(conf.intChan)])
        offsets[static_cast<size_t>(conf.intChan)]->Clear();
}

bool TRcCalibratorOffsetRelAndGain::FitsSlots(const TRcChanConf& conf)
{
    if (!IsSlot(conf.intChan) || conf.nbrAdc < 1 || conf.nbrAdc > TRcChanConf::MaxAdcs || conf.nbrTor < 1 ||
        conf.nbrTor > JointStreams)
        return false;
    for (int32_t j = 0; j < conf.nbrAdc; ++j) {
        if (!IsSlot(conf.adcPosOnBoard[j]) || conf.adcPosInTrace[j] < 0 ||
            conf.adcPosInTrace[j] >= conf.nbrTor)
            return false;
    }
    return true;
}

TRcCalibratorOffset* TRcCalibratorOffsetRelAndGain::GetOffset(int32_t intChan)
{
    if (!IsSlot(intChan))
        return nullptr;
    std::unique_ptr<TRcCalibratorOffset>& offset = offsets[static_cast<size_t>(intChan)];
    if (!offset)
        offset = std::make_unique<TRcCalibratorOffset>(timer, offsetConstants, adcCodes);
    return offset.get();
}

TRcCalibratorGain* TRcCalibratorOffsetRelAndGain::GetGain(int32_t adc)
{
    if (!IsSlot(adc))
        return nullptr;
    std::unique_ptr<TRcCalibratorGain>& gain = gains[static_cast<size_t>(adc)];
    if (!gain)
        gain = std::make_unique<TRcCalibratorGain>(timer, gainSlaveConstants);
    return gain.get();
}

TRcCalibratorOffsetRelative* TRcCalibratorOffsetRelAndGain::GetOffsetRel(int32_t adc)
{
    if (!IsSlot(adc))
        return nullptr;
    std::unique_ptr<TRcCalibratorOffsetRelative>& offsetRel = offsetRels[static_cast<size_t>(adc)];
    if (!offsetRel)
        offsetRel = std::make_unique<TRcCalibratorOffsetRelative>();
    return offsetRel.get();
}

const TRcCalibratorOffset* TRcCalibratorOffsetRelAndGain::FindOffset(int32_t intChan) const
{
    return IsSlot(intChan) ? offsets[static_cast<size_t>(intChan)].get() : nullptr;
}

const TRcCalibratorGain* TRcCalibratorOffsetRelAndGain::FindGain(int32_t adc) const
{
    return IsSlot(adc) ? gains[static_cast<size_t>(adc)].get() : nullptr;
}

const TRcCalibratorOffsetRelative* TRcCalibratorOffsetRelAndGain::FindOffsetRel(int32_t adc) const
{
    return IsSlot(adc) ? offsetRels[static_cast<size_t>(adc)].get() : nullptr;
}

int32_t TRcCalibratorOffsetRelAndGain::GetADCGain(int32_t adc, double adcRate) const
{
    const TRcCalibratorGain* gain = FindGain(adc);
    return gain != nullptr ? gain->GetGain(adc, adcRate)
                           : TRcCalibratorGain::GetCalConstantsValue(gainSlaveConstants).dacCodes / 2;
}

void TRcCalibratorOffsetRelAndGain::RestoreADCGain(int32_t adc, double adcRate, int32_t code)
{
    if (TRcCalibratorGain* gain = GetGain(adc))
        gain->SetGain(adc, adcRate, code);
}

int32_t TRcCalibratorOffsetRelAndGain::GetADCRelativeOffset(int32_t adc, double adcRate) const
{
    const TRcCalibratorOffsetRelative* offsetRel = FindOffsetRel(adc);
    return offsetRel != nullptr ? offsetRel->GetDeltaOffset(adcRate)
                                : TRcCalibratorOffsetRelative::DefaultCode;
}

int32_t TRcCalibratorOffsetRelAndGain::GetDeltaOffset(const TRcChanDesc& chanDesc, double adcRate) const
{
    const TRcCalibratorOffset* offset = FindOffset(chanDesc.GetIntChanNbr());
    return offset != nullptr ? offset->GetDeltaOffset(adcRate) : 0;
}

int32_t TRcCalibratorOffsetRelAndGain::GetDeltaOffset(const TRcChanDesc& chanDesc, double offsetVolts,
                                                      double adcRate) const
{
    const TRcCalibratorOffset* offset = FindOffset(chanDesc.GetIntChanNbr());
    return offset != nullptr
               ? offset->GetDeltaOffset(offsetVolts, adcRate)
               : TRcCalibratorOffset(timer, offsetConstants, adcCodes).GetDeltaOffset(offsetVolts, adcRate);
}

void TRcCalibratorOffsetRelAndGain::RestoreDeltaOffset(const TRcChanDesc& chanDesc, double adcRate,
                                                       int32_t code)
{
    if (TRcCalibratorOffset* offset = GetOffset(chanDesc.GetIntChanNbr()))
        offset->SetDeltaOffset(adcRate, code);
}

void TRcCalibratorOffsetRelAndGain::GetLastTemperature(const TRcChanConf& conf, double& temperature) const
{
    const TRcCalibratorOffset* offset = FindOffset(conf.intChan);
    temperature =
        offset != nullptr ? offset->GetInterpolator().GetCalInfo(conf.adcSampleRate).boardTemp : 0.0;
}

void TRcCalibratorOffsetRelAndGain::GetLastTimestamp(const TRcChanConf& conf, int32_t& time) const
{
    const TRcCalibratorOffset* offset = FindOffset(conf.intChan);
    time = offset != nullptr ? offset->GetInterpolator().GetCalInfo(conf.adcSampleRate).time : 0;
}

void TRcCalibratorOffsetRelAndGain::GetLastTimestampString(const TRcChanConf& conf, std::string& text) const
{
    int32_t time = 0;
    GetLastTimestamp(conf, time);
    text = TRcCalibratorValueA::GetTimeString(time);
}

bool TRcCalibratorOffsetRelAndGain::ContinueCal(const TRcChanConf& conf) const
{
    const int32_t adcs = std::clamp(conf.nbrAdc, 0, TRcChanConf::MaxAdcs);
    for (int32_t j = 0; j < adcs; ++j) {
        const TRcCalibratorOffsetRelative* offsetRel = FindOffsetRel(conf.adcPosOnBoard[j]);
        const TRcCalibratorGain* gain = FindGain(conf.adcPosOnBoard[j]);
        if ((offsetRel != nullptr && offsetRel->IsCalInProgress()) ||
            (gain != nullptr && gain->IsCalInProgress()))
            return true;
    }
    const TRcCalibratorOffset* offset = FindOffset(conf.intChan);
    return offset != nullptr && offset->IsCalInProgress();
}

void TRcCalibratorOffsetRelAndGain::SetStatus(const TRcChanConf& conf, const TRcCalStatus& status,
                                              int32_t iteration)
{
    const int32_t adcs = std::clamp(conf.nbrAdc, 0, TRcChanConf::MaxAdcs);
    for (int32_t j = 0; j < adcs; ++j) {
        if (TRcCalibratorOffsetRelative* offsetRel = GetOffsetRel(conf.adcPosOnBoard[j]))
            offsetRel->SetStatus(status, iteration);
        if (TRcCalibratorGain* gain = GetGain(conf.adcPosOnBoard[j]))
            gain->SetStatus(status, iteration);
    }
    if (TRcCalibratorOffset* offset = GetOffset(conf.intChan))
        offset->SetStatus(status, iteration);
}

void TRcCalibratorOffsetRelAndGain::CorrectSlaveADC(int32_t adc, int32_t master, double adcRate,
                                                    double gainError, double offsetError)
{
    TRcCalibratorGain* gain = GetGain(adc);
    TRcCalibratorOffsetRelative* offsetRel = GetOffsetRel(adc);
    if (gain == nullptr || offsetRel == nullptr)
        return;
    const TRcCalibratorGain::CalConstantsValue& gainSet =
        TRcCalibratorGain::GetCalConstantsValue(adc == master ? gainMasterConstants : gainSlaveConstants);
    gain->CorrectGain(adc, adcRate, gainError, gainSet.dacRange, gainSet);
    const TRcCalibratorOffsetRelative::CalConstantsValue& relSet =
        TRcCalibratorOffsetRelative::GetCalConstantsValue(offsetRelConstants);
    offsetRel->CorrectOffset(relSet.dacRangeLsb, relSet.dacCodes, offsetError, adcRate);
}

TRcCalStatus& TRcCalibratorOffsetRelAndGain::GetMean(TRcCalibratorMeasuresA* measures, double offsetVolts,
                                                     const TRcChanConf& conf, int32_t acqs, const char* name,
                                                     int32_t acqNbr, const TRcCalFlags& flags, double* means,
                                                     TRcCalStatus& status)
{
    const int32_t streams = std::clamp(conf.nbrTor, 0, JointStreams);
    std::fill(means, means + streams, 0.0);
    const TRcChanDesc* chanDesc = measures != nullptr ? measures->GetDigChanDesc(conf.intChan) : nullptr;
    if (chanDesc == nullptr || acqs < 1)
        return status;
    measures->SetChannelOffset(offsetVolts, *chanDesc);
    for (int32_t acq = 0; acq < acqs && !status.IsInterrupted(); ++acq) {
        measures->AcquireNormal_ForceTrig_WaitEnd(status);
        double read[JointStreams] = {};
        status |= measures->ReadTraceMultiAverage(conf, read, name, acqNbr + acq, flags, nullptr);
        for (int32_t x = 0; x < streams; ++x)
            means[x] += read[x];
    }
    for (int32_t x = 0; x < streams; ++x)
        means[x] /= acqs;
    return status;
}

namespace {

// One joint run: the state of the passes and the texts of its logs.
class JointRun
{
public:
    JointRun(TRcCalibratorOffsetRelAndGain& joint, TRcCalibratorMeasuresA& measures,
             const TRcChanDesc& chanDesc, const TRcChanConf& conf, UTlLogFile& log, const TRcCalFlags& flags)
        : joint(joint), measures(measures), chanDesc(chanDesc), conf(conf), log(log), flags(flags),
          tempLog("OffsetGainOffRelTemp", "OffsetGainOffRelTempAlias", 0, 0),
          offsetSet(TRcCalibratorOffset::GetCalConstantsValue(joint.GetOffsetConstants())),
          masterSet(TRcCalibratorGain::GetCalConstantsValue(joint.GetGainMasterConstants())),
          slaveSet(TRcCalibratorGain::GetCalConstantsValue(joint.GetGainSlaveConstants())),
          relSet(TRcCalibratorOffsetRelative::GetCalConstantsValue(joint.GetOffsetRelConstants())),
          rate(conf.adcSampleRate), master(conf.adcPosOnBoard[0]), masterStream(conf.adcPosInTrace[0])
    {
        offset = joint.GetOffset(conf.intChan);
        for (int32_t adc = 0; adc < TRcCalibratorOffsetRelAndGain::NbrSlots; ++adc) {
            if (adc < joint.GetAdcCount() || InConf(adc)) {
                gains[adc] = joint.GetGain(adc);
                offsetRels[adc] = joint.GetOffsetRel(adc);
            }
        }
    }

    TRcCalStatus& Run(int32_t stepIndex, double temperature, TRcCalStatus& status)
    {
        joint.SetStatus(conf, TRcCalStatus(TRcCalStatus::CalInProgress), 0);
        gains[master]->SetCalConstants(joint.GetGainMasterConstants());
        gains[master]->SetDcRange(masterSet.dacRange);
        if (WantsProgress()) {
            std::string line;
            Progress(offset->GetProgressInfoTitle(line, "Chan Offset, ADC Gain, ADC relative offset", conf,
                                                  -1, &measures, rate));
        }
        const int32_t keptSamples = measures.GetNominalSamples();
        measures.SetNominalSamples(joint.GetPointsTimesAdcs() ? conf.nbrTor * joint.GetNbrPoints()
                                                              : joint.GetNbrPoints());
        // The samples and the offset are the service's and the board's,
        // which later calibrations and acquisitions start from: a run that
        // throws (out of memory) puts them back too. A put-back that fails
        // then leaves that exception to go on.
        const auto putBack = [&] {
            measures.SetChannelOffset(0.0, chanDesc);
            measures.SetNominalSamples(keptSamples);
        };
        bool failed = false;
        try {
            int32_t acqNbr = stepIndex * JointAcqNbrPerStep;
            for (int32_t iteration = 0; joint.ContinueCal(conf) && !status.IsInterrupted(); ++iteration) {
                if (!Pass(iteration, acqNbr, status))
                    break;
                acqNbr += JointAcqNbrPerPass;
            }
            failed = FailureLines(status);
        } catch (...) {
            try {
                putBack();
            } catch (...) {
            }
            throw;
        }
        putBack();
        Records(temperature);
        if (failed && flags.IsOutputCalWavesOnCalFailure()) {
            const TRcCalFlags dumpFlags(flags.GetType(), flags.GetChannelNbr(),
                                        flags.GetFlags() | JointOutputCalWaves, flags.GetChanDesc());
            double high[JointStreams] = {};
            status |= measures.ReadTraceMultiAverage(conf, high, JointHighName,
                                                     stepIndex * JointAcqNbrPerStep + JointFailingTraceAcqNbr,
                                                     dumpFlags, &tempLog);
        }
        return status;
    }

private:
    bool InConf(int32_t adc) const
    {
        for (int32_t j = 0; j < conf.nbrAdc; ++j)
            if (conf.adcPosOnBoard[j] == adc)
                return true;
        return false;
    }
    bool WantsProgress() const { return flags.IsVerbose() || flags.IsOutputCalWavesOnCalFailure(); }
    void Progress(const std::string& text)
    {
        if (flags.IsVerbose())
            log.Append(text.c_str());
        if (flags.IsOutputCalWavesOnCalFailure())
            tempLog.Append(text.c_str());
    }
    void Failure(const std::string& text)
    {
        log.Append(text.c_str());
        if (flags.IsOutputCalWavesOnCalFailure())
            tempLog.Append(text.c_str());
    }
    double Mid(int32_t stream) const { return (high[stream] + low[stream]) / 2.0; }
    double Swing(int32_t stream) const { return high[stream] - low[stream]; }

    // One pass; false when an interruption cut its acquisitions short,
    // which leaves nothing to judge.
    bool Pass(int32_t iteration, int32_t acqNbr, TRcCalStatus& status)
    {
        // Every code this run judges gets its point at the rate, also one
        // right at once and so never corrected: otherwise the rate would read
        // the codes other rates calibrate later, and its record would have no
        // point to go with.
        offset->SetDeltaOffset(rate, offset->GetDeltaOffset(rate));
        for (int32_t j = 0; j < conf.nbrAdc; ++j) {
            const int32_t adc = conf.adcPosOnBoard[j];
            gains[adc]->SetGain(adc, rate, gains[adc]->GetGain(adc, rate));
            offsetRels[adc]->SetDeltaOffset(rate, offsetRels[adc]->GetDeltaOffset(rate));
        }
        const double fullScale = measures.GetChannelFullScale(chanDesc);
        joint.GetMean(&measures, -JointLevel * fullScale, conf, joint.GetAcqsPerMean(), JointLowName, acqNbr,
                      flags, low, status);
        joint.GetMean(&measures, JointLevel * fullScale, conf, joint.GetAcqsPerMean(), JointHighName, acqNbr,
                      flags, high, status);
        if (status.IsInterrupted())
            return false;
        for (int32_t adc = 0; adc < TRcCalibratorOffsetRelAndGain::NbrSlots; ++adc) {
            if (gains[adc] != nullptr) {
                gainCodes[adc] = gains[adc]->GetGain(adc, rate);
                relCodes[adc] = offsetRels[adc]->GetDeltaOffset(rate);
            }
        }
        offsetCode = offset->GetDeltaOffset(rate);

        e0 = 0.0;
        for (int32_t x = 0; x < conf.nbrTor; ++x)
            e0 += Mid(x);
        e0 /= conf.nbrTor;
        offset->SetStatus(e0, offsetSet.tolerance, iteration, offsetCode, chanDesc.GetOffDACCodes());
        if (offset->IsCalInProgress())
            offset->CorrectOffset(&measures, conf, e0);

        TRcCalibratorGain& masterGain = *gains[master];
        gainErrors[master] = joint.GetAdcCodes() * JointIdealSwing - std::fabs(Swing(masterStream));
        masterGain.SetStatus(gainErrors[master], masterSet.tolerance, iteration, gainCodes[master],
                             masterSet.dacCodes, JointFailFactor);
        double gM = 0.0;
        if (masterGain.IsCalInProgress()) {
            joint.CorrectSlaveADC(master, master, rate, gainErrors[master], 0.0);
            gM = gainErrors[master];
        }

        TRcCalibratorOffsetRelative& masterRel = *offsetRels[master];
        double rM = 0.0;
        if (relSet.calibrateMaster != 0 && conf.nbrAdc > 1) {
            masterRel.SetStatus(TRcCalStatus(TRcCalStatus::CalSucceed), iteration);
            double lowest = Mid(conf.adcPosInTrace[0]);
            double highest = lowest;
            for (int32_t j = 1; j < conf.nbrAdc; ++j) {
                lowest = std::min(lowest, Mid(conf.adcPosInTrace[j]));
                highest = std::max(highest, Mid(conf.adcPosInTrace[j]));
            }
            relErrors[master] = Mid(masterStream) - (lowest + highest) / 2.0;
            masterRel.SetIntChan(conf.intChan);
            if (offset->IsCalInProgress() && iteration <= JointLastForcedIteration)
                masterRel.SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), iteration);
            else
                masterRel.SetStatus(relErrors[master], JointMasterRelTolerance, iteration, relCodes[master],
                                    relSet.dacCodes, JointFailFactor);
            joint.CorrectSlaveADC(master, master, rate, 0.0, relErrors[master]);
            rM = relErrors[master];
        } else {
            masterRel.SetStatus(TRcCalStatus(TRcCalStatus::CalSkipped), iteration);
            relErrors[master] = 0.0;
        }

        for (int32_t j = 1; j < conf.nbrAdc; ++j)
            PassSlave(conf.adcPosOnBoard[j], conf.adcPosInTrace[j], iteration, gM, rM);

        if (WantsProgress())
            ProgressLines(iteration);
        return true;
    }

    void PassSlave(int32_t adc, int32_t stream, int32_t iteration, double gM, double rM)
    {
        TRcCalibratorGain& gain = *gains[adc];
        TRcCalibratorOffsetRelative& rel = *offsetRels[adc];
        const bool masterMoves = gains[master]->IsCalInProgress() || offsetRels[master]->IsCalInProgress();
        gainErrors[adc] = Swing(masterStream) - Swing(stream) + gM;
        relErrors[adc] = Mid(stream) - Mid(masterStream) + rM;
        if (!gain.IsCalInProgress() && !rel.IsCalInProgress() && !masterMoves)
            return;
        if (gains[master]->IsCalInProgress() && iteration <= JointLastForcedIteration)
            gain.SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), iteration);
        else
            gain.SetStatus(gainErrors[adc], slaveSet.tolerance, iteration, gainCodes[adc], slaveSet.dacCodes,
                           JointFailFactor);
        if (gain.IsCalInProgress())
            joint.CorrectSlaveADC(adc, master, rate, gainErrors[adc], 0.0);
        rel.SetIntChan(conf.intChan);
        if ((offsetRels[master]->IsCalInProgress() || offset->IsCalInProgress()) &&
            iteration <= JointLastForcedIteration)
            rel.SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), iteration);
        else
            rel.SetStatus(relErrors[adc], relSet.tolerance, iteration, relCodes[adc], relSet.dacCodes,
                          JointFailFactor);
        if (rel.IsCalInProgress())
            joint.CorrectSlaveADC(adc, master, rate, 0.0, relErrors[adc]);
    }

    void ProgressLines(int32_t iteration)
    {
        std::string line;
        Progress(offset->GetProgressInfo(line, "Chan Offset\t", iteration, offsetCode, e0, "LSB", 0.0, 0.0));
        const TRcCalibratorValueA* gainValues[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
        const TRcCalibratorValueA* relValues[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
        for (size_t adc = 0; adc < TRcCalibratorOffsetRelAndGain::NbrSlots; ++adc) {
            gainValues[adc] = gains[adc];
            relValues[adc] = offsetRels[adc];
        }
        std::string gainLine;
        Progress(TRcCalibratorValueA::GetProgressMultiInfo(gainLine, "Gain       \t", iteration, conf,
                                                           gainCodes, gainErrors, gainValues, "LSB", false));
        if (conf.nbrAdc > 1) {
            std::string relLine;
            Progress(TRcCalibratorValueA::GetProgressMultiInfo(relLine, "Rel Offset \t", iteration, conf,
                                                               relCodes, relErrors, relValues, "LSB",
                                                               relSet.calibrateMaster == 0));
        }
    }

    // The failure lines of the values to display; true when one was
    // written.
    bool FailureLines(TRcCalStatus& status)
    {
        bool written = false;
        const auto line = [&](const TRcCalibratorValueA& value, const char* label, int32_t adc, int32_t dac,
                              int32_t dacCodes, double measure, double tolerance) {
            if (!value.GetStatus().IsDisplay())
                return;
            std::string text;
            Failure(value.GetFailedCalInfoExt(text, label, conf, adc, &measures, dac, dacCodes, measure,
                                              tolerance, "%2.2f", "LSB", JointFailFactor));
            written = true;
        };
        if (offset->GetStatus().IsDisplay())
            status |= offset->GetStatus();
        line(*offset, "Chan Offset", -1, offsetCode, chanDesc.GetOffDACCodes(), e0, offsetSet.tolerance);
        if (offsetRels[master]->GetStatus().IsDisplay())
            status |= offsetRels[master]->GetStatus();
        line(*offsetRels[master], "MasterADC Offset", master, relCodes[master], relSet.dacCodes,
             relErrors[master], JointMasterRelTolerance);
        if (gains[master]->GetStatus().IsDisplay())
            status |= gains[master]->GetStatus();
        line(*gains[master], "MasterADC Gain", master, gainCodes[master], masterSet.dacCodes,
             gainErrors[master], masterSet.tolerance);
        for (int32_t j = 1; j < conf.nbrAdc; ++j) {
            const int32_t adc = conf.adcPosOnBoard[j];
            status |= gains[adc]->GetStatus();
            status |= offsetRels[adc]->GetStatus();
            line(*gains[adc], "SlaveADC Gain", adc, gainCodes[adc], slaveSet.dacCodes, gainErrors[adc],
                 slaveSet.tolerance);
            line(*offsetRels[adc], "SlaveADC Offset", adc, relCodes[adc], relSet.dacCodes, relErrors[adc],
                 relSet.tolerance);
        }
        return written;
    }

    void Records(double temperature)
    {
        offset->GetInterpolator().AddCalInfo(
            rate, TRcCalibratorValueA::GetCalInfos(temperature, *offset, conf.intChan, -1));
        for (int32_t j = 0; j < conf.nbrAdc; ++j) {
            const int32_t adc = conf.adcPosOnBoard[j];
            gains[adc]->GetInterpolator().AddCalInfo(
                rate, TRcCalibratorValueA::GetCalInfos(temperature, *gains[adc], conf.intChan, adc));
            gains[adc]->SetAdc(adc);
            offsetRels[adc]->SetIntChan(conf.intChan);
            offsetRels[adc]->GetInterpolator().AddCalInfo(
                rate, TRcCalibratorValueA::GetCalInfos(temperature, *offsetRels[adc], conf.intChan, adc));
        }
    }

    TRcCalibratorOffsetRelAndGain& joint;
    TRcCalibratorMeasuresA& measures;
    const TRcChanDesc& chanDesc;
    const TRcChanConf& conf;
    UTlLogFile& log;
    const TRcCalFlags& flags;
    UTlLogFile tempLog;
    const TRcCalibratorOffset::CalConstantsValue& offsetSet;
    const TRcCalibratorGain::CalConstantsValue& masterSet;
    const TRcCalibratorGain::CalConstantsValue& slaveSet;
    const TRcCalibratorOffsetRelative::CalConstantsValue& relSet;
    const double rate;
    const int32_t master;
    const int32_t masterStream;
    TRcCalibratorOffset* offset = nullptr;
    TRcCalibratorGain* gains[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
    TRcCalibratorOffsetRelative* offsetRels[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
    // By stream.
    double low[JointStreams] = {};
    double high[JointStreams] = {};
    // By converter number, as read before a pass's corrections.
    int32_t gainCodes[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
    int32_t relCodes[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
    double gainErrors[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
    double relErrors[TRcCalibratorOffsetRelAndGain::NbrSlots] = {};
    int32_t offsetCode = 0;
    double e0 = 0.0;
};

} // namespace

const TRcChanDesc* TRcCalibratorOffsetRelAndGain::RunnableChannel(TRcCalibratorMeasuresA* measures,
                                                                  const TRcChanConf& conf,
                                                                  TRcCalStatus& status)
{
    const TRcChanDesc* chanDesc = measures != nullptr ? measures->GetDigChanDesc(conf.intChan) : nullptr;
    if (chanDesc == nullptr || !FitsSlots(conf)) {
        status |= TRcCalStatus::CalCouldNotCalibrate;
        return nullptr;
    }
    return chanDesc;
}

TRcCalStatus& TRcCalibratorOffsetRelAndGain::Calibrate(TRcCalibratorMeasuresA* measures,
                                                       const TRcChanConf& conf, UTlLogFile& log,
                                                       const TRcCalFlags& flags, int32_t stepIndex,
                                                       double temperature, TRcCalStatus& status)
{
    if (status.IsInterrupted())
        return status;
    const TRcChanDesc* chanDesc = RunnableChannel(measures, conf, status);
    if (chanDesc == nullptr)
        return status;
    if (flags.IsDoTimeMeasures() && timer != nullptr)
        timer->Start();
    JointRun(*this, *measures, *chanDesc, conf, log, flags).Run(stepIndex, temperature, status);
    if (timer != nullptr)
        timer->Stop();
    return status;
}

TRcCalStatus& TRcCalibratorOffsetRelAndGain::CalibrateChanOffset(TRcCalibratorMeasuresA* measures,
                                                                 const TRcChanConf& conf, UTlLogFile& log,
                                                                 const TRcCalFlags& flags, double temperature,
                                                                 int32_t stepIndex, TRcCalStatus& status)
{
    TRcCalibratorOffset* offset = GetOffset(conf.intChan);
    if (measures == nullptr || offset == nullptr) {
        status |= TRcCalStatus::CalCouldNotCalibrate;
        return status;
    }
    return offset->Calibrate(*measures, conf, log, flags, temperature, stepIndex, status);
}

TRcCalStatus& TRcCalibratorOffsetRelAndGain::CalibrateOffsetRel(TRcCalibratorMeasuresA* measures,
                                                                const TRcChanConf& conf, UTlLogFile& log,
                                                                const TRcCalFlags& flags, double temperature,
                                                                int32_t stepIndex, TRcCalStatus& status)
{
    const TRcChanDesc* chanDesc = RunnableChannel(measures, conf, status);
    if (chanDesc == nullptr)
        return status;
    const int32_t positions = std::min(conf.nbrTor, conf.nbrAdc);
    for (int32_t position = 1; position < positions; ++position)
        GetOffsetRel(conf.adcPosOnBoard[position])
            ->Calibrate(timer, *measures, 0, position, *chanDesc, log, flags, temperature, stepIndex,
                        offsetRelConstants, status);
    return status;
}

TRcCalStatus& TRcCalibratorOffsetRelAndGain::CalibrateGain(TRcCalibratorMeasuresA* measures,
                                                           const TRcChanConf& conf, UTlLogFile& log,
                                                           const TRcCalFlags& flags, double temperature,
                                                           int32_t stepIndex, TRcCalStatus& status)
{
    const TRcChanDesc* chanDesc = RunnableChannel(measures, conf, status);
    if (chanDesc == nullptr)
        return status;
    const int32_t positions = std::min(conf.nbrTor, conf.nbrAdc);
    for (int32_t position = 0; position < positions; ++position)
        GetGain(conf.adcPosOnBoard[position])
            ->Calibrate(*measures, 0, position, *chanDesc, conf.adcSampleRate, temperature,
                        JointGainFullScaleLsb, log, flags, stepIndex, status);
    return status;
}

std::string& TRcCalibratorOffsetRelAndGain::GetCSVInfo(const std::string& lead, std::string& out) const
{
    for (const auto& offsetRel : offsetRels)
        if (offsetRel)
            offsetRel->GetCSVInfo(lead, out);
    for (const auto& gain : gains)
        if (gain)
            gain->GetCSVInfo(lead, out);
    for (const auto& offset : offsets)
        if (offset)
            offset->GetCSVInfo(lead, out);
    return out;
}

DDrStatus TRcCalibratorOffsetRelAndGain::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result;
    try {
        JointSaveTagged(buffer, TagOffsetRel, offsetRels, adcCount, result);
        JointSaveTagged(buffer, TagGain, gains, adcCount, result);
        JointSaveTagged(buffer, TagOffset, offsets, channelCount, result);
    } catch (const Z_Exception& exception) {
        result.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
    }
    return result;
}

DDrStatus TRcCalibratorOffsetRelAndGain::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result;
    JointLoadTagged(
        buffer, TagOffsetRel, offsetRels, adcCount,
        [] { return std::make_unique<TRcCalibratorOffsetRelative>(); }, result);
    JointLoadTagged(
        buffer, TagGain, gains, adcCount,
        [this] { return std::make_unique<TRcCalibratorGain>(timer, gainSlaveConstants); }, result);
    JointLoadTagged(
        buffer, TagOffset, offsets, channelCount,
        [this] { return std::make_unique<TRcCalibratorOffset>(timer, offsetConstants, adcCodes); }, result);
    return result;
}

#include "TRcCalibratorLikeKX996.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "DDrCalProgress.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "DDrChanSetupA.h"
#include "TRcCalFlags.h"
#include "TRcCalPutBack.h"
#include "TRcCalSeq.h"
#include "UTlCrt.h"
#include "TRcCalStatus.h"
#include "TRcChanConf.h"
#include "TRcCalDescKX996.h"
#include "TRcCalTimers.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcCalibratorRun.h"
#include "TRcDesc.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupFine.h"
#include "UTlAttrList.h"

namespace {

constexpr MvFixedFS CalKx996HalfVolt = 20;
constexpr MvFixedFS CalKx996QuarterVolt = 18;
constexpr MvFixedFS CalKx996OneVolt = 22;
constexpr int32_t CalKx996OwnerShift = 24;
// The read-outs of the diagnostics by parameter code.
constexpr int32_t CalKx996ParamOffset = 0;
constexpr int32_t CalKx996ParamMasterGain = 1;
constexpr int32_t CalKx996ParamRelativeOffset = 2;
constexpr int32_t CalKx996ParamSlaveGain = 3;
constexpr int32_t CalKx996ParamDelay = 4;
constexpr int32_t CalKx996ParamInterval = 5;
constexpr int32_t CalKx996ParamTrigGain = 6;
constexpr int32_t CalKx996ParamTrigOriginPos = 7;
constexpr int32_t CalKx996ParamTrigOriginNeg = 8;
constexpr int32_t CalKx996ParamNone1 = 9;
constexpr int32_t CalKx996ParamNone2 = 10;
// The delay measurements of the diagnostics by curve type.
constexpr int32_t CalKx996CurveDelay = 0;
constexpr int32_t CalKx996CurveCurrentDelays = 1;
// The delays between converters are measured on two interleaved ones.
constexpr int32_t CalKx996DelayInterleave = 2;
// A delay beyond this is no measure.
constexpr double CalKx996DelayMagnitude = 1e6;
// The impedance the trigger read-outs look up.
constexpr int32_t CalKx996TrigImpedance = 2;
// A full scale's column text of the correction table.
constexpr int32_t CalKx996LeadSize = 32;
// A sampling interval the timebase reproduces this closely is taken.
constexpr double CalKx996IntervalTolerance = 1e-12;
// The calibration types this board runs.
constexpr int32_t CalKx996TypeFull = 0;
constexpr int32_t CalKx996TypeExternalClock = 2;
constexpr int32_t CalKx996TypeCurrentClock = 3;
// Each step calibrates the converters twice.
constexpr int32_t CalKx996Passes = 2;
// The coupling and impedance a step calibrates on: DC, 50 Ohm.
constexpr MvCouplAndImp CalKx996CalCoupling = 3;
// The trigger is calibrated at this memory-controller rate, or at the
// fastest internal clock.
constexpr double CalKx996TriggerTorRate = 400e6;
// The external-clock calibration's delay (samples) and record length.
constexpr int32_t CalKx996ExtCkDelay = 10;
constexpr int32_t CalKx996ExtCkSamples = 40000;
// The FPGA's test ramps read by the converter-order check.
constexpr auto CalKx996FpgaRamps = static_cast<MvCalControls>(0x8000000u);
constexpr short CalKx996RampFloor = -32768;
constexpr double CalKx996MegaHertz = 1e6;

template <typename Value, typename Out> void CalKx996Write(Out* out, Value value)
{
    if (out != nullptr) {
        *out = static_cast<Out>(value);
    }
}

// What a look-up outside the tables answers: a calibrator as built.
const TRcCalibratorGain CalKx996NoGain;
const TRcCalibratorOffset CalKx996NoOffset;
const TRcCalibratorOffsetRelative CalKx996NoRelative;
const TRcCalibratorTrigger CalKx996NoTrigger;

int32_t CalKx996Owner(const TRcBoard* board)
{
    const HW_Control* control = board != nullptr ? board->GetHW_Control() : nullptr;
    return control != nullptr
               ? static_cast<int32_t>(static_cast<uint32_t>(control->GetBoardId()) << CalKx996OwnerShift)
               : 0;
}

} // namespace

TRcCalibratorLikeKX996::TRcCalibratorLikeKX996(TRcCalibratorMeasuresShort* measures, TRcBoard* board,
                                               const TRcCalDescKX996& calDesc, TRcCalTimers& timers,
                                               UTlAttrList& attrList, const TRcDesc& desc, UTlLogFile& calLog,
                                               DDrCalProgress* progress)
    : m_attrList(attrList), m_boardDesc(desc), m_timers(timers),
      m_codeRange(std::pow(2.0, desc.GetNbrOfDataBits())), m_calLog(calLog), m_board(board),
      m_calDesc(calDesc), m_progress(progress), m_measures(measures),
      m_adcsPerChannel(desc.GetNbrOfADCsPerChannel()),
      m_tdc(board != nullptr
                ? std::make_unique<TRcCalibratorTDC>(timers.Get(TRcCalTimers::TimerTDC), attrList,
                                                     board->GetBoardId(), calDesc.GetTDC())
                : std::make_unique<TRcCalibratorTDC>(calDesc.GetTDC())),
      m_logStats("m_logFileStats", "logCalStats", 0, CalKx996Owner(board)),
      m_maxIntCkFreq(desc.GetIntCkMaxFreq())
{
    m_delay = std::make_unique<TRcCalibratorDelay>(attrList, timers.Get(TRcCalTimers::TimerDelay),
                                                   m_adcsPerChannel < 2 ? calDesc.GetDelaySingle()
                                                                        : calDesc.GetDelay());
    UTlTimer* const gainTimer = timers.Get(TRcCalTimers::TimerGain);
    for (int32_t adc = 0; adc < NbrAdcs(); ++adc) {
        const bool master = m_adcsPerChannel < 2 || adc == GetRefADCNbr(adc / m_adcsPerChannel);
        GainRow& row = m_gains[static_cast<size_t>(adc)];
        if (m_adcsPerChannel < 2) {
            row[CalKx996OneVolt] = TRcCalibratorGain(gainTimer, calDesc.GetGainMaster(CalKx996HalfVolt, 0));
            row[CalKx996HalfVolt] = TRcCalibratorGain(gainTimer, calDesc.GetGainMaster(CalKx996HalfVolt, 0));
        } else if (master) {
            row[CalKx996OneVolt] = TRcCalibratorGain(gainTimer, calDesc.GetGainMaster(CalKx996OneVolt, 0));
            row[CalKx996HalfVolt] = TRcCalibratorGain(gainTimer, calDesc.GetGainMaster(CalKx996HalfVolt, 0));
        } else {
            row[CalKx996OneVolt] = TRcCalibratorGain(gainTimer, calDesc.GetGainSlave(CalKx996OneVolt, 0));
            row[CalKx996HalfVolt] = TRcCalibratorGain(gainTimer, calDesc.GetGainSlave(CalKx996HalfVolt, 0));
        }
    }
    UTlTimer* const offsetTimer = timers.Get(TRcCalTimers::TimerOffset);
    UTlTimer* const triggerTimer = timers.Get(TRcCalTimers::TimerTrigger);
    const auto codes = static_cast<int32_t>(m_codeRange);
    for (int32_t channel = 0; channel < MaxChannels; ++channel) {
        const auto index = static_cast<size_t>(channel);
        m_offsets[index][CalKx996OneVolt] =
            TRcCalibratorOffset(offsetTimer, calDesc.GetAbsoluteOffset(CalKx996OneVolt, 0), codes);
        m_offsets[index][CalKx996HalfVolt] =
            TRcCalibratorOffset(offsetTimer, calDesc.GetAbsoluteOffset(CalKx996HalfVolt, 0), codes);
        m_triggers[index] = TRcCalibratorTrigger(triggerTimer, calDesc.GetInternalTrigger());
        for (TRcCalibratorTrigger& trigger : m_extTriggers[index]) {
            trigger = TRcCalibratorTrigger(triggerTimer, calDesc.GetExternalTrigger());
        }
    }
    m_attrList.AddAttribute(&m_logStats);
}

TRcCalibratorLikeKX996::~TRcCalibratorLikeKX996()
{
    m_delay.reset();
    m_attrList.RemoveAttribute(&m_calLog);
    m_attrList.RemoveAttribute(&m_logStats);
    m_measures = nullptr;
}

int32_t TRcCalibratorLikeKX996::NbrChannels() const
{
    return std::min(m_boardDesc.GetNbrOfDigChannels(), MaxChannels);
}

// Construction makes no converter entry past the tables, whatever the
// descriptor counts.
int32_t TRcCalibratorLikeKX996::NbrAdcs() const
{
    return std::min(m_boardDesc.GetNbrOfDigChannels() * m_adcsPerChannel, MaxAdcs);
}

int32_t TRcCalibratorLikeKX996::GetRefADCNbr(int32_t channel) const
{
    return channel * m_adcsPerChannel;
}

MvFixedFS TRcCalibratorLikeKX996::GetCorrespondingFullScale(MvFixedFS fullScale)
{
    return fullScale == CalKx996QuarterVolt || fullScale == CalKx996HalfVolt ? CalKx996HalfVolt
                                                                             : CalKx996OneVolt;
}

char* TRcCalibratorLikeKX996::GetInfo(char* buffer, uint32_t) const
{
    return buffer;
}

int32_t TRcCalibratorLikeKX996::GetCorrOffsetDelta(const TRcChanDesc& chanDesc, const TRcCalAdcIndex& index,
                                                   double adcRate, double offset) const
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    const TRcCalibratorOffset& offsets =
        InTable(channel, MaxChannels)
            ? m_offsets[static_cast<size_t>(channel)][GetCorrespondingFullScale(index.GetFullScale())]
            : CalKx996NoOffset;
    return offsets.GetDeltaOffset(offset, adcRate);
}

int32_t TRcCalibratorLikeKX996::GetCorrADCOffset(int32_t adc, const TRcCalAdcIndex& index,
                                                 double adcRate) const
{
    const TRcCalibratorOffsetRelative& relative =
        InTable(adc, MaxAdcs)
            ? m_relOffsets[static_cast<size_t>(adc)][GetCorrespondingFullScale(index.GetFullScale())]
            : CalKx996NoRelative;
    return relative.GetDeltaOffset(adcRate);
}

int32_t TRcCalibratorLikeKX996::GetCorrADCGain(int32_t adc, const TRcCalAdcIndex& index, double adcRate) const
{
    const TRcCalibratorGain& gain =
        InTable(adc, MaxAdcs)
            ? m_gains[static_cast<size_t>(adc)][GetCorrespondingFullScale(index.GetFullScale())]
            : CalKx996NoGain;
    return gain.GetGain(adc, adcRate);
}

int32_t TRcCalibratorLikeKX996::GetCorrADCDelay(int32_t adc, MvPath, double adcRate, MvDelayCase) const
{
    return m_delay->GetCorrDelay(adc, adcRate);
}

const TRcCalibratorTrigger& TRcCalibratorLikeKX996::TriggerOf(const TRcChanDesc& chanDesc,
                                                              MvFixedFS fullScale) const
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (channel >= 0) {
        return InTable(channel, MaxChannels) ? m_triggers[static_cast<size_t>(channel)] : CalKx996NoTrigger;
    }
    const int32_t input = -channel - 1;
    if (!InTable(input, MaxChannels) || !InTable(fullScale, NbrFullScales)) {
        return CalKx996NoTrigger;
    }
    return m_extTriggers[static_cast<size_t>(input)][static_cast<size_t>(fullScale)];
}

double TRcCalibratorLikeKX996::GetCorrTrigGain(const TRcChanDesc& chanDesc, const MultiInput&, Impedance,
                                               MvPath, MvFixedFS fullScale, int32_t, int32_t) const
{
    return TriggerOf(chanDesc, fullScale).GetGain();
}

int32_t TRcCalibratorLikeKX996::GetCorrTrigOffset(const TRcChanDesc& chanDesc, const MultiInput&, Impedance,
                                                  MvPath, MvFixedFS fullScale, int32_t first, int32_t,
                                                  int32_t slope) const
{
    switch (slope) {
    case 0:
    case 4:
        return TriggerOf(chanDesc, fullScale).GetOriginPos();
    case 1:
        return TriggerOf(chanDesc, fullScale).GetOriginNeg();
    case 2:
        return first == 0 ? TriggerOf(chanDesc, fullScale).GetOriginPos()
                          : TriggerOf(chanDesc, fullScale).GetOriginNeg();
    case 3:
        return first == 0 ? TriggerOf(chanDesc, fullScale).GetOriginNeg()
                          : TriggerOf(chanDesc, fullScale).GetOriginPos();
    default:
        return 0;
    }
}

int32_t TRcCalibratorLikeKX996::GetTDCRangeToUse(double adcRate) const
{
    return m_tdc->GetTDCRangeToUse(adcRate);
}

double TRcCalibratorLikeKX996::GetTDCTimePerBin(double adcRate) const
{
    return m_tdc->GetTimePerBin(adcRate);
}

void TRcCalibratorLikeKX996::ClearCalCorrCSVFile()
{
    m_logStats.Clear();
}

DDrStatus TRcCalibratorLikeKX996::OutputCalCorrCSVFile(const char* serial)
{
    if (m_measures == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    std::string text = CsvHeader;
    const std::string boardLead = ",,,,,";
    m_tdc->GetCSVInfo(boardLead, text);
    m_delay->GetCSVInfo(boardLead, text);
    const std::vector<MvFixedFS> fullScales = CalibrationFullScales(*m_measures);
    for (int32_t channel = 0; channel < NbrChannels(); ++channel) {
        for (const MvFixedFS fullScale : fullScales) {
            if (!InTable(fullScale, NbrFullScales)) {
                continue;
            }
            char lead[CalKx996LeadSize];
            UTlCrt::snprintf(lead, sizeof lead, ",,,,%.3f,",
                             DDrChanSetupA::ConvertFullScaleToVolts(fullScale));
            m_offsets[static_cast<size_t>(channel)][static_cast<size_t>(fullScale)].GetCSVInfo(lead, text);
            for (int32_t adc = GetRefADCNbr(channel);
                 adc < std::min(GetRefADCNbr(channel) + m_adcsPerChannel, MaxAdcs); ++adc) {
                m_relOffsets[static_cast<size_t>(adc)][static_cast<size_t>(fullScale)].GetCSVInfo(lead, text);
                m_gains[static_cast<size_t>(adc)][static_cast<size_t>(fullScale)].GetCSVInfo(lead, text);
            }
        }
        m_triggers[static_cast<size_t>(channel)].GetCSVInfo(",,,,,,", channel, 0, text);
    }
    m_logStats.Append(text.c_str());
    const std::string path =
        TRcCalSeq::GetCsvPath(m_measures->GetCalibrationPath(), serial != nullptr ? serial : "");
    return m_logStats.Save(path.c_str(), true);
}

DDrStatus TRcCalibratorLikeKX996::TestCalCurve(const TRcChanDesc& chanDesc, int32_t type, int32_t, double,
                                               int32_t, int32_t, int32_t comb1, int32_t comb2, int32_t index,
                                               double interval, int32_t, int32_t, int32_t count, double start,
                                               double end, double* x, double* y)
{
    return OnCombination(comb1, comb2, [&](const TRcLUVSetup& luv) {
        if (type == CalKx996CurveDelay) {
            return TestDelayCurve(chanDesc, luv.GetPath(), index, interval, count, start, end, x, y);
        }
        return type == CalKx996CurveCurrentDelays ? TestCurrentDelays(chanDesc, luv.GetPath(), interval, y)
                                                  : DDrStatus();
    });
}

DDrStatus TRcCalibratorLikeKX996::OnCombination(int32_t comb1, int32_t comb2,
                                                const std::function<DDrStatus(const TRcLUVSetup&)>& work)
{
    TRcLUVSetup* luv = m_measures != nullptr ? m_measures->GetLUVSetup() : nullptr;
    if (luv == nullptr || m_measures->GetTimeBaseSetup() == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t savedConverters = 0;
    int32_t savedMask = 0;
    luv->GetChannelCombination(&savedConverters, &savedMask);
    luv->SetChannelCombination(comb1, comb2);
    m_measures->Update(false);
    const DDrStatus result = work(*luv);
    luv->SetChannelCombination(savedConverters, savedMask);
    m_measures->Update(false);
    return result;
}

DDrStatus TRcCalibratorLikeKX996::TestDelayCurve(const TRcChanDesc& chanDesc, MvPath, int32_t index,
                                                 double interval, int32_t count, double start, double end,
                                                 double* x, double* y)
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    const int32_t converters = m_measures->GetLUVSetup()->GetTotNbrTORsPerSignal() * m_adcsPerChannel;
    if (x == nullptr || y == nullptr || count < 0 || !InTable(channel, NbrChannels()) || index <= 0 ||
        index >= converters || ApplyInterval(interval).GetCode() != 0) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    const TRcChanConf conf = m_measures->GetChanConfCal(chanDesc);
    if (index > conf.nbrAdc - 1) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    m_measures->SetChannelFullScale(CalKx996OneVolt, chanDesc);
    m_measures->SetChannelOffset(0.0, chanDesc);
    m_measures->AddCalFlag(MvCalGenOnDelay);
    const int32_t adc = conf.adcPosOnBoard[index];
    const auto inTrace = static_cast<size_t>(conf.adcPosInTrace[index]);
    const double period = 1e9 / conf.adcSampleRate;
    const double expected = static_cast<double>(index) / conf.nbrAdc;
    const double maxCode = TRcCalibratorDelay::GetCalConstantsValue(m_calDesc.GetDelay()).dacCodes - 1;
    const auto first = static_cast<int32_t>(std::clamp(std::trunc(start), 0.0, std::max(maxCode, 0.0)));
    const auto last =
        std::max(first, static_cast<int32_t>(std::clamp(std::trunc(end), 0.0, std::max(maxCode, 0.0))));
    // The sweep sets its codes as points at the rate; the converter's table
    // is put back whole, so that a rate never calibrated gets no point of
    // its own (and the calibration file and correction listing none).
    std::optional<TRcCalibratorDelayValue> kept;
    // Put back also when an exception (out of memory) ends the sweep: the
    // signal left on the delay line takes the amplifier off the user's
    // signal path, a swept code left in the table reaches the calibration
    // file.
    const auto putBack = [&] {
        m_measures->RemoveCalFlag(MvCalGenOnDelay);
        if (kept) {
            m_delay->PutBackValue(adc, *kept);
        }
    };
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    try {
        kept = m_delay->KeepValue(adc);
        std::vector<double> delays(
            std::max<size_t>(static_cast<size_t>(std::max(conf.nbrTor, 0)), inTrace + 1), 0.0);
        for (int32_t i = 0; i < count; ++i) {
            const auto code =
                static_cast<int32_t>(first + (static_cast<int64_t>(i) * (last - first)) / count);
            m_delay->SetCorrDelay(adc, conf.adcSampleRate, code);
            x[i] = code;
            m_measures->AcquireNormal_ForceTrig_WaitEnd(status);
            status |= m_measures->ReadTraceMultiDelay(conf, delays.data(), 0, TRcCalFlags(0, 0, 0, nullptr),
                                                      0, nullptr);
            y[i] = (delays[inTrace] - expected) * period;
        }
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return status.GetDDrStatus();
}

DDrStatus TRcCalibratorLikeKX996::ApplyInterval(double interval) const
{
    TRcTbSetup& tb = *m_measures->GetTimeBaseSetup();
    tb.SetIntCkSampInterval(interval);
    m_measures->Update(false);
    return tb.GetSampInterval(UTlVar::Status::Coherent) == interval
               ? DDrStatus()
               : DDrStatus(MORVANE_ERROR_SETUP_NOT_AVAILABLE);
}

DDrStatus TRcCalibratorLikeKX996::TestCurrentDelays(const TRcChanDesc& chanDesc, MvPath, double interval,
                                                    double* y)
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (y == nullptr || !InTable(channel, NbrChannels()) || ApplyInterval(interval).GetCode() != 0) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    if (!IsDelayInterleaveMeasurable() || GetRefADCNbr(channel) < 0) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    const int32_t interleave = CalKx996DelayInterleave;
    const TRcChanConf chanConf = m_measures->GetChanConfCal(chanDesc);
    m_measures->SetChannelFullScale(CalKx996OneVolt, chanDesc);
    m_measures->SetChannelOffset(0.0, chanDesc);
    m_measures->AddCalFlag(MvCalGenOnDelay);
    y[0] = interleave;
    y[1] = interleave * interval * 1e9;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    // The signal comes off the delay line also when an exception (out of
    // memory) ends the measurement.
    try {
        m_measures->AcquireNormal_ForceTrig_WaitEnd(status);
        std::vector<double> delays(static_cast<size_t>(interleave * std::max(interleave, chanConf.nbrTor)),
                                   0.0);
        status |= m_measures->ReadTraceMultiDelay(chanConf, delays.data(), interleave - 1,
                                                  TRcCalFlags(0, 0, 0, nullptr), 0, nullptr);
        for (int32_t i = 0; i < interleave * interleave; ++i) {
            const double delay = delays[static_cast<size_t>(i)];
            y[2 + i] = std::fabs(delay) > CalKx996DelayMagnitude ? 0.0 : delay;
        }
    } catch (...) {
        m_measures->RemoveCalFlag(MvCalGenOnDelay);
        throw;
    }
    m_measures->RemoveCalFlag(MvCalGenOnDelay);
    return status.GetDDrStatus();
}

DDrStatus TRcCalibratorLikeKX996::TestCalParam(const TRcChanDesc& chanDesc, int32_t param,
                                               MvFixedFS fullScale, double, MvBandWidthLimit bwLimit, int32_t,
                                               int32_t comb1, int32_t comb2, int32_t adc, double interval,
                                               int32_t, int32_t, int32_t* outLong, double* outDouble)
{
    return OnCombination(comb1, comb2, [&](const TRcLUVSetup&) {
        return ReadCalParam(chanDesc, param, fullScale == 0 ? CalKx996HalfVolt : fullScale, bwLimit, adc,
                            interval, outLong, outDouble);
    });
}

DDrStatus TRcCalibratorLikeKX996::ReadCalParam(const TRcChanDesc& chanDesc, int32_t param,
                                               MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t adc,
                                               double interval, int32_t* outLong, double* outDouble) const
{
    TRcLUVSetup& luv = *m_measures->GetLUVSetup();
    TRcTbSetup& tb = *m_measures->GetTimeBaseSetup();
    const MvPath path = luv.GetPath();
    const double rate = 1.0 / (interval * luv.GetTotNbrTORsPerSignal());
    const TRcCalAdcIndex index(0, 0, path, bwLimit, fullScale, 0);
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (param >= CalKx996ParamOffset && param <= CalKx996ParamInterval) {
        tb.SetIntCkSampInterval(interval);
        m_measures->Update(false);
        if (std::fabs(tb.GetSampInterval(UTlVar::Status::Coherent) - interval) > CalKx996IntervalTolerance) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
    }
    // An external trigger input has no channel entry, a converter outside
    // the board no converter entry: nothing to read.
    const bool channelParam = param == CalKx996ParamOffset || param == CalKx996ParamMasterGain;
    const bool adcParam = param >= CalKx996ParamRelativeOffset && param <= CalKx996ParamDelay;
    if ((channelParam && !InTable(channel, NbrChannels())) || (adcParam && !InTable(adc, NbrAdcs()))) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    switch (param) {
    case CalKx996ParamOffset:
        CalKx996Write(outLong, GetCorrOffsetDelta(chanDesc, index, rate, 0.0));
        CalKx996Write(
            outDouble,
            TRcCalibratorOffset::GetCalConstantsValue(m_calDesc.GetAbsoluteOffset(fullScale, 0)).dacCodes);
        break;
    case CalKx996ParamMasterGain:
        CalKx996Write(outLong, GetCorrADCGain(GetRefADCNbr(channel), index, rate));
        CalKx996Write(
            outDouble,
            TRcCalibratorGain::GetCalConstantsValue(m_calDesc.GetGainMaster(fullScale, 0)).dacCodes);
        break;
    case CalKx996ParamRelativeOffset:
        CalKx996Write(outLong, GetCorrADCOffset(adc, index, rate));
        CalKx996Write(outDouble, TRcCalibratorOffsetRelative::GetCalConstantsValue(
                                     m_calDesc.GetRelativeOffset(fullScale, 0))
                                     .dacCodes);
        break;
    case CalKx996ParamSlaveGain:
        CalKx996Write(outLong, GetCorrADCGain(adc, index, rate));
        CalKx996Write(outDouble,
                      TRcCalibratorGain::GetCalConstantsValue(m_calDesc.GetGainSlave(fullScale, 0)).dacCodes);
        break;
    case CalKx996ParamInterval:
        if (const auto* fine = dynamic_cast<const TRcTbSetupFine*>(UserTimebase()); fine != nullptr) {
            CalKx996Write(outDouble, 1.0 / fine->GetIntCkADCSampleRate());
        }
        break;
    case CalKx996ParamDelay:
        if (!IsDelayInterleaveMeasurable()) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        if (const auto* fine = dynamic_cast<const TRcTbSetupFine*>(UserTimebase()); fine != nullptr) {
            CalKx996Write(outLong, GetCorrADCDelay(adc, path, fine->GetIntCkADCSampleRate(), 0));
        }
        CalKx996Write(outDouble, TRcCalibratorDelay::GetCalConstantsValue(m_calDesc.GetDelay()).dacCodes);
        break;
    case CalKx996ParamTrigGain:
    case CalKx996ParamTrigOriginPos:
    case CalKx996ParamTrigOriginNeg:
        if (IsTrigCorrIndicesInvalid(chanDesc, path, fullScale, 0, 0)) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        if (param == CalKx996ParamTrigGain) {
            CalKx996Write(outDouble,
                          GetCorrTrigGain(chanDesc, 0, CalKx996TrigImpedance, path, fullScale, 0, 0));
        } else {
            CalKx996Write(outLong, GetCorrTrigOffset(chanDesc, 0, CalKx996TrigImpedance, path, fullScale, 0,
                                                     0, param == CalKx996ParamTrigOriginPos ? 0 : 1));
        }
        break;
    case CalKx996ParamNone1:
    case CalKx996ParamNone2:
        CalKx996Write(outLong, -1);
        break;
    default:
        break;
    }
    return DDrStatus();
}

bool TRcCalibratorLikeKX996::IsDelayInterleaveMeasurable() const
{
    const TRcBoardConfA* conf = m_measures->GetBoardConf();
    return conf != nullptr && conf->GetTorSparserBin() == 0 && conf->GetTorSparserDec() == 0 &&
           conf->GetTorSparserFive() == 0 && conf->GetInterleaveFactor() == CalKx996DelayInterleave;
}

bool TRcCalibratorLikeKX996::IsTrigCorrIndicesInvalid(const TRcChanDesc& chanDesc, MvPath,
                                                      MvFixedFS fullScale, int32_t, int32_t) const
{
    if (chanDesc.GetIntChanNbr() >= 0) {
        return false;
    }
    if (m_measures == nullptr) {
        return true;
    }
    for (int32_t i = 0; i < m_measures->GetNbrExtTrigFullScales(); ++i) {
        if (m_measures->GetExtTrigFullScale(i) == fullScale) {
            return false;
        }
    }
    return true;
}

const TRcTbSetup* TRcCalibratorLikeKX996::UserTimebase() const
{
    const TRcInstrSetup* user = m_measures->GetUserSetupP();
    return user != nullptr ? user->GetTbSetup() : nullptr;
}

const TRcCalibratorLikeKX996::CalVcoTable& TRcCalibratorLikeKX996::GetCalVcoTable(bool notRevA)
{
    // Lowest, highest, synthesizer and step frequencies, converter clock
    // mode, VCO divider, the three sparsers, interleave, two unused words;
    // then the VCO steps below the top and the VCO step.
    static const CalVcoTable tableA = {{
        {{400e6, 400e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 0, 250e3},
        {{350e6, 350e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 100, 250e3},
        {{300e6, 300e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 200, 250e3},
        {{200e6, 200e6, 200e6, 250e3, 1, 1, 0, 0, 0, 2, 0, 0}, 0, 250e3},
        {{100e6, 100e6, 200e6, 250e3, 1, 1, 0, 0, 0, 2, 0, 0}, 400, 250e3},
    }};
    static const CalVcoTable tableB = {{
        {{400e6, 400e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 0, 250e3},
        {{350e6, 350e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 100, 250e3},
        {{300e6, 300e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 200, 250e3},
        {{250e6, 250e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 300, 250e3},
        {{200e6, 200e6, 200e6, 500e3, 1, 0, 0, 0, 0, 2, 0, 0}, 400, 250e3},
    }};
    return notRevA ? tableB : tableA;
}

std::vector<MvFixedFS>
TRcCalibratorLikeKX996::CalibrationFullScales(const TRcCalibratorMeasuresShort& measures)
{
    std::array<MvFixedFS, NbrFullScales> fullScales{};
    const int32_t count = std::min(measures.ListFScalesForCalibration(fullScales.data()), NbrFullScales);
    return {fullScales.begin(), fullScales.begin() + std::max(count, 0)};
}

TRcVcoSetting TRcCalibratorLikeKX996::UserVcoSetting() const
{
    const auto* user = dynamic_cast<const TRcTbSetupFine*>(UserTimebase());
    return user != nullptr ? user->GetVCOSettings() : TRcVcoSetting{};
}

void TRcCalibratorLikeKX996::TakeUserClock(TRcTbSetup& calibration, const TRcTbSetup& user, MvCkState clock)
{
    calibration.SetClockState(clock, true);
    calibration.SetExtClkThreshold(user.GetExtClkThreshold(UTlVar::Status::Coherent));
}

void TRcCalibratorLikeKX996::AtFullScale(TRcCalibratorMeasuresShort& measures, MvFixedFS fullScale,
                                         const TRcChanDesc& chanDesc)
{
    measures.SetChannelFullScale(fullScale, chanDesc);
    measures.SetChannelOffset(0.0, chanDesc);
}

double TRcCalibratorLikeKX996::BoardTemperature() const
{
    return static_cast<double>(m_board->GetTemperature(TRcBoard::TempMainBoard));
}

DDrStatus TRcCalibratorLikeKX996::Calibrate(const TRcCalFlags& flags, bool* calibrated)
{
    // A calibrator that only answers look-ups has nothing to calibrate with.
    if (m_measures == nullptr || m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (calibrated != nullptr) {
        *calibrated = true;
    }
    TRcCalibratorMeasuresShort& measures = *m_measures;
    ClearCalCorrCSVFile();
    const std::string serial = m_board->GetSerial();
    DDrStatus status;
    measures.SetReadyForCal();
    m_timers.Reset();
    switch (flags.GetType()) {
    case CalKx996TypeFull:
        status.KeepWorse(CalibrateComplete(measures, flags));
        break;
    case CalKx996TypeExternalClock:
        status.KeepWorse(CalibrateUsingTimeBaseSettings(measures, flags, true));
        break;
    case CalKx996TypeCurrentClock: {
        const TRcTbSetup* user = UserTimebase();
        const bool external =
            user != nullptr && user->GetClockState(UTlVar::Status::Coherent) == MvCkExtContinuous;
        status.KeepWorse(CalibrateUsingTimeBaseSettings(measures, flags, external));
        break;
    }
    default:
        status.KeepWorse(DDrStatus(MORVANE_ERROR_NOT_SUPPORTED));
        break;
    }
    if (flags.IsLogFileEnabled() && flags.IsDoTimeMeasures()) {
        m_calLog.Append("\n");
        m_calLog.Append(measures.GetTimerMeasures().c_str());
        m_calLog.Append("\n");
        m_timers.Output(m_calLog);
    }
    if (flags.IsCorrLogFileEnabled()) {
        status.KeepWorse(OutputCalCorrCSVFile(serial.c_str()));
    }
    if (TRcBoardConfA* conf = measures.GetBoardConf(); conf != nullptr) {
        conf->SetIsCalibrationConfig(false, TRcBoardConfA::InterleaveOneAdc);
    }
    if (status.GetCode() == MORVANE_ERROR_ACQ_TIMEOUT) {
        measures.SetReadyForAqc(TRcCalStatus(TRcCalStatus::CalAcquisitionTimeOut));
    }
    return status;
}

DDrStatus TRcCalibratorLikeKX996::CalibrateComplete(TRcCalibratorMeasuresShort& measures,
                                                    const TRcCalFlags& flags)
{
    const double temperature = BoardTemperature();
    SetClockStateInternal(measures);
    const int32_t channels = NbrChannels();
    // Every channel's corrections are cleared before the first is measured:
    // a run interrupted on one channel puts back those of that channel and
    // of the channels it never reached, which would be left uncalibrated.
    const std::unique_ptr<KeptChannels> kept = KeepChannels();
    // A run that names a channel measures the TDC in none of its steps:
    // the clear must not leave it at its defaults for good.
    const bool measuresTdc = flags.GetChannelNbr() == 0;
    TRcCalStatus calStatus(TRcCalStatus::CalSucceed);
    int32_t reached = 0;
    try {
        for (int32_t i = 0; i < channels; ++i) {
            const TRcChanDesc& chanDesc = *m_board->GetDigChanDesc(i);
            ClearAllPreviousValues(measures, chanDesc, flags, false);
            if (flags.IsLogFileEnabled() && flags.IsVerbose() && m_adcsPerChannel >= 2) {
                AutoCheck(measures, chanDesc, flags);
            }
        }
        if (m_progress != nullptr) {
            m_progress->InitStep(static_cast<uint32_t>(channels));
            m_progress->Show();
        }
        const std::vector<MvFixedFS> fullScales = CalibrationFullScales(measures);
        for (; reached < channels && !calStatus.IsInterrupted(); ++reached) {
            const TRcChanDesc& chanDesc = *m_board->GetDigChanDesc(reached);
            for (const MvFixedFS fullScale : fullScales) {
                CalibrateAtFullScale(measures, fullScale, chanDesc, flags, temperature, calStatus);
            }
            if (m_progress != nullptr) {
                m_progress->NextStep();
            }
        }
    } catch (...) {
        // An exception (out of memory) ends the channel it came from as a
        // cancel would: that channel and those never reached get their
        // corrections back.
        for (int32_t i = reached; i < channels; ++i) {
            PutBackChannel(*kept, *m_board->GetDigChanDesc(i));
        }
        // The TDC, cleared with every channel, is measured again in full by
        // each channel's steps: a run that stops on the first channel leaves
        // it cleared, one that stops later holds a whole new measurement
        // (the search itself puts back a rate it was trying).
        if (reached == 0 || !measuresTdc) {
            PutBackTdc(*kept);
        }
        throw;
    }
    if (!calStatus.IsInterrupted()) {
        calStatus = measures.AcquireNothing_OnlyLoadRegisters(calStatus);
    } else {
        for (int32_t i = reached - 1; i < channels; ++i) {
            PutBackChannel(*kept, *m_board->GetDigChanDesc(i));
        }
        if (reached <= 1) {
            PutBackTdc(*kept);
        }
    }
    if (!measuresTdc) {
        PutBackTdc(*kept);
    }
    return TRcCalibratorRun::Answer(calStatus);
}

DDrStatus TRcCalibratorLikeKX996::CalibrateUsingTimeBaseSettings(TRcCalibratorMeasuresShort& measures,
                                                                 const TRcCalFlags& flags, bool external)
{
    const double temperature = BoardTemperature();
    if (external) {
        SetClockStateExternal(measures);
    } else {
        SetClockStateInternal(measures);
    }
    TRcCalStatus calStatus(TRcCalStatus::CalSucceed);
    if (flags.GetChannelNbr() != 0) {
        const TRcInstr* instrument = measures.GetInstrP();
        const TRcChanDesc* chanDesc =
            instrument != nullptr ? instrument->GetDigChanDesc(flags.GetChannelNbr()) : nullptr;
        const TRcInstrSetup* user = measures.GetUserSetupP();
        if (chanDesc == nullptr || user == nullptr || !user->GetLUVSetup().IsChannelValid(*chanDesc)) {
            calStatus.Set(TRcCalStatus::CalCannotReadChannel);
        } else {
            if (m_progress != nullptr) {
                m_progress->InitStep(1);
                m_progress->Show();
            }
            CalibratePartial(measures, *chanDesc, flags, temperature, calStatus);
            if (m_progress != nullptr) {
                m_progress->NextStep();
            }
        }
        return TRcCalibratorRun::Answer(calStatus);
    }
    const int32_t channels = NbrChannels();
    if (m_progress != nullptr) {
        m_progress->InitStep(static_cast<uint32_t>(channels));
        m_progress->Show();
    }
    // An interrupted run stops before the next channel: each channel's
    // turn begins by clearing its corrections, which a cancelled or timed
    // out measurement would never put back.
    for (int32_t i = 0; i < channels && !calStatus.IsInterrupted(); ++i) {
        CalibratePartial(measures, *m_board->GetDigChanDesc(i), flags, temperature, calStatus);
        if (m_progress != nullptr) {
            m_progress->NextStep();
        }
    }
    return TRcCalibratorRun::Answer(calStatus);
}

TRcCalStatus& TRcCalibratorLikeKX996::CalibratePartial(TRcCalibratorMeasuresShort& measures,
                                                       const TRcChanDesc& chanDesc, const TRcCalFlags& flags,
                                                       double temperature, TRcCalStatus& calStatus)
{
    // An interrupted step measured nothing more: the channel keeps the
    // corrections it had instead of the cleared ones.
    const std::unique_ptr<KeptChannels> kept = KeepChannels();
    try {
        ClearAllPreviousValues(measures, chanDesc, flags, true);
        const TRcVcoSetting vco = UserVcoSetting();
        for (const MvFixedFS fullScale : CalibrationFullScales(measures)) {
            CalibrateAtFullScaleAndVCOSettings(measures, fullScale, chanDesc, flags, vco, true, temperature,
                                               calStatus);
        }
        calStatus = measures.AcquireNothing_OnlyLoadRegisters(calStatus);
    } catch (...) {
        // So does an exception (out of memory).
        PutBackChannel(*kept, chanDesc);
        PutBackTdc(*kept);
        throw;
    }
    // The clear took the board's TDC with the channel's corrections.
    if (calStatus.IsInterrupted()) {
        PutBackChannel(*kept, chanDesc);
        PutBackTdc(*kept);
    }
    return calStatus;
}

std::unique_ptr<TRcCalibratorLikeKX996::KeptChannels> TRcCalibratorLikeKX996::KeepChannels() const
{
    auto kept = std::make_unique<KeptChannels>();
    kept->offsets = m_offsets;
    kept->gains = m_gains;
    kept->relOffsets = m_relOffsets;
    kept->triggers = m_triggers;
    for (int32_t adc = 0; adc < TRcCalibratorDelay::NbrAdcs; ++adc) {
        kept->delays.push_back(m_delay->GetValue(adc));
    }
    kept->tdc = m_tdc->KeepTables();
    return kept;
}

void TRcCalibratorLikeKX996::PutBackTdc(const KeptChannels& kept)
{
    if (kept.tdc) {
        m_tdc->PutBackTables(*kept.tdc);
    }
}

void TRcCalibratorLikeKX996::PutBackChannel(const KeptChannels& kept, const TRcChanDesc& chanDesc)
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (!InTable(channel, NbrChannels())) {
        return;
    }
    const auto index = static_cast<size_t>(channel);
    m_offsets[index] = kept.offsets[index];
    m_triggers[index] = kept.triggers[index];
    const int32_t master = GetRefADCNbr(channel);
    const int32_t adcs = std::min(m_adcsPerChannel, MaxAdcs - master);
    for (int32_t adc = master; adc < master + adcs; ++adc) {
        m_gains[static_cast<size_t>(adc)] = kept.gains[static_cast<size_t>(adc)];
        m_relOffsets[static_cast<size_t>(adc)] = kept.relOffsets[static_cast<size_t>(adc)];
        if (adc < static_cast<int32_t>(kept.delays.size())) {
            m_delay->PutBackValue(adc, kept.delays[static_cast<size_t>(adc)]);
        }
    }
}

TRcCalStatus& TRcCalibratorLikeKX996::CalibrateAtFullScale(TRcCalibratorMeasuresShort& measures,
                                                           MvFixedFS fullScale, const TRcChanDesc& chanDesc,
                                                           const TRcCalFlags& flags, double temperature,
                                                           TRcCalStatus& calStatus)
{
    for (const TRcVcoSetting& vco : GetCalVcoTable(m_boardDesc.GetIsNotRevA())) {
        CalibrateAtFullScaleAndVCOSettings(measures, fullScale, chanDesc, flags, vco, false, temperature,
                                           calStatus);
    }
    return CalibrateAtFullScaleAndVCOSettings(measures, fullScale, chanDesc, flags, UserVcoSetting(), false,
                                              temperature, calStatus);
}

TRcCalStatus& TRcCalibratorLikeKX996::CalibrateAtFullScaleAndVCOSettings(
    TRcCalibratorMeasuresShort& measures, MvFixedFS fullScale, const TRcChanDesc& chanDesc,
    const TRcCalFlags& flags, const TRcVcoSetting& vco, bool partial, double temperature,
    TRcCalStatus& calStatus)
{
    measures.AddCalFlag(MvCalUseOwnVCOSettings);
    // The step's own clock settings: every later acquisition of the board
    // would run on them.
    const auto ownClockOff = [&measures] { measures.RemoveCalFlag(MvCalUseOwnVCOSettings); };
    PuttingBackOnThrow(
        [&] {
            measures.SetTimeBaseWithCalibrationVCOSettings(vco);
            if (TRcChannelSetup* channel = chanDesc.GetDigSetupCalP(); channel != nullptr) {
                channel->SetOldCouplAndImp(CalKx996CalCoupling);
            }
            measures.Update(false);
            CalibrateConverters(measures, fullScale, chanDesc, flags, vco, partial, temperature, calStatus);
        },
        ownClockOff);
    ownClockOff();
    return calStatus;
}

void TRcCalibratorLikeKX996::CalibrateConverters(TRcCalibratorMeasuresShort& measures, MvFixedFS fullScale,
                                                 const TRcChanDesc& chanDesc, const TRcCalFlags& flags,
                                                 const TRcVcoSetting& vco, bool partial, double temperature,
                                                 TRcCalStatus& calStatus)
{
    const TRcBoardConfA* conf = measures.GetBoardConf();
    const int32_t channel = chanDesc.GetIntChanNbr();
    // A channel or full scale without entries has nothing to calibrate.
    if (conf == nullptr || !InTable(channel, NbrChannels()) || !InTable(fullScale, NbrFullScales)) {
        return;
    }
    const double adcRate = conf->GetADCSampleRate();
    const double torRate = conf->GetTORSampleRate();
    const TRcChanConf chanConf = measures.GetChanConfCal(chanDesc);
    if (torRate > m_maxIntCkFreq && !partial) {
        return;
    }
    const bool slave = measures.IsAnZKBUSSlave();
    const MvCalStyle style = measures.GetCalibrationStyle();
    const auto fs = static_cast<size_t>(fullScale);
    TRcCalibratorOffset& offset = m_offsets[static_cast<size_t>(channel)][fs];
    const int32_t master = GetRefADCNbr(channel);
    const int32_t adcs = std::min(m_adcsPerChannel, MaxAdcs - master);
    for (int32_t pass = 0; pass < CalKx996Passes; ++pass) {
        if (offset.CalibrateMe(adcRate, fullScale, style, slave, partial)) {
            if (flags.IsVerbose()) {
                m_calLog.Printf("------- Loop Nb: %d -------\n", pass + 1);
            }
            AtFullScale(measures, fullScale, chanDesc);
            calStatus = offset.Calibrate(measures, chanConf, m_calLog, flags, temperature, pass, calStatus);
            for (int32_t i = 0; i < adcs; ++i) {
                calStatus = m_gains[static_cast<size_t>(master + i)][fs].Calibrate(
                    measures, 0, i, chanDesc, adcRate, temperature, m_codeRange, m_calLog, flags, pass,
                    calStatus);
            }
            if (m_adcsPerChannel >= 2 && InTable(master, MaxAdcs)) {
                calStatus = m_relOffsets[static_cast<size_t>(master)][fs].Calibrate(
                    m_timers.Get(TRcCalTimers::TimerOffsetRelative), measures, 0, 1, chanDesc, m_calLog,
                    flags, temperature, pass, m_calDesc.GetRelativeOffset(fullScale, 0), calStatus);
            }
        }
        if (m_delay->CalibrateMe(adcRate, fullScale, style, slave, partial) && vco.scale.interleave > 1) {
            AtFullScale(measures, fullScale, chanDesc);
            calStatus =
                m_delay->Calibrate(&measures, chanConf, m_calLog, flags, temperature, pass, calStatus);
        }
    }
    TRcCalibratorTrigger& trigger = m_triggers[static_cast<size_t>(channel)];
    const bool triggerAllowed = torRate == CalKx996TriggerTorRate || torRate == m_maxIntCkFreq;
    if (trigger.CalibrateMe(adcRate, triggerAllowed, fullScale, style, slave, partial)) {
        AtFullScale(measures, fullScale, chanDesc);
        calStatus = trigger.CalibrateTrigger(chanDesc, fullScale, &measures, m_calLog, flags, calStatus);
    }
    if (m_tdc->CalibrateMe(adcRate, fullScale, style, slave, partial) &&
        (flags.GetChannelNbr() == 0 || partial)) {
        AtFullScale(measures, fullScale, chanDesc);
        calStatus = m_tdc->Calibrate(&measures, m_calLog, flags, chanDesc, false, calStatus);
    }
}

void TRcCalibratorLikeKX996::SetClockStateInternal(TRcCalibratorMeasuresShort& measures) const
{
    const TRcTbSetup* user = UserTimebase();
    TRcTbSetup* calibration = measures.GetTimeBaseSetup();
    if (user == nullptr || calibration == nullptr) {
        return;
    }
    const MvCkState clock = user->GetClockState(UTlVar::Status::Coherent);
    if (clock != MvCkInternal && clock != MvCkExtRef10MHz) {
        calibration->SetClockState(MvCkInternal, true);
        return;
    }
    TakeUserClock(*calibration, *user, clock);
}

void TRcCalibratorLikeKX996::SetClockStateExternal(TRcCalibratorMeasuresShort& measures) const
{
    const TRcTbSetup* user = UserTimebase();
    TRcTbSetup* calibration = measures.GetTimeBaseSetup();
    if (user == nullptr || calibration == nullptr) {
        return;
    }
    const double input = user->GetExtInputFreq(UTlVar::Status::Coherent);
    const double sampling = user->GetExtCkSampFreq(UTlVar::Status::Coherent);
    TakeUserClock(*calibration, *user, MvCkExtContinuous);
    calibration->SetExtCkFrequencies(input, sampling);
    calibration->SetMemSamples(CalKx996ExtCkSamples);
    calibration->Update(false);
    // On the external clock the delay counts samples from the record's
    // start ("ckDelay"): the trigger falls that many samples in.
    const double frequency = calibration->GetExtCkSampFreq(UTlVar::Status::Coherent);
    if (frequency > 0.0) {
        calibration->SetDelay((CalKx996ExtCkDelay - calibration->GetMemSamples(UTlVar::Status::Coherent)) /
                              frequency);
    }
    calibration->Update(false);
}

void TRcCalibratorLikeKX996::ClearAllPreviousValues(TRcCalibratorMeasuresShort& measures,
                                                    const TRcChanDesc& chanDesc, const TRcCalFlags& flags,
                                                    bool fast)
{
    if (flags.IsKeepPreviousValues()) {
        return;
    }
    if (fast) {
        measures.Update(false);
        m_delay->ClearFast(measures.GetChanConfCal(chanDesc));
    } else {
        m_delay->Clear();
    }
    m_tdc->Clear();
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (!InTable(channel, NbrChannels())) {
        return;
    }
    const int32_t master = GetRefADCNbr(channel);
    const int32_t adcs = std::min(m_adcsPerChannel, MaxAdcs - master);
    for (const MvFixedFS fullScale : CalibrationFullScales(measures)) {
        if (!InTable(fullScale, NbrFullScales)) {
            continue;
        }
        const auto fs = static_cast<size_t>(fullScale);
        m_offsets[static_cast<size_t>(channel)][fs].Clear();
        for (int32_t i = 0; i < adcs; ++i) {
            m_relOffsets[static_cast<size_t>(master + i)][fs].Clear();
            m_gains[static_cast<size_t>(master + i)][fs].Clear();
        }
    }
    m_triggers[static_cast<size_t>(channel)].Clear();
}

TRcCalibratorLikeKX996::AutoCheckResult TRcCalibratorLikeKX996::CheckFpgaRamps(const short* samples)
{
    AutoCheckResult result;
    const auto falls = [](short sample, short before) {
        return sample < before && sample != 0 && sample != CalKx996RampFloor;
    };
    for (int32_t k = 0; k < NbrAutoCheckSamples / 2; ++k) {
        const short even = samples[2 * k];
        const short odd = samples[2 * k + 1];
        if (even > 0 || odd < 0) {
            result.orderPassed = false;
        }
        if (2 * k > 2 && (falls(even, samples[2 * k - 2]) || falls(odd, samples[2 * k - 1]))) {
            result.continuityPassed = false;
        }
    }
    return result;
}

void TRcCalibratorLikeKX996::AutoCheck(TRcCalibratorMeasuresShort& measures, const TRcChanDesc& chanDesc,
                                       const TRcCalFlags& flags)
{
    measures.AddCalFlag(MvCalUseOwnVCOSettings);
    // The check's own clock settings and the ramps: every later acquisition
    // of the board would carry them.
    PuttingBackOnThrow(
        [&] {
            measures.Update(false);
            const TRcChanConf chanConf = measures.GetChanConfCal(chanDesc);
            m_calLog.Printf("Auto check Channel %ld started\n", static_cast<long>(chanConf.userChan));
            std::vector<TRcVcoSetting> settings(GetCalVcoTable(m_boardDesc.GetIsNotRevA()).begin(),
                                                GetCalVcoTable(m_boardDesc.GetIsNotRevA()).end());
            settings.push_back(UserVcoSetting());
            for (const TRcVcoSetting& vco : settings) {
                measures.SetTimeBaseWithCalibrationVCOSettings(vco);
                const double interval = measures.GetSampInterval();
                char line[CalKx996LeadSize * 4];
                UTlCrt::snprintf(line, sizeof line, "\tSR %.0f MS/s: ",
                                 interval > 0.0 ? 1.0 / interval / CalKx996MegaHertz : 0.0);
                std::string text = line;
                measures.AddCalFlag(CalKx996FpgaRamps);
                // Only the log tells the outcome: the run's status stays as it is.
                TRcCalStatus ignored(TRcCalStatus::CalSucceed);
                measures.AcquireNormal_ForceTrig_WaitEnd(ignored);
                double average = 0.0;
                double sigma = 0.0;
                measures.ReadTraceAverage(chanConf, &average, &sigma, TRcCalibratorMeasuresA::AllPositions,
                                          "FPGA_Ramps", flags, 1, nullptr);
                const short* samples = nullptr;
                measures.ReadTraceAsShort(chanDesc, samples);
                const AutoCheckResult result = CheckFpgaRamps(samples);
                measures.RemoveCalFlag(CalKx996FpgaRamps);
                text += result.orderPassed
                            ? "FPGA Positive->ADC1 Negative->ADC0 Passed"
                            : "FPGA Positive->ADC1 Negative->ADC0 FAILED (ADC Order inverted ?)";
                text += result.continuityPassed ? ", ADC0-ADC1 contigous values Passed"
                                                : ", ADC0-ADC1 contigous values FAILED (Non ADC's flyers ?)";
                text += "\n";
                m_calLog.Append(text.c_str());
            }
        },
        [&measures] {
            measures.RemoveCalFlag(CalKx996FpgaRamps);
            measures.RemoveCalFlag(MvCalUseOwnVCOSettings);
        });
    measures.RemoveCalFlag(MvCalUseOwnVCOSettings);
    m_calLog.Append("Auto check ended\n\n");
}

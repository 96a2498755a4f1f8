#include "TRcCalibratorLikeKX996.h"

#include <cmath>

#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalDescKX996.h"
#include "TRcCalTimers.h"
#include "TRcChanDesc.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcDesc.h"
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
// A sampling interval the timebase reproduces this closely is taken.
constexpr double CalKx996IntervalTolerance = 1e-12;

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
      m_adcsPerChannel(desc.GetNbrOfADCsPerChannel()), m_tdc(calDesc.GetTDC()),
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

// Before the TDC is calibrated the range in use is its set's default one.
int32_t TRcCalibratorLikeKX996::GetTDCRangeToUse(double) const
{
    return TRcCalibratorTDC::GetCalConstantsValue(m_calDesc.GetTDC()).defaultRange;
}

double TRcCalibratorLikeKX996::GetTDCTimePerBin(double) const
{
    return 0.0;
}

void TRcCalibratorLikeKX996::ClearCalCorrCSVFile()
{
    m_logStats.Clear();
}

DDrStatus TRcCalibratorLikeKX996::OutputCalCorrCSVFile(const char*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcCalibratorLikeKX996::TestCalCurve(const TRcChanDesc&, int32_t, int32_t, double, int32_t, int32_t,
                                               int32_t, int32_t, int32_t, double, int32_t, int32_t, int32_t,
                                               double, double, double*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcCalibratorLikeKX996::TestCalParam(const TRcChanDesc& chanDesc, int32_t param,
                                               MvFixedFS fullScale, double, MvBandWidthLimit bwLimit, int32_t,
                                               int32_t comb1, int32_t comb2, int32_t adc, double interval,
                                               int32_t, int32_t, int32_t* outLong, double* outDouble)
{
    TRcLUVSetup* luv = m_measures != nullptr ? m_measures->GetLUVSetup() : nullptr;
    TRcTbSetup* tb = m_measures != nullptr ? m_measures->GetTimeBaseSetup() : nullptr;
    if (luv == nullptr || tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t savedConverters = 0;
    int32_t savedMask = 0;
    luv->GetChannelCombination(&savedConverters, &savedMask);
    luv->SetChannelCombination(comb1, comb2);
    m_measures->Update(false);
    const DDrStatus result = ReadCalParam(chanDesc, param, fullScale == 0 ? CalKx996HalfVolt : fullScale,
                                          bwLimit, adc, interval, outLong, outDouble);
    luv->SetChannelCombination(savedConverters, savedMask);
    m_measures->Update(false);
    return result;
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
    case CalKx996ParamTrigGain:
    case CalKx996ParamTrigOriginPos:
    case CalKx996ParamTrigOriginNeg:
        return MORVANE_ERROR_NOT_SUPPORTED;
    case CalKx996ParamNone1:
    case CalKx996ParamNone2:
        CalKx996Write(outLong, -1);
        break;
    default:
        break;
    }
    return DDrStatus();
}

const TRcTbSetup* TRcCalibratorLikeKX996::UserTimebase() const
{
    const TRcInstrSetup* user = m_measures->GetUserSetupP();
    return user != nullptr ? user->GetTbSetup() : nullptr;
}

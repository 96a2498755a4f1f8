#include "TRcCalibratorMeasuresA.h"

#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalFlags.h"
#include "TRcCalPutBack.h"
#include "TRcBoard.h"
#include "TRcCalDescA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbusSetup.h"
#include "UTlAtomicFile.h"
#include "UTlCrt.h"
#include "UTlFile.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double measuresAverageVarianceFloor = 1e-15;
constexpr double measuresSigmaVarianceFloor = 1e-12;
constexpr unsigned measuresLabelSize = 64;
constexpr double measuresMegaHertz = 1e6;
constexpr double measuresMicroSecond = 1e-6;
constexpr double measuresIntervalTolerance = 1e-10;
constexpr double measuresIntervalMatch = 1e-20;
constexpr double measuresNoFrequency = 1e100;
constexpr MvCkState measuresInternalClock = MvCkInternal;
constexpr MvCkState measuresExternalClock = MvCkExtContinuous;
constexpr double measuresFastExternalShare = 0.4;
constexpr double measuresHalf = 0.5;
// Impedance codes of the channel setups: 1 MOhm, 50 Ohm, and each on the
// other entry.
constexpr DDrChanSetupA::Impedance measuresImpedance1M = 1;
constexpr DDrChanSetupA::Impedance measuresImpedance50 = 2;
constexpr DDrChanSetupA::Impedance measuresImpedance1MOn50 = 3;
constexpr DDrChanSetupA::Impedance measuresImpedance50On1M = 4;

constexpr int32_t measuresForceTrigBudgetMs = 3000;
constexpr int32_t measuresForceTrigPauseMs = 50;
constexpr uint32_t measuresMicrosecondsPerMs = 1000;
constexpr int32_t measuresOneSegment = 1;
constexpr int32_t measuresTdcReads = 10;
constexpr double measuresTdcVarianceFloor = 1e-10;
constexpr int32_t measuresTdcSegments = 200;
constexpr int32_t measuresTdcNoMinimum = 16384;
// A histogram bin counts towards the mean from 2 hits, towards the
// extremes above 20.
constexpr uint8_t measuresTdcBinFloor = 2;
constexpr uint8_t measuresTdcBinLevel = 20;
constexpr double measuresTdcHistogramVarianceFloor = 1e-5;

// The starts of the calibration acquisitions.
constexpr TRcInstr::StartType measuresStartWaited = TRcInstr::StartType::StartCalibrationWaited;
constexpr TRcInstr::StartType measuresStartLeftRunning = TRcInstr::StartType::StartCalibrationLeftRunning;
constexpr TRcInstr::StartType measuresStartLoadOnly = TRcInstr::StartType::StartLoadOnly;

constexpr const char* measuresSourceName = "TRcCalibratorMeasures";
constexpr const char* measuresForceTrigText = "This error indicates that the device did not end the "
                                              "'PRETRIGGER' counting within 3[s], after an acquisition "
                                              "has been started by the calibrations.\nIt is usually caused "
                                              "by a device which couldn't start the acquisition "
                                              "at all (e.g. no clocks).\n";
constexpr const char* measuresWaitEndText =
    "This error indicates that one acquisition did not finish at all during the calibrations.\nIt is usually "
    "caused by a device which stopped responding (e.g. no more clocks).\nBecause calibrating such device may "
    "have "
    "unpredictible results, the driver will now interrupt the calibrations, \nsend a 'reset', then will "
    "return "
    "the error 'MORVANE_ERROR_ACQ_TIMEOUT'.";

// Starts a calibration acquisition and merges its status; an unbound
// service starts nothing.
TRcCalStatus& MeasuresStart(TRcInstr* instrument, TRcCalStatus& status, const TRcInstr::StartType& start)
{
    status |=
        instrument != nullptr ? instrument->AcqStart_FromCal(start) : DDrStatus(MVG4_ERROR_NOT_INITIALIZED);
    return status;
}

bool MeasuresSucceeded(const DDrStatus& status)
{
    return status.GetCode() == 0;
}
constexpr unsigned measuresNameSize = 1024;

std::string MeasuresDumpName(const char* format, const std::string& folder, const std::string& serial,
                             const std::string& name, const std::string& settings, double megaSamples,
                             const std::string& label)
{
    char text[measuresNameSize] = "";
    UTlCrt::snprintf(text, sizeof text, format, serial.c_str(), name.c_str(), settings.c_str(), megaSamples,
                     label.c_str());
    return folder + "/" + TRcCalibratorMeasuresA::GetPathComponent(text);
}

template <typename Sample>
void MeasuresAppendSamples(std::string& text, const void* samples, int32_t first, int32_t count,
                           int32_t shift)
{
    const Sample* const values = static_cast<const Sample*>(samples);
    char line[16];
    for (int32_t j = 0; j < count; ++j) {
        UTlCrt::snprintf(line, sizeof line, "%d\n", static_cast<int32_t>(values[first + j]) >> shift);
        text += line;
    }
}

// The header lines of a dump, then the samples, one per line.
std::string MeasuresTraceText(const TRcBoard& board, const TRcInstrSetup& setup, const TRcChanConf& conf,
                              const void* samples, int32_t available, int32_t skip, int32_t bits,
                              int32_t shift)
{
    const int32_t adcs = conf.nbrAdc < TRcChanConf::MaxAdcs ? conf.nbrAdc : TRcChanConf::MaxAdcs;
    std::string order;
    for (int32_t position = 0; position < adcs; ++position) {
        if (position > 0)
            order += ',';
        order += std::to_string(conf.adcPosInTrace[position]);
    }
    const TRcTbSetup* const tb = setup.GetTbSetup();
    const double interval = tb != nullptr ? tb->GetSampInterval(UTlVar::Status::Saved) : 0.0;
    const int32_t memSamples = tb != nullptr ? tb->GetMemSamples(UTlVar::Status::Saved) : 0;
    char header[512];
    UTlCrt::snprintf(header, sizeof header,
                     "$#ADCS %d\n$ADCORDER %s\n$SINEFREQ 0\n$SIGNED 1\n$FORMATTING DECIMAL\n$FULLSCALE %d\n"
                     "$MODEL -1\n$SERIALNO %d\n$SAMPIVAL %g\n$CHANNELFSR -1\n$HORPOS 0\n",
                     conf.nbrAdc, order.c_str(), bits >= 0 && bits < 31 ? 1 << bits : 0, board.GetSerialNbr(),
                     interval);
    std::string text = header;
    int64_t count = static_cast<int64_t>(memSamples) - 2 * static_cast<int64_t>(skip);
    count = std::min<int64_t>(count, static_cast<int64_t>(available) - skip);
    if (count <= 0 || skip < 0)
        return text;
    if (bits <= 8)
        MeasuresAppendSamples<signed char>(text, samples, skip, static_cast<int32_t>(count), shift);
    else
        MeasuresAppendSamples<short>(text, samples, skip, static_cast<int32_t>(count), shift);
    return text;
}

// The samples of each stream that a read keeps: the trace less its last 32
// samples, divided among the streams. 0 when nothing is usable.
int32_t MeasuresPerStream(int32_t nominal, int32_t streams)
{
    if (streams <= 0 || nominal <= TRcCalibratorMeasuresA::SkippedSamples)
        return 0;
    return (nominal - TRcCalibratorMeasuresA::SkippedSamples) / streams;
}

template <typename Sample> int64_t MeasuresCode(const Sample* samples, int64_t k, int32_t shift)
{
    return static_cast<int64_t>(samples[k]) >> shift;
}

struct MeasuresSums
{
    int64_t sum = 0;
    int64_t squares = 0;
    int64_t count = 0;

    double Mean() const { return static_cast<double>(sum) / static_cast<double>(count); }
    double Variance() const
    {
        const double mean = Mean();
        return static_cast<double>(squares) / static_cast<double>(count) - mean * mean;
    }
};

template <typename Sample>
MeasuresSums MeasuresSumStream(const Sample* samples, int64_t first, int64_t stride, int64_t count,
                               int32_t shift)
{
    MeasuresSums sums;
    const Sample* sample = samples + first;
    for (int64_t k = 0; k < count; ++k, sample += stride) {
        const int64_t code = static_cast<int64_t>(*sample) >> shift;
        sums.sum += code;
        sums.squares += code * code;
    }
    sums.count = count;
    return sums;
}

double MeasuresDeviation(double variance, double floor)
{
    return variance > floor ? std::sqrt(variance) : 0.0;
}

// The board's histogram of `size` 8-bit bins, which the instrument answers
// as words; empty when the read failed.
std::vector<uint8_t> MeasuresHistogram(TRcInstr* instrument, int32_t size)
{
    if (instrument == nullptr || size <= 0) {
        return {};
    }
    std::vector<int32_t> words((static_cast<size_t>(size) + 3) / 4);
    const DDrStatus read =
        instrument->ReadTDCHistogramHardware(0, static_cast<int32_t>(words.size()), words.data());
    if (read.GetSeverity() >= 2) {
        return {};
    }
    std::vector<uint8_t> bins(static_cast<size_t>(size));
    std::memcpy(bins.data(), words.data(), bins.size());
    return bins;
}

// The histogram read with the delayed signal on for it alone: every later
// acquisition of the board would carry it, after a read that throws (out of
// memory) too.
std::vector<uint8_t> MeasuresHistogramWithSignal(TRcCalibratorMeasuresA& measures, TRcInstr* instrument,
                                                 int32_t size)
{
    measures.AddCalFlag(MvCalGenOnDelay);
    const auto signalOff = [&measures] { measures.RemoveCalFlag(MvCalGenOnDelay); };
    std::vector<uint8_t> bins;
    PuttingBackOnThrow([&] { bins = MeasuresHistogram(instrument, size); }, signalOff);
    signalOff();
    return bins;
}

} // namespace

TRcCalibratorMeasuresA::TRcCalibratorMeasuresA(TRcBoard* measuredBoard, MvCalStyle style,
                                               const TRcDescBoardA& boardDesc)
    : dataBits(static_cast<uint8_t>(boardDesc.GetNbrOfDataBits())),
      nbrDigChannels(static_cast<uint8_t>(boardDesc.GetNbrOfDigChannels())),
      defaultNbrSamples(boardDesc.GetDefaultNbrSamplesForCal()), board(measuredBoard), calStyle(style)
{}

TRcCalibratorMeasuresA::~TRcCalibratorMeasuresA() = default;

int32_t TRcCalibratorMeasuresA::GetDefaultNbrSamples() const
{
    return defaultNbrSamples;
}

bool TRcCalibratorMeasuresA::SetPath(MvPath path)
{
    if (luvSetup == nullptr)
        return false;
    int32_t converters = 0;
    int32_t usedMask = 0;
    luvSetup->GetChanCombFromIndex(path, &converters, &usedMask);
    luvSetup->SetChannelCombination(converters, usedMask);
    luvSetup->Update();
    if (tbSetup != nullptr)
        tbSetup->Update(false);
    return true;
}

int32_t TRcCalibratorMeasuresA::GetNbrChannels() const
{
    if (luvSetup == nullptr)
        return 0;
    int32_t converters = 0;
    int32_t usedMask = 0;
    luvSetup->GetChannelCombination(&converters, &usedMask);
    int32_t used = 0;
    for (int32_t bit = 0; bit < nbrDigChannels; ++bit)
        used += (usedMask >> bit) & 1;
    return used;
}

const TRcChanDesc* TRcCalibratorMeasuresA::GetChanDesc_Index(int32_t i) const
{
    if (luvSetup == nullptr)
        return nullptr;
    int32_t converters = 0;
    int32_t usedMask = 0;
    luvSetup->GetChannelCombination(&converters, &usedMask);
    const int32_t channel = GetChannelOfIndex(usedMask, nbrDigChannels, i);
    return channel >= 0 ? GetDigChanDesc(channel) : nullptr;
}

const TRcChanDesc* TRcCalibratorMeasuresA::GetDigChanDesc(int32_t channel) const
{
    return board != nullptr ? board->GetDigChanDesc(channel) : nullptr;
}

int32_t TRcCalibratorMeasuresA::GetNominalSamples() const
{
    return tbSetup != nullptr ? tbSetup->GetMemSamples(UTlVar::Status::Coherent) : 0;
}

void TRcCalibratorMeasuresA::SetNominalSamples(int32_t samples)
{
    if (tbSetup == nullptr)
        return;
    tbSetup->SetMemSamples(std::clamp(samples, 0, GetMaxNominalSamples()));
    tbSetup->Update(false);
}

int32_t TRcCalibratorMeasuresA::SetSettlingTime(double microseconds)
{
    settlingTime = microseconds;
    if (tbSetup != nullptr) {
        tbSetup->SetDelay(microseconds * measuresMicroSecond);
        tbSetup->SetSetupChanged();
        tbSetup->Update(false);
    }
    return 0;
}

bool TRcCalibratorMeasuresA::SetTimeBaseConfigIntCk(double frequency)
{
    if (tbSetup == nullptr || luvSetup == nullptr || !(frequency > 0.0))
        return false;
    luvSetup->SetStartStop(false);
    luvSetup->Update();
    const double interval = 1.0 / frequency;
    tbSetup->SetClockState(measuresInternalClock, true);
    tbSetup->SetIntCkSampInterval(interval);
    tbSetup->Update(true);
    if (std::fabs(tbSetup->GetSampInterval(UTlVar::Status::Coherent) - interval) >
        std::fabs(interval * measuresIntervalTolerance))
        return false;
    tbSetup->SetDelay(settlingTime * measuresMicroSecond);
    tbSetup->SetSetupChanged();
    tbSetup->Update(false);
    return true;
}

bool TRcCalibratorMeasuresA::SetTimeBaseConfigExtCk(const ExtCkFreqType& type)
{
    const TRcInstrSetup* user = GetUserSetupP();
    const TRcTbSetup* userTb = user != nullptr ? user->GetTbSetup() : nullptr;
    if (userTb == nullptr || tbSetup == nullptr || luvSetup == nullptr)
        return false;
    const double userInput = userTb->GetExtInputFreq(UTlVar::Status::Coherent);
    const double userSampling = userTb->GetExtCkSampFreq(UTlVar::Status::Coherent);
    const double maximum = tbSetup->GetMaxExtInputFreq();
    luvSetup->SetStartStop(false);
    luvSetup->Update();
    tbSetup->SetClockState(measuresExternalClock, true);
    tbSetup->SetExtClkThreshold(userTb->GetExtClkThreshold(UTlVar::Status::Coherent));
    tbSetup->SetSetupChanged();
    const double input = tbSetup->GetExtInputFreq(UTlVar::Status::Coherent) * tbSetup->GetExtCkRatio() *
                         luvSetup->GetConvertersPerChannel(UTlVar::Status::Coherent);
    double sampling = 0.0;
    switch (type) {
    case ExtCkUser:
        sampling = userSampling;
        break;
    case ExtCkInput:
        sampling = input;
        break;
    case ExtCkInputHalf:
        sampling = input * measuresHalf;
        break;
    case ExtCkInputIfFast:
        if (userInput < measuresFastExternalShare * maximum)
            return false;
        sampling = input;
        break;
    default:
        return false;
    }
    tbSetup->SetExtCkFrequencies(userInput, sampling);
    tbSetup->Update(false);
    tbSetup->SetDelay(settlingTime * measuresMicroSecond);
    tbSetup->SetSetupChanged();
    tbSetup->Update(false);
    Update(false);
    return true;
}

bool TRcCalibratorMeasuresA::IsCalFreqValid(const TRcChanConf& conf, const TRcCalDescA& calDesc,
                                            double interval) const
{
    const double inForce = GetSampInterval();
    if (std::fabs(inForce - interval) > measuresIntervalMatch || !(inForce > 0.0))
        return false;
    return IsFreqInCalList(1.0 / inForce,
                           calDesc.GetCalibrationFrequencies(conf.path, TRcCalDescA::FreqGainOffsetResync));
}

bool TRcCalibratorMeasuresA::IsFreqInCalList(double frequency, const std::set<double>& frequencies)
{
    if (frequencies.empty())
        return false;
    const double lowest = std::min(measuresNoFrequency, *frequencies.begin()) - 1.0;
    const double highest = std::max(1.0, *frequencies.rbegin()) + 1.0;
    return lowest <= frequency && frequency <= highest;
}

std::set<double> TRcCalibratorMeasuresA::RemoveInvalidFreq(const std::set<double>& frequencies,
                                                           const FreqFilter& filter)
{
    std::set<double> valid;
    if (filter != FreqFilterNone && filter != FreqFilterDelayCase)
        return valid;
    for (const double frequency : frequencies) {
        if (!SetTimeBaseConfigIntCk(frequency))
            continue;
        if (filter == FreqFilterDelayCase) {
            // The board configuration still holds the delay case of the
            // setting it was last made for: make it for this frequency.
            TRcBoardConfA* conf = GetBoardConf();
            if (conf == nullptr || luvSetup == nullptr || tbSetup == nullptr || triggerSetup == nullptr ||
                calSetup == nullptr)
                continue;
            conf->PrepareBoardConf(*luvSetup, *tbSetup, *triggerSetup, calSetup->GetAcqSetup());
            if (conf->GetDelayCase() < 1)
                continue;
        }
        valid.insert(frequency);
    }
    return valid;
}

bool TRcCalibratorMeasuresA::SetChannelFullScale(const MvFixedFS& fullScale, const TRcChanDesc& chanDesc)
{
    TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    if (channel == nullptr)
        return false;
    channel->SetFullScale(fullScale);
    return MeasuresSucceeded(channel->Update());
}

bool TRcCalibratorMeasuresA::SetChannelOffset(double volts, const TRcChanDesc& chanDesc)
{
    TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    if (channel == nullptr)
        return false;
    channel->SetOffset(-volts);
    return MeasuresSucceeded(channel->Update());
}

DDrStatus TRcCalibratorMeasuresA::SetCalImpIndex(const TRcChanDesc& chanDesc, const MvCalImpIndex& impIndex)
{
    TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    if (channel == nullptr)
        return MVG4_ERROR_NOT_INITIALIZED;
    const TRcChannelSetup* user = chanDesc.GetDigSetupUserP();
    const DDrChanSetupA::Impedance userImpedance = user != nullptr ? user->GetImpedance() : 0;
    DDrChanSetupA::Impedance impedance = 0;
    if (impIndex != 0)
        impedance = userImpedance == measuresImpedance50 ? measuresImpedance1MOn50 : measuresImpedance1M;
    else
        impedance = userImpedance == measuresImpedance1M ? measuresImpedance50On1M : measuresImpedance50;
    return channel->SetImpedance(impedance);
}

bool TRcCalibratorMeasuresA::SetChannelFullScaleAndImp(const TRcChanDesc& chanDesc, const int32_t& input,
                                                       const MvFixedFS& fullScale,
                                                       const MvCalImpIndex& impIndex)
{
    TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    if (channel == nullptr)
        return false;
    channel->SetFullScale(fullScale);
    SetCalImpIndex(chanDesc, impIndex);
    const DDrStatus channelStatus = channel->Update();
    // The channel's trigger input follows the impedance class.
    DDrStatus triggerStatus;
    if (TRcTriggerSource* source =
            triggerSetup != nullptr ? triggerSetup->GetSetupOfTrigSource(chanDesc) : nullptr) {
        source->SetImpedance(impIndex != 0 ? measuresImpedance1M : measuresImpedance50);
        triggerStatus = source->Update();
    }
    if (!MeasuresSucceeded(channelStatus))
        return false;
    channel->SetMultiInput(input);
    return MeasuresSucceeded(triggerStatus);
}

bool TRcCalibratorMeasuresA::SetChannelBwLimit(const TRcChanDesc& chanDesc, const MvBandWidthLimit& bwLimit)
{
    TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    if (channel == nullptr || !MeasuresSucceeded(channel->SetBandWidthLimit(bwLimit))) {
        return false;
    }
    // In force at once, as a full scale is: what reads the channel's settings
    // before the step's first acquisition (the heading line of its values)
    // must not see the limit of the step before.
    return MeasuresSucceeded(channel->Update());
}

double TRcCalibratorMeasuresA::GetChannelFullScale(const TRcChanDesc& chanDesc) const
{
    const TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    return channel != nullptr
               ? DDrChanSetupA::ConvertFullScaleToVolts(channel->GetFullScale(UTlVar::Status::Coherent))
               : 0.0;
}

int32_t TRcCalibratorMeasuresA::GetNbrBandwidths(const TRcChanDesc& chanDesc) const
{
    MvBandWidthLimit limits[TRcChannelSetup::NbrBandwidthLimits] = {};
    const TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    return channel != nullptr ? channel->ListBWLimitsForCalibration(limits) : 0;
}

MvBandWidthLimit TRcCalibratorMeasuresA::GetBandwidth(const TRcChanDesc& chanDesc, int32_t i) const
{
    MvBandWidthLimit limits[TRcChannelSetup::NbrBandwidthLimits] = {};
    const TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    const int32_t count = channel != nullptr ? channel->ListBWLimitsForCalibration(limits) : 0;
    return i >= 0 && i < count ? limits[i] : 0;
}

int32_t TRcCalibratorMeasuresA::ListFScalesForCalibration(MvFixedFS* fullScales) const
{
    if (board == nullptr || calSetup == nullptr)
        return 0;
    const TRcChannelSetup* channel = calSetup->GetSetupOfChannel_IntNb(board->GetBoardId(), 0);
    return channel != nullptr ? channel->ListFScalesForCalibration(fullScales) : 0;
}

int32_t TRcCalibratorMeasuresA::GetNbrFullScales() const
{
    MvFixedFS fullScales[DDrChanSetupA::NbrFullScales] = {};
    return ListFScalesForCalibration(fullScales);
}

MvFixedFS TRcCalibratorMeasuresA::GetFullScale(int32_t i) const
{
    MvFixedFS fullScales[DDrChanSetupA::NbrFullScales] = {};
    const int32_t count = ListFScalesForCalibration(fullScales);
    return i >= 0 && i < count ? fullScales[i] : 0;
}

int32_t TRcCalibratorMeasuresA::GetNbrExtTrigFullScales() const
{
    MvFixedFS fullScales[DDrChanSetupA::NbrFullScales] = {};
    if (board == nullptr || calSetup == nullptr)
        return 0;
    const TRcChannelSetup* input = calSetup->GetSetupOfChannel_IntNb(board->GetBoardId(), -1);
    return input != nullptr ? input->ListFScalesForCalibration(fullScales) : 0;
}

MvFixedFS TRcCalibratorMeasuresA::GetExtTrigFullScale(int32_t i) const
{
    constexpr MvFixedFS noInputFullScale = 27;
    MvFixedFS fullScales[DDrChanSetupA::NbrFullScales] = {};
    const TRcChannelSetup* input = board != nullptr && calSetup != nullptr
                                       ? calSetup->GetSetupOfChannel_IntNb(board->GetBoardId(), -1)
                                       : nullptr;
    if (input == nullptr)
        return noInputFullScale;
    const int32_t count = input->ListFScalesForCalibration(fullScales);
    return i >= 0 && i < count ? fullScales[i] : 0;
}

std::string TRcCalibratorMeasuresA::GetCalibrationPath() const
{
    return instr != nullptr ? instr->GetCalPath() : std::string();
}

void TRcCalibratorMeasuresA::SetInstrP(TRcInstr* instrument, double settlingMicroseconds)
{
    instr = instrument;
    TRcInstrSetup* setup = instr != nullptr ? instr->GetSetupP(TRcInstr::SetupCalibration) : nullptr;
    if (setup == nullptr)
        return;
    BindCalibrationSetup(*setup);
    zkbusSetup = board != nullptr ? setup->GetZkbusSetup(board->GetBoardId()) : nullptr;
    if (tbSetup != nullptr) {
        tbSetup->SetClockState(measuresInternalClock, true);
        tbSetup->SetMemSegments(measuresOneSegment);
        tbSetup->Update(false);
        SetNominalSamples(GetDefaultNbrSamples());
        tbSetup->Update(false);
    }
    SetSettlingTime(settlingMicroseconds);
}

void TRcCalibratorMeasuresA::SetReadyForCal()
{
    if (TRcBoardConfA* conf = GetBoardConf())
        conf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    ResetTimers();
}

void TRcCalibratorMeasuresA::SetReadyForAqc(const TRcCalStatus&)
{
    TRcBoardConfA* conf = GetBoardConf();
    if (conf == nullptr)
        return;
    conf->SetIsCalibrationConfig(false, TRcBoardConfA::InterleaveOneAdc);
    Update(false);
}

void TRcCalibratorMeasuresA::Update(bool skipFirmware)
{
    if (calSetup == nullptr)
        return;
    TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
    calSetup->Update(false, false, skipFirmware, apply);
    TRcBoardConfA* conf = GetBoardConf();
    if (conf != nullptr && tbSetup != nullptr)
        conf->PrepareBoardConf(*luvSetup, *tbSetup, *triggerSetup, calSetup->GetAcqSetup());
}

TRcBoardConfA* TRcCalibratorMeasuresA::GetBoardConf() const
{
    return instr != nullptr ? instr->GetBoardConf() : nullptr;
}

TRcInstrSetup* TRcCalibratorMeasuresA::GetUserSetupP() const
{
    return instr != nullptr ? instr->GetSetupP(TRcInstr::SetupUser) : nullptr;
}

bool TRcCalibratorMeasuresA::IsAnZKBUS() const
{
    return zkbusSetup != nullptr && zkbusSetup->IsAnZKBUS();
}

bool TRcCalibratorMeasuresA::IsAnZKBUSSlave() const
{
    return zkbusSetup != nullptr && zkbusSetup->IsAClockSlave();
}

void TRcCalibratorMeasuresA::AddCalFlag(const MvCalControls& flag)
{
    if (TRcBoardConfA* conf = GetBoardConf())
        conf->AddCalFlag(flag);
}

void TRcCalibratorMeasuresA::RemoveCalFlag(const MvCalControls& flag)
{
    if (TRcBoardConfA* conf = GetBoardConf())
        conf->RemoveCalFlag(flag);
}

std::string TRcCalibratorMeasuresA::CalFlagString() const
{
    const TRcBoardConfA* conf = GetBoardConf();
    return conf != nullptr ? conf->CalFlagString() : std::string();
}

void TRcCalibratorMeasuresA::ResetTimers()
{
    if (calSetup != nullptr) {
        calSetup->GetLoadTimer().Reset();
        calSetup->GetSettlingTimer().Reset();
        calSetup->GetTorAdjustTimer().Reset();
    }
    waitEndTimer.Reset();
    multiAverageTimer.Reset();
    averageTimer.Reset();
}

TRcChanConf TRcCalibratorMeasuresA::GetChanConfCal(const TRcChanDesc& chanDesc) const
{
    TRcBoardConfA* conf = GetBoardConf();
    if (conf == nullptr || luvSetup == nullptr || tbSetup == nullptr || triggerSetup == nullptr)
        return TRcChanConf();
    conf->PrepareBoardConf(*luvSetup, *tbSetup, *triggerSetup, calSetup->GetAcqSetup());
    return conf->GetChanConf(*luvSetup, *tbSetup, chanDesc);
}

TRcChanConf TRcCalibratorMeasuresA::GetChanConfUser(const TRcChanDesc& chanDesc) const
{
    return instr != nullptr ? instr->GetChanConfUser(chanDesc) : TRcChanConf();
}

void TRcCalibratorMeasuresA::SetUseExternalCalSignal(const TRcChanDesc& chanDesc, bool external)
{
    TRcChannelSetup* channel = chanDesc.GetDigSetupCalP();
    if (channel != nullptr)
        channel->SetCalState(external ? 0 : 1);
    if (external)
        RemoveCalFlag(MvCalGenOnInput);
    else
        AddCalFlag(MvCalGenOnInput);
}

bool TRcCalibratorMeasuresA::IsCalibrateCancel() const
{
    return instr != nullptr && instr->IsCalibrateCancel(DDrStatus());
}

bool TRcCalibratorMeasuresA::IsCalibrateCancel(TRcCalStatus& status) const
{
    if (!IsCalibrateCancel())
        return false;
    status.Set(TRcCalStatus::CalCancelled);
    return true;
}

TRcCalStatus& TRcCalibratorMeasuresA::AcquireNothing_OnlyLoadRegisters(TRcCalStatus& status)
{
    if (IsCalibrateCancel(status) || status.IsInterrupted())
        return status;
    return MeasuresStart(instr, status, measuresStartLoadOnly);
}

TRcCalStatus& TRcCalibratorMeasuresA::AcquireNothing_OnlyComputeConfig(TRcCalStatus& status)
{
    return AcquireNothing_OnlyLoadRegisters(status);
}

TRcCalStatus& TRcCalibratorMeasuresA::AcquireTrig_ReturnImmediately(TRcCalStatus& status)
{
    if (IsCalibrateCancel(status) || status.IsInterrupted())
        return status;
    return MeasuresStart(instr, status, measuresStartLeftRunning);
}

TRcCalStatus& TRcCalibratorMeasuresA::AcquireNormal_ForceTrig_WaitEnd(TRcCalStatus& status)
{
    if (IsCalibrateCancel(status) || status.IsInterrupted())
        return status;
    MeasuresStart(instr, status, measuresStartWaited);
    waitEndTimer.Start();
    AcqForceTrig(status);
    if (!status.IsInterrupted())
        AcqWaitEnd(status);
    waitEndTimer.Stop();
    return status;
}

TRcCalStatus& TRcCalibratorMeasuresA::AcquireTDC_WaitEnd(TRcCalStatus& status)
{
    if (IsCalibrateCancel(status) || status.IsInterrupted())
        return status;
    MeasuresStart(instr, status, measuresStartWaited);
    waitEndTimer.Start();
    AcqWaitEnd(status);
    waitEndTimer.Stop();
    return status;
}

TRcCalStatus& TRcCalibratorMeasuresA::AcqForceTrig(TRcCalStatus& status)
{
    if (instr == nullptr || IsCalibrateCancel(status))
        return status;
    int32_t budgetMs = measuresForceTrigBudgetMs;
    DDrStatus forced = instr->AcqForceTrigger(TRcInstr::SetupCalibration, 0, 0, 0);
    for (int32_t retry = 0; retry < MaxForceTrigRetries &&
                            forced.GetCode() == MORVANE_ERROR_PRETRIGGER_STILL_RUNNING && budgetMs > 0;
         ++retry) {
        instr->SleepAWhile(DDrSettlingTime(measuresForceTrigPauseMs * measuresMicrosecondsPerMs));
        budgetMs -= measuresForceTrigPauseMs;
        forced = instr->AcqForceTrigger(TRcInstr::SetupCalibration, 0, 0, 0);
    }
    const bool ended = forced.GetCode() == VI_SUCCESS || forced.GetCode() == MORVANE_ERROR_INSTRUMENT_STOPPED;
    if (!ended || budgetMs <= 0) {
        bool reported = false;
        UTlFunc::_assert_HW(
            "(status == VI_SUCCESS || status == MORVANE_ERROR_INSTRUMENT_STOPPED) && timeOut > 0",
            measuresSourceName, 126, measuresForceTrigText, reported);
    }
    return status;
}

TRcCalStatus& TRcCalibratorMeasuresA::AcqWaitEnd(TRcCalStatus& status)
{
    if (instr == nullptr || IsCalibrateCancel(status))
        return status;
    bool running = false;
    instr->AcqRunning(TRcInstr::SetupCalibration, false, &running);
    for (int32_t poll = 0; running && poll < MaxWaitPolls; ++poll) {
        if (IsCalibrateCancel(status))
            return status;
        instr->AcqRunning(TRcInstr::SetupCalibration, false, &running);
    }
    if (!running)
        return status;
    status = TRcCalStatus(TRcCalStatus::CalAcquisitionTimeOut);
    bool reported = false;
    UTlFunc::_assert_HW("timeOut > 0", measuresSourceName, 159, measuresWaitEndText, reported);
    return status;
}

TRcCalStatus& TRcCalibratorMeasuresA::ReadTDCAverage(double* mean, double* sdev, TRcCalStatus& status)
{
    AcquireNothing_OnlyLoadRegisters(status);
    int64_t sum = 0;
    int64_t squares = 0;
    for (int32_t read = 0; read < measuresTdcReads && !status.IsInterrupted(); ++read) {
        AcquireTDC_WaitEnd(status);
        const int64_t value = instr != nullptr ? instr->ReadTDCValue(0) : 0;
        sum += value;
        squares += value * value;
    }
    *mean = static_cast<double>(sum) / measuresTdcReads;
    const double variance = static_cast<double>(squares) / measuresTdcReads - *mean * *mean;
    *sdev = MeasuresDeviation(variance, measuresTdcVarianceFloor);
    return status;
}

TRcCalStatus& TRcCalibratorMeasuresA::ReadTDCAverageHardware(int32_t size, double* mean, double* sdev,
                                                             TRcCalStatus& status)
{
    const std::vector<uint8_t> bins = MeasuresHistogramWithSignal(*this, instr, size);
    if (bins.empty()) {
        status = TRcCalStatus(TRcCalStatus::CalAcquisitionTimeOut);
    } else {
        double weight = 0.0;
        double sum = 0.0;
        double squares = 0.0;
        for (size_t bin = 0; bin < bins.size(); ++bin) {
            if (bins[bin] >= measuresTdcBinFloor) {
                const double index = static_cast<double>(bin);
                weight += bins[bin];
                sum += index * bins[bin];
                squares += index * index * bins[bin];
            }
        }
        if (weight > 0.0) {
            *mean = sum / weight;
            *sdev = MeasuresDeviation(squares / weight - *mean * *mean, measuresTdcHistogramVarianceFloor);
        }
    }
    return status;
}

TRcCalStatus& TRcCalibratorMeasuresA::ReadTDCMinAndMaxHardware(int32_t size, int32_t* minimum,
                                                               int32_t* maximum, TRcCalStatus& status)
{
    *minimum = measuresTdcNoMinimum;
    *maximum = 0;
    const std::vector<uint8_t> bins = MeasuresHistogramWithSignal(*this, instr, size);
    if (bins.empty()) {
        status = TRcCalStatus(TRcCalStatus::CalAcquisitionTimeOut);
    } else {
        const auto filled = [](uint8_t count) { return count > measuresTdcBinLevel; };
        const auto first = std::find_if(bins.begin(), bins.end(), filled);
        const auto last = std::find_if(bins.rbegin(), bins.rend(), filled);
        *minimum = first == bins.end() ? 0 : static_cast<int32_t>(first - bins.begin());
        *maximum = last == bins.rend() ? 0 : static_cast<int32_t>(bins.rend() - last) - 1;
    }
    return status;
}

TRcCalStatus& TRcCalibratorMeasuresA::ReadTDCMinAndMaxSoftware(int32_t* minimum, int32_t* maximum,
                                                               TRcCalStatus& status)
{
    AddCalFlag(MvCalGenOnDelay);
    *minimum = measuresTdcNoMinimum;
    *maximum = 0;
    if (tbSetup != nullptr && instr != nullptr) {
        const int32_t keptSegments = tbSetup->GetMemSegments(UTlVar::Status::Requested);
        // A read that throws (out of memory) must not leave the calibration
        // signal on the delay line nor the 200 segments for the measures
        // that follow.
        const auto restore = [&] {
            tbSetup->SetMemSegments(keptSegments);
            tbSetup->Update(false);
            RemoveCalFlag(MvCalGenOnDelay);
        };
        try {
            tbSetup->SetMemSegments(measuresTdcSegments);
            tbSetup->Update(false);
            const int32_t segments = std::max(tbSetup->GetMemSegments(UTlVar::Status::Coherent), 1);
            for (int32_t pass = 0; pass < measuresTdcSegments / segments; ++pass) {
                AcquireTDC_WaitEnd(status);
                for (int32_t segment = 0; segment < segments; ++segment) {
                    const int32_t value = instr->ReadTDCValue(segment);
                    *minimum = std::min(*minimum, value);
                    *maximum = std::max(*maximum, value);
                }
            }
        } catch (...) {
            restore();
            throw;
        }
        restore();
        return status;
    }
    RemoveCalFlag(MvCalGenOnDelay);
    return status;
}

std::string TRcCalibratorMeasuresA::GetTimerMeasures() const
{
    // An unbound service has no setup timers; their lines stay, empty, so
    // that every summary has the same six lines.
    const UTlTimer unbound;
    const UTlTimer& load = calSetup != nullptr ? calSetup->GetLoadTimer() : unbound;
    const UTlTimer& settling = calSetup != nullptr ? calSetup->GetSettlingTimer() : unbound;
    const UTlTimer& adjust = calSetup != nullptr ? calSetup->GetTorAdjustTimer() : unbound;
    return std::string("AcqLoad: ") + load.GetTotalTimeString(UTlTimer::HideName) +
           "AcqSettling: " + settling.GetTotalTimeString(UTlTimer::HideName) +
           "AcqTorAdjust: " + adjust.GetTotalTimeString(UTlTimer::HideName) +
           "AcqWaitEnd: " + waitEndTimer.GetTotalTimeString(UTlTimer::HideName) +
           "ReadTraceMultiAverage: " + multiAverageTimer.GetTotalTimeString(UTlTimer::HideName) +
           "ReadTraceAverage: " + averageTimer.GetTotalTimeString(UTlTimer::HideName);
}

TRcCalStatus TRcCalibratorMeasuresA::TakeTrace(const TRcChanConf& conf, const void*& samples, int32_t shift,
                                               const char* name, const TRcCalFlags& flags, int32_t acqNbr,
                                               UTlLogFile* log)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    samples = nullptr;
    const TRcChanDesc* chanDesc = GetDigChanDesc(conf.intChan);
    if (chanDesc == nullptr) {
        result |= TRcCalStatus::CalWrongMeasure;
        return result;
    }
    const DDrStatus read = ReadTraceSamples(*chanDesc, samples);
    if (read.GetCode() == MORVANE_ERROR_OPERATION_CANCELLED)
        result.Set(TRcCalStatus::CalCancelled);
    result |= read;
    if (samples != nullptr && flags.IsOutputCalWaves())
        result |= OutputAcquisition(conf, samples, dataBits, shift, name, acqNbr, log);
    return result;
}

template <typename Sample>
TRcCalStatus TRcCalibratorMeasuresA::ReadAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                                 ADCAverageTraceType position, int32_t streams, int32_t shift,
                                                 const char* name, const TRcCalFlags& flags, int32_t acqNbr,
                                                 UTlLogFile* log)
{
    averageTimer.Start();
    const void* samples = nullptr;
    TRcCalStatus result = TakeTrace(conf, samples, shift, name, flags, acqNbr, log);
    *mean = 0.0;
    *sdev = 0.0;
    if (samples != nullptr) {
        const TraceAverage average = AverageOfTrace(static_cast<const Sample*>(samples), GetNominalSamples(),
                                                    streams, position, shift);
        *mean = average.mean;
        *sdev = average.sdev;
        if (average.empty)
            result |= TRcCalStatus::CalWrongMeasure;
    }
    averageTimer.Stop();
    return result;
}

template <typename Sample>
TRcCalStatus TRcCalibratorMeasuresA::ReadMultiAverage(const TRcChanConf& conf, double* means, int32_t shift,
                                                      const char* name, int32_t acqNbr,
                                                      const TRcCalFlags& flags, UTlLogFile* log)
{
    multiAverageTimer.Start();
    const void* samples = nullptr;
    TRcCalStatus result = TakeTrace(conf, samples, shift, name, flags, acqNbr, log);
    if (samples != nullptr && !MultiAverageOfTrace(static_cast<const Sample*>(samples), GetNominalSamples(),
                                                   conf.nbrTor, shift, means))
        result |= TRcCalStatus::CalWrongMeasure;
    multiAverageTimer.Stop();
    return result;
}

template <typename Sample>
TRcCalStatus TRcCalibratorMeasuresA::ReadMultiSigma(const TRcChanConf& conf, double* means, double* sdevs,
                                                    int32_t shift, const char* name, int32_t acqNbr,
                                                    const TRcCalFlags& flags, UTlLogFile* log)
{
    const void* samples = nullptr;
    TRcCalStatus result = TakeTrace(conf, samples, shift, name, flags, acqNbr, log);
    if (samples != nullptr && !MultiSigmaOfTrace(static_cast<const Sample*>(samples), GetNominalSamples(),
                                                 conf.nbrTor, shift, means, sdevs))
        result |= TRcCalStatus::CalWrongMeasure;
    return result;
}

template <typename Sample>
TRcCalStatus TRcCalibratorMeasuresA::ReadDelayTrace(const TRcChanConf& conf, int32_t shifts, int32_t shift,
                                                    const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log,
                                                    const Sample*& samples)
{
    samples = nullptr;
    if (shifts < 0 || shifts >= SkippedSamples)
        return TRcCalStatus(TRcCalStatus::CalWrongMeasure);
    const void* trace = nullptr;
    const TRcCalStatus result = TakeTrace(conf, trace, shift, "Delay", flags, acqNbr, log);
    samples = static_cast<const Sample*>(trace);
    return result;
}

#define MEASURES_READS_FOR(Sample)                                                                           \
    template TRcCalStatus TRcCalibratorMeasuresA::ReadAverage<Sample>(                                       \
        const TRcChanConf&, double*, double*, ADCAverageTraceType, int32_t, int32_t, const char*,            \
        const TRcCalFlags&, int32_t, UTlLogFile*);                                                           \
    template TRcCalStatus TRcCalibratorMeasuresA::ReadMultiAverage<Sample>(                                  \
        const TRcChanConf&, double*, int32_t, const char*, int32_t, const TRcCalFlags&, UTlLogFile*);        \
    template TRcCalStatus TRcCalibratorMeasuresA::ReadMultiSigma<Sample>(                                    \
        const TRcChanConf&, double*, double*, int32_t, const char*, int32_t, const TRcCalFlags&,             \
        UTlLogFile*);                                                                                        \
    template TRcCalStatus TRcCalibratorMeasuresA::ReadDelayTrace<Sample>(                                    \
        const TRcChanConf&, int32_t, int32_t, const TRcCalFlags&, int32_t, UTlLogFile*, const Sample*&);

MEASURES_READS_FOR(signed char)
MEASURES_READS_FOR(short)

void TRcCalibratorMeasuresA::BindCalibrationSetup(TRcInstrSetup& setup)
{
    calSetup = &setup;
    luvSetup = &setup.GetLUVSetup();
    tbSetup = setup.GetTbSetup();
    triggerSetup = &setup.GetTrigSetup();
}

std::string TRcCalibratorMeasuresA::GetPathString() const
{
    return luvSetup != nullptr ? luvSetup->GetString() : std::string();
}

std::string TRcCalibratorMeasuresA::GetChannelSettingsInfo(const TRcChanConf& conf) const
{
    if (board == nullptr || calSetup == nullptr)
        return std::string();
    const TRcChannelSetup* channel = calSetup->GetSetupOfChannel_IntNb(board->GetBoardId(), conf.intChan);
    return channel != nullptr ? channel->GetSettingsInfo() : std::string();
}

double TRcCalibratorMeasuresA::GetSampInterval() const
{
    return tbSetup != nullptr ? tbSetup->GetSampInterval(UTlVar::Status::Coherent) : 0.0;
}

int32_t TRcCalibratorMeasuresA::GetChannelOfIndex(int32_t usedMask, int32_t nbrChannels, int32_t i)
{
    int32_t found = 0;
    for (int32_t channel = 0; channel < nbrChannels; ++channel) {
        if ((usedMask >> (nbrChannels - 1 - channel)) & 1) {
            if (found == i)
                return channel;
            ++found;
        }
    }
    return -1;
}

template <typename Sample>
TRcCalibratorMeasuresA::TraceAverage
TRcCalibratorMeasuresA::AverageOfTrace(const Sample* samples, int32_t nominal, int32_t streams,
                                       ADCAverageTraceType position, int32_t shift)
{
    TraceAverage result;
    const int32_t perStream = MeasuresPerStream(nominal, streams);
    const bool allPositions = streams < 2 || position == AllPositions;
    if (perStream == 0 || (!allPositions && (position < 0 || position >= streams))) {
        result.empty = true;
        return result;
    }
    const MeasuresSums sums =
        allPositions ? MeasuresSumStream(samples, 0, 1, static_cast<int64_t>(perStream) * streams, shift)
                     : MeasuresSumStream(samples, position, streams, perStream, shift);
    result.mean = sums.Mean();
    result.sdev = MeasuresDeviation(sums.Variance(), measuresAverageVarianceFloor);
    return result;
}

template <typename Sample>
bool TRcCalibratorMeasuresA::MultiAverageOfTrace(const Sample* samples, int32_t nominal, int32_t streams,
                                                 int32_t shift, double* means)
{
    const int32_t perStream = MeasuresPerStream(nominal, streams);
    for (int32_t stream = 0; stream < streams; ++stream)
        means[stream] =
            perStream == 0 ? 0.0 : MeasuresSumStream(samples, stream, streams, perStream, shift).Mean();
    return perStream != 0;
}

template <typename Sample>
bool TRcCalibratorMeasuresA::MultiSigmaOfTrace(const Sample* samples, int32_t nominal, int32_t streams,
                                               int32_t shift, double* means, double* sdevs)
{
    const int32_t perStream = MeasuresPerStream(nominal, streams);
    for (int32_t stream = 0; stream < streams; ++stream) {
        means[stream] = 0.0;
        sdevs[stream] = 0.0;
        if (perStream == 0)
            continue;
        const MeasuresSums sums = MeasuresSumStream(samples, stream, streams, perStream, shift);
        means[stream] = sums.Mean();
        sdevs[stream] = MeasuresDeviation(sums.Variance(), measuresSigmaVarianceFloor);
    }
    return perStream != 0;
}

template <typename Sample>
bool TRcCalibratorMeasuresA::PhaseDelayOfTrace(const Sample* samples, int32_t nominal, int32_t streams,
                                               int32_t firstStream, int32_t shift, double* out)
{
    const int64_t perStream = MeasuresPerStream(nominal, streams);
    for (int32_t stream = firstStream; stream < streams; ++stream) {
        int64_t products = 0;
        int64_t squares = 0;
        for (int64_t k = 0; k + 1 < perStream; ++k) {
            const int64_t next = MeasuresCode(samples, stream + (k + 1) * streams, shift);
            const int64_t step = next - MeasuresCode(samples, stream + k * streams, shift);
            const int64_t behind = MeasuresCode(samples, (k + 1) * streams, shift) - next;
            products += behind * step;
            squares += step * step;
        }
        out[stream] = squares == 0 ? 0.0 : -static_cast<double>(products) / static_cast<double>(squares);
    }
    return perStream != 0;
}

#define MEASURES_STATISTICS_FOR(Sample)                                                                      \
    template TRcCalibratorMeasuresA::TraceAverage TRcCalibratorMeasuresA::AverageOfTrace<Sample>(            \
        const Sample*, int32_t, int32_t, ADCAverageTraceType, int32_t);                                      \
    template bool TRcCalibratorMeasuresA::MultiAverageOfTrace<Sample>(const Sample*, int32_t, int32_t,       \
                                                                      int32_t, double*);                     \
    template bool TRcCalibratorMeasuresA::MultiSigmaOfTrace<Sample>(const Sample*, int32_t, int32_t,         \
                                                                    int32_t, double*, double*);              \
    template bool TRcCalibratorMeasuresA::PhaseDelayOfTrace<Sample>(const Sample*, int32_t, int32_t,         \
                                                                    int32_t, int32_t, double*);

MEASURES_STATISTICS_FOR(signed char)
MEASURES_STATISTICS_FOR(short)

std::string TRcCalibratorMeasuresA::GetAcquisitionLabel(int32_t acqNbr)
{
    char label[measuresLabelSize] = "";
    if (acqNbr > 7999999)
        UTlCrt::snprintf(label, sizeof label, "AcqNbr%d", acqNbr);
    else if (acqNbr > 3999999)
        UTlCrt::snprintf(label, sizeof label, "RangeMeasureHigh_IterNbr%02d", (acqNbr - 4000000) / 100);
    else if (acqNbr > 1999999)
        UTlCrt::snprintf(label, sizeof label, "RangeMeasureLow_IterNbr%02d", (acqNbr - 2000000) / 100);
    else if (acqNbr > 9999)
        UTlCrt::snprintf(label, sizeof label, "LoopNbr2_IterNbr%02d", (acqNbr - 10000) / 100);
    else if (acqNbr == 0 || (acqNbr >= 100 && acqNbr <= 1000))
        UTlCrt::snprintf(label, sizeof label, "LoopNbr1_IterNbr%02d", acqNbr / 100);
    else if (acqNbr == -1)
        UTlCrt::snprintf(label, sizeof label, "LoopNbr1_Reference");
    else
        UTlCrt::snprintf(label, sizeof label, "AcqNbr%d", acqNbr);
    return label;
}

std::string TRcCalibratorMeasuresA::GetPathComponent(const std::string& text)
{
    if (text == "." || text == "..")
        return std::string();
    std::string component = text;
    for (char& c : component) {
        if (c == '/' || c == '\\')
            c = '_';
    }
    return component;
}

DDrStatus TRcCalibratorMeasuresA::OutputAcquisition(const TRcBoard& board, const TRcInstrSetup& setup,
                                                    const TRcChanConf& conf, const void* samples,
                                                    int32_t available, int32_t skip, int32_t bits,
                                                    int32_t shift, const std::string& directory,
                                                    const char* name, int32_t acqNbr, const UTlLogFile* log)
{
    const std::string folderName = GetPathComponent(name != nullptr ? name : "");
    if (folderName.empty())
        return MORVANE_ERROR_INVALID_CHARS_IN_PATH;
    const std::string dumps = directory + "/CalAcquistions";
    UTlFile::mkdir(dumps.c_str());
    const std::string folder = dumps + "/" + folderName;
    UTlFile::rmdir(folder.c_str());
    UTlFile::mkdir(folder.c_str());

    const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(board.GetBoardId(), conf.intChan);
    const std::string settings = channel != nullptr ? channel->GetSettingsInfo() : std::string();
    const std::string label = GetAcquisitionLabel(acqNbr);
    const double megaSamples = conf.sampleRate / measuresMegaHertz;
    DDrStatus result;
    std::string traceName;
    if (log != nullptr) {
        result.KeepWorse(
            log->Save(MeasuresDumpName("sn%s %s %s @%.0fMSs %s FailedCal.log", folder, board.GetSerial(),
                                       folderName, settings, megaSamples, label)
                          .c_str(),
                      false));
        traceName = MeasuresDumpName("sn%s %s %s @%.0fMSs %s FailedCalLastAcq.trc", folder, board.GetSerial(),
                                     folderName, settings, megaSamples, label);
    } else {
        traceName = MeasuresDumpName("sn%s %s %s @%.0fMSs_%s.trc", folder, board.GetSerial(), folderName,
                                     settings, megaSamples, label);
    }
    const std::string text = MeasuresTraceText(board, setup, conf, samples, available, skip, bits, shift);
    // Saved whole beside the trace and put in its place: another program
    // dumping the same acquisition at once (an instrument of the same
    // serial calibrating in the same folder) would write into it otherwise.
    result.KeepWorse(UTlAtomicFile::Save(traceName, text.data(), text.size(), false, true));
    return result;
}

DDrStatus TRcCalibratorMeasuresA::OutputAcquisition(const TRcChanConf& conf, const void* samples,
                                                    int32_t bits, int32_t shift, const char* name,
                                                    int32_t acqNbr, const UTlLogFile* log) const
{
    if (board == nullptr || calSetup == nullptr)
        return MVG4_ERROR_NOT_INITIALIZED;
    return OutputAcquisition(*board, *calSetup, conf, samples, GetMaxNominalSamples(), SkippedSamples, bits,
                             shift, GetCalibrationPath(), name, acqNbr, log);
}

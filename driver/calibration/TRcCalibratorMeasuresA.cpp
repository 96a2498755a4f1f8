#include "TRcCalibratorMeasuresA.h"

#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcCalDescA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "UTlCrt.h"
#include "UTlFile.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cmath>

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
// Impedance codes of the channel setups: 1 MOhm, 50 Ohm, and each on the
// other entry.
constexpr DDrChanSetupA::Impedance measuresImpedance1M = 1;
constexpr DDrChanSetupA::Impedance measuresImpedance50 = 2;
constexpr DDrChanSetupA::Impedance measuresImpedance1MOn50 = 3;
constexpr DDrChanSetupA::Impedance measuresImpedance50On1M = 4;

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
    for (int64_t k = 0; k < count; ++k) {
        const int64_t code = MeasuresCode(samples, first + k * stride, shift);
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
    return channel != nullptr && MeasuresSucceeded(channel->SetBandWidthLimit(bwLimit));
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
    UTlFile file(true);
    if (!file.fopen(traceName, "w") || !file.WriteAll(text.data(), text.size()) || file.fclose() != 0)
        result.KeepWorse(DDrStatus(file.GetFailureAsMorvaneError()));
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

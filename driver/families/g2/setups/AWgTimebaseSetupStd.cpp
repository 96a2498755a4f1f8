#include "AWgTimebaseSetupStd.h"

#include "AWgDesc.h"
#include "DDrStatus.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr UTlAttrA::Consistency Requested = UTlAttrA::Consistency::SetOnly;
constexpr MvAttrAccess RW = MvAttrAccessReadWrite;
constexpr MvAttrCategory Instrument = MvAttrCategoryInstrument;

constexpr int32_t DefaultMinGenRate = 63;
constexpr int32_t DefaultMaxGenRate = 91;
constexpr int32_t HighestBoundedGenRate = 123;
constexpr int32_t NbrCommonGenRates = 5;
constexpr int32_t CalibrationFrom2p5ns = 102;
constexpr int32_t CalibrationFrom1p25ns = 104;
constexpr int32_t MaxGenModeModif = 10000;
constexpr double MinFrequency = 1e-6;
constexpr double MaxRefFrequency = 500.0;
constexpr double MaxGenFrequency = 10000.0;

// The intervals in milliseconds' mantissas: m(i mod 7) × 1000.
constexpr int32_t Mantissas[7] = {1000, 800, 500, 400, 250, 200, 125};

std::array<double, AWgTimebaseSetupA::NbrGenRates> MakeIntervals()
{
    std::array<double, AWgTimebaseSetupA::NbrGenRates> intervals{};
    for (int32_t code = 0; code < AWgTimebaseSetupA::NbrGenRates; ++code) {
        // One rounding only: an exact power of ten times or into an exact
        // mantissa, so that every interval is the double nearest its value.
        const int32_t exponent = 3 - code / 7;
        const double mantissa = Mantissas[code % 7];
        const double scale = std::pow(10.0, std::abs(exponent));
        intervals[static_cast<size_t>(code)] = exponent >= 0 ? mantissa * scale : mantissa / scale;
    }
    return intervals;
}

// Which rate codes a clock-sequence kind offers, by code mod 7.
bool OfferedBySequence(int32_t kind, int32_t code)
{
    const int32_t place = code % 7;
    switch (kind) {
    case 0:
        return true;
    case 2:
        return place == 0 || place == 2 || place == 4;
    case 3:
        return place >= 0 && place <= 5 && place != 1;
    default:
        return place == 0 || place == 2 || place == 5;
    }
}

int32_t AtLeastOne(int32_t count)
{
    return std::max(count, 1);
}

int32_t ToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

const std::array<double, AWgTimebaseSetupA::NbrGenRates> AWgTimebaseSetupStd::GenRateIntervals =
    MakeIntervals();

AWgTimebaseSetupStd::AWgTimebaseSetupStd(const AWgDesc& desc)
    : m_tbType(desc.Get(AWgDesc::TbType)), m_muxFactor(desc.Get(AWgDesc::MuxFact)),
      m_nbrDACs(desc.Get(AWgDesc::NDACsCh)), m_memory(desc.Get(AWgDesc::Memory)),
      m_maxSegs(desc.Get(AWgDesc::MaxSegs)), m_maxTrDel(desc.Get(AWgDesc::MaxTrDel)),
      m_fifoSize(desc.Get(AWgDesc::FifoSz) != 0 ? desc.Get(AWgDesc::FifoSz) : DefaultFifoSize),
      m_zkBus(desc.Get(AWgDesc::ZkBus) != 0), m_sequencer(desc.Get(AWgDesc::Nf866uRg) != 0),
      m_extClkRange(static_cast<double>(desc.Get(AWgDesc::ExtClkRn) / 2)),
      m_genRate("m_genRate", RW, Instrument, 0), m_intCkDelay("m_intCkDelay", RW, Instrument, 0),
      m_trigPos("m_trigPos", RW, Instrument, 0), m_nomSamples("m_nomSamples", RW, Instrument, 0),
      m_nomSegments("m_nomSegments", RW, Instrument, 0), m_clockState("m_clockState", RW, Instrument, 0),
      m_combine("m_combine", RW, Instrument, 0), m_seqState("m_seqState", RW, Instrument, 0),
      m_extCkDelay("m_extCkDelay", RW, Instrument, 0),
      m_extCkThreshold("m_extCkThreshold", RW, Instrument, 0),
      m_extCkRefFreq("m_extCkRefFreq", RW, Instrument, 0), m_extGenFreq("m_extGenFreq", RW, Instrument, 0),
      m_genMode("m_genMode", RW, Instrument, 0), m_genModeModif("m_genModeModif", RW, Instrument, 0),
      m_genModeFlags("m_genModeFlags", RW, Instrument, 0)
{
    FillGenRateAvailability(desc);
    m_genRate.Init(DefaultGenRate, NbrGenRates, false, nullptr, m_availGenRateByCombine[0].data(),
                   GenRateIntervals.data());
    m_intCkDelay.Init(MinIntCkDelay, MinIntCkDelay, m_fifoSize);
    m_trigPos.Init(0.0, 0.0, MaxTrigPos);
    m_nomSamples.Init(10000, AtLeastOne(m_muxFactor) * AtLeastOne(m_nbrDACs), m_memory, 1);
    m_nomSegments.Init(1, 1, AtLeastOne(m_maxSegs), 1);

    m_availClockState.fill(desc.Get(AWgDesc::ExtClk) != 0);
    m_availClockState[0] = true;
    m_clockState.Init(0, NbrClockStates, false, nullptr, m_availClockState.data(), nullptr);
    const int32_t interleave = desc.Get(AWgDesc::ChIleave);
    for (int32_t combination = 0; combination < NbrCombinations; ++combination) {
        m_availCombine[static_cast<size_t>(combination)] = interleave >= combination;
    }
    m_combine.Init(0, NbrCombinations, false, nullptr, m_availCombine.data(), nullptr);
    m_availSeqState.fill(true);
    m_seqState.Init(0, NbrSeqStates, false, nullptr, m_availSeqState.data(), nullptr);
    m_extCkDelay.Init(1, 1, m_maxTrDel, 1);
    m_extCkThreshold.Init(0.0, -m_extClkRange, m_extClkRange);
    m_extCkRefFreq.Init(10.0, MinFrequency, MaxRefFrequency);
    m_extGenFreq.Init(10.0, MinFrequency, MaxGenFrequency);
    m_availGenMode.fill(true);
    m_genMode.Init(1, NbrGenModes, false, nullptr, m_availGenMode.data(), nullptr);
    m_genModeModif.Init(1, 1, MaxGenModeModif, 1);
    m_genModeFlags.Init(0, 0, 1, 1);
}

AWgTimebaseSetupStd::~AWgTimebaseSetupStd() = default;

void AWgTimebaseSetupStd::FillGenRateAvailability(const AWgDesc& desc)
{
    // The clock-sequence kind is an unsigned byte; kinds above 3 count as 1.
    int32_t kind = desc.Get(AWgDesc::ClkSeq) & 0xFF;
    kind = kind > 3 ? 1 : kind;
    int32_t lower = desc.Get(AWgDesc::MinGRate);
    int32_t upper = desc.Get(AWgDesc::MaxGRate);
    if (lower == 0 && upper == 0) {
        lower = DefaultMinGenRate;
        upper = DefaultMaxGenRate;
    }
    std::array<bool, NbrGenRates> available{};
    for (int32_t code = 0; code < NbrGenRates; ++code) {
        const bool aboveUpper = upper <= HighestBoundedGenRate && code > upper;
        available[static_cast<size_t>(code)] = OfferedBySequence(kind, code) && code >= lower && !aboveUpper;
    }
    for (int32_t element = 0; element < NbrCommonGenRates; ++element) {
        const int32_t code = desc.Get(AWgDesc::CommGR, element);
        if (code >= 1 && code < NbrGenRates) {
            available[static_cast<size_t>(code)] = true;
        }
    }
    m_availGenRateByCombine.fill(available);
}

template <typename Visit> void AWgTimebaseSetupStd::ForEachSetting(Visit visit)
{
    visit(m_genRate);
    visit(m_intCkDelay);
    visit(m_trigPos);
    visit(m_nomSamples);
    visit(m_nomSegments);
    visit(m_clockState);
    visit(m_combine);
    visit(m_seqState);
    visit(m_extCkDelay);
    visit(m_extCkThreshold);
    visit(m_extCkRefFreq);
    visit(m_extGenFreq);
    visit(m_genMode);
    visit(m_genModeModif);
    visit(m_genModeFlags);
}

void AWgTimebaseSetupStd::BackAnnotate()
{
    ForEachSetting([](auto& setting) { setting.BackAnnotate(); });
}

void AWgTimebaseSetupStd::SaveSetup()
{
    ForEachSetting([](auto& setting) { setting.SaveParam(); });
}

DDrStatus AWgTimebaseSetupStd::Update()
{
    m_clockState.Update();
    m_extCkDelay.Update();
    m_extCkThreshold.Update();
    m_extCkRefFreq.Update();
    m_extGenFreq.Update();
    m_combine.Update();
    m_seqState.Update();
    m_nomSegments.Update();
    m_genMode.Update();
    m_genModeModif.Update();
    m_genModeFlags.Update();
    m_genRate.SetAvailable(m_availGenRateByCombine[static_cast<size_t>(GetCombine())].data());
    m_genRate.Update();
    m_nomSamples.SetLimits(AtLeastOne(m_muxFactor) * AtLeastOne(m_nbrDACs), MaxNomSamples());
    m_nomSamples.Update();
    LimitRepeats();
    m_intCkDelay.Update();
    AdaptTrigPos();
    m_trigPos.Update();
    return DDrStatus();
}

// The sequencer counts the groups of a repeated waveform in 32 bits: a
// modifier whose product with the waveform's groups passes them would
// repeat the waveform a wrapped number of times, so it keeps to the
// repeats the count holds.
void AWgTimebaseSetupStd::LimitRepeats()
{
    int64_t most = MaxGenModeModif;
    if (m_sequencer && GetGenMode() == 0) {
        int64_t groups = 0;
        int64_t samples = 0;
        RealNbrSamples(GetNomSamples(), groups, samples);
        if (groups > 0) {
            most = std::clamp<int64_t>(std::numeric_limits<uint32_t>::max() / groups, 1, MaxGenModeModif);
        }
    }
    m_genModeModif.SetLimits(1, static_cast<int32_t>(most));
    m_genModeModif.Update();
}

// The trigger position lies beyond the end of the waveform less the delay,
// on a whole number of generation groups.
void AWgTimebaseSetupStd::AdaptTrigPos()
{
    m_trigPos.Update();
    const int64_t group = GetGenGroup();
    int64_t position = static_cast<int64_t>(GetTrigPos() / static_cast<double>(group));
    int64_t groups = 0;
    int64_t samples = 0;
    RealNbrSamples(GetNomSamples(), groups, samples);
    const auto delay = static_cast<int64_t>(GetDelay() / static_cast<double>(group));
    if (position <= groups - delay) {
        position = groups - delay + 1;
    }
    m_trigPos.Set(static_cast<double>(position * group), Requested);
}

double AWgTimebaseSetupStd::ConvertGRateToTime(int32_t code) const
{
    return m_genRate.ConvertToDouble(code);
}

int32_t AWgTimebaseSetupStd::ConvertTimetoGRate(double interval) const
{
    return m_genRate.FindClosestEnum(interval);
}

int32_t AWgTimebaseSetupStd::GetClockState() const
{
    return m_clockState.Get();
}

int32_t AWgTimebaseSetupStd::GetCombine() const
{
    return m_combine.Get();
}

double AWgTimebaseSetupStd::GetDelay() const
{
    return m_intCkDelay.Get();
}

int32_t AWgTimebaseSetupStd::GetExtCkDelay() const
{
    return m_extCkDelay.Get();
}

double AWgTimebaseSetupStd::GetExtCkThreshold() const
{
    return m_extCkThreshold.Get();
}

double AWgTimebaseSetupStd::GetExtGenFrequency() const
{
    return m_extGenFreq.Get();
}

double AWgTimebaseSetupStd::GetExtCkRefFreq() const
{
    return m_extCkRefFreq.Get();
}

int32_t AWgTimebaseSetupStd::GetGenMode() const
{
    return m_genMode.Get();
}

int32_t AWgTimebaseSetupStd::GetGenModeModif() const
{
    return m_genModeModif.Get();
}

int32_t AWgTimebaseSetupStd::GetGenModeFlags() const
{
    return m_genModeFlags.Get();
}

int32_t AWgTimebaseSetupStd::GetGenRate() const
{
    return m_genRate.Get();
}

int32_t AWgTimebaseSetupStd::GetNomSamples() const
{
    return m_nomSamples.Get();
}

int32_t AWgTimebaseSetupStd::GetNomSegments() const
{
    return m_nomSegments.Get();
}

int32_t AWgTimebaseSetupStd::GetSeqState() const
{
    return m_seqState.Get();
}

double AWgTimebaseSetupStd::GetTrigPos() const
{
    return m_trigPos.Get();
}

int32_t AWgTimebaseSetupStd::GetCombineFactor() const
{
    switch (GetCombine()) {
    case CombineTwo:
        return 2;
    case CombineFour:
        return 4;
    default:
        return 1;
    }
}

int32_t AWgTimebaseSetupStd::GetGenGroup() const
{
    return AtLeastOne(m_muxFactor) * AtLeastOne(m_nbrDACs) * GetCombineFactor();
}

bool AWgTimebaseSetupStd::IsGenRateAvailable(int32_t combination, int32_t code) const
{
    return combination >= 0 && combination < NbrCombinations && code >= 0 && code < NbrGenRates &&
           m_availGenRateByCombine[static_cast<size_t>(combination)][static_cast<size_t>(code)];
}

int32_t AWgTimebaseSetupStd::ListGRatesForCalibration(bool from2p5ns, int32_t* codes, int32_t capacity) const
{
    if (codes == nullptr) {
        return 0;
    }
    int32_t written = 0;
    for (int32_t code = from2p5ns ? CalibrationFrom2p5ns : CalibrationFrom1p25ns;
         code < NbrGenRates && written < capacity; ++code) {
        if (IsGenRateAvailable(CombineNone, code)) {
            codes[written++] = code;
        }
    }
    return written;
}

void AWgTimebaseSetupStd::RealNbrSamples(int64_t samples, int64_t& groups, int64_t& realSamples) const
{
    const int64_t group = GetGenGroup();
    groups = (group + samples - 1) / group;
    realSamples = groups * group;
}

// Samples are generated in whole groups: the longest segment is the whole
// groups of one segment's share of the memory, and every length up to it
// fits (five segments of 26208 samples in 131072, not just of 26205).
int32_t AWgTimebaseSetupStd::MaxNomSamples() const
{
    const int64_t memory = static_cast<int64_t>(m_memory) * GetCombineFactor();
    const int64_t segments = AtLeastOne(RealNbrSegments());
    const int64_t group = GetGenGroup();
    return ToInt32(memory / segments / group * group);
}

DDrStatus AWgTimebaseSetupStd::SetClockState(ClockState state)
{
    return m_clockState.Set(state, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetCombine(Combination combination)
{
    return m_combine.Set(combination, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetIntCkDelay(double delay)
{
    // In doubles: a huge or infinite delay is clamped by Update, never
    // wrapped by an integer.
    const auto group = static_cast<double>(GetGenGroup());
    return m_intCkDelay.Set(group * std::floor(std::max(delay, 0.0) / group), Requested);
}

DDrStatus AWgTimebaseSetupStd::SetExtCkDelay(int32_t delay)
{
    return m_extCkDelay.Set(delay, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetExtCkThreshold(double threshold)
{
    return m_extCkThreshold.Set(threshold, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetExtCkGenFrequency(double frequency)
{
    return m_extGenFreq.Set(frequency, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetExtCkRefFrequency(double frequency)
{
    return m_extCkRefFreq.Set(frequency, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetGenMode(int32_t mode)
{
    return m_genMode.Set(mode, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetGenModeModif(int32_t modifier)
{
    return m_genModeModif.Set(modifier, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetGenModeFlags(int32_t flags)
{
    return m_genModeFlags.Set(flags, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetGenRate(GenRate code)
{
    return m_genRate.Set(code, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetNomSamples(int32_t samples)
{
    return m_nomSamples.Set(samples, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetNomSegments(int32_t segments)
{
    return m_nomSegments.Set(segments, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetSeqState(SeqState state)
{
    return m_seqState.Set(state, Requested);
}

DDrStatus AWgTimebaseSetupStd::SetTrigPos(double position)
{
    return m_trigPos.Set(position, Requested);
}

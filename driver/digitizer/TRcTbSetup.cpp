#include "TRcTbSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcDescBoardA.h"
#include "TRcDescTbExtA.h"
#include "TRcDescTrigA.h"
#include "TRcLUVSetup.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

namespace {

using TbView = UTlVar::Status;
using TbConsistency = UTlAttrA::Consistency;

constexpr int32_t TbLargestCount = std::numeric_limits<int32_t>::max();
// Timebase types of boards sampling on an external clock only (12 and 13),
// and of the one whose clock delay may reach back a whole record (11).
constexpr int32_t TbTypeExternalClock = 12;
constexpr int32_t TbTypeExternalClockOnly = 13;
constexpr int32_t TbTypeLongClockDelay = 11;
// Boards of timebase type 6 and above with digitizer type 2 take an
// external clock from 200 MHz, or 1 GHz with interleaved converters.
constexpr int32_t TbTypeFirstWithExtClockFloor = 6;
constexpr int32_t TbDigitizerWithExtClockFloor = 2;
constexpr double TbExtClockFloor = 2e8;
constexpr double TbExtClockFloorInterleaved = 1e9;
// Record lengths offered by default, by the memory of a bank.
constexpr int32_t TbSamplesLarge = 10000;
constexpr int32_t TbSamplesMedium = 5000;
constexpr int32_t TbSamplesSmall = 2000;
constexpr int32_t TbDefaultClockDelay = 10000;
constexpr double TbMaxInterChannelDelay = 0.001;
constexpr double TbMaxHoldOffResolution = 100.0;
// Hold-off limits by trigger type: 400 s for types 2 to 4 that hold off by
// time, else 65535 steps of 100 ns.
constexpr double TbLongHoldOff = 400.0;
constexpr double TbShortHoldOff = 0.0065535;
// The samples of a segment that a start on trigger costs per converter.
constexpr uint64_t TbStartOnTrigSamples = 640;
// The time windows within which a found interval counts as covering.
constexpr double TbWindowBelow = 0.999999999999999;
constexpr double TbWindowAbove = 1.000000000000001;
// An external clock below 1 Hz stands for the default clock.
constexpr double TbLowestExtClock = 1.0;
constexpr double TbDefaultExtClock = 1e8;
// The starting distance of the external-clock search, in units of the
// first record's.
constexpr double TbExtCkSearchMargin = 10.0;

// The inverse as to nearest: a caller's rounding mode would make a clock's
// interval one unit of the last place longer or shorter.
double TbInverse(double value)
{
    return value != 0.0 ? UTlFunc::QuotientToNearest(1.0, value) : 0.0;
}

// A frequency of the external clock, the product of its factors in their
// order, each multiplication as to nearest: a caller's rounding mode would
// move it, and the interval and the delay read back from it, by units of the
// last place.
template <typename... Factors> double TbFrequencyToNearest(double first, Factors... factors)
{
    ((first = UTlFunc::ProductToNearest(first, factors)), ...);
    return first;
}

int32_t TbClipCount(uint64_t count)
{
    return static_cast<int32_t>(std::min<uint64_t>(count, TbLargestCount));
}

// A sum of counts, clipped to 32 bits.
int32_t TbClipSum(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), TbLargestCount));
}

// The nearest whole count, halves up, taken from the fraction: adding 0.5
// first rounds the largest quotient below one half up to 1.
double TbRoundHalfUp(double quotient)
{
    const double whole = std::floor(quotient);
    return quotient - whole >= 0.5 ? whole + 1.0 : whole;
}

// The quotient as divided to nearest: a caller's rounding mode would move a
// window of a whole number and a half of intervals to the other count.
uint64_t TbNominalSamples(double window, double interval)
{
    const double samples = TbRoundHalfUp(UTlFunc::QuotientToNearest(window, interval));
    if (!(samples > 0.0)) {
        return 0;
    }
    return samples >= TbLargestCount ? TbLargestCount : static_cast<uint64_t>(samples);
}

uint64_t TbCapSamples(uint64_t samples, uint64_t maxSamples)
{
    return samples == 0 ? 1 : std::min(samples, maxSamples);
}

template <typename Entry> DDrStatus TbWrite(void* result, Entry value)
{
    std::memcpy(result, &value, sizeof value);
    return DDrStatus();
}

} // namespace

const char* const TRcTbSetup::s_clockStateNames[NbrClockStates] = {
    "Internal", "ExtCkContinuous", "ExtRef10MHz", "ExtRefFree", "ExtCkStartStop"};
const char* const TRcTbSetup::s_memoryUsageNames[NbrMemoryUsages] = {"Internal", "External",
                                                                     "ExtDataIntDesc"};

TRcTbSetup::TRcTbSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcDescTrigA& trigDesc,
                       const TRcDescTbExtA& extDesc, const TRcLUVSetup& luvSetup,
                       const TRcBoardConfA* boardConf, const TRcZkbusSetup& zkbusSetup, TRcAcqSetup& acqSetup,
                       const UTlSetupBase::Visibility& visibility, bool hasSar)
    : m_attrList(attrList), m_boardDesc(boardDesc), m_trigDesc(trigDesc), m_extDesc(extDesc),
      m_luvSetup(luvSetup), m_boardConf(boardConf), m_zkbusSetup(zkbusSetup), m_acqSetup(acqSetup),
      m_visibility(visibility), m_hasSar(hasSar),
      m_delay("m_delay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "trDelay"),
      m_memSamples("m_memSamples", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "samples"),
      m_memSegments("m_memSegments", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "segments"),
      m_memBanks("m_memBanks", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "banks"),
      m_memUsage("m_memUsage", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "memoryUsage"),
      m_clockState("m_clockState", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "ckType"),
      m_extClkDelay("m_extClkDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "ckDelay"),
      m_extClkThreshold("m_extClkThreshold", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                        "ckThreshLvl"),
      m_extClkRefFreq("m_extClkRefFreq", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "extInputFreq"),
      m_extClkSampIndex("m_extClkSampIndex", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, false,
                        "extSparsing"),
      m_attrExtClkSampFreq_func(this, &TRcTbSetup::GetRequestedExtSampFrequency, nullptr,
                                "m_attrExtClkSampFreq_func", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                                MvAttrVisibilityPublic, 0, "extSamplingFreq"),
      m_extCkRatio(0.0, "m_extCkRatio", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                   MvAttrVisibilityPublic, 0, "extCkRatio", "EXTCKRATIO"),
      m_isHighResSampRate_func(this, &TRcTbSetup::IsHighResSampleRateValue, nullptr,
                               "m_isHighResSampRate_func", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                               MvAttrVisibilityPublic, 0, "IS_HIGH_RES_SR"),
      m_holdByTimeValueResolution("m_holdByTimeValueResolution", MvAttrAccessReadOnly,
                                  MvAttrCategoryInstrument, 0, "trHoldOffTimeRes"),
      m_trigHoldByTimeValue("m_trigHoldByTimeValue", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                            "trHoldOffTime"),
      m_maxInterChannelDelay("m_maxInterChannelDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0),
      m_extCkTables(std::make_shared<ExtCkTables>()), m_extCkTablesInForce(m_extCkTables)
{
    if (!IsPublished()) {
        return;
    }
    try {
        for (UTlAttrA* attribute : std::initializer_list<UTlAttrA*>{
                 &m_memSamples, &m_delay, &m_memSegments, &m_memBanks, &m_clockState, &m_memUsage,
                 &m_extClkDelay, &m_extClkThreshold, &m_extClkRefFreq, &m_extClkSampIndex,
                 &m_attrExtClkSampFreq_func, &m_extCkRatio, &m_isHighResSampRate_func}) {
            m_attrList.AddAttribute(attribute);
        }
        constexpr int32_t holdOffClass = 0x4;
        constexpr int32_t holdOffByTime = 0x1;
        if ((trigDesc.GetTrigClasses() & holdOffClass) != 0 ||
            (trigDesc.GetTrigHoldOffTypes() & holdOffByTime) != 0) {
            m_attrList.AddAttribute(&m_holdByTimeValueResolution);
            m_attrList.AddAttribute(&m_trigHoldByTimeValue);
        }
    } catch (...) {
        // A constructor that throws (an allocation that fails) runs no
        // destructor: the list would keep the attributes registered so far,
        // members of a setup that is gone.
        RemoveAttributes();
        throw;
    }
}

TRcTbSetup::~TRcTbSetup()
{
    RemoveAttributes();
}

void TRcTbSetup::RemoveAttributes()
{
    for (UTlAttrA* attribute : std::initializer_list<UTlAttrA*>{
             &m_delay, &m_memSamples, &m_memSegments, &m_memBanks, &m_memUsage, &m_clockState, &m_extClkDelay,
             &m_extClkThreshold, &m_extClkRefFreq, &m_extClkSampIndex, &m_attrExtClkSampFreq_func,
             &m_extCkRatio, &m_isHighResSampRate_func, &m_holdByTimeValueResolution,
             &m_trigHoldByTimeValue}) {
        m_attrList.RemoveAttribute(attribute);
    }
}

int32_t TRcTbSetup::TimebaseType() const
{
    return m_boardDesc.GetTimebaseType();
}

bool TRcTbSetup::UsesOwnVcoSettings() const
{
    return m_boardConf != nullptr && m_boardConf->HasCalFlag(MvCalUseOwnVCOSettings);
}

int32_t TRcTbSetup::MaxBanks() const
{
    return m_boardDesc.GetMaxSARBanks();
}

uint64_t TRcTbSetup::MemDepthPerBank(bool limitToInternal) const
{
    const int32_t banks = m_memBanks.Get();
    const uint64_t depth = m_boardDesc.GetMemDepthPerChanInSamples(
        m_acqSetup.GetAcqMode(TbView::Coherent), m_acqSetup.GetAcqModeFlags(TbView::Coherent),
        IsCalibration(), limitToInternal);
    return banks > 0 ? depth / static_cast<uint64_t>(banks) : 0;
}

void TRcTbSetup::Init()
{
    m_connectionTest = false;
    const int32_t timebase = TimebaseType();
    const bool externalOnly = timebase == TbTypeExternalClock || timebase == TbTypeExternalClockOnly;
    m_clockAvailable = {};
    std::vector<MvCkState> states;
    m_extDesc.GetCkStates(states);
    for (const MvCkState state : states) {
        if (state >= 0 && state < NbrClockStates) {
            m_clockAvailable[static_cast<std::size_t>(state)] = true;
        }
    }
    if (timebase == TbTypeExternalClock) {
        m_clockAvailable[MvCkInternal] = true;
    }
    m_memBanks.Init(1, 1, !IsCalibration() && HasSar() ? MaxBanks() : 1, 1);
    m_memPerBank = MemDepthPerBank(false);
    if (m_memPerBank == 0) {
        m_memSamples.Init(0, 0, 0, 1);
    } else {
        const int32_t samples = m_memPerBank >= TbSamplesLarge    ? TbSamplesLarge
                                : m_memPerBank >= TbSamplesMedium ? TbSamplesMedium
                                                                  : TbSamplesSmall;
        m_memSamples.Init(samples, 1, TbClipCount(m_memPerBank), 1);
    }
    m_memSegments.Init(1, 1, m_boardDesc.GetMaxSegments(false), 1);
    m_clockState.Init(externalOnly ? MvCkExtContinuous : MvCkInternal, NbrClockStates, false,
                      s_clockStateNames, m_clockAvailable.data(), nullptr);
    InitMemUsage(true);
    m_maxInterChannelDelay.Init(0.0, 0.0, TbMaxInterChannelDelay);
    if (timebase == TbTypeLongClockDelay) {
        m_extClkDelay.Init(0, -m_memSamples.Get(), TbLargestCount, 1);
    } else if (timebase == TbTypeExternalClockOnly) {
        m_extClkDelay.Init(0, 0, 0, 1);
    } else {
        m_extClkDelay.Init(TbDefaultClockDelay, 0,
                           std::max(UTlFunc::RoundClip_f64Tos32(m_boardDesc.GetMaxPostTrigSamples()), 0), 1);
    }
    InitExtClock();
    m_extClkDelayTime =
        UTlFunc::ProductToNearest(static_cast<double>(m_extClkDelay.Get()) - m_memSamples.Get(),
                                  TbInverse(GetExtCkSampFreq(TbView::Coherent)));
    const int32_t trigger = m_boardDesc.GetTriggerType();
    double maxHoldOff = TbShortHoldOff;
    if (trigger == 2) {
        maxHoldOff = TbLongHoldOff;
    } else if (trigger == 3 || trigger == 4) {
        maxHoldOff = (m_trigDesc.GetTrigHoldOffTypes() & 0x1) != 0 ? TbLongHoldOff : 0.0;
    }
    m_trigHoldByTimeValue.Init(0.0, 0.0, maxHoldOff);
    m_holdByTimeValueResolution.Init(0.0, 0.0, TbMaxHoldOffResolution);
    m_delay.Init(0.0, MinPossibleDelay(), MaxPossibleDelay());
}

DDrStatus TRcTbSetup::Update(bool)
{
    m_clockState.Update();
    InitMemUsage(false);
    m_memUsage.Update();
    m_extClkThreshold.Update();
    if (TimebaseType() >= TbTypeFirstWithExtClockFloor &&
        m_boardDesc.GetDigitizerType() == TbDigitizerWithExtClockFloor) {
        const bool interleaved = m_luvSetup.GetConvertersPerChannel(TbView::Coherent) >= 2;
        m_extClkRefFreq.SetLimits(interleaved ? TbExtClockFloorInterleaved : TbExtClockFloor,
                                  m_maxExtInputFreq);
    }
    m_extClkRefFreq.Update();
    ListExtCkRecords(GetCombineFactor(TbView::Coherent));
    // A frequency asked together with a new clock state was matched on the
    // converters per channel of the former state: the start-stop clock
    // takes one converter per channel, the others the combination's. When
    // the combination that follows the new state differs, the sparsing is
    // chosen again, so that one request gives what the same request
    // repeated gives.
    if (m_wantedExtSampFreq > 0.0 &&
        (m_luvSetup.GetConvertersPerChannel(TbView::Coherent) != m_wantedExtSampConverters ||
         GetCombineFactor(TbView::Coherent) != m_wantedExtSampFactor)) {
        SelectExtClkSampIndex(m_wantedExtSampFreq);
    }
    m_wantedExtSampFreq = 0.0;
    m_extClkSampIndex.SetAvailable(ExtCkAvailable(GetCombineFactor(TbView::Coherent)));
    m_extClkSampIndex.Update();
    DDrStatus status;
    const double sampFreq = GetRequestedExtSampFrequency();
    // The frequency is recorded as told before the callbacks run: one that
    // configures the instrument updates the setups again inside this update,
    // which would tell it the same frequency again, without end, and on its
    // return put back the frequency it had replaced.
    if (sampFreq != m_lastExtSampFreq) {
        m_lastExtSampFreq = sampFreq;
        status.KeepWorse(m_attrExtClkSampFreq_func.CallUserCallBack());
    }
    m_maxInterChannelDelay.Update();
    const bool sarBanks = m_memUsage.Get() == MemoryInternal &&
                          m_acqSetup.GetAcqModeFlags(TbView::Coherent) == TRcDescBoardA::FlagSAR &&
                          IsPublished() && HasSar();
    if (sarBanks) {
        m_memBanks.SetLimits(2, MaxBanks());
    } else {
        m_memBanks.SetLimits(1, 1);
    }
    m_memBanks.Update();
    UpdateMemoryLimits();
    if (IsCalibration() && m_clockState.Get() == MvCkExtContinuous) {
        SetDelay(m_extClkDelayTime);
    }
    m_extClkDelay.Update();
    const double resolution =
        m_boardConf != nullptr ? m_boardConf->GetHoldOffByTimeResolution(m_luvSetup, *this, m_acqSetup) : 0.0;
    m_holdByTimeValueResolution.Set(resolution, TbConsistency::UpdateAttribute);
    m_trigHoldByTimeValue.Update();
    // Multiplied as to nearest: a caller's rounding mode would move the
    // hold-off read back by a unit of the last place.
    m_trigHoldByTimeValue.Set(
        UTlFunc::ProductToNearest(GetTrigHoldByTimeCount(), m_holdByTimeValueResolution.Get()),
        TbConsistency::SetOnly);
    m_trigHoldByTimeValue.Update();
    m_setupChanged = false;
    return status;
}

void TRcTbSetup::UpdateMemoryLimits()
{
    m_memPerBank = MemDepthPerBank(m_memUsage.Get() == MemoryInternal);
    // Where the record takes its overhead with every segment, the most
    // segments follow the record in force, which is the former one until
    // the record is limited: a shorter record asked with more segments kept
    // the segments the longer record left room for, and was given them only
    // by a later update. The limits are taken again on the record just
    // limited, so that a pair that fits is kept and the next update finds
    // nothing to change.
    const int32_t ceiling = LimitSegmentsAndSamples();
    if (MostSegments() != ceiling) {
        LimitSegmentsAndSamples();
    }
    m_delay.SetLimits(MinPossibleDelay(), MaxPossibleDelay());
    m_delay.Update();
    if (TimebaseType() == TbTypeLongClockDelay) {
        m_extClkDelay.SetLimits(-m_memSamples.Get(), TbLargestCount);
    }
}

// A record too long for a single segment keeps one segment and is shortened
// to fit it, rather than leaving an acquisition of nothing; only a board
// without memory has no segment.
int32_t TRcTbSetup::MostSegments() const
{
    return std::max(MaxMemSegments(), m_memPerBank > 0 ? 1 : 0);
}

int32_t TRcTbSetup::LimitSegmentsAndSamples()
{
    const int32_t ceiling = MostSegments();
    m_memSegments.SetLimits(1, ceiling);
    m_memSegments.Update();
    m_memSamples.SetLimits(1, TbClipCount(MaxMemSamples()));
    m_memSamples.Update();
    return ceiling;
}

void TRcTbSetup::UpdateOptimizedForConfigMemory(bool acquisitionRunning)
{
    if (m_setupChanged) {
        Update(acquisitionRunning);
        return;
    }
    m_memBanks.Update();
    UpdateMemoryLimits();
    if (TimebaseType() == TbTypeLongClockDelay) {
        m_extClkDelay.Update();
    }
}

std::array<UTlAttrCoherentA*, 12> TRcTbSetup::CycledAttributes()
{
    return {&m_trigHoldByTimeValue,
            &m_delay,
            &m_memSamples,
            &m_memSegments,
            &m_memBanks,
            &m_clockState,
            &m_memUsage,
            &m_extClkDelay,
            &m_extClkThreshold,
            &m_extClkRefFreq,
            &m_extClkSampIndex,
            &m_maxInterChannelDelay};
}

DDrStatus TRcTbSetup::BackAnnotate()
{
    for (UTlAttrCoherentA* attribute : CycledAttributes()) {
        attribute->BackAnnotate();
    }
    return DDrStatus();
}

DDrStatus TRcTbSetup::SaveSetup()
{
    for (UTlAttrCoherentA* attribute : CycledAttributes()) {
        attribute->SaveParam();
    }
    return DDrStatus();
}

// The copied enumerations would go on using the other setup's availability
// arrays, which may go first: they take this setup's own again. The
// external-clock tables the copied "extSparsing" reads stay alive with it.
TRcTbSetup& TRcTbSetup::Copy(const TRcTbSetup& other)
{
    m_trigHoldByTimeValue.CopyCoherent(other.m_trigHoldByTimeValue);
    m_holdByTimeValueResolution.CopyCoherent(other.m_holdByTimeValueResolution);
    m_delay.CopyCoherent(other.m_delay);
    m_memSamples.CopyCoherent(other.m_memSamples);
    m_memSegments.CopyCoherent(other.m_memSegments);
    m_memBanks.CopyCoherent(other.m_memBanks);
    m_clockState.CopyCoherent(other.m_clockState);
    m_memUsage.CopyCoherent(other.m_memUsage);
    m_extClkDelay.CopyCoherent(other.m_extClkDelay);
    m_extClkThreshold.CopyCoherent(other.m_extClkThreshold);
    m_extClkRefFreq.CopyCoherent(other.m_extClkRefFreq);
    m_extClkSampIndex.CopyCoherent(other.m_extClkSampIndex);
    m_extCkTablesInForce = other.m_extCkTablesInForce;
    m_extCkFactorListed = other.m_extCkFactorListed;
    m_clockState.SetAvailable(m_clockAvailable.data());
    m_memUsage.SetAvailable(m_memUsageAvailable.data());
    m_extCkRatio.Set(other.m_extCkRatio.Get(), TbConsistency::SetOnly);
    m_maxInterChannelDelay.CopyCoherent(other.m_maxInterChannelDelay);
    m_connectionTest = other.m_connectionTest;
    m_memPerBank = other.m_memPerBank;
    m_maxExtInputFreq = other.m_maxExtInputFreq;
    m_lastExtSampFreq = other.m_lastExtSampFreq;
    m_wantedExtSampFreq = other.m_wantedExtSampFreq;
    m_wantedExtSampConverters = other.m_wantedExtSampConverters;
    m_wantedExtSampFactor = other.m_wantedExtSampFactor;
    m_thresholdRange = other.m_thresholdRange;
    m_hasSar = other.m_hasSar;
    m_setupChanged = other.m_setupChanged;
    return *this;
}

// Readers

MvCkState TRcTbSetup::GetClockState(const UTlVar::Status& status) const
{
    return static_cast<MvCkState>(m_clockState.GetVar().Get(status));
}

double TRcTbSetup::GetSampInterval(const UTlVar::Status& status) const
{
    switch (GetClockState(status)) {
    case MvCkInternal:
    case MvCkExtRef10MHz:
        return GetIntCkSampInterval(status);
    case MvCkExtContinuous:
        return TbInverse(GetExtCkSampFreq(status));
    case MvCkExtStartStop:
        return TbInverse(m_extClkRefFreq.Get(status));
    default:
        return 0.0;
    }
}

double TRcTbSetup::GetDelay(const UTlVar::Status& status) const
{
    switch (GetClockState(status)) {
    case MvCkInternal:
    case MvCkExtRef10MHz:
        return m_delay.Get(status);
    case MvCkExtContinuous:
        // Multiplied as to nearest: a caller's rounding mode would move the
        // delay read back by a unit of the last place.
        return UTlFunc::ProductToNearest(static_cast<double>(m_extClkDelay.Get(status)) -
                                             m_memSamples.Get(status),
                                         TbInverse(GetExtCkSampFreq(status)));
    default:
        return 0.0;
    }
}

int32_t TRcTbSetup::GetMemSamples(const UTlVar::Status& status) const
{
    return m_memSamples.Get(status);
}

int32_t TRcTbSetup::GetMemSegments(const UTlVar::Status& status) const
{
    return m_memSegments.Get(status);
}

int32_t TRcTbSetup::GetMemBanks(const UTlVar::Status& status) const
{
    return m_memBanks.Get(status);
}

TRcTbSetup::MemoryUsage TRcTbSetup::GetMemUsage(const UTlVar::Status& status) const
{
    return static_cast<MemoryUsage>(m_memUsage.GetVar().Get(status));
}

double TRcTbSetup::GetMaxInterChannelDelay(const UTlVar::Status& status) const
{
    return m_maxInterChannelDelay.Get(status);
}

int32_t TRcTbSetup::GetExtClkDelay(const UTlVar::Status& status) const
{
    return m_extClkDelay.Get(status);
}

int32_t TRcTbSetup::GetAcqGroup(const UTlVar::Status& status) const
{
    return m_luvSetup.GetConvertersPerChannel(status) * m_boardDesc.GetDigMuxFactor() *
           m_boardDesc.GetNbrOfADCsPerChannel();
}

MvCombineFactor TRcTbSetup::GetCombineFactor(const UTlVar::Status& status) const
{
    const int32_t index = m_luvSetup.GetCombineFactorIndex(status);
    switch (m_boardDesc.GetNbrOfADCsPerChannel()) {
    case 0:
    case 1:
        return index;
    case 2:
        return index + 1;
    case 4:
        return index + 2;
    default:
        return 0;
    }
}

double TRcTbSetup::MinPossibleDelay() const
{
    const int32_t timebase = TimebaseType();
    if (timebase == TbTypeExternalClock || timebase == TbTypeExternalClockOnly) {
        return 0.0;
    }
    // Multiplied as to nearest, as the delay is read back: a caller's
    // rounding mode would move the limit, and a delay asked beyond it, by a
    // unit of the last place.
    return -UTlFunc::ProductToNearest(GetSampInterval(TbView::Coherent), m_memSamples.Get());
}

double TRcTbSetup::MaxPossibleDelay() const
{
    const int32_t timebase = TimebaseType();
    if (timebase == TbTypeExternalClock || timebase == TbTypeExternalClockOnly) {
        return 0.0;
    }
    return UTlFunc::ProductToNearest(m_boardDesc.GetMaxPostTrigSamples(), GetSampInterval(TbView::Coherent));
}

// A hold-off of 400 s at a resolution of 2 ns would take 2e11 steps: the
// count stops at the largest the 32 bits hold. The quotient is divided as to
// nearest: a caller's rounding mode would move a hold-off of a whole number
// and a half of steps to the other count.
uint32_t TRcTbSetup::GetTrigHoldByTimeCount() const
{
    const double holdOff = m_trigHoldByTimeValue.Get();
    const double resolution = m_holdByTimeValueResolution.Get();
    if (!(holdOff > 0.0) || !(resolution > 0.0)) {
        return 0;
    }
    const double steps = TbRoundHalfUp(UTlFunc::QuotientToNearest(holdOff, resolution));
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
    return steps >= largest ? largest : static_cast<uint32_t>(steps);
}

double TRcTbSetup::GetRequestedExtSampFrequency() const
{
    return GetExtCkSampFreq(TbView::Coherent);
}

// Setters

DDrStatus TRcTbSetup::SetSampInterval(double seconds)
{
    if (std::isnan(seconds)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    switch (GetClockState(TbView::Coherent)) {
    case MvCkInternal:
    case MvCkExtRef10MHz:
        return SetIntCkSampInterval(seconds);
    case MvCkExtContinuous:
    case MvCkExtStartStop:
        // The frequency as to nearest: an interval halfway between two steps
        // would take the other one in a caller's rounding mode.
        if (seconds != 0.0) {
            SetExtCkFrequencies(m_extClkRefFreq.Get(), TbInverse(seconds));
        }
        return DDrStatus();
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
}

DDrStatus TRcTbSetup::SetDelay(double seconds)
{
    if (std::isnan(seconds)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    switch (GetClockState(TbView::Coherent)) {
    case MvCkInternal:
    case MvCkExtRef10MHz:
        m_setupChanged = true;
        return m_delay.Set(seconds, TbConsistency::SetOnly);
    case MvCkExtContinuous: {
        // The delay over the interval in force, which GetDelay multiplies
        // back: through the clock's frequency instead, some delays of half a
        // sample fell to the other side of the rounding. Divided as to
        // nearest, as a caller's rounding mode would move them too.
        const double interval = GetSampInterval(TbView::Coherent);
        const int32_t samples =
            interval != 0.0 ? UTlFunc::RoundClip_f64Tos32(UTlFunc::QuotientToNearest(seconds, interval)) : 0;
        m_setupChanged = true;
        m_extClkDelayTime = seconds;
        return m_extClkDelay.Set(TbClipSum(int64_t{samples} + m_memSamples.Get()), TbConsistency::SetOnly);
    }
    case MvCkExtStartStop:
        return MORVANE_WARN_SETUP_ADAPTED;
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
}

DDrStatus TRcTbSetup::SetClockState(MvCkState state, bool)
{
    m_setupChanged = true;
    return m_clockState.Set(state, TbConsistency::SetOnly);
}

MvCkState TRcTbSetup::UpdateClockState()
{
    m_clockState.Update();
    return GetClockState(TbView::Coherent);
}

DDrStatus TRcTbSetup::SetTrigHoldByTimeValue(double seconds)
{
    return m_trigHoldByTimeValue.Set(seconds, TbConsistency::SetOnly);
}

DDrStatus TRcTbSetup::SetMaxInterChannelDelay(double seconds)
{
    m_setupChanged = true;
    return m_maxInterChannelDelay.Set(seconds, TbConsistency::SetOnly);
}

// Information items

DDrStatus TRcTbSetup::GetInfo(const char* name, void* result) const
{
    if (name == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (result == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    auto is = [name](const char* item) { return std::strncmp(name, item, std::strlen(item)) == 0; };
    auto segmentPad = [this](const UTlVar::Status& status) {
        return TbClipSum(static_cast<int64_t>(RealSamplesPerSegment(status)) - m_memSamples.Get(status));
    };
    if (is("TBEXTERNALTDC")) {
        return TbWrite<int32_t>(result, m_boardDesc.GetExternalTDC() ? 1 : 0);
    }
    if (is("TBNXTEXTSFREQDN")) {
        return TbWrite(result, NextExtSFreq(-1));
    }
    if (is("TBNXTEXTSFREQUP")) {
        return TbWrite(result, NextExtSFreq(1));
    }
    constexpr int32_t largeStep = 40;
    if (is("TBNXTSAMPIVALDNLARGE")) {
        return TbWrite(result, NextSampIval(-largeStep, nullptr));
    }
    if (is("TBNXTSAMPIVALUPLARGE")) {
        return TbWrite(result, NextSampIval(largeStep, nullptr));
    }
    if (is("TBNXTSAMPIVALDN")) {
        return TbWrite(result, NextSampIval(-1, nullptr));
    }
    if (is("TBNXTSAMPIVALUP")) {
        return TbWrite(result, NextSampIval(1, nullptr));
    }
    if (is("TBSEGMENTPAD")) {
        return TbWrite(result, segmentPad(TbView::Saved));
    }
    if (is("TBNEXTSEGMENTPAD")) {
        return TbWrite(result, segmentPad(TbView::Coherent));
    }
    if (is("TBTIMEBASETYPE")) {
        return TbWrite<int32_t>(result, TimebaseType());
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

// Memory

void TRcTbSetup::InitMemUsage(bool init)
{
    std::array<bool, NbrMemoryUsages> available{};
    int32_t initial = MemoryInternal;
    const TRcDescBoardA::AcqMode mode = m_acqSetup.GetAcqMode(TbView::Coherent);
    const TRcDescBoardA::AcqModeFlag flag = m_acqSetup.GetAcqModeFlags(TbView::Coherent);
    const bool externalMemory = m_boardConf != nullptr && m_boardConf->HasExternalMemory(mode, flag);
    if (m_boardDesc.GetDemuxType() <= 0) {
        initial = externalMemory ? MemoryExternal : MemoryInternal;
        available[static_cast<std::size_t>(initial)] = true;
    } else {
        available[MemoryInternal] = true;
        if (externalMemory && flag != TRcDescBoardA::FlagSAR) {
            available[MemoryExtDataIntDesc] = true;
            initial = MemoryExternal;
            if (mode == TRcDescBoardA::AcqFpgaDDr2) {
                available[MemoryInternal] = false;
            } else {
                available[MemoryExternal] = true;
            }
        }
    }
    m_setupChanged = true;
    if (init) {
        m_memUsageAvailable = available;
        m_memUsage.Init(initial, NbrMemoryUsages, false, s_memoryUsageNames, m_memUsageAvailable.data(),
                        nullptr);
    } else if (available != m_memUsageAvailable) {
        m_memUsageAvailable = available;
        m_memUsage.SetAvailable(m_memUsageAvailable.data(), nullptr, true);
    }
}

uint64_t TRcTbSetup::AskRealNbrSamples(uint64_t nominal, int32_t segments, uint64_t* reserved,
                                       uint64_t* largest) const
{
    uint64_t groups = 0;
    uint64_t real = 0;
    uint64_t extra = 0;
    *reserved = 0;
    *largest = 0;
    if (m_boardConf != nullptr) {
        m_boardConf->RealNbrSamples(nominal, GetSampInterval(TbView::Coherent), GetAcqGroup(TbView::Coherent),
                                    m_memBanks.Get(), segments, m_maxInterChannelDelay.Get(),
                                    GetMemUsage(TbView::Coherent), &groups, &real, &extra, reserved, largest);
    }
    return real;
}

uint64_t TRcTbSetup::RealSamplesPerSegment(const UTlVar::Status& status) const
{
    uint64_t groups = 0;
    uint64_t real = 0;
    uint64_t extra = 0;
    uint64_t reserved = 0;
    uint64_t largest = 0;
    if (m_boardConf != nullptr) {
        const int32_t samples = m_memSamples.Get(status);
        m_boardConf->RealNbrSamples(samples > 0 ? static_cast<uint64_t>(samples) : 0, GetSampInterval(status),
                                    GetAcqGroup(status), m_memBanks.Get(status), m_memSegments.Get(status),
                                    m_maxInterChannelDelay.Get(status), GetMemUsage(status), &groups, &real,
                                    &extra, &reserved, &largest);
    }
    return real;
}

uint64_t TRcTbSetup::StartOnTrigOverhead(uint64_t converters, uint64_t group) const
{
    return converters * TbStartOnTrigSamples *
               static_cast<uint64_t>(std::max(m_boardDesc.GetNbrOfADCsPerChannel(), 0)) +
           group;
}

int32_t TRcTbSetup::MaxMemSegments() const
{
    const uint64_t converters =
        static_cast<uint64_t>(std::max(m_luvSetup.GetConvertersPerChannel(TbView::Coherent), 0));
    const int32_t banks = TimebaseType() == TbTypeLongClockDelay ? 1 : std::max(m_memBanks.Get(), 1);
    const MemoryUsage usage = GetMemUsage(TbView::Coherent);
    int32_t ceiling = 1;
    if (m_acqSetup.GetAcqMode(TbView::Coherent) != TRcDescBoardA::AcqFpgaInternal &&
        !m_acqSetup.GetIsQW1066Fifo(TbView::Coherent)) {
        ceiling =
            m_boardDesc.GetMaxSegments(usage == MemoryExtDataIntDesc || usage == MemoryInternal) / banks;
    }
    if (GetClockState(TbView::Coherent) == MvCkExtStartStop) {
        return 1;
    }
    const uint64_t total = m_memPerBank * converters * static_cast<uint64_t>(banks);
    const auto group = static_cast<uint64_t>(std::max(GetAcqGroup(TbView::Coherent), 0));
    int64_t count = 0;
    if (m_acqSetup.GetStartOnTrig(TbView::Coherent)) {
        // Each segment holds its record and the overhead once, as the
        // longest record is counted.
        const uint64_t perSegment =
            static_cast<uint64_t>(banks) *
            (static_cast<uint64_t>(std::max(m_memSamples.Get(), 0)) + StartOnTrigOverhead(converters, group));
        count = perSegment == 0
                    ? 0
                    : static_cast<int64_t>(std::min<uint64_t>(total / perSegment, TbLargestCount));
    } else {
        uint64_t reserved = 0;
        uint64_t largest = 0;
        const uint64_t real = AskRealNbrSamples(1, ceiling, &reserved, &largest);
        if (real == 0) {
            return 0;
        }
        const int64_t available = static_cast<int64_t>(total) - static_cast<int64_t>(group * reserved);
        count = available / static_cast<int64_t>(real);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max(ceiling, 0)));
}

// The memory left beside the reserved groups is signed: a memory smaller
// than the reserved groups holds no sample. The needed and the available
// memory are compared per segment and bank share, so that no product can
// overflow.
uint64_t TRcTbSetup::MaxMemSamples() const
{
    const int32_t segments = m_memSegments.Get();
    const int32_t banks = m_memBanks.Get();
    if (segments <= 0 || banks <= 0) {
        return 0;
    }
    const auto converters =
        static_cast<uint64_t>(std::max(m_luvSetup.GetConvertersPerChannel(TbView::Coherent), 0));
    const uint64_t shares = static_cast<uint64_t>(segments) * static_cast<uint64_t>(banks);
    const uint64_t total = m_memPerBank * static_cast<uint64_t>(banks) * converters;
    const uint64_t share = total / shares;
    if (m_acqSetup.GetIsQW1066Fifo(TbView::Coherent)) {
        return share;
    }
    const auto group = static_cast<uint64_t>(std::max(GetAcqGroup(TbView::Coherent), 0));
    if (m_acqSetup.GetStartOnTrig(TbView::Coherent) || GetClockState(TbView::Coherent) == MvCkExtStartStop) {
        const uint64_t overhead = StartOnTrigOverhead(converters, group);
        return share > overhead ? share - overhead : 0;
    }
    uint64_t nominal = share;
    uint64_t reserved = 0;
    uint64_t largest = 0;
    uint64_t real = AskRealNbrSamples(nominal, segments, &reserved, &largest);
    const int64_t available = static_cast<int64_t>(total) - static_cast<int64_t>(group * reserved);
    if (available < 0) {
        return 0;
    }
    const uint64_t sharesAvailable = static_cast<uint64_t>(available) / shares;
    const bool partShare = static_cast<uint64_t>(available) % shares != 0;
    uint64_t unused = 0;
    while (real > sharesAvailable) {
        const uint64_t excess = std::max<uint64_t>(real - sharesAvailable - (partShare ? 1 : 0), 1);
        if (excess > nominal) {
            return 0;
        }
        nominal -= excess;
        real = AskRealNbrSamples(nominal, segments, &unused, &largest);
    }
    return largest;
}

DDrStatus TRcTbSetup::SetMemBanks(int32_t banks)
{
    DDrStatus status = m_memBanks.Set(banks, TbConsistency::UpdateAttribute);
    // Banks a client locked refuse the request: SAR switched on for it would
    // give them other banks at the next update.
    if (status.GetSeverity() > 1) {
        return status;
    }
    // The banks loaded last were SAR banks; a mode option changed since may
    // have left SAR, and the same count asked again needs it back. An option
    // written by name that still waits would leave SAR at the next update.
    const bool sarInForce = m_acqSetup.GetAcqModeFlags(TbView::Coherent) == TRcDescBoardA::FlagSAR &&
                            m_acqSetup.GetAcqModeFlags(TbView::Requested) == TRcDescBoardA::FlagSAR;
    if (banks > 1 && HasSar() && (banks != m_memBanks.Get(TbView::Saved) || !sarInForce)) {
        m_setupChanged = true;
        status.KeepWorse(m_acqSetup.SetSAREnabled());
    }
    return status;
}

// Searched on the internal clock's grid whatever the clock state: the
// internal-clock interval is what is tried and what is put back, so an
// external clock leaves the user's internal-clock request as it was. The
// values in force come back first, then the requests as requests only: a
// record or an interval the setup could not grant still comes once the
// setup allows it, and one written while the updates are suspended still
// waits for them, instead of being put in force or replaced by the interval
// in force. Every update rewrites the hold-off's request in whole steps of
// the resolution of the interval tried, which may be coarser than the one
// put back: that request is put back too.
DDrStatus TRcTbSetup::BestSampInterval(TRcTbSetup& setup, uint64_t maxSamples, double timeWindow,
                                       double* sampInterval, uint64_t* nominalSamples)
{
    if (std::isnan(timeWindow)) {
        return VI_ERROR_PARAMETER3;
    }
    if (sampInterval == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    if (nominalSamples == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    const double keptInterval = setup.GetIntCkSampInterval(TbView::Requested);
    const double inForce = setup.GetIntCkSampInterval(TbView::Coherent);
    const int32_t keptSamples = setup.m_memSamples.Get(TbView::Requested);
    const int32_t samplesInForce = setup.m_memSamples.Get(TbView::Coherent);
    const double keptHoldOff = setup.m_trigHoldByTimeValue.Get(TbView::Requested);
    const double holdOffInForce = setup.m_trigHoldByTimeValue.Get(TbView::Coherent);
    const bool keptChanged = setup.m_setupChanged;
    auto fitting = [&setup, maxSamples] { return TbCapSamples(setup.MaxMemSamples(), maxSamples); };
    auto tryInterval = [&setup](double interval) {
        setup.SetIntCkSampInterval(interval);
        setup.Update(false);
    };
    // A setup that keeps its interval when given the next one (its sampling
    // frequency locked) offers no other: the search ends where it stands,
    // as at the end of the list, instead of asking for the same step again.
    auto adopted = [&setup] { return setup.GetIntCkSampInterval(TbView::Coherent); };
    auto putBack = [&] {
        setup.SetIntCkSampInterval(inForce);
        setup.m_memSamples.Set(samplesInForce, TbConsistency::SetOnly);
        setup.m_trigHoldByTimeValue.Set(holdOffInForce, TbConsistency::SetOnly);
        setup.Update(false);
        // A sampling frequency asked by name at 0 Hz or below has no
        // interval, and an interval of 0 or less asks for the fastest rate:
        // the grid takes such a frequency as its slowest rate, as it takes
        // the longest interval.
        setup.SetIntCkSampInterval(keptInterval > 0.0 ? keptInterval : std::numeric_limits<double>::max());
        setup.m_memSamples.Set(keptSamples, TbConsistency::SetOnly);
        setup.m_trigHoldByTimeValue.Set(keptHoldOff, TbConsistency::SetOnly);
        setup.m_setupChanged = keptChanged;
    };
    DDrStatus status;
    double best = 0.0;
    // A search that runs out of memory (a step of the grid made) leaves the
    // setup as found too, not on the interval it tried last.
    try {
        const uint64_t first = fitting();
        tryInterval(first != 0 ? timeWindow / static_cast<double>(first) : timeWindow);
        double interval = setup.GetIntCkSampInterval(TbView::Coherent);
        uint64_t samples = fitting();
        while (static_cast<double>(samples) * interval < timeWindow * TbWindowBelow) {
            bool atLimit = false;
            const double before = adopted();
            interval = setup.NextSampIval(1, &atLimit);
            tryInterval(interval);
            samples = fitting();
            if (!atLimit && adopted() == before) {
                interval = before;
                atLimit = true;
            }
            if (atLimit) {
                status = MORVANE_ERROR_SETUP_NOT_AVAILABLE;
                break;
            }
        }
        best = interval;
        while (static_cast<double>(samples) * interval > timeWindow * TbWindowAbove) {
            best = interval;
            bool atLimit = false;
            const double before = adopted();
            const double shorter = setup.NextSampIval(-1, &atLimit);
            tryInterval(shorter);
            samples = fitting();
            if (atLimit || adopted() == before) {
                break;
            }
            interval = shorter;
        }
    } catch (...) {
        putBack();
        throw;
    }
    *sampInterval = best;
    *nominalSamples = TbNominalSamples(timeWindow, best);
    putBack();
    return status;
}

// External clock

int32_t TRcTbSetup::NbrExtCkRecords(const MvCombineFactor& factor) const
{
    return static_cast<int32_t>(
        std::min<std::size_t>(m_extDesc.GetExtCkScale(factor).size(), MaxExtCkRecords));
}

double TRcTbSetup::ExtCkRecordRatio(const MvCombineFactor& factor, int32_t index) const
{
    if (index < 0 || index >= NbrExtCkRecords(factor)) {
        return 0.0;
    }
    return m_extDesc.GetExtCkScale(factor)[static_cast<std::size_t>(index)].ratio;
}

bool* TRcTbSetup::ExtCkAvailable(const MvCombineFactor& factor) const
{
    ExtCkTables& tables = *m_extCkTables;
    if (factor < 0 || factor >= NbrCombineFactors) {
        return tables.none.data();
    }
    return tables.available[static_cast<std::size_t>(factor)].data();
}

void TRcTbSetup::InitExtClock()
{
    const int32_t levelRange = m_extDesc.GetExtCkLevelRange();
    m_thresholdRange = levelRange == 0 ? 2000.0 : levelRange == 1 ? 0.0 : static_cast<double>(levelRange / 2);
    m_extClkThreshold.Init(0.0, -m_thresholdRange / 1000.0, m_thresholdRange / 1000.0);
    m_maxExtInputFreq = m_extDesc.GetExtCkMaxFreq();
    m_extCkRatio.Set(m_extDesc.GetExtCkRatio(), TbConsistency::SetOnly);
    ExtCkTables& tables = *m_extCkTables;
    for (MvCombineFactor factor = 0; factor < NbrCombineFactors; ++factor) {
        const auto slot = static_cast<std::size_t>(factor);
        const std::vector<TRcExtCkScale>& records = m_extDesc.GetExtCkScale(factor);
        tables.counts[slot] = NbrExtCkRecords(factor);
        for (int32_t index = 0; index < tables.counts[slot]; ++index) {
            const TRcExtCkScale& record = records[static_cast<std::size_t>(index)];
            tables.available[slot][static_cast<std::size_t>(index)] = record.usable;
            tables.inverseRatios[slot][static_cast<std::size_t>(index)] = TbInverse(record.ratio);
        }
    }
    m_extClkRefFreq.Init(m_extDesc.GetExtCkInitFreq(), m_extDesc.GetExtCkMinFreq(), m_maxExtInputFreq);
    const MvCombineFactor factor = GetCombineFactor(TbView::Coherent);
    const bool known = factor >= 0 && factor < NbrCombineFactors;
    const auto slot = static_cast<std::size_t>(known ? factor : 0);
    const int32_t count = known ? tables.counts[slot] : 0;
    m_extClkSampIndex.Init(count - 1, count, false, nullptr, ExtCkAvailable(factor),
                           tables.inverseRatios[slot].data());
    m_extCkFactorListed = factor;
}

// The records of another combination divide the clock by other factors (a
// Brisa's two converters on a channel halve each ratio): listing those of
// the combination set up first, "extSparsing" read and took the sparsing of
// the record at the same place in the wrong list. The requested and the
// loaded record stay where they are; the update adapts the one in force.
// The combination counts as listed once the list is made: marked before, a
// list cut short by a lack of memory was kept by every later update, and the
// sparsing asked for was looked up among the few records it held.
void TRcTbSetup::ListExtCkRecords(const MvCombineFactor& factor)
{
    if (factor == m_extCkFactorListed) {
        return;
    }
    m_extCkTablesInForce = m_extCkTables;
    ExtCkTables& tables = *m_extCkTables;
    const bool known = factor >= 0 && factor < NbrCombineFactors;
    const auto slot = static_cast<std::size_t>(known ? factor : 0);
    const int32_t requested = m_extClkSampIndex.GetEnum(TbView::Requested);
    m_extClkSampIndex.Init(m_extClkSampIndex.GetEnum(TbView::Saved), known ? tables.counts[slot] : 0, false,
                           nullptr, ExtCkAvailable(factor), tables.inverseRatios[slot].data());
    m_extClkSampIndex.SetEnum(requested);
    m_extCkFactorListed = factor;
}

DDrStatus TRcTbSetup::SetExtCkFrequencies(double inputFreq, double samplingFreq)
{
    m_setupChanged = true;
    if (!(inputFreq >= TbLowestExtClock) || !(samplingFreq >= TbLowestExtClock)) {
        inputFreq = TbDefaultExtClock;
        samplingFreq = TbDefaultExtClock;
    }
    m_extClkRefFreq.Set(inputFreq, TbConsistency::SetOnly);
    m_extClkRefFreq.Update();
    SelectExtClkSampIndex(samplingFreq);
    m_wantedExtSampFreq = samplingFreq;
    m_wantedExtSampConverters = m_luvSetup.GetConvertersPerChannel(TbView::Coherent);
    m_wantedExtSampFactor = GetCombineFactor(TbView::Coherent);
    return DDrStatus();
}

void TRcTbSetup::SelectExtClkSampIndex(double wantedFreq)
{
    const double baseFreq = TbFrequencyToNearest(m_extClkRefFreq.Get(), m_extDesc.GetExtCkRatio(),
                                                 m_luvSetup.GetConvertersPerChannel(TbView::Coherent));
    m_extClkSampIndex.SetEnum(GetNearestIndexExtCkContinuous(GetCombineFactor(TbView::Coherent), baseFreq,
                                                             wantedFreq, IsCalibration()));
}

double TRcTbSetup::GetExtInputFreq(const UTlVar::Status& status) const
{
    return m_extClkRefFreq.Get(status);
}

// An empty list, or a record beyond it, gives a frequency of 0.
double TRcTbSetup::GetExtCkSampFreq(const UTlVar::Status& status) const
{
    return TbFrequencyToNearest(
        m_luvSetup.GetConvertersPerChannel(status), m_extClkRefFreq.Get(status), m_extDesc.GetExtCkRatio(),
        ExtCkRecordRatio(GetCombineFactor(status), m_extClkSampIndex.GetEnum(status)));
}

int32_t TRcTbSetup::GetNearestIndexExtCkContinuous(const MvCombineFactor& factor, double baseFreq,
                                                   double wantedFreq, bool restrict) const
{
    const int32_t count = NbrExtCkRecords(factor);
    if (count == 0) {
        return 0;
    }
    const std::vector<TRcExtCkScale>& records = m_extDesc.GetExtCkScale(factor);
    const auto choosable = [restrict](const TRcExtCkScale& record) {
        return !restrict || record.state == 0 || record.state == 2;
    };
    // Divided as to nearest: a caller's rounding mode would move a frequency
    // halfway between two steps to the other one.
    const double wanted = UTlFunc::QuotientToNearest(wantedFreq, baseFreq);
    double largest = records[0].ratio;
    for (int32_t index = 1; index < count; ++index) {
        largest = std::max(largest, records[static_cast<std::size_t>(index)].ratio);
    }
    int32_t nearest = 0;
    // Above every step the nearest is the one of the largest ratio. From far
    // above (an infinite frequency, or the reciprocal of a tiny interval)
    // the distances to the steps all round to the same value, or are all
    // infinite, and would leave the first step, the slowest.
    if (wanted > largest) {
        double nearestRatio = -std::numeric_limits<double>::infinity();
        for (int32_t index = 0; index < count; ++index) {
            const TRcExtCkScale& record = records[static_cast<std::size_t>(index)];
            if (record.ratio > nearestRatio && choosable(record)) {
                nearestRatio = record.ratio;
                nearest = index;
            }
        }
        return nearest;
    }
    double best = TbExtCkSearchMargin * std::fabs(wanted - records[0].ratio);
    for (int32_t index = 0; index < count; ++index) {
        const TRcExtCkScale& record = records[static_cast<std::size_t>(index)];
        const double distance = std::fabs(wanted - record.ratio);
        if (distance < best && choosable(record)) {
            best = distance;
            nearest = index;
        }
    }
    return nearest;
}

void TRcTbSetup::GetExtCkContinuousSparsers(int32_t* first, int32_t* second) const
{
    const MvCombineFactor factor = GetCombineFactor(TbView::Coherent);
    const int32_t index = m_extClkSampIndex.GetEnum(TbView::Coherent);
    const bool known = index >= 0 && index < NbrExtCkRecords(factor);
    const TRcExtCkScale* const record =
        known ? &m_extDesc.GetExtCkScale(factor)[static_cast<std::size_t>(index)] : nullptr;
    if (first != nullptr) {
        *first = record != nullptr ? record->binExponent : 0;
    }
    if (second != nullptr) {
        *second = record != nullptr ? record->decExponent : 0;
    }
}

// The steps are counted over the records the combination can use, as the
// sparsing in force is chosen among them: a record it cannot use names a
// frequency that, asked for, comes back as another (a Brisa's last record,
// at twice its clock, or the finest ones of an interleaved channel).
double TRcTbSetup::NextExtSFreq(int32_t steps) const
{
    const MvCombineFactor factor = GetCombineFactor(TbView::Coherent);
    const int32_t count = NbrExtCkRecords(factor);
    if (count == 0) {
        return 0.0;
    }
    const bool* available = ExtCkAvailable(factor);
    const int32_t direction = steps < 0 ? -1 : 1;
    int64_t remaining = std::abs(int64_t{steps});
    int64_t index = std::clamp<int64_t>(m_extClkSampIndex.GetEnum(TbView::Coherent), 0, count - 1);
    for (int64_t next = index + direction; remaining > 0 && next >= 0 && next < count; next += direction) {
        if (available[next]) {
            index = next;
            --remaining;
        }
    }
    return TbFrequencyToNearest(m_luvSetup.GetConvertersPerChannel(TbView::Coherent), m_extClkRefFreq.Get(),
                                m_extDesc.GetExtCkRatio(),
                                ExtCkRecordRatio(factor, static_cast<int32_t>(index)));
}

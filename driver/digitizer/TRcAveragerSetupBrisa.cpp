#include "TRcAveragerSetupBrisa.h"

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcLUVSetup.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

using BrisaConsistency = UTlAttrA::Consistency;
using AcqMode = TRcDescBoardA::AcqMode;

constexpr int32_t BrisaMaxWaveforms = 16777216;
constexpr int64_t BrisaMaxDelaySteps = 4194304;
constexpr int64_t BrisaAveragerShare = 512;
constexpr int32_t BrisaDefaultSamples = 1024;
constexpr int32_t BrisaMaxDitherRange = 31;
constexpr int32_t BrisaMaxResolution = 4;

const char* const BrisaOffOn[2] = {"Off", "On"};

int32_t BrisaClip(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool BrisaIsAveraging(AcqMode mode)
{
    return mode == TRcDescBoardA::AcqPeakTDC || mode == TRcDescBoardA::AcqAverager;
}

TRcAveragerSetupBrisa::FirmwareMemory& BrisaFirmwareMemoryHook()
{
    static TRcAveragerSetupBrisa::FirmwareMemory hook;
    return hook;
}

} // namespace

void TRcAveragerSetupBrisa::SetFirmwareMemoryHook(FirmwareMemory hook)
{
    BrisaFirmwareMemoryHook() = std::move(hook);
}

const TRcAveragerSetupBrisa::FirmwareMemory& TRcAveragerSetupBrisa::GetFirmwareMemoryHook()
{
    return BrisaFirmwareMemoryHook();
}

TRcAveragerSetupBrisa::TRcAveragerSetupBrisa(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                                             const TRcBoard& board, const TRcAcqSetup& acqSetup,
                                             const TRcLUVSetup& luvSetup, const Visibility& visibility)
    : m_attrList(attrList), m_boardDesc(boardDesc), m_board(board), m_acqSetup(acqSetup),
      m_luvSetup(luvSetup),
      m_granularity(
          std::max<int64_t>(int64_t{boardDesc.GetDigMuxFactor()} * boardDesc.GetNbrOfADCsPerChannel(), 1)),
      m_nbrSamplesPerSeg("m_nbrSamplesPerSeg", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                         MvAttrVisibilityPublic, 0, "axSamples"),
      m_nbrSegments("m_nbrSegments", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                    0, "axSegments"),
      m_nbrWaveforms("m_nbrWaveforms", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                     MvAttrVisibilityPublic, 0, "axNbrWaveforms"),
      m_nbrRoundRobins("m_nbrRoundRobins", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                       MvAttrVisibilityPublic, 0, "axNbrRoundRobins"),
      m_strtDelay("m_strtDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                  "axStartDelay"),
      m_stopDelay("m_stopDelay", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                  "axStopDelay"),
      m_trigAlways("m_trigAlways", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                   "axTrigAlways"),
      m_syncOnTrigOutSync("m_syncOnTrigOutSync", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                          MvAttrVisibilityPublic, 0, "axSyncOnTrigOutSync"),
      m_ditherEnable("m_ditherEnable", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                     MvAttrVisibilityPublic, 0, "axDitherEnable"),
      m_ditherForce("m_ditherForce", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPublic, 0,
                    "axDitherForce"),
      m_ditherRange("m_ditherRange", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                    0, "axDitherRange"),
      m_interpEnable("m_interpEnable", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                     MvAttrVisibilityPublic, 0, "axInterpEnable"),
      m_histoResoHorz("m_histoResoHorz", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                      MvAttrVisibilityPublic, 0, "axTdcHistogramHorizontalResolution"),
      m_histoResoVert("m_histoResoVert", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                      MvAttrVisibilityPublic, 0, "axTdcHistogramVerticalResolution")
{
    const AcqMode mode = acqSetup.GetAcqMode(UTlVar::Status::Coherent);
    const int64_t channels = std::max(boardDesc.GetNbrOfDigChannels(), 1);
    const FirmwareMemory& firmware = GetFirmwareMemoryHook();
    const uint64_t memory = firmware ? firmware(board, mode) : 0;
    const int32_t step = BrisaClip(SampleStep(mode));
    const int32_t perChannel = BrisaClip(static_cast<int64_t>(memory / static_cast<uint64_t>(channels)));
    m_nbrSamplesPerSeg.Init(BrisaDefaultSamples, step, std::max(perChannel, step), step);
    m_nbrSegments.Init(1, 1, 1, 1);
    m_nbrWaveforms.Init(1, 1, BrisaMaxWaveforms, 1);
    m_nbrRoundRobins.Init(1, 1, 1, 1);
    const int32_t delayStep = BrisaClip(m_granularity);
    m_strtDelay.Init(0, 0, BrisaClip(m_granularity * BrisaMaxDelaySteps), delayStep);
    m_stopDelay.Init(0, 0, BrisaClip(m_granularity * BrisaMaxDelaySteps), delayStep);
    for (UTlAttrCoherentEnum* choice :
         {&m_trigAlways, &m_syncOnTrigOutSync, &m_ditherEnable, &m_ditherForce, &m_interpEnable}) {
        choice->Init(0, 2, false, BrisaOffOn, m_offOnAvailable.data(), nullptr);
    }
    m_ditherRange.Init(0, 0, BrisaMaxDitherRange, 1);
    m_histoResoHorz.Init(0, 0, BrisaMaxResolution, 1);
    m_histoResoVert.Init(0, 0, BrisaMaxResolution, 1);
    if (visibility.GetLevel() == Visibility::Publish) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_attrList.AddAttributes(Attributes());
    }
}

TRcAveragerSetupBrisa::~TRcAveragerSetupBrisa()
{
    for (UTlAttrA* attribute : Attributes()) {
        m_attrList.RemoveAttribute(attribute);
    }
}

std::array<UTlAttrA*, TRcAveragerSetupBrisa::NbrAttributes> TRcAveragerSetupBrisa::Attributes()
{
    return {&m_nbrSamplesPerSeg,  &m_nbrSegments,  &m_nbrWaveforms,  &m_nbrRoundRobins, &m_strtDelay,
            &m_stopDelay,         &m_trigAlways,   &m_ditherEnable,  &m_ditherForce,    &m_ditherRange,
            &m_syncOnTrigOutSync, &m_interpEnable, &m_histoResoHorz, &m_histoResoVert};
}

std::array<UTlAttrCoherentA*, TRcAveragerSetupBrisa::NbrAttributes>
TRcAveragerSetupBrisa::CoherentAttributes()
{
    return {&m_nbrSamplesPerSeg,  &m_nbrSegments,  &m_nbrWaveforms,  &m_nbrRoundRobins, &m_strtDelay,
            &m_stopDelay,         &m_trigAlways,   &m_ditherEnable,  &m_ditherForce,    &m_ditherRange,
            &m_syncOnTrigOutSync, &m_interpEnable, &m_histoResoHorz, &m_histoResoVert};
}

int64_t TRcAveragerSetupBrisa::SampleStep(const AcqMode& mode) const
{
    if (mode == TRcDescBoardA::AcqAverager) {
        return std::max<int64_t>(BrisaAveragerShare / std::max(m_boardDesc.GetNbrOfDigChannels(), 1), 1);
    }
    return m_granularity;
}

void TRcAveragerSetupBrisa::BackAnnotate()
{
    for (UTlAttrCoherentA* attribute : CoherentAttributes()) {
        attribute->BackAnnotate();
    }
}

void TRcAveragerSetupBrisa::SaveSetup()
{
    for (UTlAttrCoherentA* attribute : CoherentAttributes()) {
        attribute->SaveParam();
    }
}

DDrStatus TRcAveragerSetupBrisa::Update()
{
    const AcqMode mode = m_acqSetup.GetAcqMode(UTlVar::Status::Coherent);
    if (!BrisaIsAveraging(mode)) {
        return DDrStatus();
    }
    DDrStatus status = m_interpEnable.Update();
    status.KeepWorse(m_histoResoHorz.Update());
    status.KeepWorse(m_histoResoVert.Update());
    const bool peakTdc = mode == TRcDescBoardA::AcqPeakTDC;
    const bool interpolated = m_interpEnable.Get() != 0;
    m_nbrWaveforms.SetLimits(1, peakTdc && interpolated ? BrisaMaxWaveforms >> m_histoResoVert.Get()
                                                        : BrisaMaxWaveforms);
    status.KeepWorse(m_nbrWaveforms.Update());

    const int64_t converters = std::max(m_luvSetup.GetConvertersPerChannel(UTlVar::Status::Coherent), 1);
    const uint64_t channels = static_cast<uint64_t>(std::max(m_boardDesc.GetNbrOfDigChannels(), 1));
    uint64_t analyzer =
        static_cast<uint64_t>(std::max<int64_t>(m_boardDesc.GetAnalyzerMemorySamplesPerChannel(mode), 0));
    const FirmwareMemory& firmware = GetFirmwareMemoryHook();
    const uint64_t firmwarePerChannel = (firmware ? firmware(m_board, mode) : 0) / channels;
    if (analyzer == 0) {
        const int32_t fixed = BrisaClip(m_granularity * converters);
        m_nbrSegments.SetLimits(1, 1);
        m_nbrSamplesPerSeg.SetModulo(fixed);
        m_nbrSamplesPerSeg.SetLimits(fixed, fixed);
    } else {
        const int64_t share = SampleStep(mode);
        if (peakTdc) {
            m_nbrSegments.SetLimits(1, 1);
            // The controller clears, and the read returns, a histogram of
            // the record times 2^horizontal resolution whether interpolated
            // or not: the record leaves room for all of it in the channel's
            // share of the memory, or the histogram would run into the next
            // channel's and past the memory's end.
            analyzer >>= m_histoResoHorz.Get();
        } else {
            m_nbrSegments.SetLimits(
                1, BrisaClip(static_cast<int64_t>(std::min<uint64_t>(analyzer / static_cast<uint64_t>(share),
                                                                     std::numeric_limits<int32_t>::max()))));
        }
        status.KeepWorse(m_nbrSegments.Update());
        const auto segments = static_cast<uint64_t>(std::max(m_nbrSegments.Get(), 1));
        const uint64_t room = std::min(analyzer / segments, firmwarePerChannel);
        const int64_t step = share * converters;
        const int32_t minimum = BrisaClip(step);
        const int32_t maximum = BrisaClip(step * static_cast<int64_t>(room / static_cast<uint64_t>(share)));
        m_nbrSamplesPerSeg.SetModulo(minimum);
        m_nbrSamplesPerSeg.SetLimits(minimum, std::max(maximum, minimum));
    }
    status.KeepWorse(m_nbrSamplesPerSeg.Update());
    const int64_t delayStep = m_granularity * converters;
    for (UTlAttrCoherentLong* delay : {&m_strtDelay, &m_stopDelay}) {
        delay->SetModulo(BrisaClip(delayStep));
        delay->SetLimits(0, BrisaClip(delayStep * BrisaMaxDelaySteps));
        status.KeepWorse(delay->Update());
    }
    for (UTlAttrCoherentA* attribute :
         std::initializer_list<UTlAttrCoherentA*>{&m_nbrRoundRobins, &m_trigAlways, &m_ditherEnable,
                                                  &m_ditherForce, &m_ditherRange, &m_syncOnTrigOutSync}) {
        status.KeepWorse(attribute->Update());
    }
    return status;
}

DDrStatus TRcAveragerSetupBrisa::SetMemSamples(int32_t samples)
{
    return m_nbrSamplesPerSeg.Set(samples, BrisaConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetMemSegments(int32_t segments)
{
    return m_nbrSegments.Set(segments, BrisaConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetNbrWaveforms(int32_t waveforms)
{
    return m_nbrWaveforms.Set(waveforms, BrisaConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetStartDelay(int32_t delay)
{
    return m_strtDelay.Set(delay, BrisaConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetStopDelay(int32_t delay)
{
    return m_stopDelay.Set(delay, BrisaConsistency::UpdateAttribute);
}

TRcAveragerSetupA& TRcAveragerSetupBrisa::Copy(const TRcAveragerSetupA& other)
{
    const auto* brisa = dynamic_cast<const TRcAveragerSetupBrisa*>(&other);
    if (brisa == nullptr) {
        return *this;
    }
    m_nbrSamplesPerSeg.CopyCoherent(brisa->m_nbrSamplesPerSeg);
    m_nbrSegments.CopyCoherent(brisa->m_nbrSegments);
    m_nbrWaveforms.CopyCoherent(brisa->m_nbrWaveforms);
    m_nbrRoundRobins.CopyCoherent(brisa->m_nbrRoundRobins);
    m_strtDelay.CopyCoherent(brisa->m_strtDelay);
    m_stopDelay.CopyCoherent(brisa->m_stopDelay);
    m_trigAlways.CopyCoherent(brisa->m_trigAlways);
    m_syncOnTrigOutSync.CopyCoherent(brisa->m_syncOnTrigOutSync);
    m_ditherEnable.CopyCoherent(brisa->m_ditherEnable);
    m_ditherForce.CopyCoherent(brisa->m_ditherForce);
    m_ditherRange.CopyCoherent(brisa->m_ditherRange);
    m_interpEnable.CopyCoherent(brisa->m_interpEnable);
    m_histoResoHorz.CopyCoherent(brisa->m_histoResoHorz);
    m_histoResoVert.CopyCoherent(brisa->m_histoResoVert);
    // The copied choices would go on reading the other setup's flags, which
    // may go first.
    for (UTlAttrCoherentEnum* choice :
         {&m_trigAlways, &m_syncOnTrigOutSync, &m_ditherEnable, &m_ditherForce, &m_interpEnable}) {
        choice->SetAvailable(m_offOnAvailable.data());
    }
    return *this;
}

DDrStatus TRcAveragerSetupBrisa::SetTrigAlways(TrigAlways value)
{
    return m_trigAlways.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetSyncOnTrigOutSync(SyncOnTrigOutSync value)
{
    return m_syncOnTrigOutSync.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetDitherEnable(DitherEnable value)
{
    return m_ditherEnable.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetDitherForce(DitherForce value)
{
    return m_ditherForce.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetDitherRange(int32_t value)
{
    return m_ditherRange.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetInterpEnable(InterpEnable value)
{
    return m_interpEnable.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetHistoResoHorz(int32_t value)
{
    return m_histoResoHorz.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupBrisa::SetHistoResoVert(int32_t value)
{
    return m_histoResoVert.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

#include "TRcDigitizerCntrlStd.h"

#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfKX826.h"
#include "TRcBoardZkbus1.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcCalibratorSampEffDtCycle.h"
#include "TRcTOR366.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t DigNominalCode = 128;
constexpr int32_t DigDacShift = 20;
constexpr int32_t DigDacBase = 0x900;
constexpr int32_t DigDacStride = 32;
constexpr int32_t DigSampEffOffset = 12;
constexpr int32_t DigUpwardDelayBase = 0x908;
constexpr int32_t DigDownwardDelayBase = 0x968;
constexpr int32_t DigOffsetDacBase = 0xB04;
constexpr int32_t DigWideOffsetDacBase = 0xB08;
constexpr int32_t DigPlainOffsetOffset = 4;
constexpr int32_t DigPlainDelayOffset = 8;
constexpr MvSampRate DigSampEffMasterRate = 105;
constexpr TRcDescBoardA::AvgVariant DigSampEffAveragerVariant = 2;

uint32_t DigDacValue(int32_t code)
{
    return static_cast<uint32_t>(code) << DigDacShift;
}

std::unique_ptr<HW_Reg32BitWO> DigMakeDac(HW_Control* control, int32_t address, const char* format,
                                          long first, long second = 0)
{
    char name[100];
    std::snprintf(name, sizeof name, format, first, second);
    return std::make_unique<HW_Reg32BitWO>(control, name, address);
}

} // namespace

TRcDigitizerCntrlStd::TRcDigitizerCntrlStd(TRcBoardZkbus1* board, const TRcDesc& desc,
                                           const TRcChanDesc& chanDesc, const TRcCalAdcMap& adcMap,
                                           const TRcCalDelayMap& delayMap,
                                           const TRcCalibratorSampEffDtCycle& sampEff, HW_Control* control,
                                           int32_t digitizerIndex)
    : TRcDigitizerCntrlStd(board, desc, chanDesc, adcMap, delayMap, sampEff, control, digitizerIndex,
                           desc.GetHasLUV361())
{}

TRcDigitizerCntrlStd::TRcDigitizerCntrlStd(TRcBoard* board, const TRcDesc& desc, const TRcChanDesc& chanDesc,
                                           const TRcCalAdcMap& adcMap, const TRcCalDelayMap& delayMap,
                                           const TRcCalibratorSampEffDtCycle& sampEff, HW_Control* control,
                                           int32_t digitizerIndex, bool pathSelectorMap)
    : TRcDigitizerCntrlA(desc, chanDesc, digitizerIndex),
      m_nbrAdcs(std::max(0, desc.GetNbrOfADCsPerChannel())), m_pathSelectorMap(pathSelectorMap),
      m_gainDacs(Slot(m_nbrAdcs)), m_ownedOffsetDacs(Slot(m_nbrAdcs)), m_offsetDacs(Slot(m_nbrAdcs)),
      m_delayDacs(Slot(m_nbrAdcs)), m_sampEffDacs(Slot(m_nbrAdcs)), m_adcMap(&adcMap), m_delayMap(&delayMap),
      m_sampEff(&sampEff)
{
    if (m_pathSelectorMap) {
        CreatePathSelectorRegisters(dynamic_cast<TRcBoardZkbus1*>(board), control);
    } else {
        CreatePlainRegisters(control);
    }
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        m_tors.push_back(std::make_unique<TRcTOR366>(desc, control, digitizerIndex, adc, GlobalIndex(adc)));
    }
}

TRcDigitizerCntrlStd::~TRcDigitizerCntrlStd() = default;

void TRcDigitizerCntrlStd::CreatePathSelectorRegisters(TRcBoardZkbus1* board, HW_Control* control)
{
    const TRcDesc& desc = GetDesc();
    const bool upwardDelays = desc.GetChanCombination() == 6 && desc.GetAvgrMemoryInSamples() > 0;
    const int32_t combination = desc.GetChanCombination();
    const int32_t offsetBase =
        combination == 9 || combination == 10 ? DigWideOffsetDacBase : DigOffsetDacBase;
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        const int32_t h = GlobalIndex(adc);
        const int32_t base = DigDacBase + DigDacStride * h;
        m_gainDacs[Slot(adc)] = DigMakeDac(control, base, "ADC%1ld Gain DAC", h);
        m_sampEffDacs[Slot(adc)] =
            DigMakeDac(control, base + DigSampEffOffset, "ADC%1ld SampEfficiency DAC", h);
        m_delayDacs[Slot(adc)] = DigMakeDac(control,
                                            upwardDelays ? DigUpwardDelayBase + DigDacStride * h
                                                         : DigDownwardDelayBase - DigDacStride * h,
                                            "ADC%1ld Delay DAC", h);
        if (h % 2 == 0) {
            m_ownedOffsetDacs[Slot(adc)] =
                DigMakeDac(control, offsetBase + 4 * (h / 2), "ADC%1ld+%1ld Offset DAC", h, h + 1);
            m_offsetDacs[Slot(adc)] = m_ownedOffsetDacs[Slot(adc)].get();
        } else {
            m_offsetDacs[Slot(adc)] = adc > 0 ? m_offsetDacs[Slot(adc - 1)] : PreviousOffsetDac(board);
        }
    }
}

void TRcDigitizerCntrlStd::CreatePlainRegisters(HW_Control* control)
{
    const long digitizer = GetIndex();
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        const int32_t base = DigDacBase + DigDacStride * GlobalIndex(adc);
        m_gainDacs[Slot(adc)] = DigMakeDac(control, base, "Ch%1ld Digitizer%1ld Gain DAC", digitizer, adc);
        if (adc > 0) {
            m_ownedOffsetDacs[Slot(adc)] = DigMakeDac(control, base + DigPlainOffsetOffset,
                                                      "Ch%1ld Digitizer%1ld Offset DAC", digitizer, adc);
            m_offsetDacs[Slot(adc)] = m_ownedOffsetDacs[Slot(adc)].get();
            m_delayDacs[Slot(adc)] = DigMakeDac(control, base + DigPlainDelayOffset,
                                                "Ch%1ld Digitizer%1ld Delay DAC", digitizer, adc);
        }
    }
}

HW_Reg32BitWO* TRcDigitizerCntrlStd::PreviousOffsetDac(TRcBoardZkbus1* board) const
{
    if (board == nullptr || GetIndex() == 0) {
        return nullptr;
    }
    const auto* previous = dynamic_cast<const TRcDigitizerCntrlStd*>(board->GetDigCntrl(GetIndex() - 1));
    if (previous == nullptr || previous->m_nbrAdcs == 0 || !previous->m_pathSelectorMap) {
        return nullptr;
    }
    return previous->m_offsetDacs.back();
}

void TRcDigitizerCntrlStd::AddToLoadLists(HW_Control* control)
{
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        const size_t slot = Slot(adc);
        control->AddToList(m_gainDacs[slot].get(), "FullSetup");
        if (m_pathSelectorMap) {
            control->AddToList(m_delayDacs[slot].get(), "FullSetup");
            control->AddToList(m_sampEffDacs[slot].get(), "FullSetup");
            control->AddToList(m_ownedOffsetDacs[slot].get(), "FullSetup");
        } else {
            control->AddToList(m_ownedOffsetDacs[slot].get(), "FullSetup");
            control->AddToList(m_delayDacs[slot].get(), "FullSetup");
        }
        m_tors[slot]->AddToLoadLists(control);
    }
}

DDrSettlingTime TRcDigitizerCntrlStd::ConfigureForNewSetup(const TRcChannelSetup& channel,
                                                           const TRcLUVSetup& luv, const TRcTbSetup& tb,
                                                           const TRcBoardConfA& conf, const TRcCalibratorA*,
                                                           const TRcZkbusSetup&, const TRcTriggerSetup&,
                                                           const TRcAcqSetup& acq, const TRcBoardDelay& delay)
{
    if (m_pathSelectorMap) {
        CodePathSelectorDacs(channel, luv, conf, acq);
    } else {
        CodePlainDacs(channel, luv, conf);
    }
    for (const std::unique_ptr<TRcTOR366>& tor : m_tors) {
        tor->ConfigureForNewSetup(channel, luv, tb, conf, acq, delay);
    }
    return DDrSettlingTime();
}

void TRcDigitizerCntrlStd::CodePathSelectorDacs(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                                const TRcBoardConfA& conf, const TRcAcqSetup& acq)
{
    const double rate = conf.GetADCSampleRate();
    const TRcCalibratorOffsetRelAndGain* adcEntry = m_adcMap->Get(TRcCalAdcIndex(
        channel.GetMultiInput(), channel.GetCalImpIndex(), luv.GetPath(), channel.GetBandWidthLimit(),
        channel.GetFullScale(UTlVar::Status::Coherent), conf.GetDelayCase()));
    const TRcCalibratorDelay* delayEntry =
        m_delayMap->Get(TRcCalDelayIndex(luv.GetPath(), conf.GetDelayCase()));
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        const size_t slot = Slot(adc);
        const int32_t h = GlobalIndex(adc);
        const int32_t gain = adcEntry != nullptr ? adcEntry->GetADCGain(h, rate) : DigNominalCode;
        const int32_t offset = adcEntry != nullptr ? adcEntry->GetADCRelativeOffset(h, rate) : DigNominalCode;
        const int32_t delayCode = delayEntry != nullptr ? delayEntry->GetCorrDelay(h, rate) : DigNominalCode;
        m_gainDacs[slot]->SetVal(DigDacValue(gain));
        // The shared offset DAC keeps the other converter's byte.
        if (HW_Reg32BitWO* offsetDac = m_offsetDacs[slot]; offsetDac != nullptr) {
            const int32_t shift = h % 2 != 0 ? 24 : 16;
            const uint32_t kept = offsetDac->RequestedVal() & ~(0xFFu << shift);
            offsetDac->SetVal(kept | (static_cast<uint32_t>(offset) & 0xFF) << shift);
        }
        m_delayDacs[slot]->SetVal(DigDacValue(delayCode));
        m_sampEffDacs[slot]->SetVal(DigDacValue(SampEffCode(adc, luv, conf, acq)));
    }
}

int32_t TRcDigitizerCntrlStd::SampEffCode(int32_t adc, const TRcLUVSetup& luv, const TRcBoardConfA& conf,
                                          const TRcAcqSetup& acq) const
{
    const auto* discrete = dynamic_cast<const TRcBoardConfKX826*>(&conf);
    if (discrete == nullptr || discrete->GetSelectedAdcRate() != DigSampEffMasterRate ||
        m_sampEff == nullptr) {
        return 0;
    }
    int32_t converters = 0;
    int32_t used = 0;
    luv.GetChannelCombination(&converters, &used);
    // An averager that runs two converters per channel takes them without
    // correction.
    if (GetDesc().GetAvgrVariant() == DigSampEffAveragerVariant &&
        acq.GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqAverager && converters == 2 &&
        (used >> adc & 1) != 0) {
        return 0;
    }
    return m_sampEff->GetCorrADCSampEff(luv.GetPath(), GlobalIndex(adc));
}

void TRcDigitizerCntrlStd::CodePlainDacs(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcBoardConfA& conf)
{
    const double rate = conf.GetADCSampleRate();
    const TRcCalibratorOffsetRelAndGain* adcEntry =
        m_adcMap->Get(TRcCalAdcIndex(channel.GetMultiInput(), 0, luv.GetPath(), channel.GetBandWidthLimit(),
                                     channel.GetFullScale(UTlVar::Status::Coherent), conf.GetDelayCase()));
    const TRcCalibratorDelay* delayEntry =
        m_delayMap->Get(TRcCalDelayIndex(luv.GetPath(), conf.GetDelayCase()));
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        const size_t slot = Slot(adc);
        const int32_t h = GlobalIndex(adc);
        m_gainDacs[slot]->SetVal(
            DigDacValue(adcEntry != nullptr ? adcEntry->GetADCGain(h, rate) : DigNominalCode));
        if (adc > 0) {
            m_offsetDacs[slot]->SetVal(
                DigDacValue(adcEntry != nullptr ? adcEntry->GetADCRelativeOffset(h, rate) : DigNominalCode));
            m_delayDacs[slot]->SetVal(
                DigDacValue(delayEntry != nullptr ? delayEntry->GetCorrDelay(h, rate) : DigNominalCode));
        }
    }
}

DDrStatus TRcDigitizerCntrlStd::AcqLock()
{
    return m_tors.empty() ? DDrStatus() : m_tors.front()->AcqLock();
}

DDrStatus TRcDigitizerCntrlStd::AcqUnlock()
{
    return m_tors.empty() ? DDrStatus() : m_tors.front()->AcqUnlock();
}

bool TRcDigitizerCntrlStd::AcqIsLocked()
{
    return !m_tors.empty() && m_tors.front()->AcqIsLocked();
}

int32_t TRcDigitizerCntrlStd::ConfigureForReset(const TRcBaseCntrl::ResetType&)
{
    return 0;
}

int32_t TRcDigitizerCntrlStd::ConfigureForSetupReload()
{
    for (const std::unique_ptr<TRcTOR366>& tor : m_tors) {
        tor->ConfigureForSetupReload();
    }
    return 0;
}

void TRcDigitizerCntrlStd::ForcedTriggerSet()
{
    if (!m_tors.empty()) {
        m_tors.front()->ForcedTriggerSet();
    }
}

DDrStatus TRcDigitizerCntrlStd::ReadDescStd(int32_t segment, bool absolute,
                                            const TRcInstrStateMachine& stateMachine, int32_t flags,
                                            int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                            int32_t* timeStampHi)
{
    if (m_tors.empty()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tors.front()->ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                                       timeStampHi);
}

int32_t TRcDigitizerCntrlStd::GetDataSourcePattern()
{
    uint32_t pattern = 0;
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        pattern |= GlobalIndex(adc) < 32 ? 1u << GlobalIndex(adc) : 0;
    }
    return static_cast<int32_t>(pattern);
}

int32_t TRcDigitizerCntrlStd::GetFormattedPortAddress()
{
    return m_tors.empty() ? -1 : m_tors.front()->GetFormattedPortAddress();
}

int32_t TRcDigitizerCntrlStd::GetTORCtrl(int32_t index)
{
    return m_tors.empty() ? -1 : static_cast<int32_t>(m_tors.back()->GetTORCtrl(index));
}

DDrStatus TRcDigitizerCntrlStd::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                            const TRcInstrStateMachine& stateMachine, int32_t flags,
                                            int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                            int32_t* timeStampHi)
{
    if (m_tors.empty()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tors.front()->ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction,
                                       timeStampLo, timeStampHi);
}

DDrStatus TRcDigitizerCntrlStd::InternalDeviceIO(const DDrLogicDevId&, int32_t registerId, uint32_t count,
                                                 int32_t* data, int32_t readWrite, int32_t modifier)
{
    if (m_tors.empty()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tors.front()->InternalDeviceIO(registerId, count, data, readWrite, modifier);
}

int32_t TRcDigitizerCntrlStd::NbrBytesInSegmentImage(int32_t segments) const
{
    return m_tors.empty() ? -1 : m_tors.front()->NbrBytesInSegmentImage(segments);
}

int32_t TRcDigitizerCntrlStd::PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                                    int64_t firstSample, MvReadType, MvReadDataMode)
{
    int32_t first = 0;
    for (size_t slot = 0; slot < m_tors.size(); ++slot) {
        const int32_t offset =
            m_tors[slot]->PrepareForDataReadout(options, static_cast<int32_t>(firstSegment), firstSample, 0);
        if (slot == 0) {
            first = offset;
        }
    }
    return first;
}

int32_t TRcDigitizerCntrlStd::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return m_tors.empty() ? -1 : m_tors.front()->ReadNbrAcquiredSegments(force, adjustDown);
}

int32_t TRcDigitizerCntrlStd::ReadTDCValue(int32_t segment)
{
    return m_tors.empty() ? -1 : m_tors.front()->ReadTDCValue(segment);
}

DDrStatus TRcDigitizerCntrlStd::ResetMemory(DDrDevice* device, int32_t depth)
{
    DDrStatus status;
    for (const std::unique_ptr<TRcTOR366>& tor : m_tors) {
        status.KeepWorse(tor->ResetMemory(device, depth));
    }
    return status;
}

void TRcDigitizerCntrlStd::SetAcqStopBit() {}

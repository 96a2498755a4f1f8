#include "TRcDigitizerCntrlDual1GsADC.h"

#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcADCDual_PN59653.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTOR366.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t DualNominalCode = 128;
constexpr int32_t DualNominalDelay = 16;
constexpr uint32_t DualUncalibratedDelay = 0x1F;
constexpr uint32_t DualDataReadyBits = 0x260000;
constexpr TRcDescBoardA::Combination DualOwnChipCombination = 14;
constexpr TRcDescBoardA::Combination DualSharedTorCombination = 11;
constexpr int32_t DualDirectFenOutput = 5;

uint32_t WithByte(uint32_t word, int32_t shift, int32_t code)
{
    return (word & ~(0xFFu << shift)) | (static_cast<uint32_t>(code) & 0xFF) << shift;
}

} // namespace

TRcDigitizerCntrlDual1GsADC::TRcDigitizerCntrlDual1GsADC(const TRcDesc& desc, const TRcChanDesc& chanDesc,
                                                         const TRcCalAdcMap& adcMap,
                                                         const TRcCalDelayMap& delayMap, HW_Control* control,
                                                         int32_t digitizerIndex, TRcDigitizerCntrlA* partner)
    : TRcDigitizerCntrlA(desc, chanDesc, digitizerIndex), m_adcMap(&adcMap), m_delayMap(&delayMap),
      m_nbrAdcs(std::clamp(desc.GetNbrOfADCsPerChannel(), 0, MaxAdcs)),
      m_nbrTors(desc.GetChanCombination() == DualSharedTorCombination && digitizerIndex % 2 != 0 ? 0
                                                                                                 : m_nbrAdcs),
      m_partner(partner)
{
    if (digitizerIndex % 2 == 0) {
        const int32_t base = ChipBase + ChipStride * (digitizerIndex / 2);
        for (const ChipRegister reg :
             {ChipControl, ChipGainDac, ChipOffsetDac, ChipGainCompensation, ChipSettlingAdjustment,
              ChipTestability, ChipBuiltInTest, ChipDataReadyAndDelayDac}) {
            char name[100];
            std::snprintf(name, sizeof name, s_chipRegisters[reg].name, static_cast<long>(digitizerIndex),
                          static_cast<long>(digitizerIndex + 1));
            m_chip[reg] = std::make_unique<HW_Reg32BitWO>(control, name, base + s_chipRegisters[reg].offset);
        }
    }
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        m_tors[static_cast<size_t>(slot)] = std::make_unique<TRcTOR366>(desc, control, digitizerIndex, slot,
                                                                        slot + digitizerIndex * m_nbrTors);
    }
}

TRcDigitizerCntrlDual1GsADC::~TRcDigitizerCntrlDual1GsADC() = default;

TRcDigitizerCntrlDual1GsADC* TRcDigitizerCntrlDual1GsADC::Partner() const
{
    return dynamic_cast<TRcDigitizerCntrlDual1GsADC*>(m_partner);
}

void TRcDigitizerCntrlDual1GsADC::AddToLoadLists(HW_Control* control)
{
    if (OwnsChip()) {
        for (const std::unique_ptr<HW_Reg32BitWO>& reg : m_chip) {
            control->AddToList(reg.get(), "FullSetup");
        }
    }
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        m_tors[static_cast<size_t>(slot)]->AddToLoadLists(control);
    }
}

uint32_t TRcDigitizerCntrlDual1GsADC::DelayCode(int32_t delay)
{
    const int64_t distance = static_cast<int64_t>(DualNominalDelay) - delay;
    const auto magnitude = static_cast<uint32_t>(std::min<int64_t>(std::llabs(distance), 15));
    return magnitude + (delay <= DualNominalDelay ? 0x10 : 0);
}

void TRcDigitizerCntrlDual1GsADC::Set(ChipRegister reg, uint32_t value)
{
    m_chip[reg]->SetVal(value);
}

DDrSettlingTime TRcDigitizerCntrlDual1GsADC::ConfigureForNewSetup(
    const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcTbSetup& tb, const TRcBoardConfA& conf,
    const TRcCalibratorA* calibrator, const TRcZkbusSetup&, const TRcTriggerSetup&, const TRcAcqSetup& acq,
    const TRcBoardDelay& delay)
{
    m_currentPath = luv.GetPath();
    TRcDigitizerCntrlA* holder = GetDesc().GetChanCombination() == DualOwnChipCombination ? this : m_partner;
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        SetADCRegister(adc + GetIndex() * m_nbrAdcs, holder, channel, luv, tb, conf, calibrator);
    }
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        m_tors[static_cast<size_t>(slot)]->ConfigureForNewSetup(channel, luv, tb, conf, acq, delay);
    }
    return DDrSettlingTime();
}

void TRcDigitizerCntrlDual1GsADC::SetADCRegister(int32_t adc, TRcDigitizerCntrlA* holder,
                                                 const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                                 const TRcTbSetup&, const TRcBoardConfA& conf,
                                                 const TRcCalibratorA*)
{
    const double rate = conf.GetADCSampleRate();
    const TRcCalibratorOffsetRelAndGain* entry = m_adcMap->Get(TRcCalAdcIndex(
        channel.GetMultiInput(), channel.GetCalImpIndex(), luv.GetPath(), channel.GetBandWidthLimit(),
        channel.GetFullScale(UTlVar::Status::Coherent), conf.GetDelayCase()));
    const int32_t gain = entry != nullptr ? entry->GetADCGain(adc, rate) : DualNominalCode;
    const int32_t offset = entry != nullptr ? entry->GetADCRelativeOffset(adc, rate) : DualNominalCode;
    if (adc % 2 == 0) {
        if (OwnsChip()) {
            CodeEvenConverter(adc, gain, offset, luv, conf);
        }
        return;
    }
    // The first digitizer owns the chip: without a partner it codes its odd
    // converter itself.
    auto* owner = dynamic_cast<TRcDigitizerCntrlDual1GsADC*>(holder != nullptr ? holder : this);
    if (owner != nullptr && owner->OwnsChip()) {
        owner->CodeOddHalf(gain, offset);
    }
}

void TRcDigitizerCntrlDual1GsADC::CodeOddHalf(int32_t gain, int32_t offset)
{
    m_gainWord = WithByte(m_gainWord, 16, gain);
    Set(ChipGainDac, m_gainWord);
    m_offsetWord = WithByte(m_offsetWord, 16, static_cast<int32_t>(TRcADCDual_PN59653::OffsetByte(offset)));
    Set(ChipOffsetDac, m_offsetWord);
}

void TRcDigitizerCntrlDual1GsADC::CodeEvenConverter(int32_t adc, int32_t gain, int32_t offset,
                                                    const TRcLUVSetup& luv, const TRcBoardConfA& conf)
{
    uint32_t pathCode = 0;
    if (GetDesc().GetChanCombination() != DualOwnChipCombination) {
        pathCode = luv.GetPath() == 0 ? 3 : luv.GetPath() == 1 ? 2 : 0;
    }
    uint32_t control = pathCode << 20 | 1u << 18;
    if (conf.GetFenOutputMode() != DualDirectFenOutput) {
        control |= 1u << 23;
    }
    Set(ChipControl, control);
    Set(ChipTestability, 0);
    Set(ChipBuiltInTest, 0);
    Set(ChipSettlingAdjustment, ChipSettlingAdjustmentValue);
    const TRcCalibratorDelay* delayEntry =
        m_delayMap->Get(TRcCalDelayIndex(luv.GetPath(), conf.GetDelayCase()));
    const uint32_t delayCode = delayEntry != nullptr
                                   ? DelayCode(delayEntry->GetCorrDelay(adc, conf.GetADCSampleRate()))
                                   : DualUncalibratedDelay;
    Set(ChipDataReadyAndDelayDac, (delayCode & 0x1F) << 22 | DualDataReadyBits);
    m_offsetWord = WithByte(m_offsetWord, 24, static_cast<int32_t>(TRcADCDual_PN59653::OffsetByte(offset)));
    Set(ChipOffsetDac, m_offsetWord);
    m_gainWord = WithByte(m_gainWord, 24, gain);
    Set(ChipGainDac, m_gainWord);
    Set(ChipGainCompensation, ChipGainCompensationValue);
}

DDrStatus TRcDigitizerCntrlDual1GsADC::AcqLock()
{
    return m_nbrTors > 0 ? m_tors[0]->AcqLock() : DDrStatus();
}

DDrStatus TRcDigitizerCntrlDual1GsADC::AcqUnlock()
{
    return m_nbrTors > 0 ? m_tors[0]->AcqUnlock() : DDrStatus();
}

bool TRcDigitizerCntrlDual1GsADC::AcqIsLocked()
{
    if (m_nbrTors > 0) {
        return m_tors[0]->AcqIsLocked();
    }
    return m_partner != nullptr && m_partner->AcqIsLocked();
}

int32_t TRcDigitizerCntrlDual1GsADC::ConfigureForReset(const TRcBaseCntrl::ResetType&)
{
    return 0;
}

int32_t TRcDigitizerCntrlDual1GsADC::ConfigureForSetupReload()
{
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        m_tors[static_cast<size_t>(slot)]->ConfigureForSetupReload();
    }
    return 0;
}

void TRcDigitizerCntrlDual1GsADC::ForcedTriggerSet()
{
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        m_tors[static_cast<size_t>(slot)]->ForcedTriggerSet();
    }
}

DDrStatus TRcDigitizerCntrlDual1GsADC::ReadDescStd(int32_t segment, bool absolute,
                                                   const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                   int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                   int32_t* timeStampHi)
{
    if (m_nbrTors < 1) {
        return DDrStatus();
    }
    return m_tors[0]->ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                                  timeStampHi);
}

int32_t TRcDigitizerCntrlDual1GsADC::GetDataSourcePattern()
{
    if (m_nbrTors < 1) {
        return m_partner != nullptr ? m_partner->GetDataSourcePattern() : 0;
    }
    uint32_t pattern = 0;
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        const int32_t bit = m_nbrTors * GetIndex() + slot;
        pattern |= bit < 32 ? 1u << bit : 0;
    }
    return static_cast<int32_t>(pattern);
}

int32_t TRcDigitizerCntrlDual1GsADC::GetFormattedPortAddress()
{
    return m_nbrTors < 1 ? -1 : m_tors[0]->GetFormattedPortAddress();
}

int32_t TRcDigitizerCntrlDual1GsADC::GetTORCtrl(int32_t index)
{
    return m_nbrTors < 1 ? -1 : static_cast<int32_t>(m_tors[0]->GetTORCtrl(index));
}

DDrStatus TRcDigitizerCntrlDual1GsADC::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                                   const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                   int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                   int32_t* timeStampHi)
{
    if (m_nbrTors < 1) {
        return DDrStatus();
    }
    return m_tors[0]->ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                                  timeStampHi);
}

DDrStatus TRcDigitizerCntrlDual1GsADC::InternalDeviceIO(const DDrLogicDevId&, int32_t registerId,
                                                        uint32_t count, int32_t* data, int32_t readWrite,
                                                        int32_t modifier)
{
    if (m_nbrTors < 1) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tors[0]->InternalDeviceIO(registerId, count, data, readWrite, modifier);
}

int32_t TRcDigitizerCntrlDual1GsADC::NbrBytesInSegmentImage(int32_t segments) const
{
    if (m_nbrTors < 1) {
        return m_partner != nullptr ? m_partner->NbrBytesInSegmentImage(segments) : -1;
    }
    return m_tors[0]->NbrBytesInSegmentImage(segments);
}

int32_t TRcDigitizerCntrlDual1GsADC::PrepareForDataReadout(const TRcBoardReadOptions& options,
                                                           uint32_t firstSegment, int64_t firstSample,
                                                           MvReadType, MvReadDataMode)
{
    const auto segment = static_cast<int32_t>(firstSegment);
    if (GetDesc().GetChanCombination() == DualSharedTorCombination) {
        // The pair's converters share the even digitizer's controller, each
        // reading its half of the interleaved data.
        if (m_nbrTors > 0) {
            return m_tors[0]->PrepareForDataReadout(options, segment, firstSample,
                                                    m_currentPath == 0 ? 1 : 0);
        }
        TRcDigitizerCntrlDual1GsADC* partner = Partner();
        if (partner == nullptr || partner->m_nbrTors < 1) {
            return 0;
        }
        return partner->m_tors[0]->PrepareForDataReadout(options, segment, firstSample,
                                                         m_currentPath == 0 ? 2 : 0);
    }
    int32_t first = 0;
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        const int32_t offset =
            m_tors[static_cast<size_t>(slot)]->PrepareForDataReadout(options, segment, firstSample, 0);
        if (slot == 0) {
            first = offset;
        }
    }
    return first;
}

int32_t TRcDigitizerCntrlDual1GsADC::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return m_nbrTors < 1 ? -1 : m_tors[0]->ReadNbrAcquiredSegments(force, adjustDown);
}

int32_t TRcDigitizerCntrlDual1GsADC::ReadTDCValue(int32_t segment)
{
    return m_nbrTors < 1 ? -1 : m_tors[0]->ReadTDCValue(segment);
}

DDrStatus TRcDigitizerCntrlDual1GsADC::ResetMemory(DDrDevice* device, int32_t depth)
{
    DDrStatus status;
    for (int32_t slot = 0; slot < m_nbrTors; ++slot) {
        status.KeepWorse(m_tors[static_cast<size_t>(slot)]->ResetMemory(device, depth));
    }
    return status;
}

void TRcDigitizerCntrlDual1GsADC::SetAcqStopBit() {}

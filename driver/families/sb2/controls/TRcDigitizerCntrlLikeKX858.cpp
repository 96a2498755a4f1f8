#include "TRcDigitizerCntrlLikeKX858.h"

#include "DDrLogicDevId.h"
#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcBoardZkbus2.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcCalibratorSampEffFir.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTOR866.h"
#include "UTlFunc.h"

#include <cstdio>

namespace {

constexpr int32_t EvenOffsetShift = 16;
constexpr int32_t OddOffsetShift = 24;
constexpr uint32_t OffsetByte = 0xFF;

std::unique_ptr<HW_Reg32BitWO> MakeDac(HW_Control* control, int32_t address, const char* format, long first,
                                       long second)
{
    char name[100];
    std::snprintf(name, sizeof name, format, first, second);
    return std::make_unique<HW_Reg32BitWO>(control, name, address);
}

} // namespace

TRcDigitizerCntrlLikeKX858::TRcDigitizerCntrlLikeKX858(TRcBoardZkbus2* board, const UTlIniFile& ini,
                                                       const TRcDesc& desc, const TRcChanDesc& chanDesc,
                                                       TRcBaseCntrl* baseCntrl, TRcCalAdcMap& adcMap,
                                                       const TRcCalibratorSampEffFir& sampEff,
                                                       HW_Control* control, int32_t index)
    : TRcDigitizerCntrlA(desc, chanDesc, index), m_control(control), m_adcMap(adcMap), m_sampEff(sampEff)
{
    const long d = index;
    if (desc.GetHasLUV361()) {
        m_gainDac = MakeDac(control, GainDacBase + DacStride * index, "ADC%1ld Gain DAC", d, 0);
        if (index % 2 == 0) {
            m_ownedOffsetDac =
                MakeDac(control, SharedOffsetDacBase + 4 * (index / 2), "ADC%1ld+%1ld Offset DAC", d, d + 1);
            m_offsetDac = m_ownedOffsetDac.get();
        } else if (board != nullptr) {
            const auto* even = dynamic_cast<const TRcDigitizerCntrlLikeKX858*>(board->GetDigCntrl(index - 1));
            m_offsetDac = even != nullptr ? even->m_offsetDac : nullptr;
        }
    } else {
        m_gainDac = MakeDac(control, GainDacBase + DacStride * index, "Ch%1ld Digitizer%1ld Gain DAC", d, d);
        m_ownedOffsetDac =
            MakeDac(control, PlainOffsetDacBase + DacStride * index, "Ch%1ld Digitizer%1ld Offset DAC", d, d);
        m_offsetDac = m_ownedOffsetDac.get();
    }
    m_tor = std::make_unique<TRcTOR866>(*board->GetAttrList(), ini, desc, control, baseCntrl, index, index,
                                        false);
}

TRcDigitizerCntrlLikeKX858::~TRcDigitizerCntrlLikeKX858()
{
    m_gainDac.reset();
    m_ownedOffsetDac.reset();
    m_tor.reset();
}

bool TRcDigitizerCntrlLikeKX858::SharesOffsetDac() const
{
    return m_ownedOffsetDac == nullptr;
}

void TRcDigitizerCntrlLikeKX858::AddToLoadLists(HW_Control* control)
{
    control->AddToList(m_gainDac.get(), "FullSetup");
    if (m_ownedOffsetDac) {
        control->AddToList(m_ownedOffsetDac.get(), "FullSetup");
    }
    m_tor->AddToDigLoadLists(control);
}

DDrStatus TRcDigitizerCntrlLikeKX858::AcqLock()
{
    return m_tor->AcqLock();
}

DDrStatus TRcDigitizerCntrlLikeKX858::AcqUnlock()
{
    return m_tor->AcqUnlock();
}

bool TRcDigitizerCntrlLikeKX858::AcqIsLocked()
{
    return m_tor->AcqIsLocked();
}

DDrSettlingTime TRcDigitizerCntrlLikeKX858::ConfigureForNewSetup(
    const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcTbSetup& tb, const TRcBoardConfA& conf,
    const TRcCalibratorA*, const TRcZkbusSetup& zkbus, const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
    const TRcBoardDelay& delay)
{
    const double rate = conf.GetADCSampleRate();
    const TRcCalibratorOffsetRelAndGain* entry = m_adcMap.Get(TRcCalAdcIndex(
        channel.GetMultiInput(), channel.GetCalImpIndex(), luv.GetPath(), channel.GetBandWidthLimit(),
        channel.GetFullScale(UTlVar::Status::Coherent), conf.GetDelayCase()));
    const int32_t index = GetIndex();
    const int32_t gain = entry != nullptr ? entry->GetADCGain(index, rate) : NominalCode;
    m_gainDac->SetVal(static_cast<uint32_t>(gain) << GainShift);
    if (m_offsetDac != nullptr) {
        const int32_t offset = entry != nullptr ? entry->GetADCRelativeOffset(index, rate) : NominalCode;
        const int32_t shift = index % 2 != 0 ? OddOffsetShift : EvenOffsetShift;
        const uint32_t kept = m_offsetDac->RequestedVal() & ~(OffsetByte << shift);
        m_offsetDac->SetVal(kept | (static_cast<uint32_t>(offset) & OffsetByte) << shift);
    }
    m_tor->SetFirCoef(m_sampEff.GetCorrADCSampEff(luv.GetPath(), index, rate));
    m_tor->ConfigureForNewSetup(channel, luv, zkbus, tb, conf, trigger, acq, delay);
    return DDrSettlingTime();
}

int32_t TRcDigitizerCntrlLikeKX858::ConfigureForReset(const TRcBaseCntrl::ResetType& type)
{
    m_tor->ConfigureForReset(type);
    return 0;
}

DDrSettlingTime TRcDigitizerCntrlLikeKX858::ConfigureForInit(HW_ListExec& list)
{
    return m_tor->ConfigureForInit(list);
}

int32_t TRcDigitizerCntrlLikeKX858::ConfigureForSetupReload()
{
    m_tor->ConfigureForSetupReload();
    return 0;
}

void TRcDigitizerCntrlLikeKX858::ForcedTriggerSet()
{
    m_tor->ForcedTriggerSet();
}

DDrStatus TRcDigitizerCntrlLikeKX858::ReadDescStd(int32_t segment, bool absolute,
                                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                  int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                  int32_t* timeStampHi)
{
    return m_tor->ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                              timeStampHi);
}

int32_t TRcDigitizerCntrlLikeKX858::GetDataSourcePattern()
{
    return 1 << GetIndex();
}

int32_t TRcDigitizerCntrlLikeKX858::GetFormattedPortAddress()
{
    return static_cast<int32_t>(m_tor->GetFormattedPortAddress());
}

int32_t TRcDigitizerCntrlLikeKX858::GetTORCtrl(int32_t)
{
    return 0;
}

DDrStatus TRcDigitizerCntrlLikeKX858::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                  int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                  int32_t* timeStampHi)
{
    return m_tor->ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                              timeStampHi);
}

DDrStatus TRcDigitizerCntrlLikeKX858::GoToNextBank()
{
    return m_tor->GoToNextBank();
}

DDrStatus TRcDigitizerCntrlLikeKX858::InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId,
                                                       uint32_t count, int32_t* data, int32_t readWrite,
                                                       int32_t modifier)
{
    if (device.m_device != GetIndex()) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return m_tor->InternalDeviceIO(registerId, count, reinterpret_cast<uint32_t*>(data), readWrite, modifier);
}

int32_t TRcDigitizerCntrlLikeKX858::NbrBytesInSegmentImage(int32_t segments) const
{
    return UTlFunc::Clip_u64Tos32(m_tor->NbrBytesInSegmentImage(segments));
}

int32_t TRcDigitizerCntrlLikeKX858::PrepareForDataReadout(const TRcBoardReadOptions& options,
                                                          uint32_t firstSegment, int64_t firstSample,
                                                          MvReadType readType, MvReadDataMode readMode)
{
    const int32_t lead =
        m_tor->PrepareForDataReadout(options, firstSegment, firstSample, readType, readMode, 0);
    m_control->XListExe(nullptr, true);
    m_readoutStatus = m_tor->GetReadoutStatus();
    m_readoutStatus.KeepWorse(m_control->XListStatus());
    return lead;
}

DDrStatus TRcDigitizerCntrlLikeKX858::GetReadoutStatus() const
{
    return m_readoutStatus;
}

int32_t TRcDigitizerCntrlLikeKX858::EndDataReadout()
{
    return m_tor->EndDataReadout();
}

int32_t TRcDigitizerCntrlLikeKX858::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return static_cast<int32_t>(m_tor->ReadNbrAcquiredSegments(force, adjustDown));
}

int32_t TRcDigitizerCntrlLikeKX858::ReadTDCValue(int32_t segment)
{
    return static_cast<int32_t>(m_tor->ReadTDCValue(segment));
}

DDrStatus TRcDigitizerCntrlLikeKX858::ResetMemory(DDrDevice* device, int32_t depth)
{
    return m_tor->ResetMemory(device, depth > 0 ? static_cast<uint64_t>(depth) : 0);
}

DDrStatus TRcDigitizerCntrlLikeKX858::ResetTimeStamps()
{
    return m_tor->ResetTimeStamps();
}

void TRcDigitizerCntrlLikeKX858::SetDMA64Bits(bool enable, bool first, bool second)
{
    m_tor->SetDMA64Bits(enable, first, second);
}

void TRcDigitizerCntrlLikeKX858::SetAcqStopBit()
{
    m_tor->SetAcqStopBit();
}

DDrStatus TRcDigitizerCntrlLikeKX858::WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t)
{
    return m_tor->WriteLookUpTable(table);
}

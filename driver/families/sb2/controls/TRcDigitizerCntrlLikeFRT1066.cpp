#include "TRcDigitizerCntrlLikeFRT1066.h"

#include "MvStatusCodes.h"
#include "TRcDesc.h"
#include "TRcTOR866.h"
#include "UTlFunc.h"

#include <algorithm>

namespace {

// A descriptor of fewer than two digitizer channels makes every channel
// its own half.
int32_t HalfOf(const TRcDesc& desc)
{
    return std::max(desc.GetNbrOfDigChannels() / 2, 1);
}

} // namespace

TRcDigitizerCntrlLikeFRT1066::TRcDigitizerCntrlLikeFRT1066(UTlAttrList& attrList, const UTlIniFile& ini,
                                                           const TRcDesc& desc, const TRcChanDesc& chanDesc,
                                                           TRcBaseCntrl* baseCntrl, HW_Control* control,
                                                           int32_t index, TRcDigitizerCntrlA*)
    : TRcDigitizerCntrlA(desc, chanDesc, index), m_leading(index % HalfOf(desc) == 0)
{
    if (m_leading) {
        m_owned = std::make_unique<TRcTOR866>(attrList, ini, desc, control, baseCntrl, index,
                                              index / HalfOf(desc), false);
        m_tor = m_owned.get();
    }
}

TRcDigitizerCntrlLikeFRT1066::~TRcDigitizerCntrlLikeFRT1066() = default;

int32_t TRcDigitizerCntrlLikeFRT1066::GetHalfSize() const
{
    return HalfOf(GetDesc());
}

bool TRcDigitizerCntrlLikeFRT1066::IsLeading() const
{
    return m_leading;
}

void TRcDigitizerCntrlLikeFRT1066::SetMac(TRcTOR866* tor)
{
    if (!m_leading) {
        m_tor = tor;
    }
}

void TRcDigitizerCntrlLikeFRT1066::AddToLoadLists(HW_Control* control)
{
    if (m_leading) {
        m_tor->AddToDigLoadLists(control);
    }
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::AcqLock()
{
    return m_leading ? m_tor->AcqLock() : DDrStatus();
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::AcqUnlock()
{
    return m_leading ? m_tor->AcqUnlock() : DDrStatus();
}

bool TRcDigitizerCntrlLikeFRT1066::AcqIsLocked()
{
    return m_leading && m_tor->AcqIsLocked();
}

DDrSettlingTime TRcDigitizerCntrlLikeFRT1066::ConfigureForNewSetup(
    const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcTbSetup& tb, const TRcBoardConfA& conf,
    const TRcCalibratorA*, const TRcZkbusSetup& zkbus, const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
    const TRcBoardDelay& delay)
{
    if (m_leading) {
        m_tor->ConfigureForNewSetup(channel, luv, zkbus, tb, conf, trigger, acq, delay);
    }
    return DDrSettlingTime();
}

int32_t TRcDigitizerCntrlLikeFRT1066::ConfigureForReset(const TRcBaseCntrl::ResetType& type)
{
    if (m_leading) {
        m_tor->ConfigureForReset(type);
    }
    return 0;
}

DDrSettlingTime TRcDigitizerCntrlLikeFRT1066::ConfigureForInit(HW_ListExec& list)
{
    return m_leading ? m_tor->ConfigureForInit(list) : DDrSettlingTime();
}

int32_t TRcDigitizerCntrlLikeFRT1066::ConfigureForSetupReload()
{
    if (m_leading) {
        m_tor->ConfigureForSetupReload();
    }
    return 0;
}

void TRcDigitizerCntrlLikeFRT1066::ForcedTriggerSet()
{
    if (HasTor()) {
        m_tor->ForcedTriggerSet();
    }
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::ReadDescStd(int32_t segment, bool absolute,
                                                    const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                    int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                    int32_t* timeStampHi)
{
    return HasTor() ? m_tor->ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction,
                                         timeStampLo, timeStampHi)
                    : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

int32_t TRcDigitizerCntrlLikeFRT1066::GetDataSourcePattern()
{
    return 1 << (GetIndex() / 2);
}

int32_t TRcDigitizerCntrlLikeFRT1066::GetFormattedPortAddress()
{
    return HasTor() ? static_cast<int32_t>(m_tor->GetFormattedPortAddress()) : 0;
}

int32_t TRcDigitizerCntrlLikeFRT1066::GetTORCtrl(int32_t)
{
    return -1;
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                                    const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                    int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                    int32_t* timeStampHi)
{
    return HasTor() ? m_tor->ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction,
                                         timeStampLo, timeStampHi)
                    : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::GoToNextBank()
{
    DDrStatus status;
    if (HasTor()) {
        status.KeepWorse(m_tor->GoToNextBank());
    }
    return status;
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::InternalDeviceIO(const DDrLogicDevId&, int32_t registerId,
                                                         uint32_t count, int32_t* data, int32_t readWrite,
                                                         int32_t modifier)
{
    return HasTor() ? m_tor->InternalDeviceIO(registerId, count, reinterpret_cast<uint32_t*>(data), readWrite,
                                              modifier)
                    : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

int32_t TRcDigitizerCntrlLikeFRT1066::NbrBytesInSegmentImage(int32_t segments) const
{
    return HasTor() ? UTlFunc::Clip_u64Tos32(m_tor->NbrBytesInSegmentImage(segments)) : 0;
}

int32_t TRcDigitizerCntrlLikeFRT1066::PrepareForDataReadout(const TRcBoardReadOptions& options,
                                                            uint32_t firstSegment, int64_t firstSample,
                                                            MvReadType readType, MvReadDataMode readMode)
{
    return HasTor() ? m_tor->PrepareForDataReadout(options, firstSegment, firstSample, readType, readMode, 0)
                    : 0;
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::GetReadoutStatus() const
{
    return HasTor() ? m_tor->GetReadoutStatus() : DDrStatus();
}

int32_t TRcDigitizerCntrlLikeFRT1066::EndDataReadout()
{
    return HasTor() ? m_tor->EndDataReadout() : 0;
}

int32_t TRcDigitizerCntrlLikeFRT1066::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return HasTor() ? static_cast<int32_t>(m_tor->ReadNbrAcquiredSegments(force, adjustDown)) : 0;
}

int32_t TRcDigitizerCntrlLikeFRT1066::ReadTDCValue(int32_t segment)
{
    return HasTor() ? static_cast<int32_t>(m_tor->ReadTDCValue(segment)) : 0;
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::ResetMemory(DDrDevice* device, int32_t depth)
{
    return HasTor() ? m_tor->ResetMemory(device, depth > 0 ? static_cast<uint64_t>(depth) : 0)
                    : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcDigitizerCntrlLikeFRT1066::ResetTimeStamps()
{
    return HasTor() ? m_tor->ResetTimeStamps() : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

void TRcDigitizerCntrlLikeFRT1066::SetDMA64Bits(bool enable, bool first, bool second)
{
    if (HasTor()) {
        m_tor->SetDMA64Bits(enable, first, second);
    }
}

void TRcDigitizerCntrlLikeFRT1066::SetAcqStopBit() {}

DDrStatus TRcDigitizerCntrlLikeFRT1066::WriteLookUpTableInTOR(const TRcTOR866LookUpTable&, int32_t)
{
    return DDrStatus();
}

#include "TRcDigitizerCntrlLikeKV3966.h"

#include "DDrIOCtl.h"
#include "GEnTOR866Cntrl.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTOR866.h"
#include "UTlFunc.h"

#include <algorithm>

namespace {

// The generator's fixed programme of the first controller, in its order.
struct GenWrite
{
    TRcTOR866::Register reg;
    uint32_t value;
};

constexpr TRcTOR866::Register RegisterAt(int32_t index)
{
    return static_cast<TRcTOR866::Register>(index * 4);
}

constexpr int32_t APortClockPlusIndex = 3;
constexpr int32_t APortClockMinusIndex = 4;
constexpr int32_t APortClockPlusMinusIndex = 5;

constexpr GenWrite GenSetupProgramme[] = {
    {RegisterAt(APortClockPlusIndex), 0x1EF2FF2},
    {RegisterAt(APortClockMinusIndex), 0x12F12003},
    {RegisterAt(APortClockPlusMinusIndex), 0x1000FF},
    {TRcTOR866::ABPortPowerEnable, 0x1001F},
    {TRcTOR866::ABPortSetting, 0x5C03802},
    {TRcTOR866::ABPortExtrSparsing, 0},
    {TRcTOR866::CPortReadFormat, 0x40FF0004},
    {TRcTOR866::MemReadStartAddr, 0},
    {TRcTOR866::MemWriteStartAddr, 0},
    {TRcTOR866::DescFirstAddrAcq, 0x3FFE0},
    {TRcTOR866::SegmentDepth, 69},
    {TRcTOR866::SegReadCurDepth, 69},
    {TRcTOR866::SegWriteCurDepth, 69},
    {TRcTOR866::SegmentNumber, 0},
    {TRcTOR866::SegReadCurNumber, 0},
    {TRcTOR866::SegWriteCurNumber, 0},
    {TRcTOR866::PreTrigCounter, 4},
    {TRcTOR866::PostTrigCounter, 67},
    {TRcTOR866::MainControlA, 49},
    {TRcTOR866::MainControlB, 0x400000},
    {TRcTOR866::DPortClockTiming, 0x160808},
    {TRcTOR866::DPortSetting, 0x1000000},
    {TRcTOR866::DPortSetting, 0x2000000},
    {TRcTOR866::DPortSetting, 1070},
};

constexpr MvPath PathZero = 0;
constexpr int32_t FormatPlain = 0;
constexpr int32_t FormatOwnOnPathZero = 1;
constexpr int32_t FormatPartnerOnPathZero = 2;

} // namespace

TRcDigitizerCntrlLikeKV3966::TRcDigitizerCntrlLikeKV3966(TRcBoard* board, const UTlIniFile& ini,
                                                         const TRcDesc& desc, const TRcChanDesc& chanDesc,
                                                         TRcBaseCntrl* baseCntrl, HW_Control* control,
                                                         int32_t index, TRcDigitizerCntrlA* partner)
    : TRcDigitizerCntrlA(desc, chanDesc, index), m_control(control), m_partner(partner)
{
    const int32_t count = desc.GetChanCombination() == CombinationShared && index % 2 != 0
                              ? 0
                              : std::clamp(desc.GetNbrOfADCsPerChannel(), 1, MaxControllers);
    for (int32_t slot = 0; slot < count; ++slot) {
        m_tors[static_cast<size_t>(slot)] = std::make_unique<TRcTOR866>(
            *board->GetAttrList(), ini, desc, control, baseCntrl, index, index, false);
    }
    m_generator =
        std::make_unique<GEnTOR866Cntrl>(desc, control, m_tors[0].get(), chanDesc.GetIntChanNbr(), false);
    m_nbrControllers = count;
}

TRcDigitizerCntrlLikeKV3966::~TRcDigitizerCntrlLikeKV3966()
{
    m_generator.reset();
    for (auto& tor : m_tors) {
        tor.reset();
    }
}

TRcDigitizerCntrlLikeKV3966* TRcDigitizerCntrlLikeKV3966::Partner() const
{
    return dynamic_cast<TRcDigitizerCntrlLikeKV3966*>(m_partner);
}

void TRcDigitizerCntrlLikeKV3966::AddToLoadLists(HW_Control* control)
{
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        m_tors[static_cast<size_t>(slot)]->AddToDigLoadLists(control);
    }
}

DDrStatus TRcDigitizerCntrlLikeKV3966::AcqLock()
{
    return m_tors[0] ? m_tors[0]->AcqLock() : DDrStatus();
}

DDrStatus TRcDigitizerCntrlLikeKV3966::AcqUnlock()
{
    return m_tors[0] ? m_tors[0]->AcqUnlock() : DDrStatus();
}

bool TRcDigitizerCntrlLikeKV3966::AcqIsLocked()
{
    return m_tors[0] && m_tors[0]->AcqIsLocked();
}

int32_t TRcDigitizerCntrlLikeKV3966::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup)
{
    return m_generator->ConfigureForGenStart(list, setup).GetCode();
}

DDrSettlingTime TRcDigitizerCntrlLikeKV3966::ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup&,
                                                                  const GEnCommonCntrl&, const GEnCaliber&)
{
    if (list == nullptr || !m_tors[0]) {
        return DDrSettlingTime();
    }
    for (const GenWrite& write : GenSetupProgramme) {
        list->AddCmd(m_tors[0]->Reg(write.reg), DDR_WRITE_DEV, write.value, nullptr, nullptr);
    }
    return DDrSettlingTime();
}

DDrSettlingTime TRcDigitizerCntrlLikeKV3966::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

int32_t TRcDigitizerCntrlLikeKV3966::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

int32_t TRcDigitizerCntrlLikeKV3966::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup)
{
    return m_generator->ConfigureForGenStop(list, setup).GetCode();
}

DDrSettlingTime TRcDigitizerCntrlLikeKV3966::ConfigureForNewSetup(
    const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcTbSetup& tb, const TRcBoardConfA& conf,
    const TRcCalibratorA*, const TRcZkbusSetup& zkbus, const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
    const TRcBoardDelay& delay)
{
    m_currentPath = luv.GetPath();
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        m_tors[static_cast<size_t>(slot)]->ConfigureForNewSetup(channel, luv, zkbus, tb, conf, trigger, acq,
                                                                delay);
    }
    return DDrSettlingTime();
}

int32_t TRcDigitizerCntrlLikeKV3966::ConfigureForReset(const TRcBaseCntrl::ResetType& type)
{
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        m_tors[static_cast<size_t>(slot)]->ConfigureForReset(type);
    }
    return 0;
}

DDrSettlingTime TRcDigitizerCntrlLikeKV3966::ConfigureForInit(HW_ListExec& list)
{
    DDrSettlingTime settling;
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        settling |= m_tors[static_cast<size_t>(slot)]->ConfigureForInit(list);
    }
    return settling;
}

int32_t TRcDigitizerCntrlLikeKV3966::ConfigureForSetupReload()
{
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        m_tors[static_cast<size_t>(slot)]->ConfigureForSetupReload();
    }
    return 0;
}

void TRcDigitizerCntrlLikeKV3966::ForcedTriggerSet()
{
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        m_tors[static_cast<size_t>(slot)]->ForcedTriggerSet();
    }
}

DDrStatus TRcDigitizerCntrlLikeKV3966::ReadDescStd(int32_t segment, bool absolute,
                                                   const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                   int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                   int32_t* timeStampHi)
{
    return m_tors[0] ? m_tors[0]->ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction,
                                              timeStampLo, timeStampHi)
                     : DDrStatus();
}

int32_t TRcDigitizerCntrlLikeKV3966::GetDataSourcePattern()
{
    if (m_nbrControllers < 1) {
        return m_partner != nullptr ? m_partner->GetDataSourcePattern() : 0;
    }
    const int32_t first = GetIndex() * m_nbrControllers;
    return ((1 << m_nbrControllers) - 1) << first;
}

int32_t TRcDigitizerCntrlLikeKV3966::GetFormattedPortAddress()
{
    return m_tors[0] ? static_cast<int32_t>(m_tors[0]->GetFormattedPortAddress()) : -1;
}

int32_t TRcDigitizerCntrlLikeKV3966::GetTORCtrl(int32_t)
{
    return -1;
}

DDrStatus TRcDigitizerCntrlLikeKV3966::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                                   const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                   int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                   int32_t* timeStampHi)
{
    return m_tors[0] ? m_tors[0]->ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction,
                                              timeStampLo, timeStampHi)
                     : DDrStatus();
}

DDrStatus TRcDigitizerCntrlLikeKV3966::GoToNextBank()
{
    return m_tors[0] ? m_tors[0]->GoToNextBank() : DDrStatus();
}

DDrStatus TRcDigitizerCntrlLikeKV3966::InternalDeviceIO(const DDrLogicDevId&, int32_t registerId,
                                                        uint32_t count, int32_t* data, int32_t readWrite,
                                                        int32_t modifier)
{
    if (!m_tors[0]) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tors[0]->InternalDeviceIO(registerId, count, reinterpret_cast<uint32_t*>(data), readWrite,
                                       modifier);
}

int32_t TRcDigitizerCntrlLikeKV3966::NbrBytesInSegmentImage(int32_t segments) const
{
    if (m_tors[0]) {
        return UTlFunc::Clip_u64Tos32(m_tors[0]->NbrBytesInSegmentImage(segments));
    }
    return m_partner != nullptr ? m_partner->NbrBytesInSegmentImage(segments) : 0;
}

int32_t TRcDigitizerCntrlLikeKV3966::Prepare(TRcTOR866& tor, const TRcBoardReadOptions& options,
                                             uint32_t firstSegment, int64_t firstSample, MvReadType readType,
                                             MvReadDataMode readMode, int32_t format)
{
    const int32_t lead =
        tor.PrepareForDataReadout(options, firstSegment, firstSample, readType, readMode, format);
    m_control->XListExe(nullptr, true);
    m_readoutStatus.KeepWorse(tor.GetReadoutStatus());
    m_readoutStatus.KeepWorse(m_control->XListStatus());
    return lead;
}

int32_t TRcDigitizerCntrlLikeKV3966::PrepareForDataReadout(const TRcBoardReadOptions& options,
                                                           uint32_t firstSegment, int64_t firstSample,
                                                           MvReadType readType, MvReadDataMode readMode)
{
    m_readoutStatus = DDrStatus();
    if (GetDesc().GetChanCombination() == CombinationShared) {
        if (m_tors[0]) {
            return m_currentPath != PathZero ? 0
                                             : Prepare(*m_tors[0], options, firstSegment, firstSample,
                                                       readType, readMode, FormatOwnOnPathZero);
        }
        TRcDigitizerCntrlLikeKV3966* partner = Partner();
        if (partner == nullptr || partner->GetTor866Nb1() == nullptr) {
            return 0;
        }
        return Prepare(*partner->GetTor866Nb1(), options, firstSegment, firstSample, readType, readMode,
                       m_currentPath != PathZero ? FormatPlain : FormatPartnerOnPathZero);
    }
    int32_t first = 0;
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        const int32_t lead = Prepare(*m_tors[static_cast<size_t>(slot)], options, firstSegment, firstSample,
                                     readType, readMode, FormatPlain);
        if (slot == 0) {
            first = lead;
        }
    }
    return first;
}

DDrStatus TRcDigitizerCntrlLikeKV3966::GetReadoutStatus() const
{
    return m_readoutStatus;
}

int32_t TRcDigitizerCntrlLikeKV3966::EndDataReadout()
{
    DDrStatus status;
    if (m_currentPath != PathZero) {
        if (m_nbrControllers == 1) {
            status.KeepWorse(DDrStatus(m_tors[0]->EndDataReadout()));
        }
    } else if (m_tors[0]) {
        status.KeepWorse(DDrStatus(m_tors[0]->EndDataReadout()));
    } else if (m_partner != nullptr) {
        status.KeepWorse(DDrStatus(m_partner->EndDataReadout()));
    }
    return status.GetCode();
}

int32_t TRcDigitizerCntrlLikeKV3966::ReadNbrAcquiredSegments(bool force, bool adjustDown)
{
    return m_tors[0] ? static_cast<int32_t>(m_tors[0]->ReadNbrAcquiredSegments(force, adjustDown)) : -1;
}

int32_t TRcDigitizerCntrlLikeKV3966::ReadTDCValue(int32_t segment)
{
    return m_tors[0] ? static_cast<int32_t>(m_tors[0]->ReadTDCValue(segment)) : -1;
}

DDrStatus TRcDigitizerCntrlLikeKV3966::ResetMemory(DDrDevice* device, int32_t depth)
{
    DDrStatus status;
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        status.KeepWorse(m_tors[static_cast<size_t>(slot)]->ResetMemory(
            device, depth > 0 ? static_cast<uint64_t>(depth) : 0));
    }
    return status;
}

DDrStatus TRcDigitizerCntrlLikeKV3966::ResetTimeStamps()
{
    DDrStatus status;
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        status.KeepWorse(m_tors[static_cast<size_t>(slot)]->ResetTimeStamps());
    }
    return status;
}

void TRcDigitizerCntrlLikeKV3966::SetDMA64Bits(bool enable, bool first, bool second)
{
    for (int32_t slot = 0; slot < m_nbrControllers; ++slot) {
        m_tors[static_cast<size_t>(slot)]->SetDMA64Bits(enable, first, second);
    }
}

void TRcDigitizerCntrlLikeKV3966::SetAcqStopBit() {}

DDrStatus TRcDigitizerCntrlLikeKV3966::WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t)
{
    return m_tors[0] ? m_tors[0]->WriteLookUpTable(table) : DDrStatus();
}

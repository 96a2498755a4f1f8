#include "TRcZkbusSetup.h"

#include "DDrStatus.h"
#include "TRcDescBoardA.h"
#include "TRcZkbus2ConfigStruct.h"
#include "UTlAttrList.h"

namespace {

// Boards of timebase type 6 and above join through the second bus
// generation, whose clock modes are 4 to 28; the others know the modes 1
// and 2 of the first.
constexpr TRcDescBoardA::Tbase ZkbusSecondGenerationTimebase = 6;
constexpr int32_t ZkbusLastFirstGenerationMode = 2;
constexpr int32_t ZkbusFirstSecondGenerationMode = 4;
constexpr int32_t ZkbusSlaveFen363 = 2;
constexpr int32_t ZkbusFirstSlaveMode = 17;
constexpr uint32_t ZkbusModuleShift = 24;

int32_t ZkbusAttributeNumber(int32_t moduleId)
{
    return static_cast<int32_t>(static_cast<uint32_t>(moduleId) << ZkbusModuleShift);
}

} // namespace

const char* const TRcZkbusSetup::s_clockNames[NbrClockModes] = {
    "ZKBusNotUsed",
    "ClkMasterFen363",
    "ClkSlaveFen363",
    "",
    "NoClkTrigSlaveFromRightFen863_ForAutodetect",
    "NoClkTrigSlaveFromLeftFen863_ForAutodetect",
    "NoClkTrigMasterToLeftFen863_ForAutodetect",
    "NoClkTrigMasterToRightFen863_ForAutodetect",
    "MMr_CKtoL_CKfromItself",
    "MMl_CKtoR_CKfromItself",
    "MMrl_CKtoLandR_CKfromItself",
    "Mel_CKtoR_CKfromR",
    "Mer_CKtoL_CKfromL",
    "Ml_CKtoLandR_CKfromR_propRtoL",
    "Mr_CKtoLandR_CKfromL_propLtoR",
    "Mcl_CKtoLandR_CKfromR",
    "Mcr_CKtoLandR_CKfromL",
    "Sal_CKfromR",
    "Sar_CKfromL",
    "Sbl_CKfromR_propRtoL_propLtoR",
    "Sbr_CKfromL_propRtoL_propLtoR",
    "Scl_CKfromR_propLtoLandR",
    "Scr_CKfromL_propRtoLandR",
    "Sdl_CKfromR_propRtoLandR",
    "Sdr_CKfromL_propLtoLandR",
    "Sel_CKfromR_propRtoL",
    "Ser_CKfromL_propLtoR",
    "Sfl_CKfromR_propRtoR",
    "Sfr_CKfromL_propLtoL",
};

const char* const TRcZkbusSetup::s_triggerNames[NbrTriggerRoles] = {"ZKBusTrigNotUsed", "ZKBUSTrigSlave",
                                                                    "ZKBusTrigMaster"};

TRcZkbusSetup::TRcZkbusSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, int32_t moduleId,
                             const Visibility& visibility)
    : m_attrList(attrList),
      m_ZKBusClock("m_ZKBusClock", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                   ZkbusAttributeNumber(moduleId), "ZKBusClock"),
      m_ZKBusTrigger("m_ZKBusTrigger", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                     ZkbusAttributeNumber(moduleId), "ZKBusTrigger")
{
    const bool autoSyncBus = boardDesc.GetAutoSyncBus();
    const bool secondGeneration = boardDesc.GetTimebaseType() >= ZkbusSecondGenerationTimebase;
    for (int32_t mode = 1; mode < NbrClockModes; ++mode) {
        const bool ofGeneration =
            secondGeneration ? mode >= ZkbusFirstSecondGenerationMode : mode <= ZkbusLastFirstGenerationMode;
        m_clockAvailable[static_cast<std::size_t>(mode)] = autoSyncBus && ofGeneration;
    }
    m_clockAvailable[0] = true;
    m_triggerAvailable = {true, autoSyncBus, autoSyncBus};
    m_ZKBusClock.Init(0, NbrClockModes, false, s_clockNames, m_clockAvailable.data(), nullptr);
    m_ZKBusTrigger.Init(0, NbrTriggerRoles, false, s_triggerNames, m_triggerAvailable.data(), nullptr);
    if (visibility.GetLevel() == Visibility::Publish) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_attrList.AddAttributes(std::array<UTlAttrA*, 2>{&m_ZKBusClock, &m_ZKBusTrigger});
    }
}

TRcZkbusSetup::~TRcZkbusSetup()
{
    m_attrList.RemoveAttribute(&m_ZKBusClock);
    m_attrList.RemoveAttribute(&m_ZKBusTrigger);
}

void TRcZkbusSetup::BackAnnotate()
{
    m_ZKBusClock.BackAnnotate();
    m_ZKBusTrigger.BackAnnotate();
}

void TRcZkbusSetup::SaveSetup()
{
    m_ZKBusClock.SaveParam();
    m_ZKBusTrigger.SaveParam();
}

DDrStatus TRcZkbusSetup::Update()
{
    m_ZKBusClock.Update();
    m_ZKBusTrigger.Update();
    return DDrStatus();
}

// The copied variables would go on using the other setup's availability
// arrays, which may go first: they take this setup's own again.
TRcZkbusSetup& TRcZkbusSetup::Copy(const TRcZkbusSetup& other)
{
    m_clockDelay = other.m_clockDelay;
    m_ZKBusClock.CopyCoherent(other.m_ZKBusClock);
    m_ZKBusTrigger.CopyCoherent(other.m_ZKBusTrigger);
    m_ZKBusClock.SetAvailable(m_clockAvailable.data());
    m_ZKBusTrigger.SetAvailable(m_triggerAvailable.data());
    m_clockInvert = other.m_clockInvert;
    return *this;
}

DDrStatus TRcZkbusSetup::SetZKBusTrigger(const ZKBusTrigger& role)
{
    return m_ZKBusTrigger.Set(role, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcZkbusSetup::SetZKBus2Config(const TRcZkbus2ConfigStruct& config)
{
    m_clockInvert = config.clockInvert;
    m_clockDelay = config.clockDelay;
    return m_ZKBusClock.Set(config.clockMode, UTlAttrA::Consistency::UpdateAttribute);
}

bool TRcZkbusSetup::IsAClockSlave() const
{
    const int32_t mode = m_ZKBusClock.Get();
    return mode == ZkbusSlaveFen363 || mode >= ZkbusFirstSlaveMode;
}

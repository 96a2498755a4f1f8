#include "TRcTriggerSetup.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcDescTrigA.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcTriggerSource.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using SetupConsistency = UTlAttrA::Consistency;

// The module's index in a pattern as its channels give it: five bits, for a
// chain of as many as 20 modules.
constexpr uint32_t SetupModuleMask = 0x1F;
constexpr uint32_t SetupModuleShift = 16;
constexpr uint32_t SetupModuleBits = 0x1F0000;
constexpr uint32_t SetupSecondExternalBit = 0x40000000;
constexpr int32_t SetupHwSecondExternal = 6;
constexpr int32_t SetupHwFirstExternal = 7;
constexpr int32_t SetupClassMaskLow = 0xFFFF;
constexpr int32_t SetupFirstLogicalClass = 3;
constexpr int32_t SetupLastLogicalClass = 6;
constexpr int32_t SetupHoldByEventsBit = 0x2;
constexpr int32_t SetupMaxHoldEvents = 0x7FFFFFFF;
constexpr double SetupMaxTrigDelay = 2e-8;
// The channel descriptors hold trigger delays in units of 10 ps.
constexpr double SetupTrigDelayUnit = 1e-11;
// The delay each crate position adds on the first bus generation, in ns.
constexpr double SetupDelayPerPosition = 0.35;
constexpr double SetupNanosecond = 1e-9;
constexpr MvDelayCase SetupDelayCaseChannelExclusive = 3;
// The trigger types whose first external input goes through a front end
// like a digitizer channel's, with a channel setup of its own.
constexpr TRcDescBoardA::TrigType SetupTrigInputOnChannel = 2;
constexpr TRcDescBoardA::TrigType SetupTrigInputOnChannelToo = 4;
constexpr MvDelayCase SetupDelayCaseWithImpedance = 1;
constexpr TRcZkbusSetup::ZKBusTrigger SetupTrigNotUsed = 0;
constexpr TRcZkbusSetup::ZKBusTrigger SetupTrigSlave = 1;
constexpr TRcZkbusSetup::ZKBusTrigger SetupTrigMaster = 2;

const char* const SetupClassNames[TRcTriggerSetup::NbrClasses] = {"Edge", "TV",  "HoldOff", "OR",
                                                                  "NOR",  "AND", "NAND"};
const char* const SetupHoldTypeNames[TRcTriggerSetup::NbrHoldOffTypes] = {"ByTime", "ByEvents"};

// The front ends that cannot trigger: the high-frequency ones and the
// sampler.
bool SetupFrontEndTriggers(TRcChanDesc::FrontEndType type)
{
    return type != 6 && type != 14 && type != 15 && type != 17 && type != 18;
}

bool SetupStartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

TRcTriggerSetup::TRcTriggerSetup(UTlAttrList& attrList, uint32_t nbrBoards, uint32_t masterIndex,
                                 const TRcDescTrigA& masterTrigDesc, const TRcBoardConfA* masterBoardConf,
                                 const UTlSetupBase::Visibility&)
    : m_trigClass("m_trigClass", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                  "trClass"),
      m_attrList(attrList), m_nbrBoards(std::min(nbrBoards, MaxBoards)), m_masterIndex(masterIndex),
      m_modules(m_nbrBoards), m_intSources(m_nbrBoards), m_extSources(m_nbrBoards),
      m_trigHoldType("m_trigHoldType", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                     MvAttrVisibilityPublic, 0, "trHoldOffType"),
      m_trigHoldByEventsValue("m_trigHoldByEventsValue", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                              MvAttrVisibilityPublic, 0, "trHoldOffEvents"),
      m_sourcesTrigDelay("m_sourcesTrigDelay", MvAttrAccessReadOnly, MvAttrCategoryInternal, 0),
      m_zkbusTrigDelay("m_zkbusTrigDelay", MvAttrAccessReadOnly, MvAttrCategoryInternal, 0),
      m_sourcePattern(this, &TRcTriggerSetup::GetSourcePatternValue, nullptr, "m_sourcePattern",
                      MvAttrAccessReadOnly, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                      "sourcePattern"),
      m_boardConf(masterBoardConf), m_trigDesc(&masterTrigDesc)
{
    const int32_t classes = masterTrigDesc.GetTrigClasses();
    for (int32_t index = 0; index < NbrClasses; ++index) {
        m_classAvailable[static_cast<size_t>(index)] = (classes & (1 << index)) != 0;
    }
    if ((classes & SetupClassMaskLow) == 0) {
        m_classAvailable.fill(false);
        m_classAvailable[0] = true;
    }
    m_trigClass.Init(0, NbrClasses, false, SetupClassNames, m_classAvailable.data(), nullptr);
    const int32_t holdTypes = masterTrigDesc.GetTrigHoldOffTypes();
    m_hasHoldOffByEvents = (holdTypes & SetupHoldByEventsBit) != 0;
    m_holdTypeAvailable = {(holdTypes & 0x1) != 0 || !m_hasHoldOffByEvents, m_hasHoldOffByEvents};
    m_trigHoldType.Init(0, NbrHoldOffTypes, false, SetupHoldTypeNames, m_holdTypeAvailable.data(), nullptr);
    m_trigHoldByEventsValue.Init(0, 0, m_hasHoldOffByEvents ? SetupMaxHoldEvents : 0, 1);
    m_sourcesTrigDelay.Init(0.0, -SetupMaxTrigDelay, SetupMaxTrigDelay);
    m_zkbusTrigDelay.Init(0.0, -SetupMaxTrigDelay, SetupMaxTrigDelay);
}

TRcTriggerSetup::TRcTriggerSetup(UTlAttrList& attrList, const std::vector<Module>& modules,
                                 uint32_t masterIndex, const TRcDescBoardA& masterBoardDesc,
                                 const TRcDescTrigA& masterTrigDesc, const TRcBoardConfA* masterBoardConf,
                                 const TRcTbSetup*, const UTlSetupBase::Visibility& visibility)
    : TRcTriggerSetup(attrList, static_cast<uint32_t>(std::min<size_t>(modules.size(), MaxBoards)),
                      masterIndex, masterTrigDesc, masterBoardConf, visibility)
{
    m_masterBoardDesc = &masterBoardDesc;
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        const Module& module = modules[board];
        m_modules[board] = module;
        for (const TRcChanDesc* channel : module.channels) {
            if (channel != nullptr && SetupFrontEndTriggers(channel->GetFrontEndType())) {
                AddSource(board,
                          std::make_unique<TRcTriggerSource>(
                              attrList, *channel, module.boardId, masterTrigDesc,
                              TRcTriggerSource::TrgTypeInternal, visibility, nullptr),
                          true);
            }
        }
    }
    // The board configuration gets its delay case only when it is prepared,
    // after the instrument's setups are built: the kind follows the trigger
    // type, which also gives the input the channel setup its range comes from.
    const TRcDescBoardA::TrigType trigType = masterBoardDesc.GetTriggerType();
    const bool onChannel = trigType == SetupTrigInputOnChannel || trigType == SetupTrigInputOnChannelToo;
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        const Module& module = modules[board];
        for (int32_t input = 0; input < masterTrigDesc.GetNbrExternalTriggers(); ++input) {
            const TRcChanDesc* channel = input == 0 ? module.firstExternal : module.secondExternal;
            if (channel == nullptr) {
                continue;
            }
            const TRcTriggerSource::TrgType type = input > 0   ? TRcTriggerSource::TrgTypePxiStar
                                                   : onChannel ? TRcTriggerSource::TrgTypeExternalOnChannel
                                                               : TRcTriggerSource::TrgTypeExternal;
            AddSource(board,
                      std::make_unique<TRcTriggerSource>(attrList, *channel, module.boardId, masterTrigDesc,
                                                         type, visibility, nullptr),
                      false);
        }
    }
    m_trigClass.Set(0, SetupConsistency::SetOnly);
    SetTrigSrcPattern(1);
    Publish(visibility);
}

TRcTriggerSetup::~TRcTriggerSetup()
{
    m_attrList.RemoveAttribute(&m_trigClass);
    m_attrList.RemoveAttribute(&m_trigHoldType);
    m_attrList.RemoveAttribute(&m_trigHoldByEventsValue);
    m_attrList.RemoveAttribute(&m_sourcePattern);
}

void TRcTriggerSetup::Publish(const UTlSetupBase::Visibility& visibility)
{
    if (visibility.GetLevel() != UTlSetupBase::Visibility::Publish) {
        return;
    }
    m_attrList.AddAttribute(&m_trigClass);
    if (m_hasHoldOffByEvents) {
        m_attrList.AddAttribute(&m_trigHoldType);
        m_attrList.AddAttribute(&m_trigHoldByEventsValue);
    }
    m_attrList.AddAttribute(&m_sourcePattern);
}

TRcTriggerSource& TRcTriggerSetup::AddSource(uint32_t board, std::unique_ptr<TRcTriggerSource> source,
                                             bool internal)
{
    TRcTriggerSource& added = *source;
    m_ownedSources.push_back(std::move(source));
    (internal ? m_intSources : m_extSources).at(board).push_back(&added);
    m_sourcesByUserNbr[added.GetChanDesc()->GetUserChanNbr()] = &added;
    m_validPatternMask |= added.GetChanDesc()->GetTrigSrcPattern();
    return added;
}

MvDelayCase TRcTriggerSetup::GetDelayCase() const
{
    return m_boardConf != nullptr ? m_boardConf->GetDelayCase() : 0;
}

std::vector<TRcTriggerSource*> TRcTriggerSetup::SourcesOf(uint32_t board, bool externalFirst) const
{
    const auto& first = externalFirst ? m_extSources[board] : m_intSources[board];
    const auto& second = externalFirst ? m_intSources[board] : m_extSources[board];
    std::vector<TRcTriggerSource*> sources(first);
    sources.insert(sources.end(), second.begin(), second.end());
    return sources;
}

uint32_t TRcTriggerSetup::GetTrigSourcePattern() const
{
    uint32_t pattern = 0;
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (const TRcTriggerSource* source : SourcesOf(board, false)) {
            if (source->GetIsRequested()) {
                pattern |= source->GetChanDesc()->GetTrigSrcPattern();
            }
        }
    }
    return pattern;
}

int32_t TRcTriggerSetup::GetSourcePatternValue() const
{
    return static_cast<int32_t>(GetTrigSourcePattern());
}

DDrStatus TRcTriggerSetup::SetTrigSrcPattern(uint32_t pattern)
{
    const uint32_t module = (pattern >> SetupModuleShift) & SetupModuleMask;
    if (module >= m_nbrBoards || (pattern & m_validPatternMask) == 0 ||
        (pattern & ~m_validPatternMask) != 0) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    std::vector<const TRcTriggerSource*> marked;
    for (const TRcTriggerSource* source : SourcesOf(module, false)) {
        if (source->GetChanDesc()->ContainsMyTrigPattern(pattern)) {
            marked.push_back(source);
        }
    }
    if (marked.empty()) {
        if (module == (GetTrigSourcePattern() & SetupModuleBits) >> SetupModuleShift) {
            return DDrStatus();
        }
        if (!m_intSources[module].empty()) {
            marked.push_back(m_intSources[module].back());
        } else if (!m_extSources[module].empty()) {
            marked.push_back(m_extSources[module].front());
        } else {
            return DDrStatus();
        }
    }
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (TRcTriggerSource* source : SourcesOf(board, false)) {
            source->SetEnabled(std::find(marked.begin(), marked.end(), source) != marked.end());
        }
    }
    return DDrStatus();
}

int32_t TRcTriggerSetup::GetAvailableTriggerClasses() const
{
    int32_t mask = 0;
    for (int32_t index = 0; index < NbrClasses; ++index) {
        mask |= m_classAvailable[static_cast<size_t>(index)] ? 1 << index : 0;
    }
    return mask;
}

int32_t TRcTriggerSetup::GetNbrOfInternalTrigSources() const
{
    int32_t count = 0;
    for (const auto& sources : m_intSources) {
        count += static_cast<int32_t>(sources.size());
    }
    return count;
}

int32_t TRcTriggerSetup::GetNbrOfExternalTrigSources() const
{
    int32_t count = 0;
    for (const auto& sources : m_extSources) {
        count += static_cast<int32_t>(sources.size());
    }
    return count;
}

int32_t TRcTriggerSetup::GetNbrOfInternalTrigSources(const DDrBoardId& board) const
{
    return IsBoardKnown(board.GetValue()) ? static_cast<int32_t>(m_intSources[board.GetValue()].size()) : 0;
}

int32_t TRcTriggerSetup::GetNbrOfExternalTrigSources(const DDrBoardId& board) const
{
    return IsBoardKnown(board.GetValue()) ? static_cast<int32_t>(m_extSources[board.GetValue()].size()) : 0;
}

TRcTriggerSource* TRcTriggerSetup::GetSource(const DDrBoardId& board, int32_t index) const
{
    const uint32_t module = board.GetValue();
    if (!IsBoardKnown(module)) {
        return nullptr;
    }
    const auto& sources = index >= 0 ? m_intSources[module] : m_extSources[module];
    const auto position = static_cast<size_t>(index >= 0 ? index : -(index + 1));
    return position < sources.size() ? sources[position] : nullptr;
}

TRcTriggerSource* TRcTriggerSetup::GetSetupOfTrigSource(const TRcChanDesc& chanDesc) const
{
    return GetSetupOfTrigSource_UserNbr(chanDesc.GetUserChanNbr());
}

TRcTriggerSource* TRcTriggerSetup::GetSetupOfTrigSource_UserNbr(int32_t userNbr) const
{
    const auto entry = m_sourcesByUserNbr.find(userNbr);
    return entry != m_sourcesByUserNbr.end() ? entry->second : nullptr;
}

TRcTriggerSource* TRcTriggerSetup::GetSetupOfTrigSourceFromString(const char* text, int32_t offset) const
{
    if (text == nullptr || offset < 0 || std::strlen(text) < static_cast<size_t>(offset)) {
        return nullptr;
    }
    const char* start = text + offset;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        return nullptr;
    }
    return GetSetupOfTrigSource_UserNbr(static_cast<int32_t>(value));
}

void TRcTriggerSetup::GetCurrentTrigSrc(int32_t* hwSource, TRcTriggerSource** source) const
{
    const uint32_t pattern = GetTrigSourcePattern();
    const DDrBoardId module((pattern >> SetupModuleShift) & SetupModuleMask);
    int32_t hw = 0;
    TRcTriggerSource* found = nullptr;
    for (int32_t index = 0; index < GetNbrOfInternalTrigSources(module); ++index) {
        TRcTriggerSource* candidate = GetSource(module, index);
        if (candidate->GetIsCurrentEnabled()) {
            hw = candidate->GetChanDesc()->GetIntChanNbr();
            found = candidate;
            break;
        }
    }
    if (found == nullptr) {
        const bool second = (pattern & SetupSecondExternalBit) != 0;
        hw = second ? SetupHwSecondExternal : SetupHwFirstExternal;
        found = GetSource(module, second ? -2 : -1);
    }
    if (hwSource != nullptr) {
        *hwSource = hw;
    }
    if (source != nullptr) {
        *source = found;
    }
}

int32_t TRcTriggerSetup::GetTrigSlope() const
{
    TRcTriggerSource* source = nullptr;
    GetCurrentTrigSrc(nullptr, &source);
    return source != nullptr ? source->GetTrigSlope() : 0;
}

DDrStatus TRcTriggerSetup::SetTrigHoldByEventsValue(int32_t events)
{
    return m_trigHoldByEventsValue.Set(events, SetupConsistency::SetOnly);
}

DDrStatus TRcTriggerSetup::SetTrigClass(int32_t trigClass)
{
    return m_trigClass.Set(trigClass, SetupConsistency::SetOnly);
}

DDrStatus TRcTriggerSetup::SetTrigHoldType(int32_t holdType)
{
    return m_trigHoldType.Set(holdType, SetupConsistency::SetOnly);
}

void TRcTriggerSetup::UpdateExtChan(uint32_t module, const TRcChannelSetup& channelSetup)
{
    if (TRcTriggerSource* external = GetSource(DDrBoardId(module), -1); external != nullptr) {
        external->UpdateExtChan(channelSetup);
    }
}

DDrStatus TRcTriggerSetup::GetInfo(const char* name, void* out) const
{
    if (name == nullptr || out == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    struct SourceQuery
    {
        const char* prefix;
        int32_t kind;
    };
    static constexpr SourceQuery SetupSourceQueries[] = {
        {"TRIGLEVELRANGE", 0}, {"TRIGCOUPLINGS", 1}, {"TRIGSLOPES", 2}};
    for (const SourceQuery& query : SetupSourceQueries) {
        if (!SetupStartsWith(name, query.prefix)) {
            continue;
        }
        const TRcTriggerSource* source =
            GetSetupOfTrigSourceFromString(name, static_cast<int32_t>(std::strlen(query.prefix)));
        if (source == nullptr) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (query.kind == 0) {
            const double range = source->GetLevelRange();
            std::memcpy(out, &range, sizeof range);
        } else {
            const int32_t mask =
                query.kind == 1 ? source->GetAvailableCouplings() : source->GetAvailableSlopes();
            std::memcpy(out, &mask, sizeof mask);
        }
        return DDrStatus();
    }
    if (SetupStartsWith(name, "TRIGCLASSES")) {
        const int32_t classes = GetAvailableTriggerClasses();
        std::memcpy(out, &classes, sizeof classes);
        return DDrStatus();
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

std::string TRcTriggerSetup::GetSettingsInfo(const TRcChanDesc& chanDesc) const
{
    if (chanDesc.GetUserChanNbr() == -1) {
        return "External Trig";
    }
    const TRcTriggerSource* source = GetSetupOfTrigSource(chanDesc);
    if (source == nullptr) {
        return "";
    }
    std::string text = std::string(source->GetSlopeName()) + " " + source->GetCouplingName();
    const MvDelayCase delayCase = GetDelayCase();
    if (delayCase == SetupDelayCaseWithImpedance || delayCase == SetupDelayCaseChannelExclusive) {
        text += std::string(" ") + source->GetImpedanceName();
    }
    return text;
}

TRcZkbusSetup::ZKBusTrigger TRcTriggerSetup::GetZKBusTrigger(const DDrBoardId& board) const
{
    const uint32_t module = board.GetValue();
    if (!IsBoardKnown(module) || m_modules[module].zkbusSetup == nullptr) {
        return SetupTrigNotUsed;
    }
    return m_modules[module].zkbusSetup->GetZKBusTrigger();
}

DDrStatus TRcTriggerSetup::SetZKBusTrigger(const DDrBoardId& board, const TRcZkbusSetup::ZKBusTrigger& role)
{
    const uint32_t module = board.GetValue();
    if (!IsBoardKnown(module) || m_modules[module].zkbusSetup == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_modules[module].zkbusSetup->SetZKBusTrigger(role);
}

int32_t TRcTriggerSetup::ListFScalesForCalibration(MvFixedFS* fullScales) const
{
    const TRcTriggerSource* external = GetSource(DDrBoardId(0), -1);
    if (external == nullptr || external->GetChanDesc()->GetDigSetupUserP() == nullptr) {
        return 0;
    }
    return external->GetChanDesc()->GetDigSetupUserP()->ListFScalesForCalibration(fullScales);
}

int32_t TRcTriggerSetup::LastCurrentModule(TRcTriggerSource** last) const
{
    int32_t module = -1;
    *last = nullptr;
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (TRcTriggerSource* source : SourcesOf(board, false)) {
            if (source->GetIsCurrentEnabled()) {
                *last = source;
                module = static_cast<int32_t>(board);
            }
        }
    }
    return module;
}

int32_t TRcTriggerSetup::FirstModuleWithSource() const
{
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        TRcTriggerSource* first = !m_intSources[board].empty()   ? m_intSources[board].front()
                                  : !m_extSources[board].empty() ? m_extSources[board].front()
                                                                 : nullptr;
        if (first != nullptr) {
            first->SetEnabled(true);
            return static_cast<int32_t>(board);
        }
    }
    return 0;
}

int32_t TRcTriggerSetup::SetSourcesOn_Off_MutuallyExclusives()
{
    TRcTriggerSource* previous = nullptr;
    const int32_t previousModule = LastCurrentModule(&previous);
    TRcTriggerSource* chosen = nullptr;
    int32_t chosenModule = -1;
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (TRcTriggerSource* source : SourcesOf(board, true)) {
            if (source->GetIsRequested() && (chosen == nullptr || chosen == previous)) {
                chosen = source;
                chosenModule = static_cast<int32_t>(board);
            }
            source->SetEnabled(false);
        }
    }
    if (chosen != nullptr) {
        chosen->SetEnabled(true);
        return chosenModule;
    }
    if (previous != nullptr) {
        previous->SetEnabled(true);
        return previousModule;
    }
    return FirstModuleWithSource();
}

std::vector<TRcTriggerSetup::Candidate> TRcTriggerSetup::CollectCandidates(int32_t previousModule,
                                                                           int32_t* newModule)
{
    std::vector<Candidate> current;
    std::vector<Candidate> candidates;
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (TRcTriggerSource* source : SourcesOf(board, true)) {
            const bool wasCurrent = source->GetIsCurrentEnabled();
            if (wasCurrent) {
                current.push_back({source, true});
            }
            if (source->GetIsRequested() && source->GetTrgType() != TRcTriggerSource::TrgTypePxiStar) {
                candidates.push_back({source, wasCurrent});
                if (static_cast<int32_t>(board) != previousModule) {
                    *newModule = static_cast<int32_t>(board);
                }
            }
            source->SetEnabled(false);
        }
    }
    if (candidates.empty()) {
        candidates = current;
        if (current.empty() && m_nbrBoards > 0) {
            TRcTriggerSource* first = !m_intSources[0].empty()   ? m_intSources[0].front()
                                      : !m_extSources[0].empty() ? m_extSources[0].front()
                                                                 : nullptr;
            if (first != nullptr) {
                candidates.push_back({first, false});
            }
        }
    }
    if (*newModule == -1) {
        *newModule = previousModule;
    }
    return candidates;
}

int32_t TRcTriggerSetup::SetSourcesOn_Off_LogicalFuncEnabled()
{
    TRcTriggerSource* previous = nullptr;
    int32_t newModule = -1;
    const std::vector<Candidate> candidates = CollectCandidates(LastCurrentModule(&previous), &newModule);
    for (const Candidate& candidate : candidates) {
        if (static_cast<int32_t>(candidate.source->GetBoardId().GetValue()) == newModule) {
            candidate.source->SetEnabled(true);
        }
    }
    return newModule;
}

// The candidates are visited in scan order, so the same requests enable the
// same sources on every run.
int32_t TRcTriggerSetup::SetSourcesOn_Off_LogicalFuncEnabled_IntChansMutuallyExclusives()
{
    TRcTriggerSource* previous = nullptr;
    int32_t newModule = -1;
    const std::vector<Candidate> candidates = CollectCandidates(LastCurrentModule(&previous), &newModule);
    bool internalEnabled = false;
    bool currentInternalEnabled = false;
    TRcTriggerSource* remembered = nullptr;
    for (const Candidate& candidate : candidates) {
        TRcTriggerSource* source = candidate.source;
        if (static_cast<int32_t>(source->GetBoardId().GetValue()) != newModule) {
            continue;
        }
        const bool external = source->GetChanDesc()->GetUserChanNbr() <= 0;
        if (external) {
            source->SetEnabled(true);
        } else if (candidate.wasCurrent) {
            if (!internalEnabled) {
                source->SetEnabled(true);
                internalEnabled = true;
                currentInternalEnabled = true;
            }
        } else {
            remembered = source;
        }
    }
    if (remembered != nullptr && !currentInternalEnabled) {
        remembered->SetEnabled(true);
    }
    return newModule;
}

void TRcTriggerSetup::Update()
{
    m_trigClass.Update();
    const int32_t trigClass = m_trigClass.Get();
    int32_t triggerModule = -1;
    m_channelExclusive = GetDelayCase() == SetupDelayCaseChannelExclusive;
    if (trigClass >= SetupFirstLogicalClass && trigClass <= SetupLastLogicalClass) {
        triggerModule = m_channelExclusive ? SetSourcesOn_Off_LogicalFuncEnabled_IntChansMutuallyExclusives()
                                           : SetSourcesOn_Off_LogicalFuncEnabled();
    } else {
        triggerModule = SetSourcesOn_Off_MutuallyExclusives();
    }
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (TRcTriggerSource* source : SourcesOf(board, false)) {
            source->Update();
        }
    }
    m_trigHoldType.Update();
    m_trigHoldByEventsValue.Update();
    UpdateDelays(triggerModule);
}

bool TRcTriggerSetup::HasRuleOfDelayCase() const
{
    for (int32_t trigClass = SetupFirstLogicalClass; trigClass <= SetupLastLogicalClass; ++trigClass) {
        if (m_classAvailable[static_cast<size_t>(trigClass)]) {
            return true;
        }
    }
    return false;
}

bool TRcTriggerSetup::IsRuleOfFormerDelayCase() const
{
    const int32_t trigClass = m_trigClass.Get();
    return trigClass >= SetupFirstLogicalClass && trigClass <= SetupLastLogicalClass &&
           (GetDelayCase() == SetupDelayCaseChannelExclusive) != m_channelExclusive;
}

void TRcTriggerSetup::UpdateDelays(int32_t triggerModule)
{
    double sum = 0.0;
    int32_t count = 0;
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        if (TRcZkbusSetup* zkbus = m_modules[board].zkbusSetup; zkbus != nullptr) {
            zkbus->SetZKBusTrigger(!zkbus->IsAnZKBUS()                            ? SetupTrigNotUsed
                                   : static_cast<int32_t>(board) == triggerModule ? SetupTrigMaster
                                                                                  : SetupTrigSlave);
        }
        for (const TRcTriggerSource* source : SourcesOf(board, false)) {
            if (source->GetIsRequested()) {
                sum += source->GetChanDesc()->GetTriggerDelay() * SetupTrigDelayUnit;
                ++count;
            }
        }
    }
    m_sourcesTrigDelay.Set(count > 0 ? sum / count : 0.0, SetupConsistency::UpdateAttribute);

    double busDelay = 0.0;
    if (triggerModule >= 0 && static_cast<uint32_t>(triggerModule) < m_nbrBoards &&
        m_masterIndex < m_nbrBoards) {
        const Module& trigger = m_modules[static_cast<size_t>(triggerModule)];
        const Module& master = m_modules[m_masterIndex];
        const double distance = std::abs(static_cast<double>(trigger.posInCrate) - master.posInCrate);
        if (distance != 0.0) {
            const double base =
                trigger.timebaseCntrl != nullptr ? trigger.timebaseCntrl->GetBaseTrigDelayOnZKBus() : 0.0;
            const bool demux = m_masterBoardDesc != nullptr && m_masterBoardDesc->GetDemuxType() != 0;
            busDelay = (demux ? distance * base : base + SetupDelayPerPosition * distance) * SetupNanosecond;
        }
    }
    m_zkbusTrigDelay.Set(busDelay, SetupConsistency::UpdateAttribute);
}

void TRcTriggerSetup::BackAnnotate()
{
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (TRcTriggerSource* source : SourcesOf(board, false)) {
            source->BackAnnotate();
        }
    }
    m_trigClass.BackAnnotate();
    m_trigHoldType.BackAnnotate();
    m_trigHoldByEventsValue.BackAnnotate();
    m_sourcesTrigDelay.BackAnnotate();
    m_zkbusTrigDelay.BackAnnotate();
}

void TRcTriggerSetup::SaveSetup()
{
    for (uint32_t board = 0; board < m_nbrBoards; ++board) {
        for (TRcTriggerSource* source : SourcesOf(board, false)) {
            source->SaveSetup();
        }
    }
    m_trigClass.SaveParam();
    m_trigHoldType.SaveParam();
    m_trigHoldByEventsValue.SaveParam();
    m_sourcesTrigDelay.SaveParam();
    m_zkbusTrigDelay.SaveParam();
}

// The copied enumerations would go on reading the other setup's
// availability, which may go first: they take copies of it as their own.
TRcTriggerSetup& TRcTriggerSetup::Copy(const TRcTriggerSetup& other)
{
    for (uint32_t board = 0; board < std::min(m_nbrBoards, other.m_nbrBoards); ++board) {
        const std::vector<TRcTriggerSource*> mine = SourcesOf(board, false);
        const std::vector<TRcTriggerSource*> theirs = other.SourcesOf(board, false);
        for (size_t index = 0; index < std::min(mine.size(), theirs.size()); ++index) {
            mine[index]->Copy(*theirs[index]);
        }
    }
    m_classAvailable = other.m_classAvailable;
    m_holdTypeAvailable = other.m_holdTypeAvailable;
    m_trigClass.CopyCoherent(other.m_trigClass);
    m_trigHoldType.CopyCoherent(other.m_trigHoldType);
    m_trigHoldByEventsValue.CopyCoherent(other.m_trigHoldByEventsValue);
    m_trigClass.SetAvailable(m_classAvailable.data());
    m_trigHoldType.SetAvailable(m_holdTypeAvailable.data());
    m_validPatternMask = other.m_validPatternMask;
    m_sourcesTrigDelay.CopyCoherent(other.m_sourcesTrigDelay);
    m_zkbusTrigDelay.CopyCoherent(other.m_zkbusTrigDelay);
    return *this;
}

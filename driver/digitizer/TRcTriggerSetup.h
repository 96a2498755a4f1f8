#pragma once

#include "DDrBoardId.h"
#include "MvDelayCase.h"
#include "MvChannelCodes.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrLongFunction.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DDrStatus;
class TRcBoardConfA;
class TRcChanDesc;
class TRcChannelSetup;
class TRcDescBoardA;
class TRcDescTrigA;
class TRcTbSetup;
class TRcTimebaseCntrlA;
class TRcTriggerSource;
class UTlAttrList;

// The instrument-wide trigger configuration of one or several modules: the
// trigger sources of every module (its digitizer channels, then its first
// and second external inputs), the trigger class and hold-off, which
// sources drive the trigger, each module's trigger role on the
// synchronisation bus and the trigger delays the board configurations
// compensate. The trigger controls ask it for the source that drives the
// trigger and for the source of a channel.
class TRcTriggerSetup
{
public:
    static constexpr uint32_t MaxBoards = 20;
    // The trigger class: 0 "Edge", 1 "TV", 2 "HoldOff", 3 to 6 the logical
    // combinations "OR", "NOR", "AND", "NAND".
    static constexpr int32_t ClassTV = 1;
    static constexpr int32_t ClassHoldOff = 2;
    static constexpr int32_t NbrClasses = 7;
    static constexpr int32_t NbrHoldOffTypes = 2;

    // What the setup reads of one module: the descriptors of its channel
    // controllers in order and of its trigger controller's two inputs (null
    // without them), its sync-bus setup, its position in its crate and the
    // timebase control that gives its base delay on the bus (null for
    // none).
    struct Module
    {
        DDrBoardId boardId;
        std::vector<const TRcChanDesc*> channels;
        const TRcChanDesc* firstExternal = nullptr;
        const TRcChanDesc* secondExternal = nullptr;
        TRcZkbusSetup* zkbusSetup = nullptr;
        int32_t posInCrate = 0;
        TRcTimebaseCntrlA* timebaseCntrl = nullptr;
    };

    // The master's descriptors and board configuration serve every module.
    // At most MaxBoards modules are taken. The timebase setup is not used.
    TRcTriggerSetup(UTlAttrList& attrList, const std::vector<Module>& modules, uint32_t masterIndex,
                    const TRcDescBoardA& masterBoardDesc, const TRcDescTrigA& masterTrigDesc,
                    const TRcBoardConfA* masterBoardConf, const TRcTbSetup* timebase,
                    const UTlSetupBase::Visibility& visibility);
    TRcTriggerSetup(const TRcTriggerSetup&) = delete;
    TRcTriggerSetup& operator=(const TRcTriggerSetup&) = delete;
    virtual ~TRcTriggerSetup();

    // The coherent trigger class.
    int32_t GetTrigClass() const { return m_trigClass.Get(); }
    // The coherent hold-off kind: 0 by time, 1 by events.
    int32_t GetTrigHoldType() const { return m_trigHoldType.Get(); }
    // The coherent number of events a hold-off by events skips.
    int32_t GetTrigHoldByEventsValue() const { return m_trigHoldByEventsValue.Get(); }
    // The pattern bits of every source asked to be enabled.
    uint32_t GetTrigSourcePattern() const;
    // Makes the matching sources of the pattern's module the enabled ones;
    // refuses a pattern of a module out of the instrument or with a bit no
    // source has.
    DDrStatus SetTrigSrcPattern(uint32_t pattern);
    int32_t GetAvailableTriggerClasses() const;
    int32_t GetNbrOfInternalTrigSources() const;
    int32_t GetNbrOfExternalTrigSources() const;
    int32_t GetNbrOfInternalTrigSources(const DDrBoardId& board) const;
    int32_t GetNbrOfExternalTrigSources(const DDrBoardId& board) const;
    // Index 0 and above an internal source of the module, -1 its first
    // external source, -2 its second; null for any other.
    TRcTriggerSource* GetSource(const DDrBoardId& board, int32_t index) const;
    // The source of the channel's user number, or null.
    TRcTriggerSource* GetSetupOfTrigSource(const TRcChanDesc& chanDesc) const;
    TRcTriggerSource* GetSetupOfTrigSource_UserNbr(int32_t userNbr) const;
    // The source of the user number written in decimal at text + offset.
    TRcTriggerSource* GetSetupOfTrigSourceFromString(const char* text, int32_t offset) const;
    // The source that drives the trigger and its hardware number: an
    // internal channel number, 6 for the second external input, 7 for the
    // first (the source null when the module has no such input).
    void GetCurrentTrigSrc(int32_t* hwSource, TRcTriggerSource** source) const;
    // The coherent slope of the source that drives the trigger.
    int32_t GetTrigSlope() const;
    DDrStatus SetTrigHoldByEventsValue(int32_t events);
    // Request the class ("trClass") and the hold-off kind ("trHoldOffType")
    // for the parts that rewrite a setup for a measurement of their own.
    DDrStatus SetTrigClass(int32_t trigClass);
    DDrStatus SetTrigHoldType(int32_t holdType);
    // Hands the module's external-channel setup to its first external input.
    void UpdateExtChan(uint32_t module, const TRcChannelSetup& channelSetup);
    // The "TRIG..." rows of the instrument information.
    DDrStatus GetInfo(const char* name, void* out) const;
    // A source's settings as a calibration log writes them.
    std::string GetSettingsInfo(const TRcChanDesc& chanDesc) const;
    TRcZkbusSetup::ZKBusTrigger GetZKBusTrigger(const DDrBoardId& board) const;
    DDrStatus SetZKBusTrigger(const DDrBoardId& board, const TRcZkbusSetup::ZKBusTrigger& role);
    int32_t ListFScalesForCalibration(MvFixedFS* fullScales) const;
    // The three selection rules; each answers the module whose sources
    // drive the trigger, or -1.
    int32_t SetSourcesOn_Off_MutuallyExclusives();
    int32_t SetSourcesOn_Off_LogicalFuncEnabled();
    int32_t SetSourcesOn_Off_LogicalFuncEnabled_IntChansMutuallyExclusives();
    // Reports nothing: what it decides shows in the coherent values.
    void Update();
    // Whether a class the module offers combines its sources by a rule that
    // the board configuration's delay case chooses.
    bool HasRuleOfDelayCase() const;
    // Whether the delay case now chooses another rule for the coherent class
    // than the one the last update combined the sources by.
    bool IsRuleOfFormerDelayCase() const;
    void BackAnnotate();
    void SaveSetup();
    // The other setup has the same modules and sources.
    TRcTriggerSetup& Copy(const TRcTriggerSetup& other);
    // In seconds: the mean trigger delay of the requested sources and the
    // trigger delay over the synchronisation bus.
    double GetSourcesTrigDelay() const { return m_sourcesTrigDelay.Get(); }
    double GetZkbusTrigDelay() const { return m_zkbusTrigDelay.Get(); }
    uint32_t GetNbrBoards() const { return m_nbrBoards; }

protected:
    // The class and hold-off attributes over modules whose sources are
    // added next.
    TRcTriggerSetup(UTlAttrList& attrList, uint32_t nbrBoards, uint32_t masterIndex,
                    const TRcDescTrigA& masterTrigDesc, const TRcBoardConfA* masterBoardConf,
                    const UTlSetupBase::Visibility& visibility);

    // Enters a source of a module, internal or external, after the others.
    TRcTriggerSource& AddSource(uint32_t board, std::unique_ptr<TRcTriggerSource> source, bool internal);

    UTlAttrCoherentEnum m_trigClass;

private:
    // A candidate of the logical rules with whether it was current before.
    struct Candidate
    {
        TRcTriggerSource* source;
        bool wasCurrent;
    };

    bool IsBoardKnown(uint32_t board) const { return board < m_nbrBoards; }
    std::vector<TRcTriggerSource*> SourcesOf(uint32_t board, bool externalFirst) const;
    void Publish(const UTlSetupBase::Visibility& visibility);
    MvDelayCase GetDelayCase() const;
    int32_t LastCurrentModule(TRcTriggerSource** last) const;
    int32_t FirstModuleWithSource() const;
    std::vector<Candidate> CollectCandidates(int32_t previousModule, int32_t* newModule);
    void UpdateDelays(int32_t triggerModule);
    int32_t GetSourcePatternValue() const;

    UTlAttrList& m_attrList;
    uint32_t m_nbrBoards;
    uint32_t m_masterIndex;
    std::vector<Module> m_modules;
    std::vector<std::vector<TRcTriggerSource*>> m_intSources;
    std::vector<std::vector<TRcTriggerSource*>> m_extSources;
    std::vector<std::unique_ptr<TRcTriggerSource>> m_ownedSources;
    std::map<int32_t, TRcTriggerSource*> m_sourcesByUserNbr;
    // Whether the last update combined a logical class's sources in the
    // channel-exclusive form.
    bool m_channelExclusive = false;
    UTlAttrCoherentEnum m_trigHoldType;
    UTlAttrCoherentLong m_trigHoldByEventsValue;
    UTlAttrCoherentDouble m_sourcesTrigDelay;
    UTlAttrCoherentDouble m_zkbusTrigDelay;
    UTlAttrLongFunction<TRcTriggerSetup> m_sourcePattern;
    const TRcBoardConfA* m_boardConf;
    const TRcDescTrigA* m_trigDesc;
    const TRcDescBoardA* m_masterBoardDesc = nullptr;
    std::array<bool, NbrClasses> m_classAvailable{};
    std::array<bool, NbrHoldOffTypes> m_holdTypeAvailable{};
    bool m_hasHoldOffByEvents = false;
    uint32_t m_validPatternMask = 0;
};

#pragma once

#include <array>
#include <cstdint>

#include "TRcDescBoardA.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlSetupBase.h"
#include "UTlVar.h"

class DDrStatus;
class UTlAttrList;

// The acquisition mode of an instrument (digitizer, averager, frequency
// counter ...), a mode modifier and a mode flag (normal, start on trigger,
// sequence wrap, banks, continuous ...), kept coherent with each other and
// with what the master board offers. The engines and readers ask it whether
// an acquisition runs continuously or starts on the trigger.
class TRcAcqSetup
{
public:
    using AcqMode = TRcDescBoardA::AcqMode;
    using AcqModeFlag = TRcDescBoardA::AcqModeFlag;

    static constexpr int32_t NbrModes = 32;
    static constexpr int32_t NbrFlags = 14;
    static const char* const s_modeNames[NbrModes];
    static const char* const s_flagNames[NbrFlags];

    // The mode flag "SAR" is offered only when sarAllowed, "StartOnTrig" only
    // to a single module.
    TRcAcqSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, bool sarAllowed, bool severalModules,
                const UTlSetupBase::Visibility& visibility);
    TRcAcqSetup(const TRcAcqSetup&) = delete;
    TRcAcqSetup& operator=(const TRcAcqSetup&) = delete;
    virtual ~TRcAcqSetup();

    // Requests, made coherent by Update.
    DDrStatus SetAcqMode(int32_t mode);
    DDrStatus SetAcqModeModif(int32_t modifier);
    // Also takes the older flag values 0 to 3, translated by the mode.
    DDrStatus SetAcqModeFlags(const AcqModeFlag& flag);
    // Makes "SAR" the coherent flag at once.
    DDrStatus SetSAREnabled();
    // Offers mode i when the board does and bit i of the mask is set.
    DDrStatus MaskAcqModes(uint32_t mask);

    // While an acquisition runs, a change of mode, modifier or flag since the
    // last load is refused and undone, requests and coherent values.
    DDrStatus Update(bool acquisitionRunning);
    // The mode, modifier and flag the modules' firmware serves: kept after
    // each update that left the firmware the mode needs, put back (requests
    // and coherent values) after one whose mode's firmware did not load.
    void KeepForFirmware();
    AcqMode GetKeptMode() const;
    void PutBackKept();
    void SaveSetup();
    void BackAnnotate();
    TRcAcqSetup& Copy(const TRcAcqSetup& other);

    AcqMode GetAcqMode(const UTlVar::Status& status) const;
    int32_t GetAcqModeModif(const UTlVar::Status& status) const;
    AcqModeFlag GetAcqModeFlags(const UTlVar::Status& status) const;
    // The coherent flag in the numbering of the older interface.
    int32_t GetAcqModeFlags_OldValues() const;
    bool GetIsContinuous(const UTlVar::Status& status) const;
    bool GetStartOnTrig(const UTlVar::Status& status) const;
    // Whether the coherent mode is "QW1066", whatever the view asked for.
    bool GetIsQW1066Fifo(const UTlVar::Status& status) const;
    // Bit i set when mode i is available.
    uint32_t GetAvailAcqModes() const;
    // "TBACQMODES" and "TBACQMODEFLAGS #<mode>": the available modes, or the
    // flags available in one mode, as a bit mask.
    DDrStatus GetAvailAcqModesFlags(const char* name, int32_t* mask) const;
    DDrStatus GetInfo(const char* name, void* value) const;

private:
    DDrStatus UpdateCoherent();
    bool DiffersFromLoaded() const;
    bool* FlagRow(int32_t mode);
    bool IsFlagAvailable(int32_t mode, int32_t flag) const;

    UTlAttrList& m_attrList;
    const TRcDescBoardA& m_boardDesc;
    UTlAttrCoherentEnum m_acqMode;
    // No attribute: an unlisted coherent integer keeps its three values.
    UTlAttrCoherentLong m_acqModeModif;
    UTlAttrCoherentEnum m_acqModeFlags;
    struct Settings
    {
        int32_t mode = 0;
        int32_t modifier = 0;
        int32_t flag = 0;
    };
    Settings m_keptForFirmware;
    std::array<bool, NbrModes> m_availableModes{};
    std::array<std::array<bool, NbrFlags>, NbrModes> m_availableFlags{};
};

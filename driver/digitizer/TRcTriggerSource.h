#pragma once

#include "DDrBoardId.h"
#include "MvCalImpIndex.h"
#include "TRcDescTrigA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrString.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>

class TRcChanDesc;
class TRcChannelSetup;
class TRcTriggerSetup;
class UTlAttrList;

// One input that can trigger an instrument: a digitizer channel or an
// external trigger input of a module, with its trigger settings (coupling
// and impedance, slope, two levels, hysteresis, whether it is enabled and,
// on TV-capable inputs, the TV standard, field and line) as attributes of
// the input's user channel number. The trigger controls read its coherent
// values when they code the hardware.
class TRcTriggerSource : public UTlSetupBase
{
public:
    enum TrgType : int32_t
    {
        TrgTypeInternal = 0,
        TrgTypeExternal = 1,
        // The first external input served by a digitizer channel's front end.
        TrgTypeExternalOnChannel = 2,
        // The second external input.
        TrgTypePxiStar = 3,
    };
    // 0 ground, 1 DC, 2 AC, 3 HF reject.
    using TrgCoupling = int32_t;
    // 0 ground, 1 1 MOhm, 2 50 Ohm.
    using Impedance = int32_t;

    static constexpr int32_t NbrCouplings = 4;
    static constexpr int32_t NbrImpedances = 5;
    static constexpr int32_t NbrSlopes = 6;
    static constexpr int32_t NbrTVStds = 3;
    static constexpr int32_t NbrTVFields = 3;

    // The last argument is not used.
    TRcTriggerSource(UTlAttrList& attrList, const TRcChanDesc& chanDesc, const DDrBoardId& boardId,
                     const TRcDescTrigA& trigDesc, TrgType type, const Visibility& visibility,
                     TRcTriggerSetup* setup);
    TRcTriggerSource(const TRcTriggerSource&) = delete;
    TRcTriggerSource& operator=(const TRcTriggerSource&) = delete;
    ~TRcTriggerSource() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    // Always succeeds: what it adapts shows in the coherent values.
    DDrStatus Update() override;
    TRcTriggerSource& Copy(const TRcTriggerSource& other);

    // The input's channel descriptor.
    const TRcChanDesc* GetChanDesc() const { return m_chanDesc; }
    const DDrBoardId& GetBoardId() const { return m_boardId; }
    TrgType GetTrgType() const { return m_trgType; }
    void FromOldToNew(const TRcDescTrigA::TrgCouplAndImp& combined, TrgCoupling& coupling,
                      Impedance& impedance) const;
    void FromNewToOld(const TrgCoupling& coupling, const Impedance& impedance,
                      TRcDescTrigA::TrgCouplAndImp& combined) const;
    // The one code of the coherent coupling and impedance.
    TRcDescTrigA::TrgCouplAndImp GetOldCouplAndImp() const;
    // Requests the coupling and impedance of a code.
    DDrStatus SetOldCouplAndImp(int32_t combined);
    TrgCoupling GetCoupling() const { return m_trigCoupling.Get(); }
    Impedance GetImpedance() const { return m_trigImpedance.Get(); }
    DDrStatus SetCoupling(const TrgCoupling& coupling);
    DDrStatus SetImpedance(const Impedance& impedance);
    // Bit i for every code i whose coupling and impedance are both offered.
    int32_t GetAvailableCouplings() const;
    int32_t GetAvailableSlopes() const;
    // 0 for the 50 Ohm values (also when the channel takes them for 1 MOhm),
    // 1 for the 1 MOhm ones.
    MvCalImpIndex GetCalImpIndex() const;
    double GetLevelRange() const { return m_levelRange; }
    void SetLevelRange(double range);
    // An input on a channel's front end takes half the channel's full scale
    // in millivolts as its level range.
    DDrStatus UpdateExtChan(const TRcChannelSetup& channelSetup);
    // On: the source offers only "On" and asks for it; off: it offers both
    // and asks for "Off".
    DDrStatus SetEnabled(bool on);
    // Requests the slope ("trSlope").
    DDrStatus SetTrigSlope(int32_t slope);
    TRcDescTrigA::TrgSlope GetTrigSlope() const { return m_trigSlope.Get(); }
    double GetTrigLevel() const { return m_trigLevel.Get(); }
    double GetTrigLevel2() const { return m_trigLevel2.Get(); }
    int32_t GetTrigHysteresis() const { return m_trigHysteresis.Get(); }
    // Requests for the calibrations, which change the level and the
    // hysteresis of their calibration setup's source.
    DDrStatus SetTrigLevel(double level) { return m_trigLevel.Set(level, UTlAttrA::Consistency::SetOnly); }
    DDrStatus SetTrigHysteresis(int32_t hysteresis)
    {
        return m_trigHysteresis.Set(hysteresis, UTlAttrA::Consistency::SetOnly);
    }
    // The coherent enable setting: 1 on, 0 off.
    int32_t GetTrigEnabled() const { return m_trigEnabled.Get(); }
    // The source drives the trigger: it offers only "On".
    bool GetIsCurrentEnabled() const { return m_trigEnabled.GetNbrAvailable() == 1; }
    // The source was asked to be enabled.
    bool GetIsRequested() const { return m_trigEnabled.GetVar().Get(UTlVar::Status::Requested) == 1; }
    bool GetIsTvCapable() const { return m_isTvCapable; }
    int32_t GetTVStd() const { return m_trigTVstd.Get(); }
    int32_t GetTVField() const { return m_trigTVfield.Get(); }
    int32_t GetTVLine() const { return m_trigTVline.Get(); }
    int32_t MinTVLineNbr() const;
    int32_t MaxTVLineNbr() const;
    // The coherent slope, coupling and impedance as their names.
    const char* GetSlopeName() const { return m_trigSlope.GetAsString(); }
    const char* GetCouplingName() const { return m_trigCoupling.GetAsString(); }
    const char* GetImpedanceName() const { return m_trigImpedance.GetAsString(); }

protected:
    UTlAttrList& m_attrList;
    UTlAttrCoherentEnum m_trigCoupling;
    UTlAttrCoherentEnum m_trigImpedance;
    UTlAttrCoherentEnum m_trigSlope;
    UTlAttrCoherentDouble m_trigLevel;
    UTlAttrCoherentDouble m_trigLevel2;
    UTlAttrCoherentLong m_trigHysteresis;
    UTlAttrCoherentEnum m_trigEnabled;
    UTlAttrCoherentEnum m_trigTVstd;
    UTlAttrCoherentEnum m_trigTVfield;
    UTlAttrCoherentLong m_trigTVline;
    UTlAttrString m_connectorName;
    const TRcChanDesc* m_chanDesc;
    const TRcDescTrigA* m_trigDesc;
    DDrBoardId m_boardId;
    std::array<bool, NbrCouplings> m_couplingAvailable{};
    std::array<bool, NbrImpedances> m_impedanceAvailable{};
    std::array<bool, NbrSlopes> m_slopeAvailable{};
    std::array<bool, 2> m_enabledAvailable{};
    std::array<bool, NbrTVStds> m_tvStdAvailable{};
    std::array<bool, NbrTVFields> m_tvFieldAvailable{};
    bool m_isTvCapable = false;
    TrgType m_trgType;
    bool m_hasBothImpedances = false;
    double m_levelRange = 0.0;

private:
    void InitCouplings(int32_t mask);
    void InitSlopes(int32_t mask);
    void InitLevels(double range);
    double ChannelLevelRange(const Visibility& visibility) const;
    void Register();
    void Unregister();
};

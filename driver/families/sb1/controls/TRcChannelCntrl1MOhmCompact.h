#pragma once

#include "TRcChannelCntrlA.h"
#include "TRcJib368.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Reg32BitRO;
class HW_Reg32BitWO;
class TRcCalAdcMap;
class TRcCalDescA;
class TRcCalIbiasMap;
class TRcCalPartList;
class TRcCalTimers;
class UTlIniFile;

// The channel control of the compact 1 MOhm front end: a Jib368 chip codes
// amplifier, coupling, offset and trigger; the front end's CPLD holds the
// attenuators' factors and the high-impedance flatness corrections, read one
// constant at a time through a selector (the ini file may override them for
// channels 0 to 3), and two DACs correct flatness and input leakage. The
// status register and the selector share an address, as do the flatness
// values and their DAC.
class TRcChannelCntrl1MOhmCompact : public TRcChannelCntrlA
{
public:
    enum StoredValues : int32_t
    {
        LoZFactors = 0,
        HiZFactors = 1,
        HiZFlatness = 2,
    };
    enum Attenuator : int32_t
    {
        Attenuator1 = 0,
        Attenuator10 = 1,
        Attenuator100 = 2,
    };
    static constexpr int32_t NbrStoredValues = 3;
    static constexpr int32_t NbrAttenuators = 3;
    static constexpr int32_t NbrConstants = NbrStoredValues * NbrAttenuators;
    static constexpr int32_t NbrIniChannels = 4;
    // By channel, kind and attenuator: channel * 9 + kind * 3 + attenuator.
    static const char* const s_afactorIniString[NbrIniChannels * NbrConstants];

    TRcChannelCntrl1MOhmCompact(DDrPartList& list, TRcCalPartList& calPartList, TRcCalTimers& timers,
                                const TRcCalDescA& calDesc, TRcCalAdcMap& adcMap, TRcCalIbiasMap& ibiasMap,
                                const UTlIniFile& ini, const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrl1MOhmCompact() override;

    // Power, reset and device I/O are not this control's.
    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    // 0 and 1 the front end's type and revision, 7 to 14 the constants as
    // read or given by the ini file (-1 when the read fails); -1 for any
    // other item.
    int32_t GetCPLDInfo(int32_t item) override;
    // Reads every constant and derives the attenuation corrections, then
    // the front end's identity; a constant the module refused to give keeps
    // its value, and the status is the worst of the reads'.
    DDrStatus RetrieveCPLDValues() override;
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;

    // A constant as the CPLD gives it, or as the ini file overrides it.
    int32_t GetConstantsFromCPLDOrIniFile(const StoredValues& kind, const Attenuator& attenuator);

    int32_t GetConstant(int32_t index) const { return m_constants[static_cast<size_t>(index)]; }
    double GetAttenuationFactor(int32_t index) const { return m_factors[static_cast<size_t>(index)]; }
    uint32_t GetFrontEndIdentity() const { return m_frontEndIdentity; }
    TRcJib368& GetJib() { return m_jib; }
    const HW_RegisterA& GetFlatnessDac() const;
    const HW_RegisterA& GetLeakageDac() const;

private:
    // The front end's factor of an attenuator's nominal attenuation.
    static double AttenuationFactor(int32_t constant);
    const char* IniKey(int32_t kind, int32_t attenuator) const;
    DDrStatus ReadConstant(StoredValues kind, Attenuator attenuator, int32_t& value);

    const UTlIniFile* m_ini;
    HW_Control* m_control;
    TRcCalAdcMap* m_adcMap;
    TRcCalIbiasMap* m_ibiasMap;
    TRcJib368 m_jib;
    std::unique_ptr<HW_Reg32BitRO> m_loZFactorsReg;
    std::unique_ptr<HW_Reg32BitRO> m_hiZFactorsReg;
    std::unique_ptr<HW_Reg32BitRO> m_hiZFlatnessReg;
    std::unique_ptr<HW_Reg32BitWO> m_flatnessDacReg;
    std::unique_ptr<HW_Reg32BitWO> m_leakageDacReg;
    std::unique_ptr<HW_Reg32BitRO> m_statusReg;
    std::unique_ptr<HW_Reg32BitWO> m_selectorReg;
    std::array<int32_t, NbrConstants> m_constants{};
    std::array<double, NbrConstants> m_factors{};
    uint32_t m_frontEndIdentity = 0;
};

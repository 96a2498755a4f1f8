#pragma once

#include "MvCalImpIndex.h"
#include "TRcDescTrigA.h"

#include <cstdint>

class TRcChanDesc;

// One input that can trigger an instrument: a digitizer channel or an
// external trigger input of a module, with its trigger settings (coupling
// and impedance, slope, two levels, hysteresis, whether it is enabled and,
// on TV-capable inputs, the TV standard, field and line). The trigger
// controls read its coherent values when they code the hardware.
class TRcTriggerSource
{
public:
    // 0 ground, 1 DC, 2 AC, 3 HF reject.
    using TrgCoupling = int32_t;
    // 0 ground, 1 1 MOhm, 2 50 Ohm.
    using Impedance = int32_t;

    TRcTriggerSource(const TRcTriggerSource&) = delete;
    TRcTriggerSource& operator=(const TRcTriggerSource&) = delete;
    virtual ~TRcTriggerSource();

    // The input's channel descriptor.
    const TRcChanDesc* GetChanDesc() const { return m_chanDesc; }
    // The one code of the coherent coupling and impedance.
    TRcDescTrigA::TrgCouplAndImp GetOldCouplAndImp() const;
    void FromNewToOld(const TrgCoupling& coupling, const Impedance& impedance,
                      TRcDescTrigA::TrgCouplAndImp& combined) const;
    TrgCoupling GetCoupling() const { return m_trigCoupling; }
    Impedance GetImpedance() const { return m_trigImpedance; }
    // 0 for the 50 Ohm values (also when the channel takes them for 1 MOhm),
    // 1 for the 1 MOhm ones.
    MvCalImpIndex GetCalImpIndex() const;
    TRcDescTrigA::TrgSlope GetTrigSlope() const { return m_trigSlope; }
    double GetTrigLevel() const { return m_trigLevel; }
    double GetTrigLevel2() const { return m_trigLevel2; }
    int32_t GetTrigHysteresis() const { return m_trigHysteresis; }
    // The coherent enable setting: 1 on, 0 off.
    int32_t GetTrigEnabled() const { return m_trigEnabled; }
    // The source drives the trigger: it offers only "On".
    bool GetIsCurrentEnabled() const { return m_onlyOn; }
    // The source was asked to be enabled.
    bool GetIsRequested() const { return m_requestedOn; }
    bool GetIsTvCapable() const { return m_isTvCapable; }
    int32_t GetTVStd() const { return m_trigTVstd; }
    int32_t GetTVField() const { return m_trigTVfield; }
    int32_t GetTVLine() const { return m_trigTVline; }

protected:
    TRcTriggerSource() = default;

    const TRcChanDesc* m_chanDesc = nullptr;
    TrgCoupling m_trigCoupling = 1;
    Impedance m_trigImpedance = 1;
    bool m_hasBothImpedances = false;
    TRcDescTrigA::TrgSlope m_trigSlope = 0;
    double m_trigLevel = 0.0;
    double m_trigLevel2 = 0.0;
    int32_t m_trigHysteresis = 128;
    int32_t m_trigEnabled = 0;
    bool m_onlyOn = false;
    bool m_requestedOn = false;
    bool m_isTvCapable = false;
    int32_t m_trigTVstd = 0;
    int32_t m_trigTVfield = 1;
    int32_t m_trigTVline = 1;
};

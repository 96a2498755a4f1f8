#pragma once

#include <array>
#include <cstdint>

#include "UTlAttrCoherentEnum.h"
#include "UTlSetupBase.h"

class TRcDescBoardA;
class UTlAttrList;
struct TRcZkbus2ConfigStruct;

// The role of one module on the clock and trigger lines of the synchronisation
// bus that joins the modules of an instrument: its clock mode, its trigger
// role and, on the second bus generation, the inversion and delay of its
// clock. The timebase, trigger and clock parts read it when they program the
// module.
class TRcZkbusSetup : public UTlSetupBase
{
public:
    // 0 not used, 1 slave, 2 master.
    using ZKBusTrigger = int32_t;

    static constexpr int32_t NbrClockModes = 29;
    static constexpr int32_t NbrTriggerRoles = 3;
    static const char* const s_clockNames[NbrClockModes];
    static const char* const s_triggerNames[NbrTriggerRoles];

    // The attributes of a module are known by its identifier number.
    TRcZkbusSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, int32_t moduleId,
                  const Visibility& visibility);
    TRcZkbusSetup(const TRcZkbusSetup&) = delete;
    TRcZkbusSetup& operator=(const TRcZkbusSetup&) = delete;
    ~TRcZkbusSetup() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    TRcZkbusSetup& Copy(const TRcZkbusSetup& other);

    DDrStatus SetZKBusTrigger(const ZKBusTrigger& role);
    DDrStatus SetZKBus2Config(const TRcZkbus2ConfigStruct& config);
    void SetZKBus2CkInvert(int32_t invert) { m_clockInvert = invert; }
    int32_t GetZKBus2CkInvert() const { return m_clockInvert; }
    int32_t GetZKBus2CkDelay() const { return m_clockDelay; }
    ZKBusTrigger GetZKBusTrigger() const { return m_ZKBusTrigger.Get(); }
    int32_t GetZKBusClock() const { return m_ZKBusClock.Get(); }
    bool IsAnZKBUS() const { return m_ZKBusClock.Get() != 0; }
    bool IsAClockSlave() const;

private:
    UTlAttrList& m_attrList;
    UTlAttrCoherentEnum m_ZKBusClock;
    UTlAttrCoherentEnum m_ZKBusTrigger;
    std::array<bool, NbrClockModes> m_clockAvailable{};
    std::array<bool, NbrTriggerRoles> m_triggerAvailable{};
    int32_t m_clockInvert = -1;
    int32_t m_clockDelay = 0;
};

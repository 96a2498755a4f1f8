#pragma once

#include "DDrPart.h"
#include "TRcSupportSetup.h"

#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32BitWO;

// The reference of the multi-gigabit serial link's PLL ("Rocket IO PLL
// Reference") on the boards that carry such a link: one register, coded from
// the data rate of the module's support setup.
class TRcIoRocket : public DDrPart
{
public:
    static constexpr uint32_t EnabledReference = 0x82200000;

    TRcIoRocket(HW_Control* control, bool enableAtInit, DDrPartList& list);
    ~TRcIoRocket() override;

    // Queues the reference of the link's default rate, or the reference off.
    DDrStatus Init(HW_ListExec& list) override;
    // Power down (state 1) turns the reference off; any other state is Init.
    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    // Down, then up; always success.
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;

    // The register value of a data rate: 0 (off) for code 0 and any code
    // out of the table.
    int32_t GetOdlTxDataRateValue(const TRcSupportSetup::OdlTxBitRateType& rate) const;
    // Writes the reference of the rate at once.
    DDrStatus SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& rate);

private:
    HW_Control* m_control;
    std::unique_ptr<HW_Reg32BitWO> m_refRegister;
    bool m_enableAtInit;
};

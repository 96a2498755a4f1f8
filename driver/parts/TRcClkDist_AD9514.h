#pragma once

#include "DDrPart.h"

#include <memory>

class HW_Control;
class HW_Reg32Bit;
class TRcChanDesc;
class TRcDescBoardA;
class TRcInstrSetup;
class UTlIniFile;

// Empty holder of the AD9514's register names.
class TRcClkDist_AD9514Registers
{
};

// The AD9514 clock distribution chip of a front-end mezzanine channel: one
// register at the mezzanine's address + 0xEC, set once at initialisation.
class TRcClkDist_AD9514 : public DDrPart, TRcClkDist_AD9514Registers
{
public:
    TRcClkDist_AD9514(DDrPartList& list, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                      const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcClkDist_AD9514() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    virtual DDrStatus Config(HW_ListExec& list, const TRcInstrSetup& setup);

private:
    std::unique_ptr<HW_Reg32Bit> m_register;
};

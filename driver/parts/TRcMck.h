#pragma once

#include "DDrPart.h"

#include <memory>

class HW_Control;
class HW_Reg32Bit;
class TRcChanDesc;
class TRcDescBoardA;
class TRcInstrSetup;
class UTlIniFile;

// Empty holder of the master clock's register names.
class TRcMckRegisters
{
};

// The master clock of a front-end mezzanine channel: one register at the
// mezzanine's address + 0xEC, reset and restarted with the converter
// count of the setup.
class TRcMck : public DDrPart, TRcMckRegisters
{
public:
    TRcMck(DDrPartList& list, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
           const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcMck() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    virtual DDrStatus Config(HW_ListExec& list, const TRcInstrSetup& setup);

private:
    std::unique_ptr<HW_Reg32Bit> m_register;
};

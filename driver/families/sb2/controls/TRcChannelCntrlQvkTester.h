#pragma once

#include "TRcChannelCntrlA.h"

#include <memory>
#include <vector>

class HW_Reg32Bit;
class TRcQvk;

// The channel control of the Qvk tester front end: it codes nothing and
// only declares the tester's converter, FPGA and timebase registers for
// access by name ("Ch<n> ADC 0 Register" ...), behind the channel's
// mezzanine address, and the Qvk part that carries its trigger level.
class TRcChannelCntrlQvkTester : public TRcChannelCntrlA
{
public:
    static constexpr int32_t NbrAdcRegisters = 4;
    static constexpr int32_t NbrFpgaRegisters = 32;

    TRcChannelCntrlQvkTester(DDrPartList& list, const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrlQvkTester() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    // None of the registers is loaded with a list.
    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    int32_t GetCPLDInfo(int32_t item) override;
    DDrStatus RetrieveCPLDValues() override;
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;

private:
    std::unique_ptr<TRcQvk> m_qvk;
    std::vector<std::unique_ptr<HW_Reg32Bit>> m_registers;
};

#pragma once

#include "TRcChannelCntrlA.h"

#include <string>

// The base of the channel controls whose front end is driven through its
// own registers alone: nothing to power, initialise, reset or read back
// from a CPLD, no raw trigger levels, no safe state and no calibration of
// their own.
class TRcChannelCntrlOwnRegisters : public TRcChannelCntrlA
{
public:
    TRcChannelCntrlOwnRegisters(DDrPartList& list, const TRcChanDesc& chanDesc);

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    DDrStatus RetrieveCPLDValues() override;
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;

protected:
    // A register name with the channel's internal number formatted in.
    std::string RegisterName(const char* format) const;
};

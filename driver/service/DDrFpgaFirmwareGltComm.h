#pragma once

#include "DDrFpgaFirmwareGlt.h"

class TRcChanDesc;

// The communication FPGA of the GLT boards (FPGA 1): the high-speed data
// link into two DDR2 controllers, A and B, and their read-out through the
// indirect buffer.
class DDrFpgaFirmwareGltComm : public DDrFpgaFirmwareGlt
{
public:
    enum Register : int32_t
    {
        Data = 0,
        IndAddr = 1,
        IndBufId = 2,
        PageSelector = 3,
        DcmCS = 4,
        HsdlCSComm = 5,
        Id = 6,
        HsdlToDDr2 = 7,
        DDrCtrlA = 8,
        DDrStatusA = 9,
        DDrMemCfgA = 10,
        DDrAddrA = 11,
        DDrWriteA = 12,
        DDrReadA = 13,
        DDrErrAddrA = 14,
        DDrErrDataA = 15,
        DDrErrCountA = 16,
        DDrCtrlB = 17,
        DDrStatusB = 18,
        DDrMemCfgB = 19,
        DDrAddrB = 20,
        DDrWriteB = 21,
        DDrReadB = 22,
        DDrErrAddrB = 23,
        DDrErrDataB = 24,
        DDrErrCountB = 25
    };

    static constexpr int32_t FpgaNbr = 1;

    DDrFpgaFirmwareGltComm(const TRcDescBoardA& desc, HW_Control* control);

    HW_RegisterA* GetRegP(Register reg) const { return GetRow(reg); }

    DDrSettlingTime ConfigureDCM(HW_ListExec& list, int32_t mode) override;
    DDrStatus CheckDCM() override;

    void FpgaDDr2Stop(HW_ListExec& list);
    void FpgaDDr2Load(HW_ListExec& list);
    // Opens controller A (channel 0) or B (any other) to the local bus and
    // points the indirect buffer at `start`, clipped to 0x7FFFFFFF.
    DDrStatus FpgaDDr2PrepareRead(const TRcChanDesc& channel, int64_t start);
    DDrStatus FpgaDDr2CloseRead(const TRcChanDesc& channel);
    // Running while a bank's data link state stays busy after 50 ms.
    DDrStatus FpgaDDr2IsRunning(bool* running);
};

#pragma once

#include "DDrFpgaFirmwareGlt.h"

// The processing FPGA of the GLT boards (FPGA 0): acquisition paths, clock
// managers and, on some designs, the maker's DDS. Its sequences drive the
// two user acquisition control registers A and B.
class DDrFpgaFirmwareGltProc : public DDrFpgaFirmwareGlt
{
public:
    enum Register : int32_t
    {
        Data = 0,
        IndAddr = 1,
        IndBufId = 2,
        PageSelector = 3,
        DcmCS = 4,
        DacCS = 5,
        DacDDs = 6,
        AdcCs = 7,
        GenCtl1Ch0 = 8,
        GenCtl2Ch0 = 9,
        GenCtl1Ch1 = 10,
        GenCtl2Ch1 = 11,
        UserAcqCtrlA = 12,
        UserAcqCtrlB = 13,
        Id = 14,
        UserAdcDacCs = 15,
        GenCtl3Ch0 = 16,
        GenCtl3Ch1 = 17,
        Adc2Cs = 18
    };

    static constexpr int32_t FpgaNbr = 0;

    DDrFpgaFirmwareGltProc(const TRcDescBoardA& desc, HW_Control* control);

    // Null for Adc2Cs on a board without the second digitizer mezzanine.
    HW_RegisterA* GetRegP(Register reg) const { return GetRow(reg); }

    // Mode 2 also shifts the DCM delay 63 times.
    DDrSettlingTime ConfigureDCM(HW_ListExec& list, int32_t mode) override;
    DDrStatus CheckDCM() override;
    virtual bool HasVornellDDS() const { return m_hasVornellDDS; }
    // Reads the firmware identifier: generation 2 designs carry the DDS.
    virtual DDrStatus CheckVornellDDS();

    void FpgaDDr2Stop(HW_ListExec& list);
    void FpgaDDr2Load(HW_ListExec& list);
    DDrStatus FpgaIntForceTrig();
    DDrStatus FpgaIntStop();
    DDrStatus FpgaIntRunning(bool* running);
    DDrStatus FpgaIntLoadFull();
    DDrStatus FpgaIntLoadPartialAndStart();
    DDrStatus FpgaLoadFullStart();
    DDrStatus QW1066ForceTrig();
    DDrStatus QW1066Stop();
    DDrStatus QW1066Running(bool* running);
    DDrStatus QW1066LoadFull();

private:
    // Writes `value` to A and B in a list of the given name and executes it.
    DDrStatus WriteBoth(const char* listName, uint32_t value, const char* comment);
    void WriteBoth(HW_ListExec& list, uint32_t value, const char* comment);
    // Reads A and B in a list of the given name.
    DDrStatus ReadBoth(const char* listName, uint32_t& a, uint32_t& b);
    DDrStatus FlushAndEnable(const char* listName);

    bool m_hasVornellDDS = false;
};

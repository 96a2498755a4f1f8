#pragma once

#include "DDrFpgaFirmwareGltProc.h"
#include "DDrLogicDevFpgaA.h"

// The processing FPGA of a GLT VME board: FPGA 0, configured through the
// registers of register configuration 1.
class DDrLogicDevFpgaGltProc : public DDrLogicDevFpgaA
{
public:
    DDrLogicDevFpgaGltProc(HW_Control* control, const TRcDescBoardA& desc, const MvFPGAType& fpgaType,
                           const MvFPGAProg& progMode);
    ~DDrLogicDevFpgaGltProc() override;

    DDrFpgaFirmwareGltProc* GetFirmwareP() override { return m_firmware.get(); }
    // After a load without error the design is asked whether it carries
    // the DDS.
    DDrStatus Program(const char* path, int32_t modifier) override;

private:
    std::unique_ptr<DDrFpgaFirmwareGltProc> m_firmware;
};

#pragma once

#include "DDrFpgaFirmwareGltComm.h"
#include "DDrLogicDevFpgaA.h"

class DDrPartList;
class TRcCalPartList;
class UTlAttrList;

// The communication FPGA of a GLT VME board: FPGA 1, configured through the
// registers of register configuration 1. Its design carries the board's two
// DDR2 controllers; it takes the board's part, calibration part and
// attribute lists, which those controllers need.
class DDrLogicDevFpgaGltComm : public DDrLogicDevFpgaA
{
public:
    DDrLogicDevFpgaGltComm(DDrPartList& parts, TRcCalPartList& calParts, const TRcDescBoardA& desc,
                           UTlAttrList& attributes, HW_Control* control, const MvFPGAType& fpgaType,
                           const MvFPGAProg& progMode);
    ~DDrLogicDevFpgaGltComm() override;

    DDrFpgaFirmwareGltComm* GetFirmwareP() override { return m_firmware.get(); }

private:
    std::unique_ptr<DDrFpgaFirmwareGltComm> m_firmware;
};

#pragma once

#include "TRcDDrMemoryDDr2.h"

class DDrFpgaFirmwareGltComm;

// One DDR2 controller of the communication FPGA of the GLT9066 VME boards
// (bank A at position 0, bank B at position 1). Its lanes start at the
// delays (4, 6); a calibration first checks that the FPGA's clock managers
// are locked.
class TRcDDrMemoryLikeGLT9066 : public TRcDDrMemoryDDr2
{
public:
    // The delays every lane gets until a caliber is set or calibrated.
    static constexpr int8_t DefaultX = 4;
    static constexpr int8_t DefaultY = 6;

    TRcDDrMemoryLikeGLT9066(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                            HW_Control* control, DDrFpgaFirmwareGltComm* comm,
                            const ControllerPosition& position);

protected:
    HW_RegisterA* GetDDr2Register(Role role) const override;
    bool CheckBeforeCalibration(HW_ListExec& list, UTlLogFile& logFile, TRcCalStatus& result) override;

private:
    DDrFpgaFirmwareGltComm* m_comm;
};

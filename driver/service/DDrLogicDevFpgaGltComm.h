#pragma once

#include "DDrFpgaFirmwareGltComm.h"
#include "DDrLogicDevFpgaA.h"
#include "GEnCaliber.h"
#include "TRcDDrMemoryLikeGLT9066.h"

class DDrPartList;
class TRcCalPartList;
class UTlAttrList;

// The communication FPGA of a GLT VME board: FPGA 1, configured through the
// registers of register configuration 1. Its design carries the board's two
// DDR2 controllers, whose parts it owns (on the board's part, calibration
// part and attribute lists): A at position 0, B at position 1. Caliber maps
// are keyed by those positions.
class DDrLogicDevFpgaGltComm : public DDrLogicDevFpgaA
{
public:
    DDrLogicDevFpgaGltComm(DDrPartList& parts, TRcCalPartList& calParts, const TRcDescBoardA& desc,
                           UTlAttrList& attributes, HW_Control* control, const MvFPGAType& fpgaType,
                           const MvFPGAProg& progMode);
    ~DDrLogicDevFpgaGltComm() override;

    DDrFpgaFirmwareGltComm* GetFirmwareP() override { return m_firmware.get(); }
    // The load, then the self-checks of both controllers.
    DDrStatus Program(const char* path, int32_t modifier) override;

    // Tests the controllers whose result pointer is given.
    DDrStatus TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* resultA, int32_t* resultB);
    // Replaces the entries of keys 0 and 1 with the delays the controllers
    // keep.
    void GetDDr2Caliber(GEnCaliber::DDR2Calibers& calibers) const;
    // Sets and applies the entries present.
    DDrStatus SetCaliber(const GEnCaliber::DDR2Calibers& calibers);
    // Resets each controller, then applies its entry of the map, or its own
    // delays when the map (or its entry) is missing.
    DDrStatus ConfigureDDr2(const GEnCaliber::DDR2Calibers* calibers);

    TRcDDrMemoryLikeGLT9066& GetMemoryA() { return m_memoryA; }
    TRcDDrMemoryLikeGLT9066& GetMemoryB() { return m_memoryB; }

private:
    std::unique_ptr<DDrFpgaFirmwareGltComm> m_firmware;
    TRcDDrMemoryLikeGLT9066 m_memoryA;
    TRcDDrMemoryLikeGLT9066 m_memoryB;
};

#pragma once

#include "DDrLogicDevFlashStorage.h"

#include <cstdint>

class UTlFile;

// The FPGA configuration images in a GLT board's flash: configuration c of
// FPGA f in zone c + 7f - 8 (zones 0-13). An image is stored without the
// file's leading part (up to its first run of four 0xFF bytes), padded with
// 0xFF to the zone's size, and the controller can load an FPGA from it.
// While a data file is set, zone bytes flow to and from it.
class DDrLogicDevFlashFPGA : public DDrLogicDevFlashStorage
{
public:
    DDrLogicDevFlashFPGA(DDrDevProgress& progress, DDrLogicDevFlashRegisters* registers);
    ~DDrLogicDevFlashFPGA() override;

    int32_t LocationToZone(int32_t location, uint32_t block) const override;
    using DDrLogicDevFlashStorage::SetDataObject;
    uint32_t GetDataFromObject(uint8_t* buffer, uint32_t bytes) override;
    uint32_t DataToObject(const uint8_t* buffer, uint32_t bytes) override;
    virtual void SetDataObject(UTlFile& file, uint32_t bytes);

    DDrStatus LoadFlash(const char* fileName, uint32_t fpga, uint32_t configuration);
    DDrStatus EraseFlash(uint32_t fpga, uint32_t configuration);
    DDrStatus ProgramFPGA(uint32_t fpga, uint32_t configuration);
    DDrStatus WriteZone(int32_t fpga, int32_t configuration, UTlFile& file);
    DDrStatus ReadZone(int32_t fpga, int32_t configuration, UTlFile& file);
    DDrStatus EraseZone(int32_t fpga, int32_t configuration);
    // The bytes read up to and with the first run of four 0xFF (looked for
    // in the first 1000 bytes); 0 without one.
    static uint32_t RemoveHeader(UTlFile& file);
    DDrStatus InternalProgram(uint32_t zone, uint32_t fpga);

protected:
    bool IsOwnZone(int32_t zone) const override;
    uint32_t RemainingBytes() const override;

private:
    UTlFile* m_file = nullptr;
    uint32_t m_fileRemaining = 0;
    // A write to the data file that did not go out whole.
    bool m_fileWriteFailed = false;
};

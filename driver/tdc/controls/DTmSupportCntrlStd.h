#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "DTmSupportCntrlA.h"
#include "UTlAttrCoherentString.h"

class DDrLogicDevFPGA;
class DTmDesc;
class HW_Reg32Bit;
class UTlAttrList;

// The support control of the three models: the FPGA blocks the descriptor
// describes, the two CPLDs, the version and temperature registers, the
// "fpgaPath" attribute and the correction write into the module's EEPROM.
class DTmSupportCntrlStd : public DTmSupportCntrlA
{
public:
    static constexpr int32_t NbrBlocks = 4;
    // The devices of a block that a row of last-loaded file names holds; a
    // larger count from the descriptor's 4-bit field counts as this many.
    static constexpr int32_t MaxDevicesPerBlock = 8;
    static constexpr int32_t NbrCorrections = 13;
    static constexpr size_t NameLimit = 256;

    enum DeviceKind : int32_t
    {
        KindFrontEndCpld = 0,
        KindMainCpld = 1,
        KindEeprom = 2,
        KindFpgaBlock = 3
    };
    enum Modifier : int32_t
    {
        ModifierLoad = 0,
        ModifierClear = 1,
        ModifierPath = 2,
        ModifierCorrections = 3
    };

    struct DeviceName
    {
        DeviceKind kind;
        int32_t block;
        int32_t device;
    };

    DTmSupportCntrlStd(UTlAttrList& attributes, const DTmDesc& desc, HW_Control& control);
    ~DTmSupportCntrlStd() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrStatus ConfigLogicDevice(const char* device, const char* file, int32_t modifier, bool flag) override;
    uint32_t GetFpgaVersion() const override;
    uint32_t GetMainCpldVersion() const override;
    // Whether the last read of the versions was answered: before the first
    // read, and after one the module refused, they are all ones, which is
    // no version.
    bool VersionsRead() const;
    uint32_t GetCpldAVersion() const override;
    uint32_t GetCpldBVersion() const override;
    DDrStatus EnableCpldWork() override;
    std::string GetFpgaPath() const override;
    DDrStatus GetInfo(const char* key, void* value) override;
    DDrStatus Init() override;
    DDrStatus ReadTemperature(int32_t sensor, double* celsius) override;
    DDrStatus SetFpgaPath(const std::string& path) override;
    DDrStatus UpdateFpga(bool flag, bool force) override;

    DDrStatus LogicDeviceIO(const char* device, int32_t reg, int32_t nbrValues, int32_t* data,
                            int32_t readWrite, int32_t modifier, bool flag);

    // Parses a logic-device name ("Block1DevAll", "EEPROM1DEV1", "CPLD2Dev1"
    // ...), compared in upper case.
    static DDrStatus ExtractDeviceType(const char* name, DeviceName& parsed);

    int32_t GetNbrDevices(int32_t block) const;
    DDrLogicDevFPGA* GetLogicDevice(int32_t block, int32_t index) const;
    const std::string& GetLastLoaded(int32_t block, int32_t index) const;

private:
    DDrStatus ConfigLogicDevice_Final(const char* device, const char* file, int32_t modifier);
    DDrStatus ConfigLogicDevice_Corrections(const char* device, const char* text);
    DDrStatus LoadBlockDevice(DDrLogicDevFPGA& device, const char* file, int32_t modifier);
    // The device a name gives for a block device, or a status.
    DDrStatus FindBlockDevice(const DeviceName& name, DDrLogicDevFPGA*& device) const;
    bool IsSimulated() const;
    // The versions count as unread until the next read of them.
    void ForgetVersions();

    const DTmDesc& m_desc;
    HW_Control& m_control;
    UTlAttrList& m_attributes;
    std::array<std::array<std::string, MaxDevicesPerBlock>, NbrBlocks> m_lastLoaded;
    UTlAttrCoherentString m_fpgaPath;
    std::unique_ptr<HW_Reg32Bit> m_cpldWork;
    std::unique_ptr<HW_Reg32Bit> m_temperature;
    std::unique_ptr<HW_Reg32Bit> m_fpgaVersion;
    std::unique_ptr<HW_Reg32Bit> m_mainCpldVersion;
    std::unique_ptr<HW_Reg32Bit> m_cpldAVersion;
    std::unique_ptr<HW_Reg32Bit> m_cpldBVersion;
    std::array<std::vector<std::unique_ptr<DDrLogicDevFPGA>>, NbrBlocks> m_logicDevices;
};

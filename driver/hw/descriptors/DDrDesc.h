#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DDrDescA.h"
#include "DDrDescVar.h"
#include "DDrDescVarArray.h"
#include "DDrIOCtl.h"
#include "DDrModelId.h"

// The common module descriptor: the thirteen variables every module EEPROM
// holds, the identity texts built from them, and the rules of validity and
// support by this driver. The bus layouts and the board descriptors derive
// from it.
class DDrDesc : public DDrDescA
{
public:
    // Board type code of the module; the board descriptors name their own.
    enum BoardType : int32_t
    {
        BoardTypeNone = 0,
    };

    // The maker's two PCI vendor identifiers; the second goes with the fixed
    // device identifier. The first is the one the kernel servers accept and
    // the PCI and PCIe classification matches: a bridge-PCI module loads word
    // 0 of its image into its configuration space, so the two must not differ.
    static constexpr uint16_t VendorIdMaker = DDrIOCtl::VendorId;
    static constexpr uint16_t VendorIdSecond = 0x1A6F;
    static constexpr uint16_t DeviceIdSecond = 0x9700;

    DDrDesc(MvIface iface, MvDevType devType);
    ~DDrDesc() override;

    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;
    void CodeIntoRaw(int32_t* image) const override;
    void DecodeFromRaw(const int32_t* image) override;
    int32_t GetSerialEndAddr() const override;
    std::string& GetEepromInfos(std::string& text) const override;
    std::string& GetEepromVersion(std::string& text) const override;
    bool IsValid() const override;
    bool IsCrcOk() const override;
    bool IsSameVersion(const DDrDescA& other) const override;
    bool IsSupported() const override;
    bool IsOptionPresent(const MvModelOption& option) const override;
    bool IsCompatible(const DDrDescA& other) const override;
    void AddOption(const MvModelOption& option) override;
    virtual BoardType GetBoardType() const;
    virtual DDrModelId GetModelId() const;

    static bool IsValidVendorId(uint32_t vendorId);

    std::string& GetDDrEepromInfos(std::string& text) const;
    const std::string& GetIdentifier() const { return m_identifier; }
    const std::string& GetSerial() const { return m_serial; }
    int32_t GetSerialEnd() const { return m_serNo->Get(); }
    std::string GetSerialBegin() const;
    uint16_t GetVendorID() const { return static_cast<uint16_t>(m_vendorID->Get()); }
    uint16_t GetDeviceID() const { return m_deviceID->Get(); }
    MvDevType GetDeviceType() const { return m_devType->Get(); }
    int16_t GetVersionCPLD() const { return m_cpldVersn->Get(); }
    int16_t GetVersionCommonEEPROM() const { return m_comVersn->Get(); }
    uint8_t GetSupportedSinceDriverVer_Major() const { return m_drvrMaj->Get(); }
    uint8_t GetSupportedSinceDriverVer_Minor() const { return m_drvrMin->Get(); }
    uint8_t GetSupportedSinceDriverVer_Release() const { return m_drvrRel->Get(); }
    MvIface GetInterfaceType() const;
    void BuildNewSupportedSince(uint8_t major, uint8_t minor, uint8_t release);

private:
    static std::string CharsUpToZero(const DDrDescVarArray<char>& chars);
    std::string FormatSerial() const;

    std::string m_identifier;
    std::string m_serial;
    std::unique_ptr<DDrDescVarArray<char>> m_ident;
    std::unique_ptr<DDrDescVar<int16_t>> m_vendorID;
    std::unique_ptr<DDrDescVar<uint16_t>> m_deviceID;
    std::unique_ptr<DDrDescVar<int32_t>> m_serNo;
    std::unique_ptr<DDrDescVar<MvDevType>> m_devType;
    std::unique_ptr<DDrDescVar<int16_t>> m_cpldVersn;
    std::unique_ptr<DDrDescVar<MvIface>> m_iFaceType;
    std::unique_ptr<DDrDescVarArray<char>> m_serBeg;
    std::unique_ptr<DDrDescVar<int16_t>> m_comVersn;
    std::unique_ptr<DDrDescVar<uint8_t>> m_drvrMaj;
    std::unique_ptr<DDrDescVar<uint8_t>> m_drvrMin;
    std::unique_ptr<DDrDescVar<uint8_t>> m_drvrRel;
    std::unique_ptr<DDrDescVar<DDrModelId>> m_modelIdVar;
    DDrModelId m_modelId = DDrModelIdUnknown;
};

#pragma once

#include <array>
#include <memory>
#include <vector>

#include "AWgSupportCntrlA.h"
#include "DDrStatus.h"
#include "MvFPGAType.h"

class AWgDesc;
class DDrLogicDevFPGA;
class HW_Reg32Bit;

// The support control of the NF866 and NF863: the FPGAs of up to four
// blocks, the two CPLDs, the generation sequencer of the first FPGA on the
// variant that has one, the CPLD version and the temperature threshold. Its
// Main Control, Main Status and MultiAccess registers are held but unused.
class AWgSupportCntrlStd : public AWgSupportCntrlA
{
public:
    static constexpr int32_t NbrBlocks = 4;
    static constexpr size_t NameLimit = 256;

    enum DeviceKind : int32_t
    {
        KindFpga = 0,
        KindFrontEndCpld = 1,
        KindMainCpld = 2
    };

    // The sequencer's registers of the first FPGA of block 1.
    static constexpr int32_t SequencerStartReg = 14;
    static constexpr int32_t SequencerDataReg = 13;
    static constexpr int32_t SequencerCommandReg = 15;

    AWgSupportCntrlStd(const AWgDesc& desc, HW_Control& control);
    ~AWgSupportCntrlStd() override;

    void AddToLoadLists(HW_Control& control) override;
    DDrStatus ConfigLogicDevice(const char* device, const char* file, int32_t mode, bool flag) override;
    int32_t ConfigureForNewSetup(const AWgTimebaseSetupStd& timebase) override;
    DDrStatus GetCPLDVersion(uint32_t& version) override;
    DDrStatus GetInfo(const char* request, void* result) override;
    DDrStatus LogicDeviceIO(const char* device, int32_t reg, int32_t nbrValues, int32_t* values,
                            int32_t readWrite, int32_t flags, bool internal) override;
    void SetTemperatureThreshold(double degrees) override;

    // Parses "BLOCK<digit>DEV<n|ALL>", "CPLD1DEV<n|ALL>" or "CPLD2DEV<n|ALL>"
    // in any case; device 0 stands for all.
    static DDrStatus ExtractDeviceType(const char* name, int32_t& kind, int32_t& block, int32_t& device);

    int32_t GetNbrDevices(int32_t block) const;
    DDrLogicDevFPGA* GetLogicDevice(int32_t block, int32_t index) const;
    bool HasMultiAccessRegister() const { return m_multiAccess != nullptr; }
    // The status of the sequencer's batch that the last ConfigureForNewSetup
    // sent, success when it sent none.
    const DDrStatus& GetSequencerStatus() const { return m_sequencerStatus; }

private:
    // The FPGA a parsed name gives, or a status.
    DDrStatus FindFpga(int32_t block, int32_t device, DDrLogicDevFPGA*& found) const;
    DDrStatus ConfigFpgaBlock(int32_t block, int32_t device, const char* file, int32_t mode);

    HW_Control& m_control;
    bool m_sequencerVariant;
    DDrStatus m_sequencerStatus;
    std::array<int32_t, NbrBlocks> m_nbrDevs{};
    std::array<MvFPGAType, NbrBlocks> m_devType{};
    std::array<int32_t, NbrBlocks> m_devRegs{};
    std::array<int32_t, NbrBlocks> m_devProg{};
    std::unique_ptr<HW_Reg32Bit> m_mainControl;
    std::unique_ptr<HW_Reg32Bit> m_mainStatus;
    std::unique_ptr<HW_Reg32Bit> m_cpldVersion;
    std::unique_ptr<HW_Reg32Bit> m_temperature;
    std::unique_ptr<HW_Reg32Bit> m_multiAccess;
    std::array<std::vector<std::unique_ptr<DDrLogicDevFPGA>>, NbrBlocks> m_logicDevices;
};

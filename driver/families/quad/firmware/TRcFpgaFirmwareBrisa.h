#pragma once

#include "DDrFpgaFirmware.h"
#include "DDrSettlingTime.h"
#include "TRcDDr2Registers.h"
#include "TRcDescBoardA.h"

#include <array>
#include <cstdint>
#include <memory>

class DDrDescA;
class DDrPartList;
class HW_Reg32Bit;
class TRcBoardConfA;
class TRcCalPartList;
class TRcDDrMemoryLikeBrisa;
class TRcReadDataTimer;
class TRcSramBrisa;
class UTlAttrList;

// The firmware in the FPGA of a Brisa board: 1024 user registers at
// 0x8000 + 0x1000 n (n the FPGA number), the 69 of them the firmware names,
// the version word that tells the firmware type and how many DDR2
// controllers it carries, the indirect-buffer read through which acquired
// data come back, and the parts inside the firmware (the SRAM and one or two
// DDR2 banks), which it makes and owns.
class TRcFpgaFirmwareBrisa : public DDrFpgaFirmware, public TRcDDr2Registers
{
public:
    enum Register : int32_t
    {
        IndData = 0,
        IndAddr,
        IndBufId,
        IndSize,
        FirmwareVersion,
        AnReadMode,
        ClockCntrl,
        ClockStatus,
        SRamAddressLimit,
        SRamTestErrPos,
        SRamTestErrVal,
        SRamTestCS,
        SRamTestCmd,
        SRamTestPattern,
        LbTimeout,
        AnMainCntrl,
        AnMainStatus,
        AnAcqNbr,
        AnSegNbr,
        AnCycleNbr,
        AnStartDelay,
        AnSegLength,
        AnEndDelay,
        AnCurAcq,
        AnCurSeg,
        AnCurCycle,
        PTdcMainCntrlCh1,
        PTdcMainCntrlCh2,
        PTdcInterpCntrl,
        PTdcDetectSlewCh1,
        PTdcDetectSlewCh2,
        PTdcDescriptor1,
        PTdcDescriptor2,
        PTdcDescriptor3,
        PTdcDescriptor4,
        PTdcDescriptor5,
        PTdcDescriptor6,
        RtpMainCntrlCh1,
        RtpMainCntrlCh2,
        RtpNsaThreshCh1,
        RtpNsaThreshCh2,
        SysMonCtrl,
        SysMonStatus,
        SysMonValue0,
        SysMonValue1,
        SysMonValue2,
        SysMonValue3,
        SysMonValue4,
        SysMonValue5,
        SysMonValue6,
        SysMonValue7,
        DDrCtrlA,
        DDrStatusA,
        DDrMemCfgA,
        DDrAddrA,
        DDrWriteA,
        DDrReadA,
        DDrErrAddrA,
        DDrErrDataA,
        DDrErrCountA,
        DDrCtrlB,
        DDrStatusB,
        DDrMemCfgB,
        DDrAddrB,
        DDrWriteB,
        DDrReadB,
        DDrErrAddrB,
        DDrErrDataB,
        DDrErrCountB,
        NbrNamedRegisters
    };

    enum DDrBank : int32_t
    {
        BankA = 0,
        BankB = 1
    };

    // The identifier written to IndBufId; the callers choose the firmware's
    // own buffers by number.
    using BufferId = uint32_t;
    static constexpr BufferId BufferDDrBankA = 255;
    static constexpr BufferId BufferDDrBankB = 254;

    static constexpr int32_t NbrUserRegs = 1024;
    static constexpr int32_t ZoneBase = 0x8000;
    static constexpr int32_t ZoneStride = 0x1000;
    static constexpr uint32_t VersionUnread = 0xFFFFFFFF;

    TRcFpgaFirmwareBrisa(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr);
    ~TRcFpgaFirmwareBrisa() override;

    // Raw register access; bit 31 of the flags (no DMA) is set for every
    // register but IndData. An index outside 0 to 1023 is not supported.
    DDrStatus LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite, int32_t modifier,
                            bool absolute) override;
    int32_t GetNbrUserRegs() const override { return NbrUserRegs; }
    // Any firmware on a simulated module; else type 17 from 1.16 and type
    // 21 from 1.20 on.
    bool IsSupported() override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrSettlingTime ConfigureDCM(HW_ListExec& list) const;
    // Reads count words of a firmware buffer into the destination; the DDR2
    // banks' buffers are requested and released around the read. Without a
    // list the model uses its own.
    virtual DDrStatus ReadIndirectBuffer(const BufferId& buffer, uint32_t startAddress, uint32_t count,
                                         uint32_t* destination, HW_ListExec* list, TRcReadDataTimer* timer);

    HW_Reg32Bit* GetRegP(const Register& reg) const;
    // The register at a user index, null outside 0 to 1023.
    HW_Reg32Bit* GetUserRegP(int32_t index) const;
    bool GetHasControllerForDdrBank(const DDrBank& bank) const;
    static int32_t NbrDdrControllersInFirmware(uint32_t version);
    static uint32_t FirmwareType(uint32_t version) { return (version >> 8) & 0x1F; }
    uint32_t GetVersion() const { return m_version; }
    int32_t GetFpgaNbr() const { return m_fpgaNbr; }

    // Reads the version, makes the SRAM part and, on a module with a memory
    // option and a readable version, one DDR2 bank per controller.
    DDrStatus CreateComponents(const DDrDescA& descriptor, DDrPartList& parts, TRcCalPartList& calParts,
                               UTlAttrList& attributes);
    int64_t GetInternalMemorySizeInSamples(const TRcDescBoardA::AcqMode& mode,
                                           const TRcDescBoardA& descriptor) const;
    DDrStatus RequestDdrAccess(HW_ListExec& list);
    DDrStatus ReleaseDdrAccess(HW_ListExec& list);
    DDrStatus ConfigureForNewSetup(HW_ListExec& list, const TRcBoardConfA& conf);
    // Not supported before CreateComponents made the SRAM part.
    DDrStatus ConfigureForReadSRAM(HW_ListExec& list) const;
    DDrSettlingTime ConfigureForClearSRAM(HW_ListExec& list, int32_t length) const;
    DDrStatus ReleaseSRAM(HW_ListExec& list);
    DDrStatus TestSRAM(int32_t type, uint32_t pattern, uint32_t* errorPosition, uint32_t* errorValue);
    DDrStatus TestDDrBank(DDrBank bank, int32_t type, int32_t x, int32_t y, int32_t* result);
    DDrStatus TestDDrMemory(int32_t type, int32_t x, int32_t y, int32_t* resultA, int32_t* resultB);
    DDrStatus SelfCheck();

    TRcSramBrisa* GetSram() const { return m_sram.get(); }
    TRcDDrMemoryLikeBrisa* GetDDrBank(DDrBank bank) const;

private:
    // The list of LbTimeout and the version read that Init and
    // CreateComponents share.
    void AddVersionRead(HW_ListExec& list);

    int32_t m_fpgaNbr;
    int32_t m_base;
    std::array<std::unique_ptr<HW_Reg32Bit>, NbrUserRegs> m_registers;
    std::unique_ptr<TRcSramBrisa> m_sram;
    std::array<std::unique_ptr<TRcDDrMemoryLikeBrisa>, 2> m_banks;
    uint32_t m_version = VersionUnread;
};

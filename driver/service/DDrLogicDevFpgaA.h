#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvFPGALinks.h"
#include "MvFPGAProg.h"
#include "MvFPGARegConf.h"
#include "MvFPGAType.h"

#include <cstdint>
#include <memory>
#include <string>

class DDrFPGAFile;
class DDrFpgaFirmware;
class HW_Control;
class HW_ListExec;
class HW_Reg32BitRO;
class HW_Reg32BitWO;

// One FPGA of a module as the driver sees it: configured from a bit file
// through four configuration registers of the board, powered and reset
// where the part allows it, aware of the file it holds (its header can be
// queried after the load), and owner of the firmware model of the loaded
// design, which serves the register transfers addressed to the device.
//
// The configuration registers sit at a base address chosen by the register
// configuration (control and status at the base, data at base + 4, power,
// reset and mode at base + 8); register configuration 3 has none, and such
// a device is neither cleared nor programmed.
class DDrLogicDevFpgaA
{
public:
    static constexpr int32_t BlockBytes = 100000;
    static constexpr int32_t HdrInfoSize = 256;

    // Conf Ctrl, Conf Status and Conf Pwr + Reset + Mode bits.
    static constexpr uint32_t ProgBit = 0x20000;
    static constexpr uint32_t InitPendingBit = 0x10000;
    static constexpr uint32_t DoneBit = 0x40000;
    static constexpr uint32_t PowerOnResetReleased = 0x80060000;
    static constexpr uint32_t PowerOnResetSet = 0x90060000;
    static constexpr uint32_t PowerOff = 0x00060000;

    static constexpr int32_t ClearInitReads = 10000;
    // How the mezzanine FPGAs are configured.
    static constexpr MvFPGARegConf MezzanineRegConf = 4;
    static constexpr MvFPGAProg MezzanineProgMode = 0;
    // How the FPGAs of the GLT boards are configured.
    static constexpr MvFPGARegConf GltRegConf = 1;

    DDrLogicDevFpgaA(HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                     const MvFPGARegConf& regConf, const MvFPGAProg& progMode);
    virtual ~DDrLogicDevFpgaA();
    DDrLogicDevFpgaA(const DDrLogicDevFpgaA&) = delete;
    DDrLogicDevFpgaA& operator=(const DDrLogicDevFpgaA&) = delete;

    // The version and the path of the file loaded, or where in flash the
    // FPGA was configured from.
    virtual std::string GetFPGAInfos();
    // "S <key>" copies the header's text of the key into the buffer (at
    // least 256 bytes), "I <key>" its integer as a 32-bit value, "Path" the
    // file's path. A text cut to fit answers MORVANE_ERROR_BUFFER_OVERFLOW.
    virtual DDrStatus GetHdrInfo(const char* query, char* buffer);
    virtual DDrFpgaFirmware* GetFirmwareP() = 0;
    // Loads the bit file and initialises the firmware model (also after a
    // failed load). Without a path (a request for the flash image) the FPGA
    // is left as it is and the answer is MORVANE_ERROR_FILE_NOT_FOUND.
    virtual DDrStatus Program(const char* path, int32_t modifier);
    virtual DDrStatus PowerOn();
    virtual DDrStatus Reset();
    // Each adds its half of a local reset to the list and returns the time
    // it needs to settle.
    virtual DDrSettlingTime MakeEnterReset(HW_ListExec& list);
    virtual DDrSettlingTime MakeExitReset(HW_ListExec& list);

    // Pulses PROG and waits for INIT (except in programming mode 2).
    DDrStatus Clear();
    DDrStatus LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite, int32_t modifier,
                            bool absolute);
    void SetProgrammedFromFlash(int32_t block, int32_t location);
    // The device no longer holds what a flash configured, or may not.
    void ForgetProgrammedFromFlash();

    static int32_t GetNbrDataLinks(const MvFPGALinks& links);
    static int32_t GetNbrMBofMemory(int32_t memoryType);

    int32_t GetFPGANbr() const { return m_fpgaNbr; }
    MvFPGAType GetFPGAType() const { return m_fpgaType; }
    MvFPGAProg GetProgMode() const { return m_progMode; }
    bool IsProgrammedFromFlash() const { return m_fromFlash; }
    // The base address of the configuration registers.
    static int32_t GetConfBaseAddress(const MvFPGARegConf& regConf, int32_t fpgaNbr);

protected:
    // Enter reset, its settling, exit reset; the longer settling time.
    DDrSettlingTime MakeReset(HW_ListExec& list);
    // The Virtex-4 parts, when their configuration registers exist.
    bool HasPowerControl() const { return m_fpgaType > MvFPGATypeXC2VP70 && m_confPwrResetMode != nullptr; }
    HW_Control* m_cntrlP;

private:
    DDrStatus LoadToFPGA(const char* path);
    // The words of the bit stream from `first` on, sent to Conf Data; the
    // block write's status.
    DDrStatus SendBlock(const uint8_t* bytes, int32_t first, int32_t count, uint32_t* words);
    DDrStatus ExecuteDirect(uint32_t* result);
    DDrStatus ExecuteList(HW_ListExec& list);

    bool m_fromFlash = false;
    int32_t m_flashBlock = 0;
    int32_t m_flashLocation = 0;
    int32_t m_fpgaNbr;
    MvFPGAType m_fpgaType;
    MvFPGAProg m_progMode;
    std::unique_ptr<std::string> m_filePath;
    std::unique_ptr<DDrFPGAFile> m_fpgaFile;
    std::unique_ptr<HW_Reg32BitWO> m_confCtrl;
    std::unique_ptr<HW_Reg32BitRO> m_confStatus;
    std::unique_ptr<HW_Reg32BitWO> m_confData;
    std::unique_ptr<HW_Reg32BitWO> m_confPwrResetMode;
};

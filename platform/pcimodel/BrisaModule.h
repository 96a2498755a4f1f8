#pragma once

#include "Ddr2Controller.h"
#include "PciModule.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace pcimodel {

// The FPGA logic of a Brisa PCIe module behind its direct window, as far as
// the driver reads it back: the firmware version, the indirect buffers read
// through the indirect data register, the SRAM test, the two DDR2 banks
// (each a Ddr2Controller on its pass map), the system monitor and the
// TOR166's trigger status (TDC value, histogram completion, trigger
// resynchronisation) and its ADC ports (calibration status, delay taps and
// the capture FIFO); the main control's version word and acquisition lock;
// once attached to its module, the PCI Express device and link status in
// the configuration space and the end of an acquisition. Faults are set on
// the public members and by the fault operations.
class BrisaModule : public PciModule::RegisterLogic
{
public:
    // The main control's registers.
    static constexpr uint32_t MainControlVersion = 0x30C;
    static constexpr uint32_t AcqLock = 0x370;
    // The value the main control takes as the acquisition lock; the driver
    // writes the same one.
    static constexpr uint32_t AcqLockPattern = 0x4C4F434B;
    // PCI Express device status (bit 2: fatal error detected) and link
    // status (bit 10: link training error) in the configuration space, in
    // the upper halves of these words.
    static constexpr uint32_t DeviceControlStatus = 0x68;
    static constexpr uint32_t LinkControlStatus = 0x70;
    static constexpr uint32_t FatalErrorDetectedBit = 1u << 18;
    static constexpr uint32_t LinkTrainingErrorBit = 1u << 26;

    // The firmware's registers (FPGA 0) and the TOR166's.
    static constexpr uint32_t IndData = 0x8000;
    static constexpr uint32_t IndAddr = 0x8004;
    static constexpr uint32_t IndBufId = 0x8008;
    static constexpr uint32_t FirmwareVersion = 0x8014;
    static constexpr uint32_t SRamTestErrPos = 0x8038;
    static constexpr uint32_t SRamTestErrVal = 0x803C;
    static constexpr uint32_t SRamTestCS = 0x8040;
    static constexpr uint32_t SRamTestCmd = 0x8044;
    static constexpr uint32_t SysMonStatus = 0x8104;
    static constexpr uint32_t SysMonValue0 = 0x8108;
    static constexpr uint32_t DDrBankA = 0x8680;
    static constexpr uint32_t DDrBankB = 0x86A4;
    static constexpr uint32_t TrigStatus1 = 0x1114;
    static constexpr uint32_t TrigControl2 = 0x1118;
    static constexpr uint32_t TrigStatus2 = 0x111C;
    // ADC Port Control (written) and ADC Port Status (read) share the
    // address; each port has five status registers, the last of which is
    // written as its Alignment Set.
    static constexpr uint32_t AdcPortControl = 0x1000;
    static constexpr uint32_t AdcPort0 = 0x1004;
    static constexpr uint32_t AdcPortStride = 0x14;
    static constexpr uint32_t AdcPorts = 8;
    static constexpr uint32_t CaptureFifo = 16;
    static constexpr uint32_t CaptureFifoEntries = 4096;

    struct AdcPort
    {
        uint32_t alignmentStatus = 0;
        uint32_t idelay0 = 0;
        uint32_t idelay1 = 0;
        // Taps the port's delays moved from the calibrated position.
        int32_t tap = 0;
        // The captured ramp breaks once the delays moved this many taps down
        // (lower) or up (upper).
        int32_t lowerWindow = 8;
        int32_t upperWindow = 8;
    };

    // Type 21 (two DDR2 controllers), version 1.20.
    uint32_t firmwareVersion = 0x01141500;
    // Version 7, function code 26.
    uint32_t mainControlVersion = 0x00071A00;
    // The lock register reads back this value in place of the one written.
    std::optional<uint32_t> acqLockStuckAt;
    // EndAcquisition signals nothing: the wait times out.
    bool acquisitionNeverEnds = false;
    // Indirect buffers by identifier; an IndAddr write sets the byte address
    // the next data read starts at.
    std::map<uint32_t, std::vector<uint32_t>> buffers;
    // The SRAM test fails at this position with this value.
    bool sramFails = false;
    uint32_t sramErrorPosition = 0;
    uint32_t sramErrorValue = 0;
    uint32_t sysMonStatus = 0;
    uint32_t sysMonValues[8] = {};
    Ddr2Controller bankA;
    Ddr2Controller bankB;
    // The TDC value TrigStatus1 shows (valid); negative: none.
    int32_t tdcValue = -1;
    // The histogram never completes; the resynchronisation never ends.
    bool histogramStuck = false;
    bool resyncStuck = false;
    AdcPort adcPorts[AdcPorts];
    // The port calibrations never complete; the result bits (window 0x1,
    // words 0x2, channels 0x4) a calibration may set; the FIFO never fills.
    bool adcCalStuck = false;
    uint32_t adcCalResults = 0x7;
    bool captureFifoStuck = false;
    // The entry at which a broken ramp shows its error (port p at entry +
    // 10 p), with the value 0xFFFF.
    uint32_t captureBreakEntry = 100;

    bool Read(uint32_t address, uint32_t* words, uint32_t count) override;
    void Written(uint32_t address, uint32_t value) override;

    // Serves the module's direct window and reaches its configuration
    // space and interrupts; set before the module is used.
    void Attach(PciModule& module);
    // The PCI Express status bits the self-check reads; attached only.
    void SetFatalErrorDetected(bool set);
    void SetLinkTrainingError(bool set);
    // The acquisition has ended: the module's end-of-acquisition interrupt,
    // unless the fault holds it back; attached only.
    void EndAcquisition();
    bool IsAcqLocked() const { return m_acqLock == AcqLockPattern; }

    uint32_t GetSelectedBuffer() const { return m_bufferId; }
    uint32_t GetReads() const { return m_reads; }

private:
    // The bank and register role of an address of the DDR2 block.
    bool Ddr2Place(uint32_t address, Ddr2Controller*& bank, Ddr2Controller::Role& role);
    uint32_t ReadOne(uint32_t address);
    bool AdcPortPlace(uint32_t address, uint32_t& port, uint32_t& offset) const;
    void AdcPortControlWritten(uint32_t value);
    void FillCaptureFifo();
    void SetConfigBit(uint32_t offset, uint32_t bit, bool set);

    uint32_t m_bufferId = 0;
    uint32_t m_position = 0;
    uint32_t m_sramStatus = 0;
    bool m_histogramComplete = false;
    bool m_resyncDone = false;
    uint32_t m_adcPortStatus = 0;
    uint32_t m_reads = 0;
    uint32_t m_acqLock = 0;
    PciModule* m_module = nullptr;
};

} // namespace pcimodel

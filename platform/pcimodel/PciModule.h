#pragma once

#include "BridgeDmaEngine.h"
#include "DirectWindowHook.h"
#include "JtagChain.h"
#include "SerialEeprom93C66.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace pcimodel {

// One digitizer module on the PCI or PCIe bus, as the bus sees it: its
// configuration space, the bridge's registers (the control window, 256
// bytes, with the serial EEPROM lines in register 0x6C), the module's own
// registers (the direct window), an acquisition memory read through a data
// port, and the end-of-acquisition and end-of-processing interrupts.
//
// The model knows nothing of the request protocol: a server (a kernel
// module's stand-in, a kernel-mode driver's hardware layer) performs its
// requests with these accesses. Every access checks its address against the
// window it addresses, as the servers must before touching the hardware.
//
// Register accesses are not synchronised: a server serialises the requests of
// one module. Interrupt waits and signals may come from any thread.
class PciModule
{
public:
    enum class Bus
    {
        Pci,
        Pcie
    };
    enum class Access
    {
        Done,
        BadAddress
    };

    struct Setup
    {
        Bus bus = Bus::Pci;
        uint16_t vendorId = 0;
        uint16_t deviceId = 0;
        uint32_t directWindowSize = 0x10000;
        uint32_t memoryWords = 0x10000;
        // A fixed-address read of the data port returns the next word of the
        // acquisition memory; writing the read-pointer register chooses the
        // word the next read returns.
        uint32_t dataPortAddress = 0x1000;
        uint32_t readPointerAddress = 0x1004;
        uint32_t busNumber = 0;
        uint32_t slotNumber = 0;
        uint64_t serialNumber = 0;
        // The board interrupt block of four words in the direct window:
        // word 0 enables causes on write and shows the pending ones on read,
        // word 3 acknowledges (bit 31 with the causes to clear).
        uint32_t interruptBlockAddress = NoInterruptBlock;
        // The mezzanine JTAG control register: nine JTAG chains, one chosen
        // by bits 20 to 30 (1 to 9); bit 31 is the chains' TRST line.
        uint32_t jtagControlAddress = 0xB10;
        // The sizes of base-address registers 0 to 3 (powers of two): a
        // register with a size keeps only the address bits above it, so
        // writing all ones reads back the sizing mask. Without sizes the
        // registers take any word, as a module's bridge loads them.
        std::array<uint32_t, 4> barSizes{};
    };

    static constexpr uint32_t ControlWindowSize = 256;
    static constexpr uint32_t EepromControlRegister = 0x6C;
    static constexpr uint32_t EepromClockBit = 1u << 24;
    static constexpr uint32_t EepromChipSelectBit = 1u << 25;
    static constexpr uint32_t EepromDataInBit = 1u << 26;
    static constexpr uint32_t EepromDataOutBit = 1u << 27;
    // The main CPLD's JTAG lines in the same bridge register; its line
    // drivers are on while both enable bits are set.
    static constexpr uint32_t MainJtagTdiBit = 1u << 26;
    static constexpr uint32_t MainJtagTckBit = 1u << 24;
    static constexpr uint32_t MainJtagTmsBit = 1u << 16;
    static constexpr uint32_t MainJtagTdoBit = 1u << 17;
    static constexpr uint32_t MainJtagEnableBits = (1u << 18) | (1u << 19);
    static constexpr uint32_t FrontEndJtagTdoBit = 1u << 16;
    static constexpr uint32_t FrontEndJtagTdiBit = 1u << 17;
    static constexpr uint32_t FrontEndJtagTmsBit = 1u << 18;
    static constexpr uint32_t FrontEndJtagTckBit = 1u << 19;
    static constexpr uint32_t FrontEndJtagSelectShift = 20;
    static constexpr uint32_t FrontEndJtagTrstBit = 1u << 31;
    static constexpr uint32_t FrontEndJtagChains = 9;
    static constexpr uint32_t PciConfigSize = 256;
    static constexpr uint32_t PcieConfigSize = 4096;
    static constexpr uint32_t AcquisitionEndBit = 0x1;
    static constexpr uint32_t ProcessingEndBit = 0x2;
    static constexpr uint32_t TimeOutBit = 0x8000;

    static constexpr uint32_t NoInterruptBlock = 0xFFFFFFFF;
    static constexpr uint32_t AcquisitionEndCause = 1u << 25;
    static constexpr uint32_t ProcessingEndCause = 1u << 26;
    static constexpr uint32_t AcknowledgeBit = 1u << 31;
    // Bridge registers of the interrupts and of DMA channel 0.
    static constexpr uint32_t InterruptControlRegister = 0x68;
    static constexpr uint32_t DmaModeRegister = 0x80;
    static constexpr uint32_t DmaLocalAddressRegister = 0x88;
    static constexpr uint32_t DmaDescriptorRegister = 0x90;
    static constexpr uint32_t DmaDescriptorHighRegister = 0x94;
    static constexpr uint32_t DmaCommandRegister = 0xA8;
    static constexpr uint32_t PciInterruptEnableBit = 1u << 8;
    static constexpr uint32_t LocalInterruptEnableBit = 1u << 11;
    static constexpr uint32_t LocalInterruptActiveBit = 1u << 15;
    static constexpr uint32_t DmaInterruptEnableBit = 1u << 18;
    static constexpr uint32_t DmaInterruptActiveBit = 1u << 21;
    static constexpr uint32_t PowerStateMask = 0x3;
    static constexpr uint32_t PowerStateD3 = 0x3;

    // The logic behind part of the direct window (an FPGA's registers): it
    // answers the reads it serves and sees every word written, after the
    // window has stored it.
    class RegisterLogic
    {
    public:
        virtual ~RegisterLogic() = default;
        // False for an address the logic does not serve.
        virtual bool Read(uint32_t address, uint32_t* words, uint32_t count) = 0;
        virtual void Written(uint32_t address, uint32_t value) = 0;
    };

    explicit PciModule(const Setup& setup);
    PciModule(const PciModule&) = delete;
    PciModule& operator=(const PciModule&) = delete;

    const Setup& GetSetup() const { return m_setup; }
    // Vendor identifier in the upper and device identifier in the lower half.
    uint32_t Identity() const;

    Access ReadConfig(uint32_t offset, uint32_t& value) const;
    Access WriteConfig(uint32_t offset, uint32_t value);
    Access ReadControl(uint32_t address, uint32_t& value) const;
    Access WriteControl(uint32_t address, uint32_t value);
    Access ReadDirect(uint32_t address, uint32_t& value);
    Access WriteDirect(uint32_t address, uint32_t value);
    // Block transfers of the DMA engine: count words from or to one module
    // address. From the data port they stream the acquisition memory.
    Access ReadFixed(uint32_t address, uint32_t* words, uint32_t count);
    Access WriteFixed(uint32_t address, const uint32_t* words, uint32_t count);
    Access ReadAdvancing(uint32_t address, uint32_t* words, uint32_t count);
    Access WriteAdvancing(uint32_t address, const uint32_t* words, uint32_t count);

    std::vector<uint32_t>& Memory() { return m_memory; }
    SerialEeprom93C66& Eeprom() { return m_eeprom; }
    JtagChain& MainJtag() { return m_mainJtag; }
    // Chains 1 to 9 of the mezzanine JTAG control register.
    JtagChain& FrontEndJtag(uint32_t device) { return m_frontEndJtag.at(device - 1); }

    // Masks and clears the interrupts and names the direct-window register
    // that reports them.
    Access ArmInterrupts(uint32_t interruptRegister);
    void SignalAcquisitionEnd();
    void SignalProcessingEnd();
    // The interrupt register after the event, or after the time-out with
    // TimeOutBit set; all ones from a module taken off the bus. Each event
    // is consumed by one wait.
    uint32_t WaitForAcquisitionEnd(std::chrono::milliseconds timeout);
    uint32_t WaitForProcessingEnd(std::chrono::milliseconds timeout);
    uint32_t InterruptStatus() const;

    // 0 for the PLX bridges (device identifiers 0x9054 and 0x9080), else the
    // low four bits of the device identifier.
    uint32_t BridgeType() const;
    // The base address that register 0 to 3 holds (its address bits).
    uint32_t BaseAddress(uint32_t bar) const;
    // The configuration register whose bits 0-1 hold the power state. Going
    // to D3 loses the base address registers and the command register.
    uint32_t PowerControlOffset() const;
    uint32_t PowerState() const;

    // The bus master's view of host memory, for the DMA engine.
    void AttachHost(HostMemory* host);
    // Called when the interrupt line goes active; set before the module is
    // used and never changed afterwards.
    void SetInterruptLine(std::function<void()> line);
    // Hands the direct window to a board's logic (null gives it back); set
    // before the module is used. The hook calls HookInterruptChanged when its
    // interrupt request changes.
    void SetDirectWindowHook(DirectWindowHook* hook) { m_hook = hook; }
    void HookInterruptChanged() { UpdateInterruptLine(); }
    // A module taken off the bus answers every read with all ones.
    void SetPresent(bool present);
    // Set before the module is used; null for none.
    void AttachRegisterLogic(RegisterLogic* logic) { m_registerLogic = logic; }
    void StallDma(bool stalled);
    bool DmaAborted() const;
    uint32_t DmaTransfers() const;
    uint32_t BoardInterruptEnable() const;

private:
    bool InDirectWindow(uint32_t address, uint64_t bytes) const;
    bool IsInterruptRegister(uint32_t address) const;
    void FillConfigSpace();
    void StreamMemory(uint32_t* words, uint32_t count);
    uint32_t WaitFor(bool& event, std::chrono::milliseconds timeout);
    void Signal(bool& event, uint32_t bit, uint32_t cause);
    bool Answers() const;
    bool IsBlockWord(uint32_t address, uint32_t word) const;
    void DriveMainJtag(uint32_t value);
    static uint32_t SelectedFrontEndJtag(uint32_t value);
    void DriveFrontEndJtag(uint32_t value);
    uint32_t FrontEndJtagWord(uint32_t value) const;
    bool LocalRequested() const;
    uint32_t ReadInterruptControl() const;
    void WriteInterruptControl(uint32_t value);
    void WriteDmaCommand(uint32_t value);
    void WriteBlock(uint32_t word, uint32_t value);
    bool LineAsserted() const;
    void UpdateInterruptLine();

    Setup m_setup;
    std::vector<uint32_t> m_config;
    std::array<uint32_t, ControlWindowSize / 4> m_control{};
    std::vector<uint32_t> m_direct;
    std::vector<uint32_t> m_memory;
    uint32_t m_readPointer = 0;
    SerialEeprom93C66 m_eeprom;
    JtagChain m_mainJtag;
    std::array<JtagChain, FrontEndJtagChains> m_frontEndJtag;

    mutable std::mutex m_eventMutex;
    std::condition_variable m_eventChanged;
    bool m_acquisitionEnded = false;
    bool m_processingEnded = false;
    bool m_interruptsArmed = false;
    uint32_t m_interruptRegister = 0;
    uint32_t m_interruptStatus = 0;

    std::atomic<bool> m_present{true};
    RegisterLogic* m_registerLogic = nullptr;
    std::function<void()> m_interruptLine;
    bool m_lineAsserted = false;
    uint32_t m_interruptControl = 0;
    uint32_t m_blockEnable = 0;
    uint32_t m_blockPending = 0;
    bool m_dmaInterrupt = false;
    BridgeDmaEngine m_dma;
    DirectWindowHook* m_hook = nullptr;
};

} // namespace pcimodel

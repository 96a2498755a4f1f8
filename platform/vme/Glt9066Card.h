#pragma once

#include "DirectWindowHook.h"
#include "FlashController.h"
#include "SerialEepromSpi.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace pcimodel {
class PciModule;
}

namespace vmemodel {

class Tsi148Slot;

// A GLT9066 carrier board with its FRT1066, FRT9566 or QW1066 mezzanine, as the
// direct window (32 KB) of the module behind a crate slot's bridge shows it:
// the flash storage controller, the serial EEPROM on register 0xB14 (select
// field in bits 20 and up 0 or 1: both reach it), the DDR2 bank port and the
// two bank controllers (0x2680-0x26C4 on page 1 of the COMM FPGA; else
// the COMM clock managers and links answer there), the clock managers,
// internal links and their self-tests, the PROC FIFO and the FPGA buffer
// ports, the interrupt triggers of the three FPGAs, the temperature sensors
// and the mezzanine's registers with its lookup and FIR engines. The VME
// configuration ROM lies in the bridge's third window.
//
// Interrupts: a trigger of FPGA 1 or 2 (0x2350, 0x2750 <- 0x20000B0) or bit
// 31 of the bridge's interrupt control register (FPGA 3) makes an interrupt
// pending; register 0x304 enables it (bit 26) or acknowledges it (bit 31);
// the bridge's register 0xC8 gives its level and vector.
//
// Paged registers: each FPGA (PROC at 0x2200, COMM at 0x2600) shows the
// page its selector (direct register 9 of its bank: 0x2024, 0x2424) names at
// base + 0x80 to base + 0x1FC; page 0 holds the registers named above, every
// other page its own words. The board library's DDR2 host access (0x2624
// holding 1) shows page 1 of the COMM FPGA whatever its selector names.
//
// DDR2 controllers: a self-test stays busy (bit 8) for a few status reads
// and reports its pass in bit 9. The short and long tests (0x238, 0x38) give
// the byte lanes whose delays lie outside their data eye in bits 16-23 and
// in the error-count register; the pattern tests (0x20, 0x28, 0x30) give
// 0xA0 + their pattern there. A test that cannot run sets bit 10 instead. Commands 0x400 and 0x1400 take the
// access lock (bits 0 and 12), 0x800 gives it back.
//
// Clock managers: the PROC ones (0x2280) lock (bits 1-3) with controls
// 0x1E0000 set, the COMM ones (0x2680, bits 0-3) with controls 0xBF0000
// set, which a digitizer enables and the full set 0x1FF0000 includes.
//
// Status words: the FPGA status words (0x2318, 0x2708) carry a supported
// firmware's identity (generation 1, version 256); the acquisition controls of FPGA 1 (0x2310, 0x2314) echo
// their word with the FIFO empty (bit 0) until a force trigger (bits 30 and
// 28) fills it, then stopped (bit 1); the FRT1066 main status (0x4200)
// records the ClearADC edges, rising at that trigger and falling when the
// engine is disabled after it, both cleared by a FIFO flush (bit 27) or an
// FPGA configuration loaded from flash, which also empties the FIFO; the
// COMM link to DDR2 (0x270C) shows its two states busy (bits 12-15) for a
// set number of reads; the mezzanine I/O ADC words (0x22FC on page 0,
// 0x229C on page 1 of FPGA 1) read EMPTY and FLUSH (bits 0, 30) after a
// flush and FULL (bit 1) a set number of reads after a start (bit 31);
// register 0x300, which the request server polls,
// shows bit 16 while an acquisition runs, for a set number of its reads;
// a card with the GLT9006 identity (an R3650E668 or R3650E669 image on the
// module's descriptor EEPROM) runs a started acquisition until a force
// trigger fills its FIFOs, as that board's acquisition ends there.
//
// Every register not named keeps the last word written. Faults: any
// register can be pinned to a value that reads return.
class Glt9066Card : public pcimodel::DirectWindowHook
{
public:
    // The mezzanine fitted: an FRT1066 (two front ends of two inputs), an
    // FRT9566 (one of eight) or the QW1066 front ends of an FRT3066 (two of
    // one). Each front end's identity word (mezzanine base + 0x1C, base
    // 0x4000 + 0x400 per front end) gives its front-end type in bits 16-23,
    // as the driver's detection reads it.
    enum class Mezzanine
    {
        Frt1066,
        Frt9566,
        Qw1066
    };
    static constexpr uint32_t WindowBytes = 0x8000;
    static constexpr uint32_t EepromRegister = 0xB14;
    static constexpr uint32_t ManufacturerId = 0x004D56;
    static constexpr uint32_t Lanes = 8;
    static constexpr uint32_t NominalCoarse = 4;
    static constexpr uint32_t NominalFine = 6;
    static constexpr uint32_t FirmwareIdentity = 0x10100;

    struct Tap
    {
        int32_t coarse = NominalCoarse;
        int32_t fine = NominalFine;
    };

    // Takes over the module's direct window.
    Glt9066Card(std::shared_ptr<pcimodel::PciModule> module, Mezzanine mezzanine);
    ~Glt9066Card() override;
    Glt9066Card(const Glt9066Card&) = delete;
    Glt9066Card& operator=(const Glt9066Card&) = delete;

    // Fills the slot's third window with the VME configuration ROM.
    void InstallRom(Tsi148Slot& slot) const;
    static std::array<uint32_t, 64> RomWords(uint32_t manufacturerId);

    void Read(uint32_t address, uint32_t* words, uint32_t count) override;
    void Write(uint32_t address, const uint32_t* words, uint32_t count) override;
    void ControlWritten(uint32_t address, uint32_t value) override;
    bool InterruptRequested() const override;

    pcimodel::FlashController& Flash() { return m_flash; }
    pcimodel::SerialEepromSpi& Eeprom() { return m_eeprom; }
    Mezzanine GetMezzanine() const { return m_mezzanine; }
    static uint32_t FrontEndType(Mezzanine mezzanine);

    // The last word written to a register (as stored, whatever reads give).
    uint32_t Register(uint32_t address) const { return m_words.at(address / 4); }
    // The words written to a register, in order, while recording.
    const std::vector<uint32_t>& Writes(uint32_t address) const;
    void Record(uint32_t address) { m_writes[address]; }
    // Every write to the direct window, in order, while tracing.
    struct Access
    {
        uint32_t address;
        uint32_t value;
        bool operator==(const Access&) const = default;
    };
    void Trace(bool on)
    {
        m_tracing = on;
        m_trace.clear();
    }
    const std::vector<Access>& Traced() const { return m_trace; }
    void Pin(uint32_t address, uint32_t value) { m_pinned[address] = value; }
    void Unpin(uint32_t address) { m_pinned.erase(address); }

    uint32_t Ddr2Word(uint32_t bank, uint32_t address) const;
    void SetDdr2Word(uint32_t bank, uint32_t address, uint32_t word);
    Tap LaneTap(uint32_t bank, uint32_t lane) const { return m_controllers.at(bank).taps.at(lane); }
    // The delays, inclusive, at which a byte lane reads its data right.
    struct Eye
    {
        int32_t coarseLow = 0;
        int32_t coarseHigh = 8;
        int32_t fineLow = 0;
        int32_t fineHigh = 12;
    };
    void SetEye(uint32_t bank, uint32_t lane, Eye eye) { m_controllers.at(bank).eyes.at(lane) = eye; }
    // The self-tests of a bank fail to run.
    void SetTestCannotRun(uint32_t bank, bool cannot) { m_controllers.at(bank).testCannotRun = cannot; }
    // The word of a paged register (page 0: as Register gives).
    uint32_t PagedRegister(uint32_t address, uint32_t page) const;
    // Polls a bank controller stays busy after a block command, or never
    // ends it.
    void SetBlockNeverEnds(bool never) { m_blockNeverEnds = never; }
    // A self-test pattern that fails on a bank.
    void FailPattern(uint32_t bank, uint32_t pattern)
    {
        m_controllers.at(bank).failingPatterns |= 1u << pattern;
    }

    // The words an FPGA buffer holds (FPGA 1 at 0x2200, any other at 0x3200).
    // Past the words set or written, the memory behind a read port holds at
    // each index the word that names it: the index in the upper half (the
    // sample a reader takes), the FPGA and the buffer select in the lower.
    void SetBuffer(uint32_t fpga, uint32_t select, std::vector<uint32_t> words);
    static uint32_t MemoryWord(uint32_t fpga, uint32_t select, uint32_t index)
    {
        return ((index & 0xFFFFu) << 16) | ((fpga & 0xFFu) << 8) | (select & 0xFFu);
    }
    const std::vector<uint32_t>& Buffer(uint32_t fpga, uint32_t select);
    // A buffer selected is read from its start. The driver reads the same
    // memories through its own registers: the PROC FPGA's data port (0x2000)
    // shows the buffer its buffer identity (0x2008, from 0x80) names; the
    // COMM FPGA's indirect address (0x2404) the DDR2 bank its buffer
    // identity (0x2408: 0 bank A, else B) names while the driver holds that
    // bank's local bus, from the byte address written there: outside the
    // pages written (1024 words each), each DDR2 word names FPGA 2, its bank
    // and its word index. The memory controllers' formatted port (0x1850)
    // shows the memory of the controller the data source (0x308, bits 16-23:
    // 1 or 2) selects, from its start.
    uint32_t Ddr2MemoryWord(uint32_t bank, uint32_t address) const;
    // The word at an index of a memory controller's memory: the second
    // controller's indexes start at 0x8000, so that the two read apart.
    static uint32_t TorMemoryWord(uint32_t source, uint32_t index)
    {
        return MemoryWord(0, source, source == 2 ? index + 0x8000 : index);
    }
    void SetFillNeverEnds(bool never) { m_fillNeverEnds = never; }

    // The mezzanine's tables as last loaded.
    const std::vector<int16_t>& LookupTable(uint32_t table) const { return m_lookup.at(table); }
    const std::vector<int16_t>& FirCoefficients() const { return m_fir; }
    uint32_t FirStart() const { return m_firStart; }
    uint32_t Gain(uint32_t input) const { return m_gains.at(input); }
    uint32_t Offset(uint32_t input) const { return m_offsets.at(input); }
    bool Acquiring() const { return m_acquiring; }
    // Reads of 0x300 that show the started acquisition running (none by
    // default); EndAcquisition ends it at once, from any thread.
    void SetRunningReads(uint32_t reads) { m_runningReads = reads; }
    void EndAcquisition()
    {
        m_runningLeft = 0;
        m_runningUntilFilled = false;
    }
    // The module's descriptor image names a GLT9006 model.
    bool Glt9006Identity() const;
    // Reads of a started mezzanine I/O ADC before its FIFO is full.
    void SetAdcFillReads(uint32_t reads) { m_adcFillReads = reads; }
    // Reads of the DDR2 link that show it busy, from now on.
    void SetDdr2BusyReads(uint32_t reads) { m_ddr2BusyLeft = reads; }
    uint32_t InterruptsRaised() const { return m_interruptsRaised; }

private:
    struct Controller
    {
        uint32_t status = 0;
        uint32_t identity = 0;
        uint32_t blockAddress = 0;
        std::vector<uint32_t> blockWrite;
        std::vector<uint32_t> blockRead;
        uint32_t busyReads = 0;
        uint32_t failingPatterns = 0;
        bool testCannotRun = false;
        uint32_t errorCount = 0;
        std::array<Tap, Lanes> taps{};
        std::array<Eye, Lanes> eyes{};
    };
    struct Adc
    {
        uint32_t status = 0;
        uint32_t readsToFull = 0;
    };
    struct Engine
    {
        bool busy = false;
        uint32_t received = 0;
    };

    uint32_t ReadWord(uint32_t address);
    void MovePort(uint32_t* words, uint32_t count, bool write);
    void WriteWord(uint32_t address, uint32_t value);
    bool Ddr2Open() const { return Page(0x2600) == 1; }
    uint32_t Page(uint32_t base) const;
    uint32_t* PageWord(uint32_t address);
    uint32_t LaneFailures(const Controller& controller) const;
    void SelfTest(Controller& controller, uint32_t result, bool pass);
    bool ControllerRegister(uint32_t address, uint32_t& bank, uint32_t& offset) const;
    uint32_t ReadController(uint32_t bank, uint32_t offset);
    void WriteController(uint32_t bank, uint32_t offset, uint32_t value);
    void Command(Controller& controller, uint32_t bank, uint32_t value);
    uint32_t ReadLink(uint32_t address) const;
    uint32_t ReadMezzanine(uint32_t address);
    void WriteMezzanine(uint32_t address, uint32_t value);
    uint32_t ReadPort(uint32_t base);
    uint32_t ReadIndirect(uint32_t stored);
    void WritePort(uint32_t base, uint32_t value);
    std::vector<uint32_t>& PortBuffer(uint32_t base);
    void SetPending(bool pending);
    void StartAcquisition();
    void WriteAcquisitionControl(uint32_t value);
    static bool Countdown(uint32_t& left);
    Adc* MezzanineAdc(uint32_t address);
    uint32_t ReadAdc(Adc& adc);
    void WriteAdc(Adc& adc, uint32_t value);

    std::shared_ptr<pcimodel::PciModule> m_module;
    Mezzanine m_mezzanine;
    std::vector<uint32_t> m_words;
    std::map<uint32_t, uint32_t> m_pinned;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> m_pages;
    std::map<uint32_t, std::vector<uint32_t>> m_writes;
    bool m_tracing = false;
    std::vector<Access> m_trace;
    pcimodel::FlashController m_flash;
    pcimodel::SerialEepromSpi m_eeprom;

    std::array<std::map<uint32_t, std::vector<uint32_t>>, 2> m_ddr2;
    uint32_t m_portAddress = 0;
    std::array<Controller, 2> m_controllers{};
    bool m_blockNeverEnds = false;

    std::map<uint32_t, std::vector<uint32_t>> m_buffers;
    std::map<uint32_t, uint32_t> m_readPointers;
    bool m_fillNeverEnds = false;
    bool m_filled = false;
    uint32_t m_indirectAddress = 0;
    uint32_t m_torSource = 0;
    uint32_t m_torIndex = 0;

    std::atomic<bool> m_pending{false};
    std::atomic<uint32_t> m_interruptEnable{0};
    uint32_t m_interruptsRaised = 0;

    Engine m_lookupEngine;
    Engine m_firEngine;
    std::array<std::vector<int16_t>, 4> m_lookup;
    uint32_t m_lookupTable = 0;
    std::vector<int16_t> m_fir;
    uint32_t m_firStart = 0;
    std::array<uint32_t, 8> m_gains{};
    std::array<uint32_t, 8> m_offsets{};
    bool m_acquiring = false;
    uint32_t m_runningReads = 0;
    std::atomic<uint32_t> m_runningLeft{0};
    std::atomic<bool> m_runningUntilFilled{false};
    uint32_t m_ddr2BusyLeft = 0;
    uint32_t m_clearAdcEdges = 0;
    std::array<Adc, 2> m_adcs{};
    uint32_t m_adcFillReads = 0;
};

} // namespace vmemodel

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pcimodel {

// The NAND flash storage controller of a GLT carrier board, behind eight
// registers from 0xC80: command (zone number in bits 28-31; 0x8000000 read,
// 0x4000000 write, 0x2000000 load an FPGA, 0x1 erase), a data port of one
// byte per access, control and status, firmware version, number of zones
// and state. Sixteen zones; zones 0-6 hold images of FPGA 1, zones 7-13
// those of FPGA 2, 14 and 15 data.
//
// The controller hides bad blocks behind a translation table of 1024
// entries. After power-up or a table clear it waits for one (status bit 0);
// once it received one it holds it (bit 1). A page that fails while it is
// written sets bits 7 and 19 with the block's number in bits 10-18, marks the
// block bad in the table and waits for a new table. Bit 8 ends a zone read
// and a table read-out; the next command or control word clears it.
//
// Zone writes are programmed page by page (2048 bytes); each byte sent is
// kept at once, and the byte that fills the zone's size ends the write
// (bit 7). Bit 2 shows the controller ready to receive a table.
//
// An FPGA load runs for some status reads after its command (one by
// default, so the read-back that follows the command sees it running), then
// finishes (bit 6); a zone that holds nothing adds "no done" (bit 4), since
// a load that fails finishes as well.
//
// Faults: a block that fails its next page write, a controller busy for some
// status reads after each step or for ever (with or without the device error
// bit), a read fault, a byte stored wrong, another zone count or state,
// another load outcome.
class FlashController
{
public:
    static constexpr uint32_t FirstRegister = 0xC80;
    static constexpr uint32_t LastRegister = 0xC9C;
    static constexpr uint32_t CommandRegister = 0xC80;
    static constexpr uint32_t DataRegister = 0xC84;
    static constexpr uint32_t ControlRegister = 0xC88;
    static constexpr uint32_t VersionRegister = 0xC8C;
    static constexpr uint32_t ZoneCountRegister = 0xC90;
    static constexpr uint32_t StateRegister = 0xC94;
    static constexpr uint32_t Zones = 16;
    static constexpr uint32_t Blocks = 1024;
    static constexpr uint32_t PageBytes = 2048;
    static constexpr uint32_t BlocksPerZone = 32;
    static constexpr uint32_t PagesPerBlock = 64;
    static constexpr uint32_t IdleState = 0x420015;

    static constexpr uint32_t WaitsForTableBit = 1u << 0;
    static constexpr uint32_t TableLoadedBit = 1u << 1;
    static constexpr uint32_t ReadyForTableBit = 1u << 2;
    static constexpr uint32_t LoadNoDoneBit = 1u << 4;
    static constexpr uint32_t LoadNoInitBit = 1u << 5;
    static constexpr uint32_t LoadedBit = 1u << 6;
    static constexpr uint32_t WriteEndBit = 1u << 7;
    static constexpr uint32_t ReadEndBit = 1u << 8;
    static constexpr uint32_t FailedBlockShift = 10;
    static constexpr uint32_t WriteFailureBit = 1u << 19;
    static constexpr uint32_t DeviceErrorBit = 1u << 20;
    static constexpr uint32_t ReadFaultBit = 1u << 21;
    static constexpr uint32_t SecondFpgaBit = 1u << 25;
    static constexpr uint32_t BusyBit = 1u << 31;

    FlashController();

    static bool Handles(uint32_t address) { return address >= FirstRegister && address <= LastRegister; }
    uint32_t Read(uint32_t address);
    void Write(uint32_t address, uint32_t value);

    // The bytes a zone holds (as last written) and its size in the zone
    // table; a read returns the bytes, then 0xFF up to the size.
    const std::vector<uint8_t>& Zone(uint32_t zone) const { return m_zones.at(zone); }
    void SetZone(uint32_t zone, std::vector<uint8_t> bytes) { m_zones.at(zone) = std::move(bytes); }
    uint32_t ZoneSize(uint32_t zone) const { return m_zoneSizes.at(zone); }
    void SetZoneSize(uint32_t zone, uint32_t bytes) { m_zoneSizes.at(zone) = bytes; }
    const std::array<uint16_t, Blocks>& Table() const { return m_table; }
    void SetTableEntry(uint32_t block, uint16_t entry) { m_table.at(block) = entry; }
    // The block that holds a page of a zone.
    static uint32_t BlockOf(uint32_t zone, uint32_t page);
    // The zones FPGA loads were started from.
    const std::vector<uint32_t>& Loads() const { return m_loads; }
    uint32_t PagesWritten() const { return m_pagesWritten; }
    uint32_t TablesReceived() const { return m_tablesReceived; }

    // The power-up state of an empty flash: no table.
    void AwaitTable();
    void FailBlockOnWrite(uint32_t block) { m_failingBlocks.push_back(block); }
    void SetBusyReads(uint32_t reads) { m_busyReads = reads; }
    void SetStuckBusy(bool stuck, bool deviceError);
    // Every page write stays busy until the next command.
    void SetPagesNeverEnd(bool never, bool deviceError);
    void SetReadFault(bool fault) { m_readFault = fault; }
    void SetZoneCount(uint32_t count) { m_zoneCount = count; }
    void SetState(uint32_t state) { m_state = state; }
    // Status bits an FPGA load ends with (0: bit 6, with bit 4 when the zone
    // holds nothing).
    void SetLoadOutcome(uint32_t bits) { m_loadOutcome = bits; }
    // The status reads a load runs for; for ever: the load never ends.
    void SetLoadReads(uint32_t reads) { m_loadReads = reads; }
    static constexpr uint32_t LoadNeverEnds = UINT32_MAX;
    // The byte at `position` of every zone written from now on is kept with
    // its lowest bit flipped.
    void CorruptByte(uint32_t position) { m_corruptPosition = position; }

private:
    enum class Mode
    {
        Idle,
        SendTable,
        ReceiveTable,
        SendZoneTable,
        WriteZone,
        ReadZone
    };

    uint32_t Status();
    void Command(uint32_t value);
    void Control(uint32_t value);
    uint32_t ReadData();
    void WriteData(uint8_t byte);
    void ProgramPage();
    void StartOutput(std::vector<uint8_t> bytes, Mode mode);
    void ClearEvents();

    std::array<std::vector<uint8_t>, Zones> m_zones;
    std::array<uint32_t, Zones> m_zoneSizes{};
    std::array<uint16_t, Blocks> m_table{};
    bool m_waitsForTable = false;
    bool m_tableLoaded = true;
    uint32_t m_events = 0;
    uint32_t m_failedBlock = 0;
    Mode m_mode = Mode::Idle;
    uint32_t m_zone = 0;
    uint32_t m_zoneBytes = 0;
    std::vector<uint8_t> m_out;
    size_t m_outPosition = 0;
    std::vector<uint8_t> m_in;
    uint32_t m_command = 0;
    uint32_t m_busyLeft = 0;
    uint32_t m_busyReads = 0;
    bool m_stuckBusy = false;
    bool m_pagesNeverEnd = false;
    bool m_pageStuck = false;
    bool m_deviceError = false;
    bool m_readFault = false;
    uint32_t m_zoneCount = Zones;
    uint32_t m_state = IdleState;
    uint32_t m_loadOutcome = 0;
    uint32_t m_loadReads = 1;
    uint32_t m_loadReadsLeft = 0;
    uint32_t m_pendingLoad = 0;
    uint32_t m_corruptPosition = UINT32_MAX;
    std::vector<uint32_t> m_failingBlocks;
    std::vector<uint32_t> m_loads;
    uint32_t m_pagesWritten = 0;
    uint32_t m_tablesReceived = 0;
};

} // namespace pcimodel

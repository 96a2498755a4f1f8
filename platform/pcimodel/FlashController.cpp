#include "FlashController.h"

#include <algorithm>

namespace pcimodel {

namespace {

constexpr uint16_t GoodBit = 1u << 11;
constexpr uint32_t TableBytes = FlashController::Blocks * 2;
constexpr uint32_t FpgaZoneBytes = 0x100000;
constexpr uint32_t DataZoneBytes = 0x2000;
constexpr uint32_t FirstDataZone = 14;
// A write longer than any zone ends in the last page kept.
constexpr uint32_t MaxZoneBytes = 0x800000;

} // namespace

FlashController::FlashController()
{
    for (uint32_t zone = 0; zone < Zones; ++zone) {
        m_zoneSizes[zone] = zone < FirstDataZone ? FpgaZoneBytes : DataZoneBytes;
    }
    for (uint32_t block = 0; block < Blocks; ++block) {
        m_table[block] = static_cast<uint16_t>(block | GoodBit);
    }
}

uint32_t FlashController::BlockOf(uint32_t zone, uint32_t page)
{
    return zone * BlocksPerZone + std::min(page / PagesPerBlock, BlocksPerZone - 1);
}

void FlashController::AwaitTable()
{
    m_waitsForTable = true;
    m_tableLoaded = false;
}

void FlashController::SetStuckBusy(bool stuck, bool deviceError)
{
    m_stuckBusy = stuck;
    m_deviceError = deviceError;
}

void FlashController::SetPagesNeverEnd(bool never, bool deviceError)
{
    m_pagesNeverEnd = never;
    m_deviceError = deviceError;
}

uint32_t FlashController::Read(uint32_t address)
{
    switch (address) {
    case CommandRegister:
        return m_command;
    case DataRegister:
        return ReadData();
    case ControlRegister:
        return Status();
    case VersionRegister:
        return 0x00010002;
    case ZoneCountRegister:
        return m_zoneCount;
    case StateRegister:
        return m_state;
    default:
        return 0;
    }
}

void FlashController::Write(uint32_t address, uint32_t value)
{
    if (address == CommandRegister) {
        Command(value);
    } else if (address == DataRegister) {
        WriteData(static_cast<uint8_t>(value));
    } else if (address == ControlRegister) {
        Control(value);
    }
}

uint32_t FlashController::Status()
{
    uint32_t status =
        m_events | (m_waitsForTable ? WaitsForTableBit : 0) | (m_tableLoaded ? TableLoadedBit : 0);
    if ((m_events & WriteFailureBit) != 0) {
        status |= (m_failedBlock & 0x1FF) << FailedBlockShift;
    }
    if (m_mode == Mode::ReceiveTable) {
        status |= ReadyForTableBit;
    }
    if (m_readFault) {
        status |= ReadFaultBit;
    }
    if (m_pendingLoad != 0) {
        if (m_loadReadsLeft == 0) {
            m_events |= m_pendingLoad;
            status |= m_pendingLoad;
            m_pendingLoad = 0;
        } else if (m_loadReadsLeft != LoadNeverEnds) {
            --m_loadReadsLeft;
        }
    }
    if (m_stuckBusy || m_pageStuck) {
        return status | BusyBit | (m_deviceError ? DeviceErrorBit : 0);
    }
    if (m_busyLeft > 0) {
        --m_busyLeft;
        status |= BusyBit;
    }
    return status;
}

void FlashController::ClearEvents()
{
    m_events = 0;
    m_busyLeft = m_busyReads;
    m_pageStuck = false;
    m_pendingLoad = 0;
}

void FlashController::Command(uint32_t value)
{
    m_command = value;
    ClearEvents();
    m_zone = value >> 28;
    if ((value & 0x8000000) != 0) {
        std::vector<uint8_t> bytes = m_zones[m_zone];
        bytes.resize(std::max<size_t>(bytes.size(), m_zoneSizes[m_zone]), 0xFF);
        StartOutput(std::move(bytes), Mode::ReadZone);
    } else if ((value & 0x4000000) != 0) {
        m_mode = Mode::WriteZone;
        m_zones[m_zone].clear();
        m_zoneBytes = 0;
    } else if ((value & 0x2000000) != 0) {
        m_mode = Mode::Idle;
        m_loads.push_back(m_zone);
        const uint32_t outcome =
            m_loadOutcome != 0 ? m_loadOutcome : LoadedBit | (m_zones[m_zone].empty() ? LoadNoDoneBit : 0);
        m_pendingLoad = outcome | (m_zone >= 7 ? SecondFpgaBit : 0);
        m_loadReadsLeft = m_loadReads;
    } else if ((value & 1) != 0) {
        m_mode = Mode::Idle;
        m_zones[m_zone].clear();
        m_command |= 2;
    }
}

void FlashController::Control(uint32_t value)
{
    if (value == 0) {
        return;
    }
    ClearEvents();
    if ((value & 0x800000) != 0) {
        m_mode = Mode::Idle;
        if ((value & 0x1000000) != 0) {
            AwaitTable();
        }
    } else if ((value & 0x400000) != 0) {
        std::vector<uint8_t> bytes;
        for (uint32_t zone = 0; zone < std::min(m_zoneCount, Zones); ++zone) {
            const uint32_t size = m_zoneSizes[zone];
            bytes.insert(bytes.end(), {static_cast<uint8_t>(zone), 0, static_cast<uint8_t>(size),
                                       static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16),
                                       static_cast<uint8_t>(size >> 24)});
        }
        StartOutput(std::move(bytes), Mode::SendZoneTable);
    } else if (value == 8) {
        std::vector<uint8_t> bytes;
        for (const uint16_t entry : m_table) {
            bytes.push_back(static_cast<uint8_t>(entry));
            bytes.push_back(static_cast<uint8_t>(entry >> 8));
        }
        StartOutput(std::move(bytes), Mode::SendTable);
    } else if (value == 4) {
        m_mode = Mode::ReceiveTable;
        m_in.clear();
    }
}

void FlashController::StartOutput(std::vector<uint8_t> bytes, Mode mode)
{
    m_out = std::move(bytes);
    m_outPosition = 0;
    m_mode = mode;
}

uint32_t FlashController::ReadData()
{
    if (m_mode != Mode::SendTable && m_mode != Mode::ReadZone && m_mode != Mode::SendZoneTable) {
        return 0xFF;
    }
    const uint8_t byte = m_outPosition < m_out.size() ? m_out[m_outPosition] : 0xFF;
    ++m_outPosition;
    if (m_outPosition >= m_out.size() && m_mode != Mode::SendZoneTable) {
        m_events |= ReadEndBit;
    }
    return byte;
}

void FlashController::WriteData(uint8_t byte)
{
    if (m_mode == Mode::ReceiveTable) {
        m_in.push_back(byte);
        if (m_in.size() == TableBytes) {
            for (uint32_t block = 0; block < Blocks; ++block) {
                m_table[block] = static_cast<uint16_t>(m_in[2 * block] | (m_in[2 * block + 1] << 8));
            }
            m_mode = Mode::Idle;
            m_waitsForTable = false;
            m_tableLoaded = true;
            m_events |= WriteEndBit;
            ++m_tablesReceived;
        }
    } else if (m_mode == Mode::WriteZone && m_zoneBytes < MaxZoneBytes) {
        m_zones[m_zone].push_back(m_zoneBytes == m_corruptPosition ? byte ^ 1 : byte);
        ++m_zoneBytes;
        const bool zoneFull = m_zoneBytes == m_zoneSizes[m_zone];
        if (m_zoneBytes % PageBytes == 0 || zoneFull) {
            ProgramPage();
        }
        if (zoneFull && m_mode == Mode::WriteZone) {
            m_mode = Mode::Idle;
            m_events |= WriteEndBit;
        }
    }
}

void FlashController::ProgramPage()
{
    ++m_pagesWritten;
    m_busyLeft = m_busyReads;
    m_pageStuck = m_pagesNeverEnd;
    const uint32_t block = BlockOf(m_zone, (m_zoneBytes - 1) / PageBytes);
    const auto failing = std::find(m_failingBlocks.begin(), m_failingBlocks.end(), block);
    if (failing == m_failingBlocks.end()) {
        return;
    }
    m_failingBlocks.erase(failing);
    m_table[block] = static_cast<uint16_t>(block);
    m_failedBlock = block;
    m_events |= WriteEndBit | WriteFailureBit;
    m_mode = Mode::Idle;
    AwaitTable();
}

} // namespace pcimodel

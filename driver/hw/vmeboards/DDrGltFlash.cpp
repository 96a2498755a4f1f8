#include "DDrGltFlash.h"

#include "MvStatusCodes.h"
#include "UTlPipeSignalHeld.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr uint32_t WaitsForTableBit = 1u << 0;
constexpr uint32_t StateMask = 3;
constexpr uint32_t ReadyState = 2;
constexpr uint32_t FailedState = 1;
constexpr uint32_t TableEndBit = 1u << 8;
constexpr uint32_t WriteEndBit = 1u << 7;
constexpr uint32_t BlockFailedBits = (1u << 7) | (1u << 19);
constexpr uint32_t FirstDataArea = 14;
constexpr int32_t AreaRecordBytes = 6;
// The allowance for one page: 4 ms of 20 µs polls.
constexpr int32_t PagePolls = 200;

} // namespace

int32_t DDrGltFlash::ImageArea(int32_t slot, int32_t fpga)
{
    if (slot < 1 || slot > 7 || fpga < 1 || fpga > 2) {
        return -1;
    }
    return fpga == 2 ? slot + 6 : slot - 1;
}

uint32_t DDrGltFlash::WaitWhileBusy(uint32_t status, int32_t polls, int32_t microseconds) const
{
    for (int32_t i = 0; (status & BusyBit) != 0 && i < polls; ++i) {
        DDrGltWindow::Delay(microseconds);
        status = Status();
    }
    return status;
}

int32_t DDrGltFlash::CheckInit() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    uint32_t status = Status();
    for (int32_t i = 0; (status & (StateMask | DeviceErrorBit)) == 0 && i < 19; ++i) {
        DDrGltWindow::Delay(200);
        status = Status();
    }
    if ((status & DeviceErrorBit) != 0) {
        return UD_ERROR_FLASH_DEVICE_ERROR;
    }
    if ((status & StateMask) == FailedState) {
        return UD_ERROR_FLASH_FAILED_STATE;
    }
    if ((status & StateMask) != ReadyState) {
        return UD_ERROR_FLASH_NOT_READY;
    }
    if ((m_window.Read(IdentityRegister) & 0x7F003F) != Identity) {
        return UD_ERROR_FLASH_WRONG_ID;
    }
    status = Status();
    if ((status & 0x38000000) != 0 && (status & 0x6000030) != 0x6000000) {
        return UD_ERROR_FLASH_MODE;
    }
    return 0;
}

int32_t DDrGltFlash::Reset() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    m_window.Write(ControlRegister, ResetValue);
    m_window.Write(ControlRegister, 0);
    uint32_t state = Status() & StateMask;
    for (int32_t i = 0; state == 0 && i < 2099; ++i) {
        DDrGltWindow::Delay(1000);
        state = Status() & StateMask;
    }
    if (state == ReadyState) {
        return 0;
    }
    return state == FailedState ? UD_ERROR_FLASH_FAILED_STATE : UD_ERROR_FLASH_NOT_READY;
}

int32_t DDrGltFlash::ReadTableBody(uint16_t* table, bool checked) const
{
    m_window.Write(ControlRegister, TableRequest);
    const uint32_t status = WaitWhileBusy(Status(), 49, 20);
    if ((status & BusyBit) != 0 && (checked || (status & WaitsForTableBit) == 0)) {
        return UD_ERROR_FLASH_NOT_READY;
    }
    for (int32_t entry = 0; entry < TableEntries; ++entry) {
        const uint32_t low = m_window.Read(DataRegister) & 0xFF;
        const uint32_t high = m_window.Read(DataRegister) & 0xFF;
        if (table != nullptr) {
            table[entry] = static_cast<uint16_t>(low | (high << 8));
        }
    }
    uint32_t last = 0;
    for (int32_t i = 0; i < 19; ++i) {
        last = Status();
        if ((last & TableEndBit) != 0 && (last & BusyBit) == 0) {
            return 0;
        }
        DDrGltWindow::Delay(200);
    }
    return !checked && (last & WaitsForTableBit) != 0 ? 0 : UD_ERROR_FLASH_NOT_READY;
}

int32_t DDrGltFlash::ReadTable(uint16_t* table) const
{
    return m_window.IsNull() ? -1 : ReadTableBody(table, false);
}

int32_t DDrGltFlash::ReadTableChecked(uint16_t* table) const
{
    const int32_t result = CheckInit();
    return result != 0 ? result : ReadTableBody(table, true);
}

int32_t DDrGltFlash::WriteTable(const uint16_t* table, int32_t count) const
{
    if (m_window.IsNull() || table == nullptr || count < 0 || count > TableEntries) {
        return -1;
    }
    m_window.Write(ControlRegister, TableSend, 1000);
    for (int32_t entry = 0; entry < count; ++entry) {
        m_window.Write(DataRegister, table[entry] & 0xFFu);
        m_window.Write(DataRegister, static_cast<uint32_t>(table[entry] >> 8));
    }
    uint32_t status = Status();
    DDrGltWindow::Delay(20);
    for (int32_t i = 0; (status & WriteEndBit) != 0 && i < 98; ++i) {
        status = Status();
        DDrGltWindow::Delay(20);
    }
    return (status & WriteEndBit) != 0 && (status & DeviceErrorBit) != 0 ? UD_ERROR_FLASH_DEVICE_ERROR : 0;
}

int32_t DDrGltFlash::LoadTranslationTable() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    uint32_t status = WaitWhileBusy(Status(), 9, 10000);
    if ((status & BusyBit) != 0) {
        m_window.Write(ControlRegister, ResetValue);
        m_window.Write(ControlRegister, 0);
        for (int32_t i = 0; (status & ReadyState) == 0 && i < 9; ++i) {
            DDrGltWindow::Delay(10000);
            status = Status();
        }
    }
    m_window.Write(ControlRegister, TableRequest);
    WaitWhileBusy(Status(), 49, 20);
    for (int32_t byte = 0; byte < 2 * TableEntries; ++byte) {
        m_window.Read(DataRegister);
    }
    for (int32_t i = 0; i < 9; ++i) {
        status = Status();
        if ((status & TableEndBit) != 0 && (status & BusyBit) == 0) {
            break;
        }
        DDrGltWindow::Delay(100);
    }
    return 0;
}

bool DDrGltFlash::HasValidReplacement(const uint16_t* table, int32_t count, int32_t index)
{
    const int32_t replacement = table[index] & 0x3FF;
    return replacement < count && (table[replacement] & InUseBits) == InUseBits;
}

int32_t DDrGltFlash::FindSpare(const uint16_t* table, int32_t count)
{
    for (int32_t block = count - 1; block >= 1; --block) {
        if ((table[block] & InUseBits) == SpareBit) {
            return block;
        }
    }
    return -1;
}

int32_t DDrGltFlash::CompleteTable(uint16_t* table, int32_t count)
{
    if (table == nullptr || count < 0 || count > TableEntries) {
        return -1;
    }
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t entry = table[i];
        if ((entry & SpareBit) != 0) {
            if ((entry & InUseBits) == SpareBit) {
                table[i] = static_cast<uint16_t>(i | SpareBit);
            }
            continue;
        }
        if (HasValidReplacement(table, count, i)) {
            continue;
        }
        const int32_t spare = FindSpare(table, count);
        if (spare < 0) {
            result = UD_ERROR_FLASH_BAD_BLOCK;
            continue;
        }
        table[i] = static_cast<uint16_t>(spare);
        table[spare] = static_cast<uint16_t>(spare | InUseBits);
    }
    return result;
}

int32_t DDrGltFlash::UpdateTable() const
{
    bool remapped = false;
    return UpdateTable(remapped);
}

int32_t DDrGltFlash::UpdateTable(bool& remapped) const
{
    remapped = false;
    if (m_window.IsNull()) {
        return -1;
    }
    const uint32_t status = Status();
    if ((status & WaitsForTableBit) == 0) {
        return UD_ERROR_FLASH_BAD_BLOCK;
    }
    std::array<uint16_t, TableEntries> table{};
    const int32_t read = ReadTableBody(table.data(), false);
    if (read != 0) {
        return read;
    }
    const uint32_t failing = (status >> 10) & 0x1FF;
    bool missing = false;
    for (int32_t k = 0; k < TableEntries; ++k) {
        if ((table[k] & 0x3FFu) != failing) {
            continue;
        }
        const int32_t spare = FindSpare(table.data(), TableEntries);
        if (spare < 0) {
            missing = true;
            continue;
        }
        table[k] = static_cast<uint16_t>(spare);
        table[spare] = static_cast<uint16_t>(spare | InUseBits);
        remapped = true;
    }
    const int32_t written = WriteTable(table.data(), TableEntries);
    // A standard error nobody reads any more loses the report; a SIGPIPE
    // would end the host before the image is written again.
    const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stderr));
    std::fprintf(stderr, "Written New Translation Table, NumEntries:%i, status:%i \n", TableEntries, written);
    if (written != 0) {
        return written;
    }
    return missing ? UD_ERROR_FLASH_BAD_BLOCK : 0;
}

int32_t DDrGltFlash::WaitChunk(int32_t polls, int32_t microseconds, uint32_t& status) const
{
    status = WaitWhileBusy(status, polls, microseconds);
    if ((status & BusyBit) == 0) {
        return 0;
    }
    return (status & DeviceErrorBit) != 0 ? UD_ERROR_FLASH_DEVICE_ERROR : UD_ERROR_FLASH_TIMEOUT;
}

int32_t DDrGltFlash::SendImage(int32_t area, const uint8_t* data, int32_t size, bool& blockFailed) const
{
    m_window.Write(CommandRegister, (static_cast<uint32_t>(area) << 28) + WriteCommand);
    Status();
    for (int32_t offset = 0; offset < size; offset += ChunkBytes) {
        const int32_t chunk = std::min(size - offset, ChunkBytes);
        for (int32_t i = 0; i < chunk; ++i) {
            m_window.Write(DataRegister, data[offset + i]);
        }
        if (chunk < ChunkBytes) {
            for (int32_t i = 0; i < 4; ++i) {
                m_window.Write(DataRegister, 0xFF);
            }
        }
        uint32_t status = Status();
        DDrGltWindow::Delay(20);
        const int32_t waited = WaitChunk(PagePolls, 20, status);
        if (waited != 0) {
            return waited;
        }
        if ((status & BlockFailedBits) == BlockFailedBits) {
            blockFailed = true;
            return 0;
        }
    }
    Status();
    return 0;
}

int32_t DDrGltFlash::WriteFpgaArea(int32_t slot, int32_t fpga, const uint8_t* data, const int32_t* size) const
{
    const int32_t area = ImageArea(slot, fpga);
    if (area < 0) {
        return UD_ERROR_FLASH_INVALID_AREA;
    }
    if (m_window.IsNull() || data == nullptr || size == nullptr || *size < 0) {
        return -1;
    }
    for (;;) {
        if ((Status() & WaitsForTableBit) == 0) {
            LoadTranslationTable();
        }
        std::array<uint16_t, TableEntries> table{};
        int32_t result = ReadTableBody(table.data(), false);
        if (result == 0) {
            result = CompleteTable(table.data(), TableEntries);
        }
        if (result == 0 && (Status() & WaitsForTableBit) != 0) {
            result = WriteTable(table.data(), TableEntries);
        }
        if (result != 0) {
            return result;
        }
        bool blockFailed = false;
        result = SendImage(area, data, *size, blockFailed);
        if (result != 0 || !blockFailed) {
            return result;
        }
        bool remapped = false;
        result = UpdateTable(remapped);
        if (result != 0) {
            return result;
        }
        // A failure of a block that no entry names is not cured by a new
        // table: writing again would meet it again, round after round.
        if (!remapped) {
            return UD_ERROR_FLASH_BAD_BLOCK;
        }
    }
}

int32_t DDrGltFlash::CheckDataArea(int32_t area, const void* data, const int32_t* size) const
{
    if (area != 1 && area != 2) {
        return UD_ERROR_FLASH_INVALID_AREA;
    }
    if (m_window.IsNull() || data == nullptr || size == nullptr || *size < 0) {
        return -1;
    }
    return CheckInit();
}

int32_t DDrGltFlash::WriteData(int32_t area, const uint8_t* data, const int32_t* size) const
{
    const int32_t checked = CheckDataArea(area, data, size);
    if (checked != 0) {
        return checked;
    }
    // The write command alone starts the area afresh: with no bytes to
    // store it would only wipe what the area holds.
    if (*size == 0) {
        return 0;
    }
    m_window.Write(CommandRegister, ((FirstDataArea + area - 1) << 28) + WriteCommand);
    for (int32_t offset = 0; offset < *size; offset += ChunkBytes) {
        const int32_t chunk = std::min(*size - offset, ChunkBytes);
        for (int32_t i = 0; i < chunk; ++i) {
            m_window.Write(DataRegister, data[offset + i]);
        }
        DDrGltWindow::Delay(100);
        uint32_t status = Status();
        const int32_t waited = WaitChunk(39, 100, status);
        if (waited != 0) {
            return waited;
        }
        if ((status & BlockFailedBits) == BlockFailedBits) {
            return UD_ERROR_FLASH_BAD_BLOCK;
        }
    }
    return 0;
}

int32_t DDrGltFlash::ReadData(int32_t area, uint8_t* data, const int32_t* size) const
{
    const int32_t checked = CheckDataArea(area, data, size);
    if (checked != 0) {
        return checked;
    }
    m_window.Write(CommandRegister, ((FirstDataArea + area - 1) << 28) + 0x8000000, 100);
    uint32_t status = Status();
    const int32_t waited = WaitChunk(39, 100, status);
    if (waited != 0) {
        return waited;
    }
    // The size may lie in the buffer being filled: it is read once, before
    // the first byte lands there.
    const int32_t bytes = *size;
    int32_t result = 0;
    for (int32_t offset = 0; offset < bytes; offset += ChunkBytes) {
        const int32_t chunk = std::min(bytes - offset, ChunkBytes);
        for (int32_t i = 0; i < chunk; ++i) {
            data[offset + i] = static_cast<uint8_t>(m_window.Read(DataRegister));
        }
        if ((Status() & 0x80200002) != ReadyState) {
            result = UD_ERROR_FLASH_READ_ERROR;
        }
    }
    return (Status() & 0x102) != 0x102 ? UD_ERROR_FLASH_BAD_BLOCK : result;
}

int32_t DDrGltFlash::ReadAreaTable(MvGltFlashArea* items, int32_t count, bool checkBytes) const
{
    int32_t result = 0;
    m_window.Write(ControlRegister, AreaTableRequest);
    for (int32_t area = 0; area < count; ++area) {
        std::array<uint32_t, AreaRecordBytes> bytes{};
        for (uint32_t& byte : bytes) {
            byte = m_window.Read(DataRegister);
            if (checkBytes && byte > 0xFF) {
                result = UD_ERROR_FLASH_NOT_READY;
            }
            byte &= 0xFF;
        }
        if (area < Areas && items != nullptr) {
            items[area].identifier = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
            items[area].size = bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (bytes[5] << 24);
        }
    }
    return result;
}

int32_t DDrGltFlash::ReadInfo(MvGltFlashArea* items) const
{
    if (m_window.IsNull() || items == nullptr) {
        return -1;
    }
    const int32_t checked = CheckInit();
    if (checked != 0) {
        return checked;
    }
    if (m_window.Read(AreaCountRegister) != static_cast<uint32_t>(Areas)) {
        return UD_ERROR_FLASH_NOT_READY;
    }
    return ReadAreaTable(items, Areas, true);
}

int32_t DDrGltFlash::ReadFpgaInfo(MvGltFlashArea* items) const
{
    if (m_window.IsNull() || items == nullptr) {
        return -1;
    }
    ReadAreaTable(items, static_cast<int32_t>(m_window.Read(AreaCountRegister) & 0xFF), false);
    return 0;
}

int32_t DDrGltFlash::ReadFpgaArea(int32_t slot, int32_t fpga) const
{
    const int32_t area = ImageArea(slot, fpga);
    if (area < 0) {
        return UD_ERROR_FLASH_INVALID_AREA;
    }
    if (m_window.IsNull()) {
        return -1;
    }
    LoadTranslationTable();
    DDrGltWindow::Delay(200000);
    const int32_t count = static_cast<int32_t>(m_window.Read(AreaCountRegister) & 0xFF);
    std::array<MvGltFlashArea, Areas> items{};
    ReadAreaTable(items.data(), count, false);
    if (area >= std::min(count, Areas)) {
        return UD_ERROR_FLASH_INVALID_AREA;
    }
    std::printf("Flash Size for specific area is %x\n", items[area].size);
    std::fflush(stdout);
    return 0;
}

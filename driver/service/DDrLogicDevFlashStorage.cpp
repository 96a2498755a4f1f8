#include "DDrLogicDevFlashStorage.h"

#include "DDrDevProgress.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevFlashRegisters.h"
#include "DDrWordBytes.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Named: the module compiles its sources together.
namespace flash_storage_detail {

constexpr uint32_t ReadCommand = 0x08000000;
constexpr uint32_t WriteCommand = 0x04000000;
constexpr uint32_t EraseCommand = 0x00000001;
constexpr uint32_t ZoneShift = 28;
constexpr uint32_t TableSendValue = 0x00000004;
constexpr uint32_t TableRequestValue = 0x00000008;
constexpr uint32_t ZoneTableRequest = 0x00400000;
constexpr uint32_t ResetValue = 0x00800000;
constexpr uint32_t TableClearStart = 0x01800000;
constexpr uint32_t TableClearHold = 0x01000000;
constexpr uint32_t WaitsForTableBit = 1u << 0;
constexpr uint32_t TableLoadedBit = 1u << 1;
constexpr uint32_t ReadyForTableBit = 1u << 2;
constexpr uint32_t LoadNoDoneBit = 1u << 4;
constexpr uint32_t LoadNoInitBit = 1u << 5;
constexpr uint32_t WriteEndBit = 1u << 7;
constexpr uint32_t ReadEndBit = 1u << 8;
constexpr uint32_t WriteFailureBit = 1u << 19;
constexpr uint32_t ReadFaultBit = 1u << 21;
constexpr uint32_t SecondFpgaBit = 1u << 25;
constexpr uint32_t BackplaneBits = 7u << 27;
constexpr uint32_t BusyBit = 1u << 31;
constexpr uint32_t EraseEndBit = 1u << 1;
constexpr uint32_t ZoneRecordBytes = 6;
constexpr uint32_t MaxPages = 1000000;
constexpr int32_t TableWait = 2100;
constexpr int32_t ShortWait = 4;
constexpr int32_t ZoneWait = 100;
constexpr int32_t ClearWait = 1000;

bool IsIdleState(uint32_t state)
{
    const uint32_t low = state & 0x3F;
    return ((state >> 16) & 0x7F) == 0x42 && (low == 0x15 || low == 0x0B);
}

} // namespace flash_storage_detail

using namespace flash_storage_detail;

bool DDrLogicDevFlashStorage::IsErrorCode(int32_t code)
{
    return DDrStatus(code).GetSeverity() > 1;
}

int32_t DDrLogicDevFlashStorage::AtLeastCode(int32_t code, int32_t floor)
{
    return static_cast<uint32_t>(floor) > static_cast<uint32_t>(code) ? floor : code;
}

DDrLogicDevFlashStorage::DDrLogicDevFlashStorage(DDrDevProgress& progress,
                                                 DDrLogicDevFlashRegisters* registers, uint32_t)
    : m_registers(*registers), m_progress(progress)
{
    m_progress.InitDevice(1);
}

DDrLogicDevFlashStorage::~DDrLogicDevFlashStorage() = default;

int32_t DDrLogicDevFlashStorage::LocationToZone(int32_t location, uint32_t) const
{
    return location + 13;
}

bool DDrLogicDevFlashStorage::IsOwnZone(int32_t zone) const
{
    return zone == 14 || zone == 15;
}

void DDrLogicDevFlashStorage::SetDataObject(int32_t* data, uint32_t bytes)
{
    m_data = data;
    m_position = 0;
    m_remaining = data == nullptr ? 0 : bytes;
}

uint32_t DDrLogicDevFlashStorage::GetDataFromObject(uint8_t* buffer, uint32_t bytes)
{
    const uint32_t count = std::min(bytes, m_remaining);
    for (uint32_t k = 0; k < count; ++k, ++m_position) {
        const auto word = static_cast<uint32_t>(m_data[m_position / 4]);
        buffer[k] = static_cast<uint8_t>(word >> (8 * (m_position % 4)));
    }
    m_remaining -= count;
    return count;
}

uint32_t DDrLogicDevFlashStorage::DataToObject(const uint8_t* buffer, uint32_t bytes)
{
    const uint32_t count = std::min(bytes, m_remaining);
    for (uint32_t k = 0; k < count; ++k, ++m_position) {
        const uint32_t shift = 8 * (m_position % 4);
        auto word = static_cast<uint32_t>(m_data[m_position / 4]);
        word = (word & ~(0xFFu << shift)) | (static_cast<uint32_t>(buffer[k]) << shift);
        m_data[m_position / 4] = static_cast<int32_t>(word);
    }
    m_remaining -= count;
    return m_remaining;
}

void DDrLogicDevFlashStorage::HardwareAssert(const char* message) const
{
    bool reported = false;
    UTlFunc::_assert_HW("FLASH", __FILE__, __LINE__, message, reported);
}

DDrStatus DDrLogicDevFlashStorage::Reset()
{
    m_registers.SleepAWhile(100000);
    m_registers.SetCtrlRegisterBit(ResetValue, true);
    m_registers.SleepAWhile(1000);
    m_registers.SetCtrlRegisterBit(0, false);
    return DDrStatus();
}

DDrStatus DDrLogicDevFlashStorage::IsIdle(bool* idle)
{
    uint32_t state = 0;
    const DDrStatus status = m_registers.ReadStateRegister(&state);
    *idle = IsIdleState(state);
    return status;
}

DDrStatus DDrLogicDevFlashStorage::CheckAutoloadStatus(uint32_t control) const
{
    const bool second = (control & SecondFpgaBit) != 0;
    if ((control & LoadNoInitBit) != 0) {
        return second ? MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_INIT : MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_INIT;
    }
    if ((control & LoadNoDoneBit) != 0) {
        return second ? MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_DONE : MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE;
    }
    return DDrStatus();
}

DDrStatus DDrLogicDevFlashStorage::FirmwareVersion(char* text, int32_t length)
{
    if (text == nullptr || length < 1) {
        return DDrStatus();
    }
    uint32_t version = 0;
    // A refused read brought no word: its 0 is no version of the controller's.
    const DDrStatus status = m_registers.ReadIDRegister(&version);
    if (status.GetSeverity() > 1) {
        return status;
    }
    // At most five characters, as the board has always shown it.
    char formatted[16];
    std::snprintf(formatted, sizeof(formatted), "%u.%u", static_cast<unsigned>(version >> 16),
                  static_cast<unsigned>(version & 0xFFFF));
    formatted[5] = '\0';
    std::strncpy(text, formatted, static_cast<size_t>(length));
    text[length - 1] = '\0';
    return DDrStatus();
}

int32_t DDrLogicDevFlashStorage::CompleteTranslationTable(uint16_t* table, int32_t count, int32_t* replaced)
{
    if (count < 1 || (table[0] & GoodBit) == 0) {
        return MORVANE_ERROR_FLASH_WRITE;
    }
    *replaced = 0;
    for (int32_t i = 1; i < count; ++i) {
        const uint16_t entry = table[i];
        if ((entry & GoodBit) != 0) {
            if ((entry & ReplacementBit) == 0) {
                table[i] = static_cast<uint16_t>(i | GoodBit);
            }
            continue;
        }
        ++*replaced;
        const int32_t named = entry & BlockMask;
        constexpr uint16_t InUse = GoodBit | ReplacementBit;
        if (named < count && (table[named] & InUse) == InUse) {
            continue;
        }
        int32_t spare = count - 1;
        while (spare >= 1 && (table[spare] & InUse) != GoodBit) {
            --spare;
        }
        if (spare < 1) {
            return MORVANE_ERROR_FLASH_WRITE;
        }
        table[i] = static_cast<uint16_t>(spare);
        table[spare] = static_cast<uint16_t>(spare | InUse);
    }
    return 0;
}

void DDrLogicDevFlashStorage::SendBytes(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        m_registers.WriteDataRegisterSingleNoExec(bytes[k]);
        if ((k + 1) % BatchBytes == 0 || k + 1 == count) {
            m_registers.ExecuteList();
        }
    }
}

DDrStatus DDrLogicDevFlashStorage::ReceiveBytes(uint8_t* bytes, uint32_t count, uint32_t* received)
{
    for (*received = 0; *received < count; ++*received) {
        uint32_t value = 0;
        if (const DDrStatus read = m_registers.ReadDataRegisterSingle(&value); read.GetSeverity() > 1) {
            return read;
        }
        bytes[*received] = static_cast<uint8_t>(value);
    }
    return DDrStatus();
}

int32_t DDrLogicDevFlashStorage::SendTable(const uint16_t* table)
{
    m_registers.SetCtrlRegisterBit(TableSendValue, true);
    uint32_t value = 1;
    if (!m_registers.WaitCtrlRegisterValue(ReadyForTableBit, &value, ShortWait)) {
        return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * TableEntries);
    for (int32_t i = 0; i < TableEntries; ++i) {
        bytes.push_back(static_cast<uint8_t>(table[i]));
        bytes.push_back(static_cast<uint8_t>(table[i] >> 8));
    }
    SendBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t end = 1;
    uint32_t loaded = 1;
    uint32_t failure = 0;
    if (!m_registers.WaitCtrlRegisterValue(WriteEndBit, &end, ShortWait) ||
        !m_registers.WaitCtrlRegisterValue(TableLoadedBit, &loaded, ShortWait) ||
        !m_registers.WaitCtrlRegisterValue(WriteFailureBit, &failure, ShortWait)) {
        return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    return 0;
}

DDrStatus DDrLogicDevFlashStorage::UpdateTranslationTable()
{
    uint32_t state = 1;
    if (!m_registers.WaitCtrlRegisterValue(WaitsForTableBit | TableLoadedBit, &state, TableWait)) {
        return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    // A request that never reached the controller leaves it idle: the poll
    // below would find it so, and its data port answers no table.
    if (const DDrStatus requested = m_registers.SetCtrlRegisterBit(TableRequestValue, true);
        requested.GetSeverity() > 1) {
        return requested;
    }
    uint32_t busy = 0;
    if (!m_registers.WaitCtrlRegisterValue(BusyBit, &busy, ShortWait)) {
        return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    // After a refused read the entries would be no table's, good blocks
    // made bad among them: none of it may be completed and sent back.
    std::vector<uint8_t> bytes(2 * TableEntries);
    uint32_t received = 0;
    if (const DDrStatus read = ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), &received);
        read.GetSeverity() > 1) {
        return read;
    }
    std::vector<uint16_t> table(TableEntries);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    uint32_t fault = 0;
    if (!m_registers.WaitCtrlRegisterValue(ReadFaultBit, &fault, ShortWait)) {
        return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    if ((state & WaitsForTableBit) == 0) {
        return DDrStatus();
    }
    if (const int32_t code = CompleteTranslationTable(table.data(), TableEntries, &m_replaced); code != 0) {
        return code;
    }
    return SendTable(table.data());
}

// A refused read left the count at 0, which is no count the controller
// gave: no zone would be below it and its zone table would be empty.
int32_t DDrLogicDevFlashStorage::ReadZoneCount(uint32_t* zones)
{
    if (const DDrStatus read = m_registers.ReadNbrZonesRegister(zones); read.GetSeverity() > 1) {
        return read.GetCode();
    }
    return *zones > static_cast<uint32_t>(MaxZones) ? MORVANE_ERROR_FLASH_FAILURE : 0;
}

int32_t DDrLogicDevFlashStorage::CheckZone(int32_t zone)
{
    if (zone < 0 || zone >= MaxZones || !IsOwnZone(zone)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    uint32_t zones = 0;
    if (const int32_t code = ReadZoneCount(&zones); code != 0) {
        return code;
    }
    return static_cast<uint32_t>(zone) < zones ? 0 : MORVANE_ERROR_PARAM_STRING_INVALID;
}

int32_t DDrLogicDevFlashStorage::CheckZoneChange(int32_t zone)
{
    return DDrIOInterface::Get()->IsSafetyLockOn() ? MORVANE_ERROR_NO_ACCESS : CheckZone(zone);
}

int32_t DDrLogicDevFlashStorage::SizeOfZone(int32_t zone, uint32_t* bytes)
{
    *bytes = 0;
    uint32_t zones = 0;
    if (const int32_t code = ReadZoneCount(&zones); code != 0) {
        return code;
    }
    m_registers.SleepAWhile(100000);
    // A request that never reached the controller leaves its data port
    // idle, and the bytes it answers are no zone table.
    if (const DDrStatus requested = m_registers.SetCtrlRegisterBit(ZoneTableRequest, true);
        requested.GetSeverity() > 1) {
        return requested.GetCode();
    }
    // After a refused read the records would be out of their places: the
    // size would be one the zone never had.
    std::vector<uint8_t> records(ZoneRecordBytes * zones);
    uint32_t received = 0;
    if (const DDrStatus read = ReceiveBytes(records.data(), static_cast<uint32_t>(records.size()), &received);
        read.GetSeverity() > 1) {
        return read.GetCode();
    }
    if (zone >= 0 && static_cast<uint32_t>(zone) < zones) {
        const uint8_t* record = &records[ZoneRecordBytes * static_cast<uint32_t>(zone)];
        *bytes = record[2] | record[3] << 8 | record[4] << 16 | static_cast<uint32_t>(record[5]) << 24;
    }
    return 0;
}

DDrStatus DDrLogicDevFlashStorage::LocationSizeInBytes(int32_t location, uint32_t* bytes, uint32_t block)
{
    *bytes = 0;
    if (const DDrStatus status = UpdateTranslationTable(); status.GetSeverity() > 1) {
        return status;
    }
    return SizeOfZone(LocationToZone(location, block), bytes);
}

DDrStatus DDrLogicDevFlashStorage::LocationSizeInWords(int32_t location, uint32_t* words, uint32_t block)
{
    uint32_t bytes = 0;
    const DDrStatus status = LocationSizeInBytes(location, &bytes, block);
    *words = static_cast<uint32_t>((static_cast<uint64_t>(bytes) + 3) / 4);
    return status;
}

DDrStatus DDrLogicDevFlashStorage::ZoneWords(int32_t location, uint32_t* words, uint32_t* bytes)
{
    *words = 0;
    if (const DDrStatus status = UpdateTranslationTable(); status.GetSeverity() > 1) {
        return status;
    }
    uint32_t zoneBytes = 0;
    const DDrStatus status = LocationSizeInBytes(location, &zoneBytes, 1);
    *words = static_cast<uint32_t>((static_cast<uint64_t>(zoneBytes) + 3) / 4);
    if (bytes != nullptr) {
        *bytes = zoneBytes;
    }
    return status;
}

bool DDrLogicDevFlashStorage::SameZoneBytes(const int32_t* first, const int32_t* second, uint32_t bytes)
{
    const uint32_t whole = bytes / 4;
    if (!std::equal(first, first + whole, second)) {
        return false;
    }
    const uint32_t rest = bytes % 4;
    if (rest == 0) {
        return true;
    }
    // The zone's bytes of a word are its low ones: the data go least
    // significant byte first.
    const uint32_t mask = (1u << (8 * rest)) - 1;
    return (static_cast<uint32_t>(first[whole]) & mask) == (static_cast<uint32_t>(second[whole]) & mask);
}

// The end bits of the transfer before stay set until a command reaches the
// controller: after a command that may not have, the polls would find that
// transfer's end, and the idle data port answers 0xFF.
int32_t DDrLogicDevFlashStorage::SendZoneCommand(int32_t zone, uint32_t command)
{
    const DDrStatus sent =
        m_registers.WriteToProcComSoftRegister(static_cast<uint32_t>(zone) << ZoneShift | command, nullptr);
    return sent.GetSeverity() > 1 ? sent.GetCode() : 0;
}

int32_t DDrLogicDevFlashStorage::InternalReadZone(int32_t zone)
{
    if (const int32_t code = CheckZone(zone); code != 0) {
        return code;
    }
    if (const int32_t code = SendZoneCommand(zone, ReadCommand); code != 0) {
        return code;
    }
    uint32_t busy = 0;
    if (!m_registers.WaitCtrlRegisterValue(BusyBit, &busy, ZoneWait)) {
        return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    std::vector<uint8_t> page(PageBytes);
    for (;;) {
        const uint32_t count = std::min(RemainingBytes(), PageBytes);
        // After a refused read the bytes would no longer be the zone's in
        // their places: only those that came before it are kept.
        uint32_t received = 0;
        const DDrStatus read = ReceiveBytes(page.data(), count, &received);
        DataToObject(page.data(), received);
        if (read.GetSeverity() > 1) {
            return read.GetCode();
        }
        uint32_t control = 0;
        m_registers.ReadCntrlRegister(&control);
        if ((control & ReadFaultBit) != 0) {
            return MORVANE_ERROR_FLASH_READ;
        }
        if ((control & ReadEndBit) == 0 && count == 0) {
            // The data object is full: the end must come within the zone
            // wait, or the read never ends.
            control = 1;
            if (!m_registers.WaitCtrlRegisterValue(ReadEndBit, &control, ZoneWait)) {
                return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
            }
        }
        if ((control & ReadEndBit) != 0) {
            m_registers.ReadCntrlRegister(&control);
            const bool ended = (control & ReadEndBit) != 0 && (control & ReadFaultBit) == 0;
            return ended ? 0 : MORVANE_ERROR_FLASH_READ;
        }
    }
}

int32_t DDrLogicDevFlashStorage::InternalWriteZone(int32_t zone)
{
    if (const int32_t code = CheckZoneChange(zone); code != 0) {
        return code;
    }
    if (const int32_t code = SendZoneCommand(zone, WriteCommand); code != 0) {
        return code;
    }
    m_progress.InitStep(RemainingBytes() / PageBytes + 1);
    m_progress.Show();
    std::vector<uint8_t> page(PageBytes);
    for (uint32_t pages = 0; pages < MaxPages; ++pages) {
        const uint32_t count = GetDataFromObject(page.data(), PageBytes);
        SendBytes(page.data(), count);
        uint32_t control = 0;
        if (!m_registers.WaitCtrlRegisterValue(BusyBit, &control, ShortWait)) {
            m_progress.Hide();
            return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
        }
        m_registers.ReadCntrlRegister(&control);
        if ((control & WriteEndBit) == 0) {
            m_progress.NextStep();
            continue;
        }
        // A read that failed left the word at 0, which shows no failure: the
        // page is not known to be stored.
        const DDrStatus read = m_registers.ReadCntrlRegister(&control);
        if (read.GetSeverity() > 1) {
            m_progress.Hide();
            return read.GetCode();
        }
        if ((control & WriteFailureBit) != 0) {
            m_progress.Hide();
            return MORVANE_ERROR_FLASH_WRITE;
        }
        m_progress.NextStep();
        m_registers.ReadCntrlRegister(&control);
        m_progress.Hide();
        return (control & WriteEndBit) != 0 ? 0 : MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    m_progress.Hide();
    return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
}

int32_t DDrLogicDevFlashStorage::InternalEraseZone(int32_t zone)
{
    if (const int32_t code = CheckZoneChange(zone); code != 0) {
        return code;
    }
    if (const int32_t code = SendZoneCommand(zone, EraseCommand); code != 0) {
        return code;
    }
    uint32_t end = 1;
    if (!m_registers.WaitProcRegisterValue(EraseEndBit, &end, ZoneWait)) {
        return MORVANE_ERROR_FLASH_ACCESS_TIMEOUT;
    }
    uint32_t control = 0;
    const DDrStatus read = m_registers.ReadCntrlRegister(&control);
    if (m_registers.IsSimulated()) {
        return 0;
    }
    // A read that failed left the word at 0, which shows no failure: the
    // erase is not known to have succeeded.
    if (read.GetSeverity() > 1) {
        return read.GetCode();
    }
    return (control & WriteFailureBit) != 0 ? MORVANE_ERROR_FLASH_WRITE : 0;
}

DDrStatus DDrLogicDevFlashStorage::ReadZone(int32_t* data, uint32_t words, int32_t location)
{
    uint32_t size = 0;
    if (const DDrStatus status = ZoneWords(location, &size); status.GetSeverity() > 1) {
        return status;
    }
    if (data == nullptr || words < size) {
        return VI_ERROR_PARAMETER4;
    }
    SetDataObject(data, DDrWordBytes(words));
    return InternalReadZone(LocationToZone(location, 1));
}

DDrStatus DDrLogicDevFlashStorage::WriteZone(int32_t* data, uint32_t words, int32_t location)
{
    if (DDrIOInterface::Get()->IsSafetyLockOn()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    uint32_t size = 0;
    uint32_t zoneBytes = 0;
    if (const DDrStatus status = ZoneWords(location, &size, &zoneBytes); status.GetSeverity() > 1) {
        return status;
    }
    if (data == nullptr || words == 0 || words != size) {
        return VI_ERROR_PARAMETER4;
    }
    const int32_t zone = LocationToZone(location, 1);
    SetDataObject(data, DDrWordBytes(words));
    int32_t code = InternalWriteZone(zone);
    if (code == MORVANE_ERROR_FLASH_WRITE) {
        code = UpdateTranslationTable().GetCode();
        SetDataObject(data, DDrWordBytes(words));
        const int32_t retry = InternalWriteZone(zone);
        code = IsErrorCode(retry) || !IsErrorCode(code) ? retry : code;
    }
    if (IsErrorCode(code)) {
        return code;
    }
    std::vector<int32_t> back(words);
    SetDataObject(back.data(), DDrWordBytes(words));
    if (const int32_t read = InternalReadZone(zone); IsErrorCode(read)) {
        return read;
    }
    // Bytes past the zone's end are stored nowhere: the read-back holds
    // whatever the controller sends after the zone.
    if (!SameZoneBytes(back.data(), data, zoneBytes)) {
        return MORVANE_ERROR_FLASH_WRITE;
    }
    return code;
}

DDrStatus DDrLogicDevFlashStorage::EraseZone(int32_t location)
{
    const int32_t zone = LocationToZone(location, 1);
    int32_t code = InternalEraseZone(zone);
    if (code == MORVANE_ERROR_FLASH_WRITE) {
        if (const DDrStatus status = UpdateTranslationTable(); status.GetSeverity() > 1) {
            return status;
        }
        code = InternalEraseZone(zone);
    }
    return code;
}

DDrStatus DDrLogicDevFlashStorage::ClearTranslationTable()
{
    if (DDrIOInterface::Get()->IsSafetyLockOn()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    m_registers.SleepAWhile(100000);
    if (const DDrStatus status = Reset(); status.GetSeverity() > 1) {
        return status;
    }
    m_registers.SetCtrlRegisterBit(TableClearStart, true);
    m_registers.SleepAWhile(1000);
    m_registers.SetCtrlRegisterBit(TableClearHold, true);
    m_registers.SleepAWhile(1000);
    m_registers.SetCtrlRegisterBit(0, false);
    int32_t code = 0;
    uint32_t waits = 1;
    if (!m_registers.WaitCtrlRegisterValue(WaitsForTableBit, &waits, ClearWait) &&
        !m_registers.IsSimulated()) {
        HardwareAssert(
            "This error indicates that the FLASH is NOT waiting for a translation table update, after a "
            "reset TBL.\nIt is not the expected state, and it probably express a serious problem with "
            "this FLASH device.");
        code = AtLeastCode(code, MORVANE_ERROR_FLASH_FAILURE);
    }
    const int32_t update = UpdateTranslationTable().GetCode();
    return IsErrorCode(code) ? code : update;
}

DDrStatus DDrLogicDevFlashStorage::InitFlash(bool* fromBackplane)
{
    const bool real = !m_registers.IsSimulated();
    uint32_t control = 0;
    int32_t code = m_registers.ReadCntrlRegister(&control).GetCode();
    *fromBackplane = real && (control & BackplaneBits) != 0;
    const bool waits = (control & WaitsForTableBit) != 0;
    const bool loaded = (control & TableLoadedBit) != 0;
    if (waits == loaded && real) {
        HardwareAssert(
            "This error indicates that the FLASH is waiting for a translation table update, but has "
            "also the table already loaded.\nIt is an impossible state, which probably express a "
            "serious problem with this FLASH device.");
    }
    if (*fromBackplane && waits) {
        HardwareAssert(
            "This error indicates that the FLASH is waiting for a translation table update, but a FPGA "
            "load is requested from backplane lines.\nThis is probably a case where the FLASH is "
            "completely empty, without translation table. And loading\na FPGA from a FLASH in such "
            "state doesn't have sense. Writing something in this FLASH might fix this problem");
        return MORVANE_ERROR_FLASH_EMPTY;
    }
    bool idle = false;
    IsIdle(&idle);
    if (*fromBackplane) {
        code = AtLeastCode(code, CheckAutoloadStatus(control).GetCode());
    }
    if (!*fromBackplane) {
        m_registers.SleepAWhile(500000);
        IsIdle(&idle);
    }
    if (!idle) {
        Reset();
        m_registers.SleepAWhile(10000);
        IsIdle(&idle);
        if (!idle && real) {
            HardwareAssert(
                "This error indicates that the FLASH did not return in an 'idle' state, even after a "
                "'reset'.\nIt is an unexpected behaviour, which probably express a serious problem with "
                "this FLASH device.");
            code = AtLeastCode(code, MORVANE_ERROR_FLASH_FAILURE);
        }
    }
    return code;
}

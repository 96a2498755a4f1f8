#include "DDrDevicePci.h"

#include "DDrIODriver.h"
#include "DDrInstrId.h"
#include "DDrStatus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

constexpr std::array<DDrDevicePci::ConfigField, 33> PciConfigFields{{
    {0x000, 31, 16, "Device Id"},
    {0x000, 15, 0, "Vendor Id"},
    {0x004, 31, 16, "Status"},
    {0x004, 15, 0, "Command"},
    {0x008, 31, 8, "Class Code"},
    {0x008, 7, 0, "Revision ID"},
    {0x00C, 31, 24, "BIST"},
    {0x00C, 23, 16, "Header Type"},
    {0x00C, 15, 8, "Lat. Timer"},
    {0x00C, 7, 0, "Cache Line S."},
    {0x010, 31, 0, "Base Address 1"},
    {0x014, 31, 0, "Base Address 2"},
    {0x018, 31, 0, "Base Address 3"},
    {0x01C, 31, 0, "Base Address 4"},
    {0x020, 31, 0, "Base Address 5"},
    {0x024, 31, 0, "Base Address 6"},
    {0x028, 31, 0, "Cardbus CIS Ptr"},
    {0x02C, 31, 16, "Subsystem ID"},
    {0x02C, 15, 0, "Subsystem Vendor Id"},
    {0x030, 31, 0, "Expansion Rom Base Address"},
    {0x034, 31, 8, "Reserved"},
    {0x034, 7, 0, "Cap. Pointer"},
    {0x038, 31, 0, "Reserved"},
    {0x03C, 31, 24, "Max Lat."},
    {0x03C, 23, 16, "Min Gnt."},
    {0x03C, 15, 8, "Interrupt Pin"},
    {0x03C, 7, 0, "Interrupt Line"},
    {0x040, 31, 16, "PM Capability"},
    {0x040, 15, 8, "NxtCap"},
    {0x040, 7, 0, "PM Cap"},
    {0x044, 31, 24, "Data"},
    {0x044, 23, 16, "BSE"},
    {0x044, 15, 0, "PMCSR"},
}};

// The failure's message from the status table ("ERROR: ..."), as the
// driver's error-message function gives it, not the status's name.
std::string StatusMessage(const DDrStatus& status)
{
    char message[512] = {};
    DDrStatus::GetStatus(true, status.GetCode(), message, sizeof message);
    return message;
}

std::string FieldText(const DDrDevicePci::ConfigField& field, uint32_t word)
{
    const uint32_t width = field.highestBit - field.lowestBit + 1;
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    char format[16];
    std::snprintf(format, sizeof format, "0x%%0%dX", static_cast<int>(width / 4));
    char value[16];
    std::snprintf(value, sizeof value, format, (word >> field.lowestBit) & mask);
    return std::string(field.label) + ": " + value;
}

} // namespace

DDrDevicePci::DDrDevicePci(DDrIODriver* driver, int32_t index, const std::string& name, DDrLogFile& logFile)
    : DDrDevicePci(driver, index, name, logFile, BusPCI)
{}

DDrDevicePci::DDrDevicePci(DDrIODriver* driver, int32_t index, const std::string& name, DDrLogFile& logFile,
                           BusType bus)
    : DDrDevice(logFile, bus), m_deviceName(name), m_driver(driver), m_index(index)
{}

DDrStatus DDrDevicePci::Open()
{
    const DDrStatus opened = m_driver->OpenDevice(m_index);
    if (opened.GetSeverity() > 1) {
        return opened;
    }
    const auto resources = static_cast<uint32_t>(ReadResourcesAtOpen());
    const auto code = static_cast<uint32_t>(opened.GetCode());
    return DDrStatus(static_cast<int32_t>(resources > code ? resources : code));
}

DDrStatus DDrDevicePci::Close()
{
    DDrStatus status;
    if (m_driver->IsOpen(m_index)) {
        status.KeepWorse(m_driver->CloseDevice(m_index));
    }
    return status;
}

bool DDrDevicePci::IsOpen()
{
    return m_driver->IsOpen(m_index);
}

std::string DDrDevicePci::GetBusString() const
{
    return "BusPCI";
}

DDrInstrId DDrDevicePci::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb() + 1, 0);
}

DDrStatus DDrDevicePci::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                        uint32_t outLength, uint32_t* returned)
{
    return m_driver->DeviceControl(m_index, code, in, inLength, out, outLength, returned);
}

std::span<DDrDevicePci::ConfigField const> DDrDevicePci::ExtendedConfigFields() const
{
    return {};
}

std::string DDrDevicePci::DeviceIdWarning(uint32_t deviceId) const
{
    if (deviceId == 0x0000 || deviceId == 0x0001) {
        return {};
    }
    char line[96];
    std::snprintf(line, sizeof line,
                  "Warning: Unrecognised device type (expected 0x0000 or 0x0001, got 0x%X)\n", deviceId);
    return line;
}

std::string DDrDevicePci::GetConfigString()
{
    uint32_t word = 0;
    const DDrStatus first = ReadConfigZone(0, &word);
    if (first.GetSeverity() > 1) {
        return StatusMessage(first);
    }
    std::string text = DeviceIdWarning(word >> 16);
    std::string line;
    bool started = false;
    uint32_t offset = 0;
    std::vector<ConfigField> fields(PciConfigFields.begin(), PciConfigFields.end());
    std::ranges::copy(ExtendedConfigFields(), std::back_inserter(fields));
    for (const ConfigField& field : fields) {
        if (!started || field.offset != offset) {
            if (started) {
                text += line + "\n";
            }
            started = true;
            offset = field.offset;
            char head[16];
            std::snprintf(head, sizeof head, "0x%03X: ", offset);
            line = head;
            const DDrStatus status = ReadConfigZone(offset, &word);
            if (status.GetSeverity() > 1) {
                return text + line + StatusMessage(status);
            }
        } else {
            line += ", ";
        }
        line += FieldText(field, word);
    }
    return text + line + "\n";
}

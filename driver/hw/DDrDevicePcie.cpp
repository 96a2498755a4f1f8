#include "DDrDevicePcie.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<DDrDevicePci::ConfigField, 59> PcieConfigFields{{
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
    {0x048, 31, 16, "MSI Control"},
    {0x048, 15, 8, "NxtCap"},
    {0x048, 7, 0, "MSI Cap"},
    {0x04C, 31, 0, "Message Address (Lower)"},
    {0x050, 31, 0, "Message Address (Upper)"},
    {0x054, 31, 16, "Reserved"},
    {0x054, 15, 0, "Message Data"},
    {0x058, 31, 0, "Reserved Legacy Conf Space 1"},
    {0x05C, 31, 0, "Reserved Legacy Conf Space 2"},
    {0x060, 31, 16, "PE Capability"},
    {0x060, 15, 8, "NxtCap"},
    {0x060, 7, 0, "PE Cap"},
    {0x064, 31, 0, "PCI Express Device Cap"},
    {0x068, 31, 16, "Device Status"},
    {0x068, 15, 0, "Device Control"},
    {0x06C, 31, 0, "PCI Express Link Cap"},
    {0x070, 31, 16, "Link Status"},
    {0x070, 15, 0, "Link Control"},
    {0x074, 31, 0, "PCI Express Slot Cap"},
    {0x078, 31, 16, "Slot Status"},
    {0x078, 15, 0, "Slot Control"},
    {0x100, 31, 24, "Next Cap"},
    {0x100, 23, 16, "Cap. Ver."},
    {0x100, 15, 0, "PCI Exp. Capability"},
    {0x104, 31, 0, "PCI Exp. Device Serial Nbr 1"},
    {0x108, 31, 0, "PCI Exp. Device Serial Nbr 2"},
}};

} // namespace

DDrDevicePcie::DDrDevicePcie(DDrIODriver* driver, int32_t index, std::string const& name, DDrLogFile& logFile)
    : DDrDevicePci(driver, index, name, logFile, BusPCIe)
{}

std::string DDrDevicePcie::GetBusString() const
{
    return "BusPCIe";
}

std::span<DDrDevicePci::ConfigField const> DDrDevicePcie::ConfigFields() const
{
    return PcieConfigFields;
}

std::string DDrDevicePcie::DeviceIdWarning(uint32_t deviceId) const
{
    if (deviceId == 0x0002) {
        return {};
    }
    char line[80];
    std::snprintf(line, sizeof line, "Warning: Unrecognised device type (expected 0x0002, got 0x%X)\n",
                  deviceId);
    return line;
}

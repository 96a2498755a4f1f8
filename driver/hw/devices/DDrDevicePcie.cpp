#include "DDrDevicePcie.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<DDrDevicePci::ConfigField, 26> PcieCapabilityFields{{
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

DDrDevicePcie::DDrDevicePcie(DDrIODriver* driver, int32_t index, const std::string& name, DDrLogFile& logFile)
    : DDrDevicePci(driver, index, name, logFile, BusPCIe)
{}

std::string DDrDevicePcie::GetBusString() const
{
    return "BusPCIe";
}

std::span<DDrDevicePci::ConfigField const> DDrDevicePcie::ExtendedConfigFields() const
{
    return PcieCapabilityFields;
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

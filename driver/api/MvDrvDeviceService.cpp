#include "MvDrvDeviceService.h"

#include "DDrDesc.h"
#include "DDrDescManager.h"
#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "MvStatusCodes.h"
#include "UTlPipeSignalHeld.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

constexpr uint32_t PciConfigBytes = 256;
constexpr uint32_t PcieConfigBytes = 4096;
constexpr uint32_t CpldRegister = 780;
constexpr uint32_t FpgaRegister = 844;
constexpr int32_t ResourcesRead = 2;
constexpr uint32_t KobClearedWords = 17;

template <typename... Values> std::string Format(size_t room, const char* format, Values... values)
{
    std::string text(room, '\0');
    const int length = std::snprintf(text.data(), room, format, values...);
    text.resize(length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), room - 1));
    return text;
}

} // namespace

DDrDevice* MvDrvDeviceService::OpenDevice(int32_t index)
{
    return DDrIOInterface::Get()->GetDevice(index, true);
}

bool MvDrvDeviceService::SafetyLockOn()
{
    return DDrIOInterface::Hold()->IsSafetyLockOn();
}

bool MvDrvDeviceService::InZone(DDrDevice& device, Zone zone, int32_t offset)
{
    if (offset < 0) {
        return false;
    }
    uint64_t bytes = 0;
    switch (zone) {
    case ConfigZone:
        bytes = device.GetBusType() == DDrDevice::BusPCIe ? PcieConfigBytes : PciConfigBytes;
        break;
    case ControlZone:
        bytes = device.GetResources().controlSize;
        break;
    case DirectZone:
        bytes = device.GetResources().directSize;
        break;
    }
    return uint64_t{static_cast<uint32_t>(offset)} + 4 <= bytes;
}

uint32_t MvDrvDeviceService::ReadDeviceRegister(DDrDevice& device, uint32_t address, DDrStatus& status)
{
    uint32_t value = 0;
    status.KeepWorse(device.ReadBar1Zone(address, 1, &value));
    return value;
}

std::string MvDrvDeviceService::DeviceLine(int32_t index, DDrStatus& status)
{
    DDrDevice* const device = DDrIOInterface::Get()->GetDevice(index, false);
    if (device == nullptr) {
        return "Error: Invalid handle\n";
    }
    if (device->GetInitState() < ResourcesRead) {
        return "Error: FailedGetResources\n";
    }
    if (device->GetInitState() == ResourcesRead || device->GetDesc() == nullptr) {
        return "Error: FailedReadEEPROM\n";
    }
    const DDrDesc& desc = *device->GetDesc();
    std::string eepromVersion;
    desc.GetEepromVersion(eepromVersion);
    int32_t cpld = desc.GetVersionCPLD();
    if (desc.IsValid() && cpld == -1) {
        const uint32_t address =
            static_cast<int32_t>(desc.GetDeviceType()) == 2 ? FpgaRegister : CpldRegister;
        cpld = static_cast<int32_t>((ReadDeviceRegister(*device, address, status) >> 16) & 0x7FFF);
    }
    const DDrIOResources& resources = device->GetResources();
    constexpr size_t Room = 4096;
    return Format(Room, "%s,%s,0x%x,%d,0x%x,0x%x,", device->GetResourceName().c_str(),
                  desc.GetIdentifier().c_str(), static_cast<uint32_t>(index),
                  static_cast<int32_t>(desc.GetDeviceType()), resources.bus, resources.slot) +
           Format(Room, "%s,%s,%d,0x%08x,", desc.GetSerial().c_str(), eepromVersion.c_str(), cpld,
                  resources.controlPhysical) +
           Format(Room, "0x%08x,0x%04x,0x%08x,0x%08x,", resources.controlAddress, resources.controlSize,
                  resources.directPhysical, resources.directAddress) +
           Format(Room, "0x%04x\n", resources.directSize);
}

std::string MvDrvDeviceService::InfoText(DDrDevice& device, int32_t infoType, DDrStatus& status)
{
    constexpr size_t Room = 256;
    const bool resources = device.GetInitState() >= ResourcesRead;
    const bool eeprom = device.GetInitState() >= DDrDevice::DescriptorRead && device.GetDesc() != nullptr;
    std::string text;
    switch (infoType) {
    case 0:
        return resources ? Format(Room, "%s", device.GetResourceName().c_str()) : "Cannot inspect resources";
    case 1:
        return device.GetBusString();
    case 2:
        return Format(Room, "%d", device.GetFutureInstrID().GetSubId());
    case 3:
    case 4: {
        const uint32_t value =
            ReadDeviceRegister(device, infoType == 3 ? CpldRegister : FpgaRegister, status);
        return Format(Room, "%d", static_cast<int32_t>(value >> 16));
    }
    case 5:
        if (!eeprom) {
            return "Failed to Read EEPROM";
        }
        for (int32_t line = 0; line < 16; ++line) {
            text += Format(Room, "Add 0x%02x ", static_cast<uint32_t>(8 * line));
            for (int32_t word = 8 * line; word < 8 * line + 8; ++word) {
                std::string meaning;
                device.GetDesc()->InterpretFromRaw(word, meaning);
                text += Format(Room, meaning.empty() ? ".%8.8x " : " %8.8x ",
                               static_cast<uint32_t>(device.GetEepromImage()[word]));
            }
            text += "\n";
        }
        return text;
    case 6:
        return eeprom ? device.GetDesc()->GetDDrEepromInfos(text) : "Failed to Read EEPROM";
    case 7:
        return eeprom ? device.GetDesc()->GetEepromInfos(text) : "Failed to Read EEPROM";
    case 8: {
        if (!resources) {
            return "Cannot inspect resources";
        }
        const DDrIOResources& r = device.GetResources();
        constexpr size_t Wide = 1000;
        return Format(Wide, "ControlAddr(phys) 0x%08X   ControlBase(virt) 0x%08X   ControlSize 0x%08X\n",
                      r.controlPhysical, r.controlAddress, r.controlSize) +
               Format(Wide, "DirectAddr(phys)  0x%08X   DirectBase(virt)  0x%08X   DirectSize  0x%08X\n",
                      r.directPhysical, r.directAddress, r.directSize) +
               Format(Wide, "BusNumber %3d     DevNumber %3d  Name = { %s }", r.bus, r.slot,
                      r.location.c_str());
    }
    default:
        return device.GetConfigString();
    }
}

DDrStatus MvDrvDeviceService::ReadImage(DDrDevice& device, bool reread, void* image, uint32_t bytes)
{
    if (device.GetDesc() != nullptr) {
        device.GetDesc()->Unlock();
    }
    const DDrStatus status = device.ReadResourcesAndEEPROM(false, reread);
    if (device.GetDesc() != nullptr) {
        device.GetDesc()->Lock();
    }
    if (status.GetCode() != 0) {
        return status;
    }
    if (device.GetDesc() == nullptr || !device.GetDesc()->IsValid()) {
        return MORVANE_ERROR_EEPROM_DATA_INVALID;
    }
    std::memcpy(image, device.GetEepromImage(), std::min<uint32_t>(bytes, 4 * DDrDevice::EepromWords));
    return status;
}

DDrStatus MvDrvDeviceService::WriteImage(DDrDevice& device, bool writeAsGiven, int32_t* image)
{
    bool kobTester = false;
    if (!writeAsGiven) {
        const std::unique_ptr<DDrDesc> desc = DDrDescManager::new_DDrDesc(image);
        if (desc == nullptr || !desc->IsValid()) {
            return MORVANE_ERROR_EEPROM_DATA_INVALID;
        }
        kobTester = device.GetIsPCIButHasKOBTester(desc.get());
    }
    // The notices go to a standard output nobody may read any more; a
    // SIGPIPE must not end the host between the two writes of the image.
    const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stdout));
    std::cout << "Programming EEPROM:\nDo NOT interrupt this operation until completed !" << std::endl;
    DDrStatus status;
    const bool kobBus = device.GetBusType() == DDrDevice::BusVXI_KOB76x;
    if (!kobBus || kobTester) {
        status.KeepWorse(device.ReadWriteConfEEPROM(image, DDrDevice::EepromWords, 1, false));
    }
    if (kobBus || kobTester) {
        std::fill_n(image, KobClearedWords, 0);
        status.KeepWorse(device.ReadWriteConfEEPROM(image, DDrDevice::EepromWords, 0, false));
    }
    std::cout << "\nProgramming EEPROM completed." << std::endl;
    return status;
}

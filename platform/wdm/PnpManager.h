#pragma once

#include "WdmTypes.h"

#include <memory>
#include <vector>

namespace wdm {

class PciBusDevice;

// The plug-and-play and power managers as a driver meets them: the driver
// is loaded through its entry, given the devices of the bus, and sent the
// start, stop, removal and power requests of their stacks.
class PnpManager
{
public:
    using DriverEntryRoutine = NTSTATUS (*)(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

    explicit PnpManager(DriverEntryRoutine entry);
    // Removes the devices still present and unloads the driver.
    ~PnpManager();
    PnpManager(const PnpManager&) = delete;
    PnpManager& operator=(const PnpManager&) = delete;

    NTSTATUS EntryStatus() const { return m_entryStatus; }
    PDRIVER_OBJECT Driver() { return &m_driver; }

    NTSTATUS AddDevice(PciBusDevice& device);
    NTSTATUS Start(PciBusDevice& device);
    // A minor function without parameters: query-stop, stop, query-remove,
    // cancel-remove, surprise removal, removal ...
    NTSTATUS Send(PciBusDevice& device, UCHAR minorFunction);
    NTSTATUS QueryCapabilities(PciBusDevice& device, USHORT version);
    NTSTATUS FilterResourceRequirements(PciBusDevice& device, ULONG alternativeLists);
    NTSTATUS SystemControl(PciBusDevice& device);

    NTSTATUS SetSystemPower(PciBusDevice& device, SYSTEM_POWER_STATE state);
    NTSTATUS QuerySystemPower(PciBusDevice& device, SYSTEM_POWER_STATE state);
    NTSTATUS SetDevicePower(PciBusDevice& device, DEVICE_POWER_STATE state);
    NTSTATUS QueryDevicePower(PciBusDevice& device, DEVICE_POWER_STATE state);
    NTSTATUS WaitWake(PciBusDevice& device);

    // The device state last given to PoSetPowerState by the driver.
    static DEVICE_POWER_STATE RecordedPower(PDEVICE_OBJECT device);
    // Power requests that reached the device object, and PoStartNextPowerIrp
    // calls made while they were at it.
    static ULONG PowerRequests(PDEVICE_OBJECT device);
    static ULONG PowerStarts(PDEVICE_OBJECT device);

private:
    NTSTATUS SendToStack(PciBusDevice& device, PIRP irp);
    PIRP NewRequest(PciBusDevice& device, UCHAR major, UCHAR minor);
    NTSTATUS SendPower(PciBusDevice& device, UCHAR minor, POWER_STATE_TYPE type, POWER_STATE state);

    DRIVER_EXTENSION m_extension{};
    DRIVER_OBJECT m_driver{};
    NTSTATUS m_entryStatus;
    std::vector<PciBusDevice*> m_devices;
};

} // namespace wdm

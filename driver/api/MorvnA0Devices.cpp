// The service functions that reach bus devices by index, without an
// instrument and without a lock: each logs its call, checks its arguments in
// order, tests the safety lock where it touches hardware and runs one device
// operation. An allocation that fails anywhere below answers that the
// system is out of memory: a C caller cannot catch an exception.
#include "MvDrvA0Devices.h"

#include "DDrDevice.h"
#include "DDrDeviceVme.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "MvDrvDeviceService.h"
#include "MvDrvFrame.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

using Service = MvDrvDeviceService;

constexpr uint32_t InterruptRegister = 0x304;
constexpr uint32_t ImageBytes = 512;
constexpr uint32_t Bar2Bytes = 256;

ViStatus Done(const DDrStatus& status)
{
    return status.DDrLogApi_status();
}

// A call works on the device it found by index until it ends: held, the
// device layer frees no device under it, not even one whose simulated
// instrument a client's callback of its lines has closed.
template <typename Body> ViStatus HeldCall(Body body)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        const DDrIOInterface::Hold layer;
        return body();
    });
}

void* Pointer(const void* pointer)
{
    return const_cast<void*>(pointer);
}

int32_t Clipped(uint64_t count)
{
    return static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX));
}

// The frame of a register-zone function: the open device (P1), its zone's
// bounds (P2), the value pointer (P3) when there is one, the safety lock.
template <typename Work>
ViStatus ZoneCall(ViInt32 index, Service::Zone zone, ViInt32 offset, const void* value, bool reads, Work work)
{
    DDrDevice* const device = Service::OpenDevice(index);
    if (device == nullptr) {
        return Done(VI_ERROR_PARAMETER1);
    }
    if (!Service::InZone(*device, zone, offset)) {
        return Done(VI_ERROR_PARAMETER2);
    }
    if (reads && value == nullptr) {
        return Done(VI_ERROR_PARAMETER3);
    }
    if (Service::SafetyLockOn()) {
        return Done(MORVANE_ERROR_NO_ACCESS);
    }
    return Done(work(*device, static_cast<uint32_t>(offset)));
}

ViStatus BlockRead(ViInt32 index, ViInt32* data, ViInt32 dataSize, ViInt32 address, ViInt32 nbrWords,
                   ViInt32* nbrBytesRead, bool countNeeded, ViInt32 flags)
{
    DDrDevice* const device = Service::OpenDevice(index);
    if (device == nullptr) {
        return Done(VI_ERROR_PARAMETER1);
    }
    if (data == nullptr) {
        return Done(VI_ERROR_PARAMETER2);
    }
    if (dataSize < 4) {
        return Done(VI_ERROR_PARAMETER3);
    }
    if (address < 0) {
        return Done(VI_ERROR_PARAMETER4);
    }
    if (nbrWords < 1) {
        return Done(VI_ERROR_PARAMETER5);
    }
    if (countNeeded && nbrBytesRead == nullptr) {
        return Done(VI_ERROR_PARAMETER6);
    }
    if (uint64_t{static_cast<uint32_t>(dataSize)} < 4 * uint64_t{static_cast<uint32_t>(nbrWords)}) {
        return Done(MORVANE_ERROR_BUFFER_OVERFLOW);
    }
    if (Service::SafetyLockOn()) {
        return Done(MORVANE_ERROR_NO_ACCESS);
    }
    uint64_t bytes = 0;
    const DDrStatus status = device->Read(reinterpret_cast<uint32_t*>(data), static_cast<uint32_t>(address),
                                          nbrWords, &bytes, flags);
    if (nbrBytesRead != nullptr) {
        *nbrBytesRead = Clipped(bytes);
    }
    return Done(status);
}

template <typename Wait> ViStatus InterruptWait(ViInt32 index, ViInt32 timeoutMs, Wait wait)
{
    DDrDevice* const device = Service::OpenDevice(index);
    if (device == nullptr) {
        return Done(VI_ERROR_PARAMETER1);
    }
    if (timeoutMs <= 0) {
        return Done(VI_ERROR_PARAMETER2);
    }
    if (Service::SafetyLockOn()) {
        return Done(MORVANE_ERROR_NO_ACCESS);
    }
    uint32_t word = 0;
    const DDrStatus status = wait(*device, static_cast<uint32_t>(timeoutMs), &word);
    if (status.GetCode() == 0 && (word & 0x8000) != 0) {
        return Done(MORVANE_ERROR_WAIT_TIMEOUT);
    }
    return Done(status);
}

} // namespace

ViStatus MorvnA0_findDevices(ViInt32 searchSelect, ViInt32* nbrDevices)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_findDevices(%d, %p)\n", searchSelect, static_cast<void*>(nbrDevices));
        if (static_cast<uint32_t>(searchSelect) > 1) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (nbrDevices == nullptr) {
            return Done(VI_ERROR_PARAMETER2);
        }
        DDrIOInterface& io = *DDrIOInterface::Get();
        DDrStatus status =
            io.FindDevices(searchSelect == 1 ? DDrIOInterface::FindVisaOnly : DDrIOInterface::FindAll);
        *nbrDevices = Clipped(io.GetNbrOfDevices());
        for (uint32_t index = 0; index < io.GetNbrOfDevices(); ++index) {
            DDrDevice* const device = io.GetDevice(static_cast<int32_t>(index), false);
            if (device == nullptr) {
                continue;
            }
            if (!device->IsOpen()) {
                status.KeepWorse(device->Open());
            }
            device->HoldForService();
        }
        return Done(status);
    });
}

ViStatus MorvnA0_showDevices(ViInt32 format, ViInt32* nbrDevices, ViChar* text, ViInt32 textSize)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_showDevices(%d, %p, %p, %d)\n", format, static_cast<void*>(nbrDevices),
                  static_cast<void*>(text), textSize);
        if (static_cast<uint32_t>(format) > 1) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (nbrDevices == nullptr) {
            return Done(VI_ERROR_PARAMETER2);
        }
        if (text == nullptr) {
            return Done(VI_ERROR_PARAMETER3);
        }
        if (textSize <= 0) {
            return Done(VI_ERROR_PARAMETER4);
        }
        DDrIOInterface& io = *DDrIOInterface::Get();
        *nbrDevices = Clipped(io.GetNbrOfDevices());
        DDrStatus status;
        std::string lines = format == 1 ? Service::ShowHeader : "";
        for (uint32_t index = 0; format == 0 && index < io.GetNbrOfDevices(); ++index) {
            lines += Service::DeviceLine(static_cast<int32_t>(index), status);
        }
        status.KeepWorse(UTlFunc::ClipStringIntoChar(text, static_cast<uint32_t>(textSize), lines));
        return Done(status);
    });
}

ViStatus MorvnA0_deviceCloseAll(void)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_closeAll()\n");
        return Done(DDrIOInterface::Delete(false));
    });
}

ViStatus MorvnA0_deviceGetInfo(ViInt32 deviceIndex, ViInt32 infoType, ViInt32 reread, ViChar* text,
                               ViInt32 textSize)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceGetInfo(%d, %d, %p, %d)\n", deviceIndex, infoType,
                  static_cast<void*>(text), textSize);
        DDrIOInterface& io = *DDrIOInterface::Get();
        DDrDevice* const device = Service::OpenDevice(deviceIndex);
        if (device == nullptr &&
            (deviceIndex < 0 || static_cast<uint32_t>(deviceIndex) >= io.GetNbrOfDevices())) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (static_cast<uint32_t>(infoType) > 9) {
            return Done(VI_ERROR_PARAMETER2);
        }
        if (static_cast<uint32_t>(reread) > 1) {
            return Done(VI_ERROR_PARAMETER3);
        }
        if (text == nullptr) {
            return Done(VI_ERROR_PARAMETER4);
        }
        if (textSize < 1) {
            return Done(VI_ERROR_PARAMETER5);
        }
        DDrStatus status;
        std::string info = "Invalid Handle";
        if (device != nullptr) {
            status = device->ReadResourcesAndEEPROM(false, reread == 1);
            info = Service::InfoText(*device, infoType, status);
        }
        status.KeepWorse(UTlFunc::ClipStringIntoChar(text, static_cast<uint32_t>(textSize), info));
        return Done(status);
    });
}

ViStatus MorvnA0_deviceReadConfigZone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceReadConfigZone(%d, %d, %p)\n", deviceIndex, offset,
                  static_cast<void*>(value));
        return ZoneCall(deviceIndex, Service::ConfigZone, offset, value, true,
                        [&](DDrDevice& device, uint32_t at) { return device.ReadConfigZone(at, value); });
    });
}

ViStatus MorvnA0_deviceWriteConfigZone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32 value)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceWriteConfigZone(%d, %d, 0x%x)\n", deviceIndex, offset, value);
        return ZoneCall(deviceIndex, Service::ConfigZone, offset, nullptr, false,
                        [&](DDrDevice& device, uint32_t at) { return device.WriteConfigZone(at, value); });
    });
}

ViStatus MorvnA0_deviceReadBAR0Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceReadBAR0Zone(%d, %d, %p)\n", deviceIndex, offset,
                  static_cast<void*>(value));
        return ZoneCall(deviceIndex, Service::ControlZone, offset, value, true,
                        [&](DDrDevice& device, uint32_t at) { return device.ReadBar0Zone(at, 1, value); });
    });
}

ViStatus MorvnA0_deviceWriteBAR0Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32 value)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceWriteBAR0Zone(%d, %d, 0x%x)\n", deviceIndex, offset, value);
        return ZoneCall(deviceIndex, Service::ControlZone, offset, nullptr, false,
                        [&](DDrDevice& device, uint32_t at) { return device.WriteBar0Zone(at, value); });
    });
}

ViStatus MorvnA0_deviceReadBAR1Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceReadBAR1Zone(%d, %d, %p)\n", deviceIndex, offset,
                  static_cast<void*>(value));
        return ZoneCall(deviceIndex, Service::DirectZone, offset, value, true,
                        [&](DDrDevice& device, uint32_t at) { return device.ReadBar1Zone(at, 1, value); });
    });
}

ViStatus MorvnA0_deviceWriteBAR1Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32 value)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceWriteBAR1Zone(%d, %d, 0x%x)\n", deviceIndex, offset, value);
        return ZoneCall(deviceIndex, Service::DirectZone, offset, nullptr, false,
                        [&](DDrDevice& device, uint32_t at) { return device.WriteBar1Zone(at, value); });
    });
}

ViStatus MorvnA0_deviceReadBAR2Zone(ViInt32 deviceIndex, ViInt32 offset, ViUInt32* value)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceReadBAR2Zone(%d, %d, %p)\n", deviceIndex, offset,
                  static_cast<void*>(value));
        DDrDevice* const device = Service::OpenDevice(deviceIndex);
        if (device == nullptr) {
            return Done(VI_ERROR_PARAMETER1);
        }
        auto* const vme = dynamic_cast<DDrDeviceVme*>(device);
        if (vme == nullptr) {
            return Done(MORVANE_ERROR_NOT_SUPPORTED);
        }
        if (offset < 0 || static_cast<uint32_t>(offset) >= Bar2Bytes) {
            return Done(VI_ERROR_PARAMETER2);
        }
        if (value == nullptr) {
            return Done(VI_ERROR_PARAMETER3);
        }
        if (Service::SafetyLockOn()) {
            return Done(MORVANE_ERROR_NO_ACCESS);
        }
        return Done(vme->ReadBar2Zone(static_cast<uint32_t>(offset), value));
    });
}

ViStatus MorvnA0_deviceBlockRead(ViInt32 deviceIndex, ViInt32* data, ViInt32 dataSize, ViInt32 address,
                                 ViInt32 nbrWords, ViInt32* nbrBytesRead, ViInt32 flags)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceBlockRead(%d, %p, %d, %d, %d, %p, 0x%x)\n", deviceIndex,
                  static_cast<void*>(data), dataSize, address, nbrWords, static_cast<void*>(nbrBytesRead),
                  flags);
        return BlockRead(deviceIndex, data, dataSize, address, nbrWords, nbrBytesRead, true, flags);
    });
}

ViStatus MorvnA0_deviceDMARead(ViInt32 deviceIndex, ViInt32* data, ViInt32 dataSize, ViInt32 address,
                               ViInt32 nbrWords, ViInt32* nbrBytesRead)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceDMARead(%d, %p, %d, %d, %d, %p)\n", deviceIndex,
                  static_cast<void*>(data), dataSize, address, nbrWords, static_cast<void*>(nbrBytesRead));
        return BlockRead(deviceIndex, data, dataSize, address, nbrWords, nbrBytesRead, false, 0);
    });
}

ViStatus MorvnA0_deviceBlockWrite(ViInt32 deviceIndex, const ViInt32* data, ViInt32 address, ViInt32 nbrWords,
                                  ViInt32 flags)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceBlockWrite(%d, %p, %d, %d, 0x%x)\n", deviceIndex, Pointer(data), address,
                  nbrWords, flags);
        DDrDevice* const device = Service::OpenDevice(deviceIndex);
        if (device == nullptr) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (data == nullptr) {
            return Done(VI_ERROR_PARAMETER2);
        }
        if (address < 0) {
            return Done(VI_ERROR_PARAMETER3);
        }
        if (nbrWords <= 0) {
            return Done(VI_ERROR_PARAMETER4);
        }
        if (Service::SafetyLockOn()) {
            return Done(MORVANE_ERROR_NO_ACCESS);
        }
        return Done(device->Write(reinterpret_cast<const uint32_t*>(data), static_cast<uint32_t>(address),
                                  nbrWords, flags));
    });
}

ViStatus MorvnA0_deviceInterruptInit(ViInt32 deviceIndex)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceInitInterrupts(%d)\n", deviceIndex);
        DDrDevice* const device = Service::OpenDevice(deviceIndex);
        if (device == nullptr) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (Service::SafetyLockOn()) {
            return Done(MORVANE_ERROR_NO_ACCESS);
        }
        return Done(device->Initialize(InterruptRegister));
    });
}

ViStatus MorvnA0_deviceInterruptWaitAcqEnd(ViInt32 deviceIndex, ViInt32 timeoutMs)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceWaitForAcqEnd(%d, %d)\n", deviceIndex, timeoutMs);
        return InterruptWait(deviceIndex, timeoutMs, [](DDrDevice& device, uint32_t timeout, uint32_t* word) {
            return device.WaitForAcquisitionEnd(timeout, word);
        });
    });
}

ViStatus MorvnA0_deviceInterruptWaitProcEnd(ViInt32 deviceIndex, ViInt32 timeoutMs)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceWaitForProcEnd(%d, %d)\n", deviceIndex, timeoutMs);
        return InterruptWait(deviceIndex, timeoutMs, [](DDrDevice& device, uint32_t timeout, uint32_t* word) {
            return device.WaitForProcessingEnd(timeout, word);
        });
    });
}

ViStatus MorvnA0_deviceProgramMainCPLD(ViInt32 deviceIndex, const ViChar* filePath)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceProgramMainCPLD(%d, '%s')\n", deviceIndex,
                  filePath != nullptr ? filePath : "(null)");
        DDrDevice* const device = Service::OpenDevice(deviceIndex);
        if (device == nullptr) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (filePath == nullptr) {
            return Done(VI_ERROR_PARAMETER2);
        }
        if (Service::SafetyLockOn()) {
            return Done(MORVANE_ERROR_NO_ACCESS);
        }
        return Done(device->ProgramMainCPLD(filePath, 1));
    });
}

ViStatus MorvnA0_deviceEepromRead(ViInt32 deviceIndex, ViInt32 reserved, ViInt32 reread, void* image,
                                  ViInt32 imageSize)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceEepromRead(%d, %d, %d, %p, %d)\n", deviceIndex, reserved, reread, image,
                  imageSize);
        DDrDevice* const device = Service::OpenDevice(deviceIndex);
        if (device == nullptr) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (reserved != 0) {
            return Done(VI_ERROR_PARAMETER2);
        }
        if (static_cast<uint32_t>(reread) > 1) {
            return Done(VI_ERROR_PARAMETER3);
        }
        if (image == nullptr) {
            return Done(VI_ERROR_PARAMETER4);
        }
        // A negative size is no room at all, not a large unsigned one.
        if (imageSize < static_cast<ViInt32>(ImageBytes)) {
            return Done(VI_ERROR_PARAMETER5);
        }
        if (Service::SafetyLockOn()) {
            return Done(MORVANE_ERROR_NO_ACCESS);
        }
        return Done(Service::ReadImage(*device, reread == 1, image, static_cast<uint32_t>(imageSize)));
    });
}

ViStatus MorvnA0_deviceEepromWrite(ViInt32 deviceIndex, ViInt32 writeAsGiven, ViInt32 reserved,
                                   ViInt32* image, ViInt32 imageSize)
{
    return HeldCall([&]() -> ViStatus {
        DDrLogApi(-1, "MorvnA0_deviceEepromWrite(%d, %d, %d, %p, %d)\n", deviceIndex, writeAsGiven, reserved,
                  static_cast<void*>(image), imageSize);
        DDrDevice* const device = Service::OpenDevice(deviceIndex);
        if (device == nullptr) {
            return Done(VI_ERROR_PARAMETER1);
        }
        if (static_cast<uint32_t>(writeAsGiven) > 1) {
            return Done(VI_ERROR_PARAMETER2);
        }
        if (reserved != 0) {
            return Done(VI_ERROR_PARAMETER3);
        }
        if (image == nullptr) {
            return Done(VI_ERROR_PARAMETER4);
        }
        if (imageSize != static_cast<ViInt32>(ImageBytes)) {
            return Done(VI_ERROR_PARAMETER5);
        }
        if (Service::SafetyLockOn()) {
            return Done(MORVANE_ERROR_NO_ACCESS);
        }
        return Done(Service::WriteImage(*device, writeAsGiven == 1, image));
    });
}

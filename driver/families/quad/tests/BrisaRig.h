#pragma once

#include "DDrCalProgress.h"
#include "DDrIOCtl.h"
#include "DDrModelList.h"
#include "DDrPartList.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvModelOption.h"
#include "TRcCalPartList.h"
#include "TRcDescBrisa.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A bus device of a Brisa module that writes down every request and whether
// a block read asked for DMA.
class BrisaTraceDevice : public TestTraceDevice
{
public:
    using TestTraceDevice::TestTraceDevice;

    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override
    {
        const uint32_t request = DDrIOCtl::RequestOf(code);
        if (request == IOCTL_READ_DMA || request == IOCTL_READ_FIXED) {
            readsWithDma.push_back(request == IOCTL_READ_DMA);
        }
        return TestTraceDevice::DeviceIOControl(code, in, inLength, out, outLength, returned);
    }

    std::vector<bool> readsWithDma;
};

// A Brisa board's firmware model on a recording device, with the lists its
// parts enter, and a descriptor of model R3659E663 with or without memory.
class BrisaRig : public testing::Test
{
protected:
    explicit BrisaRig(DDrDevice::BusType bus = DDrDevice::BusPCI)
        : device(bus), firmware(&device.GetControl(), 3, 0)
    {
        const DDrModel model = DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663);
        desc.BuildConfiguration("C06", 4, 0, model, nullptr, nullptr);
    }

    static uint32_t Address(TRcFpgaFirmwareBrisa::Register reg, const TRcFpgaFirmwareBrisa& model)
    {
        return static_cast<uint32_t>(model.GetRegP(reg)->GetAddress());
    }
    uint32_t Address(TRcFpgaFirmwareBrisa::Register reg) const { return Address(reg, firmware); }
    static uint32_t Version(uint32_t type, uint32_t major, uint32_t minor)
    {
        return (major << 24) | (minor << 16) | (type << 8);
    }
    void AddMemory() { desc.AddOption(DDrModelList::GetOption(TRcDescBrisa::OptionM256M)); }
    // Reads the version through CreateComponents.
    DDrStatus Create(uint32_t version)
    {
        device.Script(Address(TRcFpgaFirmwareBrisa::FirmwareVersion), {version});
        return firmware.CreateComponents(desc, parts, calParts, attributes);
    }
    bool Traced(const std::string& line) const
    {
        for (const std::string& traced : device.trace) {
            if (traced == line) {
                return true;
            }
        }
        return false;
    }

    BrisaTraceDevice device;
    TRcDescBrisa desc{MvIface{}, MvDevTypeDigitizer};
    UTlAttrList attributes{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    TRcFpgaFirmwareBrisa firmware;
};

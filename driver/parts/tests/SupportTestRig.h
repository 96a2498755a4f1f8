#pragma once

#include "DDrPartList.h"
#include "TRcCalPartList.h"
#include "TRcSupportCntrl.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The support controller of a board made on demand over a descriptor the
// test sets first, on a device that writes its accesses down, with an ini
// file in a folder of its own.
class SupportTestRig
{
public:
    explicit SupportTestRig(DDrDevice::BusType bus = DDrDevice::BusPCI, const std::string& iniLines = {},
                            const std::string& model = "TST100")
        : device(bus), ini(iniLines), model(model)
    {
        desc.values.nbrLogDevs = {0, 0, 0, 0};
    }

    TRcSupportCntrl& Cntrl()
    {
        if (!cntrl) {
            cntrl = std::make_unique<TRcSupportCntrl>(parts, calParts, list, desc, desc, &device.GetControl(),
                                                      ini, model);
        }
        return *cntrl;
    }

    // A bit stream the FPGA devices take: its configuration starts at once.
    static std::vector<uint8_t> BitStream(const std::string& header = {})
    {
        std::vector<uint8_t> bytes(header.begin(), header.end());
        const size_t start = bytes.size();
        bytes.resize(start + 1000, 0x5A);
        for (size_t i = 0; i < 4; ++i) {
            bytes[start + i] = 0xFF;
        }
        return bytes;
    }

    TestPartsDesc desc;
    TestTraceDevice device;
    TestIniFile ini;
    std::string model;
    UTlAttrList list{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    std::unique_ptr<TRcSupportCntrl> cntrl;
};

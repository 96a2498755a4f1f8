#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DDrLogicDevFpgaGltProc.h"
#include "DDrLogicDevId.h"
#include "DDrPartIO.h"
#include "DDrPartList.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcMezzIOCntrl.h"
#include "TRcMezzIOSetup.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace mezz_io_cntrl_test {

using Trace = std::vector<std::string>;
using Proc = DDrFpgaFirmwareGltProc;

class MezzDesc : public TestPartsDesc
{
public:
    bool GetHasPU3() const override { return pu3; }
    int32_t GetMezzIOType() const override { return 1; }
    int32_t GetNbrOfGenChannels() const override { return 2; }
    int32_t GetNbrOfDigChannels() const override { return 0; }

    bool pu3 = false;
};

class MezzRig
{
public:
    explicit MezzRig(bool pu3, DDrDevice::BusType bus = DDrDevice::BusPCI) : device(bus)
    {
        desc.pu3 = pu3;
        fpga = std::make_unique<DDrLogicDevFpgaGltProc>(&device.GetControl(), desc,
                                                        static_cast<MvFPGAType>(14), 1);
        cntrl = std::make_unique<TRcMezzIOCntrl>(desc, &device.GetControl(), parts, fpga.get());
    }
    uint32_t Address(Proc::Register reg) const
    {
        return static_cast<uint32_t>(fpga->GetFirmwareP()->GetRegP(reg)->GetAddress());
    }
    static std::string Hex(const char* format, uint32_t value)
    {
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }
    // Reads of the register in the trace.
    size_t Reads(const Trace& trace, Proc::Register reg) const
    {
        const std::string prefix = Hex("R %04X", Address(reg));
        return static_cast<size_t>(
            std::count_if(trace.begin(), trace.end(),
                          [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }
    std::vector<uint32_t> Written(const Trace& trace, Proc::Register reg) const
    {
        std::vector<uint32_t> values;
        const std::string prefix = Hex("W %04X ", Address(reg));
        for (const std::string& line : trace) {
            if (line.rfind(prefix, 0) == 0) {
                values.push_back(static_cast<uint32_t>(std::stoul(line.substr(prefix.size()), nullptr, 16)));
            }
        }
        return values;
    }
    DDrStatus Acquire(DDrLogicDevId::Content content)
    {
        DDrLogicDevId id(DDrLogicDevId::PROTOCOL_MEZZIO, 1, 0, 0);
        id.m_content = content;
        DDrPartIO request(id, 0, 4, first.data(), second.data(), 0, 0);
        return cntrl->DeviceIO(request);
    }

    TestTraceDevice device;
    MezzDesc desc;
    DDrPartList parts;
    std::unique_ptr<DDrLogicDevFpgaGltProc> fpga;
    std::unique_ptr<TRcMezzIOCntrl> cntrl;
    std::vector<int32_t> first = std::vector<int32_t>(4);
    std::vector<int32_t> second = std::vector<int32_t>(4);
};

constexpr uint32_t Flushed = 0x40000001;
constexpr uint32_t Full = 2;

TEST(TRcMezzIOCntrl, TheFifoIsPolledUntilFullAtMost101TimesAndReadEvenAfterATimeOut)
{
    const struct
    {
        int32_t fullAt; // -1: never
        size_t polls;
        bool disabledAfter;
        ViStatus status;
    } cases[] = {{0, 1, true, VI_SUCCESS},
                 {3, 4, true, VI_SUCCESS},
                 {100, 101, true, VI_SUCCESS},
                 {-1, 101, false, MORVANE_ERROR_MEZZIO_ACQ_TIMEOUT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullAt);
        MezzRig rig(false);
        std::vector<uint32_t> answers{Flushed};
        for (int32_t poll = 0; poll < (c.fullAt < 0 ? 101 : c.fullAt); ++poll) {
            answers.push_back(0);
        }
        answers.push_back(c.fullAt < 0 ? 0 : Full);
        rig.device.Script(rig.Address(Proc::AdcCs), answers);
        EXPECT_EQ(c.status, rig.Acquire(DDrLogicDevId::CONTENT_MEZZIO_SINGLE).GetCode());
        const Trace trace = rig.device.TakeTrace();
        EXPECT_EQ(1 + c.polls, rig.Reads(trace, Proc::AdcCs));
        const std::vector<uint32_t> adc = rig.Written(trace, Proc::AdcCs);
        const std::vector<uint32_t> configured{0, 0x40000000, 0x80000000};
        std::vector<uint32_t> expected = configured;
        if (c.disabledAfter) {
            expected.push_back(0);
        }
        EXPECT_EQ(expected, adc);
        EXPECT_EQ(std::vector<uint32_t>{0}, rig.Written(trace, Proc::IndBufId));
        EXPECT_NE(trace.end(),
                  std::find_if(trace.begin(), trace.end(),
                               [](const std::string& line) { return line.rfind("read ", 0) == 0; }))
            << "the data are read";
    }
}

TEST(TRcMezzIOCntrl, ASimulatedDeviceNeverWaitsForFull)
{
    MezzRig rig(false, DDrDevice::BusSimulated);
    EXPECT_EQ(VI_SUCCESS, rig.Acquire(DDrLogicDevId::CONTENT_MEZZIO_SINGLE).GetCode());
    const Trace trace = rig.device.TakeTrace();
    EXPECT_EQ(2u, rig.Reads(trace, Proc::AdcCs));
    EXPECT_EQ((std::vector<uint32_t>{0, 0x40000000, 0x80000000, 0}), rig.Written(trace, Proc::AdcCs));
}

TEST(TRcMezzIOCntrl, ADualRequestReadsBufferTwoAlsoOnAOneAdcBoard)
{
    for (const bool pu3 : {false, true}) {
        SCOPED_TRACE(pu3);
        MezzRig rig(pu3, DDrDevice::BusSimulated);
        EXPECT_EQ(pu3 ? 2 : 1, rig.cntrl->GetNbrAdcs());
        EXPECT_EQ(VI_SUCCESS, rig.Acquire(DDrLogicDevId::CONTENT_MEZZIO_DUAL).GetCode());
        const Trace trace = rig.device.TakeTrace();
        EXPECT_EQ((std::vector<uint32_t>{0, 2}), rig.Written(trace, Proc::IndBufId));
        EXPECT_EQ(2, std::count_if(trace.begin(), trace.end(),
                                   [](const std::string& line) { return line.rfind("read ", 0) == 0; }));
        if (pu3) {
            EXPECT_EQ(2u, rig.Reads(trace, Proc::Adc2Cs));
        }
        EXPECT_EQ((std::vector<uint32_t>{0, 0x80000000}), rig.Written(trace, Proc::UserAdcDacCs));
        EXPECT_EQ((std::vector<uint32_t>{0x11E0000}), rig.Written(trace, Proc::DcmCS));
    }
}

TEST(TRcMezzIOCntrl, AFailedExecutionIsMergedIntoTheResult)
{
    MezzRig rig(false, DDrDevice::BusSimulated);
    rig.device.FailRequest(0, static_cast<int32_t>(MORVANE_ERROR_IO_WRITE));
    EXPECT_EQ(MORVANE_ERROR_IO_WRITE, rig.Acquire(DDrLogicDevId::CONTENT_MEZZIO_SINGLE).GetCode());
}

} // namespace mezz_io_cntrl_test

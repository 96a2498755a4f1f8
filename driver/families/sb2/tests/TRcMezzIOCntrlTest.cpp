#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace mezz_io_gen_test {

using mezz_io_cntrl_test::MezzRig;
using mezz_io_cntrl_test::Trace;
using Proc = DDrFpgaFirmwareGltProc;

TEST(TRcMezzIOCntrl, TheGeneratorWordsOfEachModeAndTheDdsFrequency)
{
    MezzRig rig(false);
    UTlAttrList list{1};
    list.SetAttrOption("disableUpdate", 1, nullptr);
    TRcMezzIOSetup setup(list, rig.desc, DDrBoardId(0),
                         UTlSetupBase::Visibility(UTlSetupBase::Visibility::Publish));
    const uint32_t codes[] = {0, 6, 1, 2, 3, 5, 4, 0};
    for (int32_t mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        list.SetAttrLong(0, "mezzIOGenMode", mode, false);
        list.SetAttrLong(0, "mezzIOGenFixedVal", 0x1234, false);
        list.SetAttrLong(0, "mezzIOGenPeriod", 0x1FF, false);
        list.SetAttrDouble(0, "mezzIOGenSinusDDSFreq", 1e6, false);
        bool changed = false;
        setup.Update(false, &changed);
        HW_ListExec gen("gen");
        rig.cntrl->MezzIOGenChange(gen, setup);
        gen.Execute(rig.device);
        const Trace trace = rig.device.TakeTrace();
        const uint32_t mezzMode = static_cast<uint32_t>(setup.GetGenMode());
        const uint32_t expected = codes[mezzMode < 8 ? mezzMode : 7] |
                                  ((static_cast<uint32_t>(std::min(setup.GetDacVal(), 2047)) & 0xFFFu) << 4) |
                                  ((static_cast<uint32_t>(setup.GetDacPeriod()) & 0xFFu) << 16) | 0x0E000000u;
        EXPECT_EQ(std::vector<uint32_t>{expected}, rig.Written(trace, Proc::DacCS));
        const double steps = std::floor(setup.GetDacFreq() * 536870912.0 / setup.GetFreqDacAux());
        EXPECT_EQ(std::vector<uint32_t>{static_cast<uint32_t>(static_cast<int32_t>(steps))},
                  rig.Written(trace, Proc::DacDDs));
    }
}

TEST(TRcMezzIOCntrl, GoldenGeneratorWordsOfModesZeroToSeven)
{
    MezzRig rig(false);
    UTlAttrList list{1};
    list.SetAttrOption("disableUpdate", 1, nullptr);
    TRcMezzIOSetup setup(list, rig.desc, DDrBoardId(0),
                         UTlSetupBase::Visibility(UTlSetupBase::Visibility::Publish));
    // Fixed value 0x123, period 0xAB, 1 MHz on the synchronous 84 MHz clock;
    // mode 7 is beyond the list and is held at its last entry, 6.
    const uint32_t words[8] = {0x0EAB1230, 0x0EAB1236, 0x0EAB1231, 0x0EAB1232,
                               0x0EAB1233, 0x0EAB1235, 0x0EAB1234, 0x0EAB1234};
    for (int32_t mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        list.SetAttrLong(0, "mezzIOGenMode", mode, false);
        list.SetAttrLong(0, "mezzIOGenFixedVal", 0x123, false);
        list.SetAttrLong(0, "mezzIOGenPeriod", 0xAB, false);
        list.SetAttrDouble(0, "mezzIOGenSinusDDSFreq", 1e6, false);
        bool changed = false;
        setup.Update(false, &changed);
        HW_ListExec gen("gen");
        rig.cntrl->MezzIOGenChange(gen, setup);
        gen.Execute(rig.device);
        const Trace trace = rig.device.TakeTrace();
        EXPECT_EQ(std::vector<uint32_t>{words[mode]}, rig.Written(trace, Proc::DacCS));
        EXPECT_EQ(std::vector<uint32_t>{6391320u}, rig.Written(trace, Proc::DacDDs));
    }
}

// The fixed value goes out in 12 bits, two's complement; the setup takes
// it from -2048 to +2048, and the top of its range is held at the largest
// positive code instead of wrapping to the most negative one.
TEST(TRcMezzIOCntrl, TheFixedValueKeepsItsSignInTwelveBits)
{
    MezzRig rig(false);
    UTlAttrList list{1};
    list.SetAttrOption("disableUpdate", 1, nullptr);
    TRcMezzIOSetup setup(list, rig.desc, DDrBoardId(0),
                         UTlSetupBase::Visibility(UTlSetupBase::Visibility::Publish));
    const struct
    {
        int32_t value;
        uint32_t field;
    } cases[] = {{-2048, 0x800}, {-2047, 0x801}, {-1, 0xFFF}, {0, 0}, {1, 1}, {2047, 0x7FF}, {2048, 0x7FF}};
    for (const auto& c : cases) {
        list.SetAttrLong(0, "mezzIOGenFixedVal", c.value, false);
        bool changed = false;
        setup.Update(false, &changed);
        ASSERT_EQ(setup.GetDacVal(), c.value) << "the setup takes " << c.value;
        HW_ListExec gen("gen");
        rig.cntrl->MezzIOGenChange(gen, setup);
        gen.Execute(rig.device);
        const std::vector<uint32_t> written = rig.Written(rig.device.TakeTrace(), Proc::DacCS);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ((written[0] >> 4) & 0xFFFu, c.field) << c.value;
    }
}

TEST(TRcMezzIOCntrl, TheDdsWordIsClippedAndNeverCastFromANonNumber)
{
    const struct
    {
        double frequency;
        double auxiliary;
        uint32_t word;
    } cases[] = {
        {1e6, 8.4e7, 6391320},
        {0.0, 8.4e7, 0},
        {1e6, 0.0, 0},
        {0.0, 0.0, 0},
        {-1e6, 0.0, 0},
        {4.2e7, 1.0, 0x7FFFFFFF},
        {-4.2e7, 1.0, 0x80000000},
        {std::nan(""), 8.4e7, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.word, TRcMezzIOCntrl::DdsWord(c.frequency, c.auxiliary))
            << c.frequency << " " << c.auxiliary;
    }
}

} // namespace mezz_io_gen_test

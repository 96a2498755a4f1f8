#include "BrisaAveragerInstrument.h"
#include "BrisaRig.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerChannelSetupBrisa.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcInstrSetup.h"
#include "TRcDesc.h"
#include "TRcTbSetup.h"
#include "TestRcBoardConf.h"
#include "TestRcDescField.h"
#include "TestRcSetupBoard.h"
#include "TestRoundingMode.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace brisa_averager_test {

constexpr UTlVar::Status Current = UTlVar::Status::Coherent;

// The averager control of a Brisa board on the recording device, with the
// setups of a one-module Brisa instrument (averager and peak/TDC modes).
class AveragerRig : public BrisaRig, public BrisaAveragerInstrument
{
protected:
    AveragerRig() : cntrl(&device.GetControl(), &firmware)
    {
        TRcAveragerSetupBrisa::SetFirmwareMemoryHook(
            [](const TRcBoard&, const TRcDescBoardA::AcqMode&) { return uint64_t{1} << 20; });
        CreateSetup();
    }
    ~AveragerRig() override { TRcAveragerSetupBrisa::SetFirmwareMemoryHook(nullptr); }

    void Mode(int32_t mode)
    {
        setupList.SetAttrLong(0, "mode", mode, false);
        Update();
        ASSERT_EQ(setup->GetAcqSetup().GetAcqMode(Current), mode);
    }
    void Update()
    {
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyNow;
        EXPECT_EQ(setup->Update(false, false, false, apply).GetCode() & 0x80000000, 0);
    }
    TRcAveragerChannelSetupBrisa* Channel(int32_t intChan) const
    {
        return dynamic_cast<TRcAveragerChannelSetupBrisa*>(
            setup->GetSetupOfChannel_IntNb(DDrBoardId(0), intChan));
    }
    void Configure()
    {
        HW_ListExec list("averager");
        EXPECT_EQ(cntrl.ConfigureForNewSetup(list, *setup, conf, nullptr).Get(), 0u);
        device.TakeTrace();
        ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    }
    uint32_t Written(TRcFpgaFirmwareBrisa::Register reg) const { return device.LastWritten(Address(reg)); }

    TRcAveragerCntrlBrisa cntrl;
};

TEST_F(AveragerRig, AnalyzerWordsOfTheAveragerMode)
{
    Mode(TRcAveragerCntrlBrisa::ModeAverager);
    TRcAveragerSetupBrisa& averager = *setup->GetSetupOfAveragerBrisa();
    ASSERT_NE(Channel(0), nullptr);
    averager.SetDitherRange(40);
    averager.SetTrigAlways(TRcAveragerSetupBrisa::TrigAlwaysOn);
    averager.SetDitherEnable(TRcAveragerSetupBrisa::DitherEnableOn);
    averager.SetNbrWaveforms(1000);
    Update();
    Configure();
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnMainCntrl), 3u | 1u << 5 | 31u << 8 | 1u << 15);
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnAcqNbr),
              static_cast<uint32_t>(averager.GetNbrWaveforms(Current) - 1));
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnSegNbr),
              static_cast<uint32_t>(averager.GetMemSegments(Current) - 1));
    const int32_t group = std::max(setup->GetTbSetup()->GetAcqGroup(Current), 1);
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnSegLength),
              static_cast<uint32_t>(averager.GetMemSamples(Current) / group - 1) & 0xFFFFFF);
    EXPECT_EQ(cntrl.GetAcqMode(), TRcAveragerCntrlBrisa::ModeAverager);

    setupList.SetAttrLong(0, "mode", 0, false);
    Update();
    Configure();
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnMainCntrl), 0u) << "no processing disables the analyzer";
}

// The two register sets by path: path 1 both from internal channel 1, path
// 2 both from channel 0, else set 1 from channel 1 and set 2 from channel 0.
TEST_F(AveragerRig, ChannelSetupsByPath)
{
    TRcAveragerChannelSetupBrisa* pair[2] = {nullptr, nullptr};
    cntrl.GetChannelSetupsToUse(*setup, pair);
    EXPECT_EQ(pair[0], Channel(1));
    EXPECT_EQ(pair[1], Channel(0));
}

TEST_F(AveragerRig, CountsAfterAStop)
{
    Mode(TRcAveragerCntrlBrisa::ModeAverager);
    setup->GetSetupOfAveragerBrisa()->SetMemSegments(8);
    Update();
    Configure();
    const int32_t segments = setup->GetSetupOfAveragerBrisa()->GetMemSegments(Current);
    const int32_t waveforms = setup->GetSetupOfAveragerBrisa()->GetNbrWaveforms(Current);
    struct Case
    {
        uint32_t seg;
        uint32_t cyc;
        uint32_t acq;
        int32_t acquired;
    };
    for (const Case& c :
         {Case{3, 0, 0, 3}, Case{3, 0, 5, 4}, Case{0xFF000003, 0, 5, 4}, Case{1, 2, 0, segments}}) {
        cntrl.InvalidateStopPos();
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurSeg), {c.seg});
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurCycle), {c.cyc});
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurAcq), {c.acq});
        int32_t count = -1;
        EXPECT_EQ(cntrl.ReadNbrAcquiredSegments(false, true, &count).GetCode(), VI_SUCCESS);
        EXPECT_EQ(count, c.acquired) << c.seg << " " << c.acq;
        int64_t total = -1;
        EXPECT_EQ(cntrl.GetTotalNbrTriggers(false, true, &total).GetCode(), VI_SUCCESS);
        const int64_t seg = c.seg & 0xFFFFFF;
        EXPECT_EQ(total, int64_t{waveforms} * segments * c.cyc + waveforms * seg + c.acq);
        int32_t inSegment = -1;
        EXPECT_EQ(cntrl.GetNbrTriggersInSeg(static_cast<int32_t>(seg), false, true, &inSegment).GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(inSegment, static_cast<int32_t>(c.acq + c.cyc * waveforms));
    }
    EXPECT_EQ(cntrl.ReadNbrAcquiredSegments(false, true, nullptr).GetCode(), VI_SUCCESS);
    int32_t count = 0;
    EXPECT_EQ(cntrl.ReadNbrAcquiredSegments(true, false, &count).GetCode(), VI_SUCCESS);
    EXPECT_EQ(count, segments);
    // Not stopped, the counts are those of the whole configuration.
    const int32_t roundRobins = setup->GetSetupOfAveragerBrisa()->GetNbrRoundRobins();
    ASSERT_GE(roundRobins, 1);
    int32_t inSegment = -1;
    EXPECT_EQ(cntrl.GetNbrTriggersInSeg(1, true, false, &inSegment).GetCode(), VI_SUCCESS);
    EXPECT_EQ(inSegment, roundRobins * waveforms);
    int64_t total = -1;
    EXPECT_EQ(cntrl.GetTotalNbrTriggers(true, false, &total).GetCode(), VI_SUCCESS);
    EXPECT_EQ(total, int64_t{segments} * roundRobins * waveforms);
}

// The position registers hold 24 bits each: a cycle count read high (the
// simulated module answers its registers' addresses) times many waveforms
// passes the 32 bits of a segment's count, which then stops at its largest
// value; the 64-bit total stays exact.
TEST_F(AveragerRig, ASegmentsCountOfAHighStopPositionStopsAtItsLargestValue)
{
    Mode(TRcAveragerCntrlBrisa::ModeAverager);
    TRcAveragerSetupBrisa& averager = *setup->GetSetupOfAveragerBrisa();
    averager.SetNbrWaveforms(1 << 24);
    Update();
    Configure();
    const int64_t waveforms = averager.GetNbrWaveforms(Current);
    const int64_t segments = averager.GetMemSegments(Current);
    ASSERT_EQ(waveforms, 1 << 24);
    struct Case
    {
        uint32_t cyc;
        int32_t inSegment;
    };
    for (const Case& c : {Case{0x7F, (0x7F << 24) + 5}, Case{0x80, INT32_MAX}, Case{0x880000, INT32_MAX},
                          Case{0xFFFFFF, INT32_MAX}}) {
        cntrl.InvalidateStopPos();
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurSeg), {2});
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurCycle), {c.cyc});
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurAcq), {5});
        int32_t inSegment = -1;
        EXPECT_EQ(cntrl.GetNbrTriggersInSeg(2, false, true, &inSegment).GetCode(), VI_SUCCESS);
        EXPECT_EQ(inSegment, c.inSegment) << std::hex << c.cyc;
        int64_t total = -1;
        EXPECT_EQ(cntrl.GetTotalNbrTriggers(false, true, &total).GetCode(), VI_SUCCESS);
        EXPECT_EQ(total, waveforms * segments * c.cyc + waveforms * 2 + 5) << std::hex << c.cyc;
    }
}

TEST_F(AveragerRig, ReadPreparationAndDescriptors)
{
    Mode(TRcAveragerCntrlBrisa::ModeAverager);
    Update();
    Configure();
    const TRcChanDesc& chanDesc = board->GetChannelCntrl(0)->GetChanDesc();
    const TRcBoardReadOptions options;
    uint64_t address = 0;
    int32_t offset = -1;
    HW_ListExec list("read");
    const int32_t samples = setup->GetSetupOfAveragerBrisa()->GetMemSamples(Current);
    EXPECT_EQ(cntrl.PrepareForDataReadout(options, 1, 3, 1, 0, chanDesc, &address, &offset, list).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(address + static_cast<uint64_t>(offset), uint64_t(samples + 3) * 2);
    EXPECT_EQ(address % 8, 0u);
    EXPECT_EQ(cntrl.PrepareForDataReadout(options, 0, 5, 1, 2, chanDesc, &address, &offset, list).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(address, 16u);
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(cntrl.PrepareForDataReadout(options, 0, 0, 1, 7, chanDesc, &address, &offset, list).GetCode(),
              MORVANE_ERROR_READMODE);

    TRcAveragerSegDescBrisa descriptors[2];
    EXPECT_EQ(cntrl.ReadSegDescPeakTDC(0, 1, descriptors).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cntrl.ReadSegDescAvg(-1, 1, descriptors).GetCode(), MORVANE_ERROR_NBR_SEG);
    EXPECT_EQ(cntrl.ReadSegDescAvg(0, 0, descriptors).GetCode(), MORVANE_ERROR_NBR_SEG);
}

// Inverted data count the threshold from the top; the noise code is n - m
// in the averager (m the inverted threshold up to 127, else 128) and
// n - 128 in peak/TDC mode.
TEST_F(AveragerRig, InvertedNoiseAndThresholdCodes)
{
    for (const int32_t mode : {TRcAveragerCntrlBrisa::ModeAverager, TRcAveragerCntrlBrisa::ModePeakTDC}) {
        for (const double threshold : {-1e6, 1e6}) {
            Mode(mode);
            TRcAveragerChannelSetupBrisa& channel = *Channel(0);
            channel.SetInvertData(TRcAveragerChannelSetupBrisa::InvertDataOn);
            channel.SetThresholdEnabled(TRcAveragerChannelSetupBrisa::ThresholdEnabledOn);
            channel.SetThreshold(threshold);
            Update();
            Configure();
            const int32_t t = channel.GetThresholdIndex();
            const int32_t n = channel.GetNoiseBaseIndex();
            const int32_t inverted = 255 - t;
            const int32_t middle =
                mode == TRcAveragerCntrlBrisa::ModeAverager && inverted <= 127 ? inverted : 128;
            const uint32_t expected = (static_cast<uint32_t>(inverted) & 0xFFFF) |
                                      ((static_cast<uint32_t>(n - middle) & 0xFFFF) << 16);
            EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::RtpNsaThreshCh2), expected) << mode << " " << t;
            EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::RtpMainCntrlCh2) & 0x3u, 0x3u);
        }
    }
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::PTdcMainCntrlCh1),
              Channel(1)->GetIncrement(Current) == TRcAveragerChannelSetupBrisa::IncrementByOne ? 3u : 1u);
}

TEST_F(AveragerRig, PeakTdcDescriptorTimeStamp)
{
    conf.values.tStampPeriod = 1e-9;
    Mode(TRcAveragerCntrlBrisa::ModePeakTDC);
    Configure();
    device.Script(Address(TRcFpgaFirmwareBrisa::PTdcDescriptor1), {1000});
    device.Script(Address(TRcFpgaFirmwareBrisa::PTdcDescriptor2), {0x00AB0001});
    TRcAveragerSegDescBrisa descriptor[2];
    ASSERT_EQ(cntrl.ReadSegDescPeakTDC(0, 1, descriptor).GetCode(), VI_SUCCESS);
    EXPECT_EQ(descriptor[0].timeStampPs, ((uint64_t{1} << 32) + 1000) * 1000);
    EXPECT_EQ(descriptor[0].status, 0xAB);
    EXPECT_EQ(cntrl.ReadSegDescPeakTDC(0, 2, descriptor).GetCode(), MORVANE_ERROR_NBR_SEG);
    EXPECT_EQ(cntrl.ReadSegDescAvg(0, 1, descriptor).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// The configurations work the period out as clock cycles over a frequency
// (64 cycles of 500 MHz, 32 of 2 GHz) in the rounding mode of the calling
// program; a quotient a rounding below a whole picosecond is still that
// picosecond.
TEST_F(AveragerRig, PeakTdcTimeStampsInWholePicosecondsInEveryRoundingMode)
{
    Mode(TRcAveragerCntrlBrisa::ModePeakTDC);
    for (const TestRoundingMode::Period& period : TestRoundingMode::Periods) {
        for (const int mode : TestRoundingMode::Modes) {
            const TestRoundingMode rounding(mode);
            conf.values.tStampPeriod = TestRoundingMode::Seconds(period);
            Configure();
            device.Script(Address(TRcFpgaFirmwareBrisa::PTdcDescriptor1), {1000});
            device.Script(Address(TRcFpgaFirmwareBrisa::PTdcDescriptor2), {0x00AB0000});
            TRcAveragerSegDescBrisa descriptor[1];
            ASSERT_EQ(cntrl.ReadSegDescPeakTDC(0, 1, descriptor).GetCode(), VI_SUCCESS);
            EXPECT_EQ(descriptor[0].timeStampPs, static_cast<uint64_t>(1000 * period.picoseconds))
                << TestRoundingMode::Name(mode);
        }
    }
}

// An averaged segment's descriptor: the 48-bit counter of its two words
// times the truncated period in picoseconds, and the status byte of the
// second word, read from the descriptor buffer at eight addresses a segment.
TEST_F(AveragerRig, AveragedSegmentDescriptorsFromTheDescriptorBuffer)
{
    ASSERT_EQ(Create(Version(3, 2, 0)).GetCode(), VI_SUCCESS) << "the firmware model makes its SRAM part";
    conf.values.tStampPeriod = 250.9e-12;
    Mode(TRcAveragerCntrlBrisa::ModeAverager);
    Configure();
    const int32_t last = setup->GetSetupOfAveragerBrisa()->GetMemSegments(Current) - 1;
    struct Case
    {
        uint32_t low;
        uint32_t high;
        uint64_t timeStampPs;
        uint8_t status;
    };
    for (const Case& c :
         {Case{0xFFFFFFFF, 0x12ABFFFF, ((uint64_t{1} << 48) - 1) * 250, 0xAB},
          Case{7, 0x00010000, 7u * 250, 0x01}, Case{0, 0xFFFF0001, (uint64_t{1} << 32) * 250, 0xFF}}) {
        device.Script(Address(TRcFpgaFirmwareBrisa::IndData), {c.low, c.high});
        device.TakeTrace();
        TRcAveragerSegDescBrisa descriptor[1];
        ASSERT_EQ(cntrl.ReadSegDescAvg(last, 1, descriptor).GetCode(), VI_SUCCESS);
        EXPECT_EQ(descriptor[0].timeStampPs, c.timeStampPs) << std::hex << c.high;
        EXPECT_EQ(descriptor[0].status, c.status) << std::hex << c.high;
        char start[32];
        std::snprintf(start, sizeof start, "W %04X %08X", Address(TRcFpgaFirmwareBrisa::IndAddr),
                      static_cast<uint32_t>(last) * 8);
        EXPECT_TRUE(Traced(start)) << start;
    }
    TRcAveragerSegDescBrisa descriptors[2];
    EXPECT_EQ(cntrl.ReadSegDescAvg(last, 2, descriptors).GetCode(), MORVANE_ERROR_NBR_SEG);
    EXPECT_EQ(cntrl.ReadSegDescAvg(0, 1, nullptr).GetCode(), MORVANE_ERROR_DATA_ARRAY);
}

// The delays count whole acquisition groups in 22 bits. The setup takes
// delays up to 2^22 groups: the largest reaches the analyzer as the largest
// count it holds, not cut to its low 22 bits, which made it no delay at all.
TEST_F(AveragerRig, TheLargestDelaysReachTheAnalyzerAsItsLargestCounts)
{
    Mode(TRcAveragerCntrlBrisa::ModeAverager);
    TRcAveragerSetupBrisa& averager = *setup->GetSetupOfAveragerBrisa();
    const int32_t group = setup->GetTbSetup()->GetAcqGroup(Current);
    ASSERT_GT(group, 0);
    struct Case
    {
        int32_t groups;
        uint32_t written;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{0x3FFFFE, 0x3FFFFE}, Case{0x3FFFFF, 0x3FFFFF},
                          Case{0x400000, 0x3FFFFF}}) {
        averager.SetStartDelay(c.groups * group);
        averager.SetStopDelay((0x400000 - c.groups) * group);
        Update();
        ASSERT_EQ(averager.GetStartDelay(Current), c.groups * group) << "the setup keeps " << c.groups;
        ASSERT_EQ(averager.GetStopDelay(Current), (0x400000 - c.groups) * group);
        Configure();
        EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnStartDelay), c.written) << c.groups << " groups";
        const uint32_t stop = std::min<uint32_t>(0x400000 - static_cast<uint32_t>(c.groups), 0x3FFFFF);
        EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnEndDelay), stop) << 0x400000 - c.groups << " groups";
    }
}

// A descriptor with no converters per channel makes the acquisition group
// 0: the averager counts it as 1 instead of dividing by it.
TEST_F(AveragerRig, AnAcquisitionGroupOfZeroCountsAsOne)
{
    setup.reset();
    TestRcDescField(dynamic_cast<TRcDesc&>(board->GetDesc()), "nADCsCh", 0);
    CreateSetup();
    ASSERT_NE(setup, nullptr);
    Mode(TRcAveragerCntrlBrisa::ModeAverager);
    ASSERT_EQ(setup->GetTbSetup()->GetAcqGroup(Current), 0);
    Configure();
    const TRcAveragerSetupBrisa& averager = *setup->GetSetupOfAveragerBrisa();
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnSegLength),
              static_cast<uint32_t>(averager.GetMemSamples(Current) - 1) & 0xFFFFFF);
    EXPECT_EQ(Written(TRcFpgaFirmwareBrisa::AnStartDelay),
              static_cast<uint32_t>(averager.GetStartDelay(Current)) & 0x3FFFFF);
}

} // namespace brisa_averager_test

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "TRcBoardDelay.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDigitizerCntrlLikeKX996.h"
#include "TRcKX996ControlsTestDesc.h"
#include "TRcTbSetup.h"
#include "TestCalibrator.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

namespace {

using Trace = std::vector<std::string>;

// A calibrator whose converter corrections tell the converter they were
// asked for: gain 0x40 + ADC, offset 0x20 + ADC, delay 0x10 + ADC.
class Kx996AdcCalibrator : public TestCalibrator
{
public:
    int32_t GetCorrADCGain(int32_t adc, const TRcCalAdcIndex&, double) const override { return 0x40 + adc; }
    int32_t GetCorrADCOffset(int32_t adc, const TRcCalAdcIndex&, double) const override { return 0x20 + adc; }
    int32_t GetCorrADCDelay(int32_t adc, MvPath, double, MvDelayCase) const override { return 0x10 + adc; }
};

// One channel's digitizer control on a device that writes its accesses
// down, with the setups of a one-module instrument.
class Kx996DigRig
{
public:
    explicit Kx996DigRig(int32_t channel = 1, const char* model = "KX996") : desc(model)
    {
        chanDesc = std::make_unique<TRcChanDesc>(desc, desc, nullptr, channel, 1, -1);
        setup = std::make_unique<TestRcInstrSetup>(list, desc, true);
        channelSetup = &setup->AddChannel(*chanDesc);
        setup->conf.values.adcSampleRate = 1e9;
        setup->conf.values.torSampleRate = 250e6;
    }
    TRcDigitizerCntrlLikeKX996& Cntrl()
    {
        if (!cntrl) {
            cntrl = std::make_unique<TRcDigitizerCntrlLikeKX996>(
                nullptr, list, desc, *chanDesc, &device.GetControl(), chanDesc->GetIntChanNbr());
        }
        return *cntrl;
    }
    Trace PrepareFpga(double* delay, int32_t* samples)
    {
        device.TakeTrace();
        Cntrl().PrepareFpga(*channelSetup, setup->luv, *setup->tb, setup->conf, nullptr, setup->zkbus,
                            setup->trigger, setup->acq, delay, samples);
        return device.TakeTrace();
    }
    Trace LoadFullSetup()
    {
        device.TakeTrace();
        device.GetControl().ClearList("FullSetup");
        Cntrl().AddToLoadLists(&device.GetControl());
        device.GetControl().Load("FullSetup");
        return device.TakeTrace();
    }

    TestTraceDevice device;
    Kx996ControlsDesc desc;
    UTlAttrList list{1};
    std::unique_ptr<TRcChanDesc> chanDesc;
    std::unique_ptr<TestRcInstrSetup> setup;
    TRcChannelSetup* channelSetup = nullptr;
    std::unique_ptr<TRcDigitizerCntrlLikeKX996> cntrl;
};

std::string Kx996Line(const HW_RegisterA& reg)
{
    char line[128];
    std::snprintf(line, sizeof line, "%04X %s", static_cast<unsigned>(reg.GetAddress()),
                  reg.GetName().c_str());
    return line;
}

TEST(TRcDigitizerCntrlLikeKX996, RegisterMapKeepsTheTwoConverterGridAndBothFpgaRegistersAtOneAddress)
{
    Kx996DigRig twoAdcs(1);
    twoAdcs.Cntrl();
    Trace map;
    for (const HW_RegisterA* reg : twoAdcs.device.GetControl().GetRegisters()) {
        if (reg->GetName().rfind("Ch1 Digitizer", 0) == 0) {
            map.push_back(Kx996Line(*reg));
        }
    }
    EXPECT_EQ(
        (Trace{"0940 Ch1 Digitizer0 Gain DAC", "0948 Ch1 Digitizer0 Delay DAC",
               "0964 Ch1 Digitizer0 Relative Offset DAC", "0960 Ch1 Digitizer1 Gain DAC",
               "0968 Ch1 Digitizer1 Delay DAC", "0C88 Ch1 Digitizer FPGA Control",
               "0C88 Ch1 Digitizer FPGA PipeLine size", "0C8C Ch1 Digitizer FPGA Discard FirstDataCounter",
               "0C94 Ch1 Digitizer FPGA Debug Read/Write"}),
        map);

    // One converter per channel: the grid still steps two converters a
    // channel.
    Kx996DigRig oneAdc(3, "KX914");
    oneAdc.desc.values.adcsPerChannel = 1;
    oneAdc.Cntrl();
    std::vector<int32_t> dacs;
    for (const HW_RegisterA* reg : oneAdc.device.GetControl().GetRegisters()) {
        if (reg->GetName().find("DAC") != std::string::npos) {
            dacs.push_back(reg->GetAddress());
        }
    }
    EXPECT_EQ((std::vector<int32_t>{0x9C0, 0x9C8, 0x9E4}), dacs);
}

TEST(TRcDigitizerCntrlLikeKX996, FpgaControlWordByInterleaveConvertersModeClockWidthAndTestRamps)
{
    struct Case
    {
        int32_t interleave;
        int32_t adcs;
        int32_t modifier;
        MvCkState clock;
        int32_t dataBits;
        bool testRamps;
        uint32_t word;
    };
    const Case cases[] = {
        {0, 2, 0, MvCkInternal, 10, false, 0x23},     {1, 2, 0, MvCkInternal, 10, false, 0x23},
        {2, 2, 0, MvCkInternal, 10, false, 0x22},     {2, 1, 0, MvCkInternal, 10, false, 0x22},
        {1, 1, 0, MvCkInternal, 10, false, 0x20},     {3, 2, 0, MvCkInternal, 10, false, 0x20},
        {-1, 2, 0, MvCkInternal, 10, false, 0x20},    {1, 2, 1, MvCkInternal, 10, false, 0x33},
        {1, 2, 0, MvCkExtStartStop, 10, false, 0x03}, {1, 2, 0, MvCkInternal, 12, false, 0x23},
        {1, 2, 0, MvCkInternal, 14, false, 0x63},     {1, 2, 0, MvCkInternal, 10, true, 0xA3},
    };
    for (const Case& c : cases) {
        Kx996DigRig rig;
        rig.desc.values.adcsPerChannel = c.adcs;
        rig.desc.values.dataBits = c.dataBits;
        rig.setup->conf.values.interleaveFactor = c.interleave;
        rig.setup->acq.SetAcqModeModif(c.modifier);
        rig.setup->tb->SetClockState(c.clock, true);
        if (c.testRamps) {
            rig.setup->conf.AddCalFlag(
                static_cast<MvCalControls>(TRcDigitizerCntrlLikeKX996::CalFlagFpgaTestRamps));
        }
        rig.setup->Update();
        EXPECT_EQ(c.word, rig.Cntrl().CodeFpgaControl(*rig.setup->tb, rig.setup->conf, rig.setup->acq))
            << c.interleave << " " << c.adcs << " " << c.modifier << " " << c.clock << " " << c.dataBits;
    }
}

// Watches the hardware assertions while it lives.
class Kx996AssertWatch
{
public:
    Kx996AssertWatch()
    {
        m_previous = UTlFunc::SetHWAssertObserver(
            [this](const char* expression, const char* path, int, const char* message) {
                seen.push_back(std::string(expression) + "\n" + path + "\n" + message);
            });
    }
    ~Kx996AssertWatch() { UTlFunc::SetHWAssertObserver(m_previous); }

    std::vector<std::string> seen;

private:
    UTlFunc::HWAssertObserver m_previous;
};

TEST(TRcDigitizerCntrlLikeKX996, SingleConverterWritesOneFirstThenTheWordThenReadsThePipeline)
{
    Kx996DigRig rig(1, "KX914");
    rig.desc.values.adcsPerChannel = 1;
    rig.setup->conf.values.interleaveFactor = 1;
    rig.device.Script(0xC88, {28 * 128});
    double delay = 1.0;
    int32_t samples = -1;
    EXPECT_EQ((Trace{"W 0C88 00000001", "W 0C88 00000020", "R 0C88 = 00000E00"}),
              rig.PrepareFpga(&delay, &samples));
}

// The single converter's first word is a step of the preparation like the
// word after it: one the module refused fails the preparation, however the
// load and the read after it went.
TEST(TRcDigitizerCntrlLikeKX996, SingleConverterFirstWordTheModuleRefusedFailsThePreparation)
{
    Kx996DigRig rig(1, "KX914");
    rig.desc.values.adcsPerChannel = 1;
    rig.setup->conf.values.interleaveFactor = 1;
    rig.device.Script(0xC88, {28 * 128});
    TRcDigitizerCntrlLikeKX996& cntrl = rig.Cntrl();
    rig.device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    double delay = 0.0;
    int32_t samples = 0;
    const DDrStatus status =
        cntrl.PrepareFpga(*rig.channelSetup, rig.setup->luv, *rig.setup->tb, rig.setup->conf, nullptr,
                          rig.setup->zkbus, rig.setup->trigger, rig.setup->acq, &delay, &samples);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ((Trace{"W 0C88 00000020", "R 0C88 = 00000E00"}), rig.device.TakeTrace());
}

TEST(TRcDigitizerCntrlLikeKX996, RevisionAPipelineOfTwentyEightAndAHalfCountsFortyThreeSamples)
{
    Kx996DigRig rig;
    rig.setup->conf.values.interleaveFactor = 2;
    rig.device.Script(0xC88, {0xFFFF0000 | 3648});
    Kx996AssertWatch watch;
    double delay = 0.0;
    int32_t samples = 0;
    EXPECT_EQ((Trace{"W 0C88 00000022", "R 0C88 = FFFF0E40"}), rig.PrepareFpga(&delay, &samples));
    EXPECT_EQ(43, samples);
    EXPECT_DOUBLE_EQ(-43 / 1e9 - 3 / 250e6, delay);
    EXPECT_EQ(28.5, rig.Cntrl().GetFpgaPipeSize());
    EXPECT_TRUE(watch.seen.empty());
}

TEST(TRcDigitizerCntrlLikeKX996, RevisionAPipelineOfAnotherFractionReachesTheObserverAndGoesOn)
{
    Kx996DigRig rig;
    rig.device.Script(0xC88, {3650});
    Kx996AssertWatch watch;
    double delay = 0.0;
    int32_t samples = 0;
    rig.PrepareFpga(&delay, &samples);
    ASSERT_EQ(1u, watch.seen.size());
    EXPECT_EQ(
        "((f64)samplesInFPGAPipeLine == (s32)samplesInFPGAPipeLine) || (samplesInFPGAPipeLine == 28.5)\n"
        "Products/DeviceDrivers/ZoKOB/TRcDigitizerCntrlLikeKX996\n"
        "This error indicates that the FPGA didn't return the expected value for the FPGA pipeline size "
        "request.\n"
        "It is usually caused by an FPGA that doesn't answer at all (e.g. not loaded), or by a device "
        "which doesn't\n"
        "properly propagate data from/to the FPGA.",
        watch.seen.front());
    EXPECT_EQ(43, samples);
    EXPECT_EQ(3650 / 128.0, rig.Cntrl().GetFpgaPipeSize());
}

TEST(TRcDigitizerCntrlLikeKX996, LaterRevisionsCountFifteenSamplesAndDelayByTheWholePipeline)
{
    for (const int32_t interleave : {1, 2}) {
        Kx996DigRig rig;
        rig.desc.values.notRevA = true;
        rig.setup->conf.values.interleaveFactor = interleave;
        rig.device.Script(0xC88, {3650});
        Kx996AssertWatch watch;
        double delay = 0.0;
        int32_t samples = 0;
        rig.PrepareFpga(&delay, &samples);
        const double pipe = 3650 / 128.0;
        EXPECT_EQ(15, samples);
        EXPECT_DOUBLE_EQ(-15 / 1e9 - pipe / 1e9 - 3 / 250e6 - (interleave == 1 ? 3.4e-9 : 0.0), delay)
            << interleave;
        EXPECT_EQ(pipe, rig.Cntrl().GetFpgaPipeSize());
        EXPECT_TRUE(watch.seen.empty());
    }
}

TEST(TRcDigitizerCntrlLikeKX996, NewSetupCodesTheConvertersFromTheCalibratorAndTheDiscardCounter)
{
    Kx996DigRig rig(1);
    Kx996AdcCalibrator calibrator;
    TRcDigitizerCntrlLikeKX996& cntrl = rig.Cntrl();
    EXPECT_EQ(0u, cntrl
                      .ConfigureForNewSetup(*rig.channelSetup, rig.setup->luv, *rig.setup->tb,
                                            rig.setup->conf, &calibrator, rig.setup->zkbus,
                                            rig.setup->trigger, rig.setup->acq, TRcBoardDelay())
                      .Get());
    const Trace trace = rig.LoadFullSetup();
    // Channel 1 holds converters 2 and 3; 1 GS/s drops 70000 samples:
    // (70000 / 32) × 8.
    for (const char* line : {"W 0940 00420000", "W 0964 02200000", "W 0948 00120000", "W 0960 00430000",
                             "W 0968 00130000", "W 0C8C 00004458"}) {
        EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line;
    }

    // Without a calibrator the converters keep their codes; a start/stop
    // clock drops nothing.
    rig.setup->tb->SetClockState(MvCkExtStartStop, true);
    rig.setup->Update();
    cntrl.ConfigureForNewSetup(*rig.channelSetup, rig.setup->luv, *rig.setup->tb, rig.setup->conf, nullptr,
                               rig.setup->zkbus, rig.setup->trigger, rig.setup->acq, TRcBoardDelay());
    const Trace again = rig.LoadFullSetup();
    EXPECT_NE(std::find(again.begin(), again.end(), "W 0940 00420000"), again.end());
    EXPECT_NE(std::find(again.begin(), again.end(), "W 0C8C 00000000"), again.end());
}

TEST(TRcDigitizerCntrlLikeKX996, FullSetupListsTheDacsThenTheTorThenTheFpgaWords)
{
    Kx996DigRig rig(0);
    Trace addresses;
    for (const std::string& line : rig.LoadFullSetup()) {
        addresses.push_back(line.substr(2, 4));
    }
    ASSERT_GE(addresses.size(), 7u);
    EXPECT_EQ((Trace{"0900", "0924", "0908", "0920", "0928"}),
              Trace(addresses.begin(), addresses.begin() + 5));
    EXPECT_EQ((Trace{"0C08", "0C0C"}), Trace(addresses.end() - 2, addresses.end()));
}

TEST(TRcDigitizerCntrlLikeKX996, PipelineAttributeIsPublishedPerBoardAndChannelUntilTheControlGoes)
{
    Kx996DigRig rig(2);
    rig.Cntrl();
    double value = 0.0;
    EXPECT_EQ(0, rig.list.GetAttrDouble(0, "Dig 2 fpgaPipeSize", &value).GetCode());
    EXPECT_EQ(-1.0, value);
    EXPECT_EQ(0x10, rig.Cntrl().GetDataSourcePattern() << 2);
    rig.cntrl.reset();
    EXPECT_NE(0, rig.list.GetAttrDouble(0, "Dig 2 fpgaPipeSize", &value).GetCode());
}

} // namespace

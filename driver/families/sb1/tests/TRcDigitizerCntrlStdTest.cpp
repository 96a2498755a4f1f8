#include <gtest/gtest.h>

#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "Sb1ControlsRig.h"
#include "Sb1DigitizersBoard.h"
#include "DDrModelList.h"
#include "TRcBoardConfKX826.h"
#include "TRcBoardDelay.h"
#include "TRcCalResyncMap.h"
#include "UTlTimer.h"
#include "TRcCalibratorTDC.h"
#include "TRcDescKX823.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalibratorSampEffDtCycle.h"
#include "TRcCalDelayMap.h"
#include "DDrCalProgress.h"
#include "DDrLogicDevFPGAWithDDr.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcDigitizerCntrlLikeHZ896.h"
#include "TRcDigitizerCntrlLikeHZ896DDrMemory.h"
#include "TestCalMeasures.h"
#include "UTlLogFile.h"
#include "TRcDigitizerCntrlStd.h"
#include "TRcTOR366.h"

#include <memory>
#include <string>
#include <vector>

namespace digitizer_std_test {

using Trace = std::vector<std::string>;

// Digitizer controls of a board made in digitizer order, one channel each,
// with n converters per channel and the descriptor's register map.
struct DigitizerRig : Sb1ControlsRig
{
    DigitizerRig(bool pathSelector, int32_t adcs)
    {
        desc.values.hasLUV361 = pathSelector;
        desc.values.nbrADCsPerChannel = adcs;
        setup->conf.values.torSegmentDepth = 100;
    }

    template <class Kind = TRcDigitizerCntrlStd> Kind& Add()
    {
        const auto digitizer = static_cast<int32_t>(board.digitizers.size());
        chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, digitizer, 1, -1));
        channels.push_back(&AddChannel(*chanDescs.back()));
        auto control = std::make_unique<Kind>(&board, desc, *chanDescs.back(), adcMap, delayMap, sampEff,
                                              &Control(), digitizer);
        Kind& added = *control;
        board.digitizers.push_back(std::move(control));
        return added;
    }
    TRcDigitizerCntrlStd& Std(size_t digitizer) const
    {
        return dynamic_cast<TRcDigitizerCntrlStd&>(*board.digitizers[digitizer]);
    }
    using Sb1ControlsRig::Code;
    void Code(size_t digitizer) { Code(digitizer, setup->conf); }
    void Code(size_t digitizer, const TRcBoardConfA& conf)
    {
        Code(*board.digitizers[digitizer], *channels[digitizer], conf);
    }
    // The DAC writes of a load of the list, the memory controllers' left out.
    Trace DacWrites(const char* name) { return WritesFrom(name, 0x800); }

    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::vector<TRcChannelSetup*> channels;
    TRcCalibratorSampEffDtCycle sampEff{TRcCal::IdBoard_CalSampEfficiency, TRcCalDescKX823A(1), nullptr, 1,
                                        4};
    Sb1DigitizersBoard board;
};

// The board configuration of a KX823 module at a chosen sampling interval.
struct Kx826Conf
{
    explicit Kx826Conf(double interval)
    {
        const DDrModel row = DDrModelList::GetModelFromName("KX823");
        desc = std::make_unique<TRcDescKX823>(row.iface, row.devType);
        desc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
        resync = std::make_unique<TRcCalResyncMap>(list, TRcCal::IdFEN863_BaseBoard_CalResync, timer, 3,
                                                   *desc, tdc, false);
        setup = std::make_unique<TestRcInstrSetup>(list, *desc);
        conf = std::make_unique<TRcBoardConfKX826>(*desc, *resync, tdc, list);
        setup->tb->SetClockState(MvCkInternal, false);
        setup->tb->SetSampInterval(interval);
        setup->Update();
        conf->PrepareBoardConf(setup->luv, *setup->tb, setup->trigger, setup->acq);
    }

    UTlAttrList list{1};
    std::unique_ptr<TRcDescKX823> desc;
    TRcCalibratorTDC tdc{0};
    UTlTimer timer{"resync"};
    std::unique_ptr<TRcCalResyncMap> resync;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcBoardConfKX826> conf;
};

std::string Write(uint32_t address, uint32_t value)
{
    return Sb1ControlsRig::Write(address, value);
}

TEST(TRcDigitizerCntrlStd, ThePathSelectorMapOfTwoConvertersUncalibrated)
{
    DigitizerRig rig(true, 2);
    rig.Add();
    TRcDigitizerCntrlStd& second = rig.Add();
    EXPECT_EQ("ADC2 Gain DAC", second.GetGainDac(0)->GetName());
    EXPECT_EQ("ADC3 SampEfficiency DAC", second.GetSampEffDac(1)->GetName());
    EXPECT_EQ("ADC3 Delay DAC", second.GetDelayDac(1)->GetName());
    EXPECT_EQ("ADC2+3 Offset DAC", second.GetOffsetDac(1)->GetName());
    EXPECT_EQ(second.GetOffsetDac(0), second.GetOffsetDac(1)) << "one DAC for the pair";
    EXPECT_EQ("ADC2 TOR366 Control1", second.GetTor(0).GetRegister(TRcTOR366::RegControl1).GetName());
    for (size_t digitizer = 0; digitizer < 2; ++digitizer) {
        rig.board.digitizers[digitizer]->AddToLoadLists(&rig.Control());
        rig.Code(digitizer);
    }
    // Per converter: gain, delay (running down from 0x968), sampling
    // efficiency and, for the even one, the pair's offset.
    EXPECT_EQ(
        (Trace{Write(0x900, 0x08000000), Write(0x968, 0x08000000), Write(0x90C, 0), Write(0xB04, 0x80800000),
               Write(0x920, 0x08000000), Write(0x948, 0x08000000), Write(0x92C, 0), Write(0x940, 0x08000000),
               Write(0x928, 0x08000000), Write(0x94C, 0), Write(0xB08, 0x80800000), Write(0x960, 0x08000000),
               Write(0x908, 0x08000000), Write(0x96C, 0)}),
        rig.DacWrites("FullSetup"));
    EXPECT_EQ(0xC, second.GetDataSourcePattern());
}

TEST(TRcDigitizerCntrlStd, ThePlainMapGivesTheFirstConverterOnlyAGainDac)
{
    DigitizerRig rig(false, 2);
    rig.Add();
    TRcDigitizerCntrlStd& second = rig.Add();
    EXPECT_EQ("Ch1 Digitizer0 Gain DAC", second.GetGainDac(0)->GetName());
    EXPECT_EQ(nullptr, second.GetOffsetDac(0));
    EXPECT_EQ(nullptr, second.GetDelayDac(0));
    EXPECT_EQ(nullptr, second.GetSampEffDac(1));
    EXPECT_EQ("Ch1 Digitizer1 Offset DAC", second.GetOffsetDac(1)->GetName());
    EXPECT_EQ("Ch1 Dig1 TOR366 Control1", second.GetTor(1).GetRegister(TRcTOR366::RegControl1).GetName());
    second.AddToLoadLists(&rig.Control());
    rig.Code(1);
    EXPECT_EQ((Trace{Write(0x940, 0x08000000), Write(0x960, 0x08000000), Write(0x964, 0x08000000),
                     Write(0x968, 0x08000000)}),
              rig.DacWrites("FullSetup"));
}

TEST(TRcDigitizerCntrlStd, AnOddFirstConverterWritesTheHighByteOfThePreviousDigitizersOffsetDac)
{
    DigitizerRig rig(true, 1);
    TRcDigitizerCntrlStd& first = rig.Add();
    TRcDigitizerCntrlStd& second = rig.Add();
    HW_Reg32BitWO* shared = first.GetOffsetDac(0);
    ASSERT_EQ(shared, second.GetOffsetDac(0));
    // Each converter keeps the bits it does not own, whichever codes first.
    shared->SetVal(0x12345678);
    rig.Code(1);
    EXPECT_EQ(0x80345678u, shared->RequestedVal());
    rig.Code(0);
    EXPECT_EQ(0x80805678u, shared->RequestedVal());
    shared->SetVal(0x12345678);
    rig.Code(0);
    EXPECT_EQ(0x12805678u, shared->RequestedVal());

    first.AddToLoadLists(&rig.Control());
    second.AddToLoadLists(&rig.Control());
    rig.board.digitizers.pop_back();
    EXPECT_EQ((Trace{Write(0x900, 0x08000000), Write(0x968, 0x08000000), Write(0x90C, 0),
                     Write(0xB04, 0x12805678)}),
              rig.DacWrites("FullSetup"))
        << "the odd digitizer's control leaves the register with its owner";
}

TEST(TRcDigitizerCntrlStd, DelayAndOffsetAddressesByChannelCombination)
{
    struct Case
    {
        int32_t combination;
        int32_t averagerMemory;
        int32_t firstDelay;
        int32_t delayStep;
        int32_t offsetBase;
    };
    for (const Case& c :
         {Case{6, 16, 0x908, 32, 0xB04}, Case{6, 0, 0x968, -32, 0xB04}, Case{7, 16, 0x968, -32, 0xB04},
          Case{9, 0, 0x968, -32, 0xB08}, Case{10, 0, 0x968, -32, 0xB08}}) {
        DigitizerRig rig(true, 2);
        rig.desc.values.chanCombination = c.combination;
        rig.desc.AddOption(MvModelOption{1, "averager memory", c.averagerMemory});
        rig.Add();
        TRcDigitizerCntrlStd& second = rig.Add();
        for (int32_t adc = 0; adc < 2; ++adc) {
            EXPECT_EQ(c.firstDelay + c.delayStep * (2 + adc), second.GetDelayDac(adc)->GetAddress())
                << c.combination << "/" << c.averagerMemory;
        }
        EXPECT_EQ(c.offsetBase + 4, second.GetOffsetDac(0)->GetAddress()) << c.combination;
    }
}

TEST(TRcDigitizerCntrlStd, TheHZ896ControlTakesThePathSelectorMapOnEveryBoard)
{
    DigitizerRig rig(false, 1);
    rig.Add<TRcDigitizerCntrlLikeHZ896>();
    TRcDigitizerCntrlStd& second = rig.Add<TRcDigitizerCntrlLikeHZ896>();
    EXPECT_TRUE(second.HasPathSelectorMap());
    EXPECT_EQ("ADC1 Delay DAC", second.GetDelayDac(0)->GetName());
    EXPECT_EQ(rig.Std(0).GetOffsetDac(0), second.GetOffsetDac(0));
}

TEST(TRcDigitizerCntrlStd, SamplingEfficiencyIsCorrectedOnlyAtTheOneNanosecondMasterRate)
{
    DigitizerRig rig(true, 2);
    rig.Add();
    TRcDigitizerCntrlStd& second = rig.Add();
    const MvPath path = rig.setup->luv.GetPath();
    // Codes as a calibration leaves them, for converters 2 and 3 of the path.
    for (const int32_t adc : {2, 3}) {
        const_cast<TRcCalibratorSampEffValue&>(rig.sampEff.GetValue(path, adc)).corr = 0x40 + adc;
    }
    Kx826Conf oneNanosecond(1e-9);
    ASSERT_EQ(105, oneNanosecond.conf->GetSelectedAdcRate());
    rig.Code(1, *oneNanosecond.conf);
    EXPECT_EQ(0x42u << 20, second.GetSampEffDac(0)->RequestedVal());
    EXPECT_EQ(0x43u << 20, second.GetSampEffDac(1)->RequestedVal());

    Kx826Conf slower(2.5e-7);
    ASSERT_NE(105, slower.conf->GetSelectedAdcRate());
    rig.Code(1, *slower.conf);
    EXPECT_EQ(0u, second.GetSampEffDac(0)->RequestedVal());
    rig.Code(1, rig.setup->conf);
    EXPECT_EQ(0u, second.GetSampEffDac(1)->RequestedVal()) << "not a KX826 configuration";
}

TEST(TRcDigitizerCntrlStd, TheDDrMemoryControlHandsTheMemorysTestAndCalibrationToTheFpga)
{
    DigitizerRig rig(false, 1);
    DDrLogicDevFPGAWithDDr fpga(rig.parts, rig.calParts, rig.list, &rig.Control(), 2, MvFPGATypeXC2VP70, 1,
                                0);
    TRcChanDesc chanDesc(rig.desc, rig.desc, nullptr, 0, 1, -1);
    TRcDigitizerCntrlLikeHZ896DDrMemory cntrl(rig.list, &fpga, &rig.board, rig.desc, rig.adcMap, rig.delayMap,
                                              rig.sampEff, chanDesc, &rig.Control(), 0);
    EXPECT_TRUE(cntrl.HasPathSelectorMap());
    EXPECT_EQ(0, cntrl.SelfCheck().GetCode());

    // The same test on the FPGA of a twin board, asked directly.
    DigitizerRig twin(false, 1);
    DDrLogicDevFPGAWithDDr twinFpga(twin.parts, twin.calParts, twin.list, &twin.Control(), 2,
                                    MvFPGATypeXC2VP70, 1, 0);
    int32_t errors[4] = {7, 7, 7, 7};
    twin.device.TakeTrace();
    rig.device.TakeTrace();
    EXPECT_EQ(twinFpga.TestDDrMemory(0, 3, 4, &errors[0], &errors[1]).GetCode(),
              cntrl.TestDDrMemory(0, 3, 4, &errors[2], &errors[3]).GetCode());
    EXPECT_EQ(twin.device.TakeTrace(), rig.device.TakeTrace());
    EXPECT_EQ(errors[0], errors[2]);
    EXPECT_EQ(errors[1], errors[3]);

    // A memory whose self-check never ran calibrates with a warning, and
    // says so in a verbose log.
    std::vector<std::string> journal;
    TestCalMeasures measures(rig.desc, journal);
    UTlLogFile log("m_testCalLog", "testCalLog", 0, 0);
    DDrCalProgress progress;
    const TRcCalStatus status =
        cntrl.Calibrate(TRcCalFlags(0, 0, 2, nullptr), TRcCalSeqSetup(), measures, log, 0, 25.0, progress);
    EXPECT_EQ(TRcCalStatus::CalWarningSuccess, status.Get());
    EXPECT_NE(std::string(), log.Get());
}

TEST(TRcDigitizerCntrlStd, AcquisitionOperationsGoToTheMemoryControllers)
{
    DigitizerRig rig(true, 2);
    TRcDigitizerCntrlStd& cntrl = rig.Add();
    rig.Code(0);
    EXPECT_EQ(static_cast<int32_t>(cntrl.GetTor(1).GetTORCtrl(2)), cntrl.GetTORCtrl(2))
        << "the last controller";
    EXPECT_EQ(0x624, cntrl.GetFormattedPortAddress());
    const uint32_t control1 = cntrl.GetTor(0).GetRegister(TRcTOR366::RegControl1).RequestedVal();
    cntrl.ForcedTriggerSet();
    EXPECT_EQ(control1 | 8, cntrl.GetTor(0).GetRegister(TRcTOR366::RegControl1).RequestedVal());
    EXPECT_EQ(cntrl.GetTor(1).GetTORCtrl(1),
              cntrl.GetTor(1).GetRegister(TRcTOR366::RegControl1).RequestedVal())
        << "only controller 0 is forced";
    EXPECT_EQ(0, cntrl.ConfigureForSetupReload());
    EXPECT_EQ(control1, cntrl.GetTor(0).GetRegister(TRcTOR366::RegControl1).RequestedVal());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, cntrl.GoToNextBank().GetCode());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, cntrl.TestDDrMemory(0, 0, 0, nullptr, nullptr).GetCode());
}

TEST(TRcDigitizerCntrlStd, ResetMemoryKeepsTheWorstStatusOfItsControllers)
{
    DigitizerRig rig(true, 2);
    TRcDigitizerCntrlStd& cntrl = rig.Add();
    rig.Code(0);
    rig.device.FailRequest(0, static_cast<int32_t>(MORVANE_ERROR_IO_WRITE));
    EXPECT_EQ(MORVANE_ERROR_IO_WRITE, cntrl.ResetMemory(&rig.device, 100).GetCode());
}

} // namespace digitizer_std_test

#include "BrisaModule.h"
#include "DDrCalProgress.h"
#include "DDrDevicePcie.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrPartList.h"
#include "TRcCalPartList.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvDrvD1Service.h"
#include "MvModelOption.h"
#include "MvStatusCodes.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcDDrMemoryLikeBrisa.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "TRcSystemMonitor.h"
#include "TRcTOR166.h"
#include "TRcTOR166AdcPort.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTimers.h"
#include "TRcMezzR3659E_41668.h"
#include "TRcTimebaseCntrlBrisa.h"
#include "TestRcSetups.h"
#include "TestCalMeasures.h"
#include "TestIniFile.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "TestPartsDesc.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace brisa_standin_test {

// A Brisa module (module 1, PCIe) behind the kernel module's stand-in,
// opened as the driver opens it, with the firmware model and its parts on
// its register set.
class BrisaStandInTest : public testing::Test
{
protected:
    BrisaStandInTest() : rig(kmod::KernelModule::Layout::PerDeviceNodes, 2)
    {
        TRcFamilyQuad::Register();
        rig.modules[1]->AttachRegisterLogic(&logic);
        TRcDescBrisa written(MvIface{}, MvDevTypeDigitizer);
        written.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                                   nullptr);
        written.AddOption(DDrModelList::GetOption(TRcDescBrisa::OptionM256M));
        TestModuleImage::Image image{};
        written.CodeIntoRaw(image.data());
        TestModuleImage::Store(*rig.modules[1], image);
        EXPECT_EQ(rig.Find().GetCode(), VI_SUCCESS);
        device = std::make_unique<DDrDevicePcie>(&rig.driver, 1, rig.sink.found[1].name,
                                                 DDrIOInterface::Get()->GetLogFile());
        device->SetNoSleep(true);
        EXPECT_EQ(device->Open().GetCode(), VI_SUCCESS);
        firmware = std::make_unique<TRcFpgaFirmwareBrisa>(&device->GetControl(), 3, 0);
        EXPECT_EQ(firmware->CreateComponents(Desc(), parts, calParts, attributes).GetCode(), VI_SUCCESS);
    }
    ~BrisaStandInTest() override
    {
        firmware.reset();
        device->Close();
    }

    const TRcDescBrisa& Desc() const { return dynamic_cast<const TRcDescBrisa&>(*device->GetDesc()); }
    TRcCalStatus Calibrate(TRcDDrMemoryLikeBrisa& bank)
    {
        const TRcCalFlags flags(0, -1, 0, nullptr);
        progress.Start();
        const TRcCalStatus status = bank.Calibrate(flags, setup, measures, log, 0, 25.0, progress);
        progress.End();
        return status;
    }

    pcimodel::BrisaModule logic;
    TestKmodRig rig;
    std::unique_ptr<DDrDevicePcie> device;
    UTlAttrList attributes{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    std::unique_ptr<TRcFpgaFirmwareBrisa> firmware;
    TestPartsDesc partsDesc;
    std::vector<std::string> journal;
    TestCalMeasures measures{partsDesc, journal};
    TRcCalSeqSetup setup;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
};

TEST_F(BrisaStandInTest, TheModuleOpensAsABrisaWithBothBanks)
{
    EXPECT_EQ(Desc().GetDdrSizeInBytes(), 268435456);
    EXPECT_TRUE(firmware->IsSupported());
    EXPECT_TRUE(firmware->GetHasControllerForDdrBank(TRcFpgaFirmwareBrisa::BankA));
    EXPECT_TRUE(firmware->GetHasControllerForDdrBank(TRcFpgaFirmwareBrisa::BankB));
    logic.firmwareVersion = 0x01131500;
    HW_ListExec list("init");
    firmware->Init(list);
    ASSERT_EQ(list.Execute(*device).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(firmware->IsSupported());
}

TEST_F(BrisaStandInTest, IndirectBuffersAndTheSramTest)
{
    logic.buffers[255] = {1, 2, 3, 4, 5, 6};
    std::array<uint32_t, 4> words{};
    EXPECT_EQ(firmware->ReadIndirectBuffer(255, 8, 4, words.data(), nullptr, nullptr).GetCode(), VI_SUCCESS);
    EXPECT_EQ(words, (std::array<uint32_t, 4>{3, 4, 5, 6}));
    EXPECT_EQ(logic.GetSelectedBuffer(), 0u);
    EXPECT_EQ(logic.bankA.locked, false);
    uint32_t position = 0;
    uint32_t value = 0;
    EXPECT_EQ(firmware->TestSRAM(0, 0x5A5A5A5A, &position, &value).GetCode(), VI_SUCCESS);
    logic.sramFails = true;
    logic.sramErrorPosition = 77;
    logic.sramErrorValue = 0xDEAD;
    EXPECT_EQ(firmware->TestSRAM(1, 0x5A5A5A5A, &position, &value).GetCode(), MORVANE_ERROR_SELFCHECK_MEMORY);
    EXPECT_EQ(position, 77u);
    EXPECT_EQ(value, 0xDEADu);
}

TEST_F(BrisaStandInTest, Ddr2BanksCalibrateOnTheirPassMaps)
{
    logic.bankA.pass = [](uint32_t lane, int32_t x, int32_t y) {
        return std::abs(x - 10 - static_cast<int32_t>(lane)) <= 5 && std::abs(y - 20) <= 5;
    };
    logic.bankB.pass = [](uint32_t lane, int32_t x, int32_t y) {
        return lane != 5 && std::abs(x - 16) <= 5 && std::abs(y - 16) <= 5;
    };
    TRcDDrMemoryLikeBrisa& bankA = *firmware->GetDDrBank(TRcFpgaFirmwareBrisa::BankA);
    TRcDDrMemoryLikeBrisa& bankB = *firmware->GetDDrBank(TRcFpgaFirmwareBrisa::BankB);
    HW_ListExec unused("unused");
    ASSERT_EQ(bankA.Reset(unused).GetCode(), VI_SUCCESS);
    ASSERT_EQ(bankB.Reset(unused).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Calibrate(bankA).Get(), TRcCalStatus::CalSucceed);
    GEnMemoryDDR2Caliber caliber;
    bankA.GetCaliber(&caliber);
    for (int32_t lane = 0; lane < 8; ++lane) {
        EXPECT_EQ(caliber[lane], (GEnMemoryDDR2DelayPerByte{static_cast<int8_t>(10 + lane), 20})) << lane;
        EXPECT_EQ(logic.bankA.delays[static_cast<size_t>(lane)].x, 10 + lane);
    }
    EXPECT_EQ(Calibrate(bankB).Get(), TRcCalStatus::CalFailed);
    bankB.GetCaliber(&caliber);
    EXPECT_EQ(caliber, GEnMemoryDDR2Caliber());
    int32_t resultA = 0;
    int32_t resultB = 0;
    EXPECT_EQ(firmware->TestDDrMemory(1, 16, 16, &resultA, &resultB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(resultB, 1) << "lane 5 fails the test";
}

TEST_F(BrisaStandInTest, MonitorAndTriggerStatus)
{
    TRcSystemMonitor monitor(attributes, *firmware);
    logic.sysMonStatus = 0xB680;
    logic.sysMonValues[2] = 400u << 6;
    EXPECT_DOUBLE_EQ(monitor.GetJunctionTemp(), 730 * 0.4922 - 273);
    EXPECT_DOUBLE_EQ(monitor.GetMeasure(TRcSystemMonitor::PCIe_12V_V), 400 * 0.012865234375);

    TestIniFile ini;
    TRcTOR166 tor(parts, attributes, ini, Desc(), Desc(), &device->GetControl(), nullptr, firmware.get(), 0,
                  4);
    EXPECT_EQ(tor.ReadTDCValue(0), -1);
    logic.tdcValue = 0x321;
    EXPECT_EQ(tor.ReadTDCValue(0), 0x321);
    logic.buffers[33] = {0x44332211};
    std::array<int8_t, 4> histogram{};
    EXPECT_EQ(tor.ReadTDCHistogramHardware(histogram.data(), 4).GetCode(), VI_SUCCESS);
    EXPECT_EQ(histogram, (std::array<int8_t, 4>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(tor.ResyncTrigger().GetCode(), VI_SUCCESS);
    logic.resyncStuck = true;
    EXPECT_EQ(tor.ResyncTrigger().GetCode(), MORVANE_ERROR_TOR_RESYNC_ADJUSTMENT);
}

class BrisaCaptureWindowTest : public BrisaStandInTest
{
protected:
    BrisaCaptureWindowTest()
        : tor(parts, attributes, ini, Desc(), Desc(), &device->GetControl(), nullptr, firmware.get(), 0, 4)
    {
        for (uint32_t port = 0; port < 4; ++port) {
            logic.adcPorts[port].lowerWindow = 3 + static_cast<int32_t>(port);
            logic.adcPorts[port].upperWindow = 5;
            logic.adcPorts[port].idelay0 = port;
        }
    }
    bool TapsRestored() const
    {
        return std::all_of(std::begin(logic.adcPorts), std::end(logic.adcPorts),
                           [](const pcimodel::BrisaModule::AdcPort& port) { return port.tap == 0; });
    }

    TestIniFile ini;
    TRcTOR166 tor;
    std::array<MvTOR166CaptureMarginInfo[2], 8> margins{};
};

TEST_F(BrisaCaptureWindowTest, TheBoardOrderCalibratesThePortsAndFindsEachPortsMargins)
{
    HW_ListExec reset("reset");
    tor.ConfigureForAdcPortReset(reset);
    ASSERT_EQ(reset.Execute(*device).GetCode(), VI_SUCCESS);
    ASSERT_EQ(tor.CalibrateWindowCapture().GetCode(), VI_SUCCESS);
    ASSERT_EQ(tor.CalibrateWordAlignment().GetCode(), VI_SUCCESS);
    ASSERT_EQ(tor.CalibrateChannelAlignment().GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.GetAdcPort(3).GetAttribute(0).Get(), 3);

    std::array<int16_t, 4100> samples{};
    samples.back() = 0x5A5;
    margins[1][1].buffer = samples.data();
    margins[1][1].bufferSize = 100000;
    margins[2][0].bufferSize = -4;
    EXPECT_EQ(tor.TestAdcCaptureWindow(nullptr, margins.data()).GetCode(), VI_SUCCESS);
    for (int32_t port = 0; port < 4; ++port) {
        for (int32_t direction = 0; direction < 2; ++direction) {
            const MvTOR166CaptureMarginInfo& margin = margins[static_cast<size_t>(port)][direction];
            const int32_t entry = 100 + 10 * port;
            EXPECT_EQ(margin.nbrSteps, direction == 0 ? 3 + port : 5) << port << " " << direction;
            EXPECT_EQ(margin.failIndex, entry) << port;
            EXPECT_EQ(margin.failValue, -1) << "0xFFFF reads sign-extended";
            EXPECT_EQ(margin.expectedValue, (37 * port + entry) & 0x1FF) << port;
        }
    }
    EXPECT_EQ(margins[6][0].nbrSteps, -1) << "ports the controller lacks keep -1";
    EXPECT_EQ(margins[1][1].bufferSize, 8192);
    EXPECT_EQ(margins[2][0].bufferSize, 0);
    EXPECT_EQ(samples[0], 37);
    EXPECT_EQ(samples[4095], (37 + 4095) & 0x1FF);
    EXPECT_EQ(samples[4096], 0) << "at most 4096 values are copied";
    EXPECT_EQ(samples.back(), 0x5A5);
    EXPECT_TRUE(TapsRestored());
}

TEST_F(BrisaCaptureWindowTest, APortCleanForSixtyFourTapsFailsTheTestWithTheDelaysRestored)
{
    logic.adcPorts[2].upperWindow = 65;
    std::array<int32_t[9], 8> points{};
    EXPECT_EQ(tor.TestAdcCaptureWindow(points.data(), margins.data()).GetCode(),
              MORVANE_ERROR_TOR_ADC_ADJUSTMENT);
    EXPECT_EQ(margins[2][0].nbrSteps, 5);
    EXPECT_EQ(margins[2][1].nbrSteps, -1);
    EXPECT_EQ(margins[2][1].failIndex, -1);
    EXPECT_EQ(margins[1][1].nbrSteps, 5) << "the other ports still record theirs";
    EXPECT_EQ(points[0][0], -1) << "never calibrated";
    EXPECT_EQ(points[7][8], -1);
    EXPECT_TRUE(TapsRestored());
}

TEST_F(BrisaCaptureWindowTest, FaultsOfThePortsAnswerTheirCodes)
{
    logic.captureFifoStuck = true;
    EXPECT_EQ(tor.TestAdcCaptureWindow(nullptr, margins.data()).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
    EXPECT_TRUE(TapsRestored());
    EXPECT_EQ(tor.TestAdcCaptureWindow(nullptr, nullptr).GetCode(), MORVANE_ERROR_DATA_ARRAY);
    logic.adcCalResults = 0x1;
    EXPECT_EQ(tor.CalibrateWindowCapture().GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.CalibrateWordAlignment().GetCode(), MORVANE_ERROR_TOR_ADC_ADJUSTMENT);
    logic.adcCalStuck = true;
    EXPECT_EQ(tor.CalibrateWindowCapture().GetCode(), MORVANE_ERROR_TOR_ADC_ADJUSTMENT);
}

// The parts a Brisa board composes, on the stand-in in the board's order: a
// new setup coded and executed (the clock restarts for new FEN863 words
// only), then the port calibrations framed by the mezzanine's test signals
// and the trigger resynchronisation, then the capture-window test.
TEST_F(BrisaCaptureWindowTest, ABoardsPartsInTheBoardsOrder)
{
    TRcCalTimers timers{attributes};
    TRcCalDescBrisa calDesc{1};
    TRcTimebaseCntrlBrisa timebase(parts, calParts, timers, calDesc, attributes, Desc(),
                                   &device->GetControl(), ini);
    TRcMezzR3659E_41668 mezzanine(attributes, nullptr, parts, calParts, timers, calDesc, Desc(), Desc(),
                                  &device->GetControl(), 0, 0, 1, -1);
    TestPartsDesc setupDesc;
    UTlAttrList setupList{1};
    TestRcInstrSetup setup{setupList, setupDesc};
    setup.AddChannel(*mezzanine.GetChanDesc(0));
    setup.AddChannel(*mezzanine.GetChanDesc(1));
    ASSERT_LT(setup.Update().GetSeverity(), 2);
    for (const TRcTimebaseCntrlA::RequiredOperation expected : {2, 1}) {
        HW_ListExec list("FullSetup");
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        timebase.ConfigureForNewSetup(&list, setup, setup.conf, nullptr, &required);
        EXPECT_EQ(mezzanine.ConfFull(list, setup, setup.conf).GetCode(), MORVANE_WARN_NOT_CALIBRATED);
        EXPECT_EQ(list.Execute(*device).GetCode(), VI_SUCCESS);
        EXPECT_EQ(required, expected);
    }

    HW_ListExec prepare("prepare");
    mezzanine.ConfigureForTorWindowCaptureCal(prepare);
    tor.ConfigureForAdcPortReset(prepare);
    timebase.ConfigureForAdcReset(prepare);
    ASSERT_EQ(prepare.Execute(*device).GetCode(), VI_SUCCESS);
    ASSERT_EQ(tor.CalibrateWindowCapture().GetCode(), VI_SUCCESS);
    ASSERT_EQ(tor.CalibrateWordAlignment().GetCode(), VI_SUCCESS);
    HW_ListExec align("align");
    mezzanine.ConfigureForTorChannelAlignCal(align);
    timebase.ConfigureForAdcReset(align);
    ASSERT_EQ(align.Execute(*device).GetCode(), VI_SUCCESS);
    ASSERT_EQ(tor.CalibrateChannelAlignment().GetCode(), VI_SUCCESS);
    HW_ListExec end("end");
    mezzanine.EndTorAdcPortCal(end);
    timebase.ConfigureForAdcReset(end);
    ASSERT_EQ(end.Execute(*device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.ResyncTrigger().GetCode(), VI_SUCCESS);
    EXPECT_EQ(tor.TestAdcCaptureWindow(nullptr, margins.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(margins[3][0].nbrSteps, 6);
    EXPECT_TRUE(TapsRestored());
}

} // namespace brisa_standin_test

#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "Sb1ControlsRig.h"
#include "TRcCalIntTrigIndex.h"
#include "TRcCalIntTrigMap.h"
#include "TRcCalPartList.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanConf.h"
#include "TRcChannelCntrlDualJIB368.h"
#include "TRcChannelCntrlJIB368.h"
#include "TRcJib368.h"

#include <memory>
#include <string>
#include <vector>

namespace channel_dual_jib368_test {

// The dual-input Jib368 controls of channels 0 and 1 of a board whose front
// ends have two inputs.
struct DualInputRig : Sb1ControlsRig
{
    DualInputRig()
    {
        desc.values.dualInput = true;
        for (int32_t channel = 0; channel < 2; ++channel) {
            chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, channel, 1, -1, 2));
            channels.push_back(&AddChannel(*chanDescs.back()));
            controls.push_back(std::make_unique<TRcChannelCntrlDualJIB368>(
                parts, calParts, timers, calDesc, adcMap, *chanDescs.back(), &Control()));
        }
    }

    DDrSettlingTime Code(size_t channel, int32_t input)
    {
        Select(*channels[channel], 3, 22, 0.0, input, 0);
        return controls[channel]->ConfigureForNewSetup(setup->luv, *channels[channel], setup->trigger,
                                                       setup->conf, nullptr);
    }
    // The interrupt status register of an element's front end.
    static uint32_t StatusAddress(const TRcChannelCntrlJIB368& element)
    {
        return static_cast<uint32_t>(element.GetChanDesc().GetMezzanineAddress() + 28);
    }

    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::vector<TRcChannelSetup*> channels;
    std::vector<std::unique_ptr<TRcChannelCntrlDualJIB368>> controls;
};

TEST(TRcChannelCntrlDualJIB368, EachInputIsAJib368ControlOfItsOwnOnTheChannelsNumber)
{
    DualInputRig rig;
    for (size_t channel = 0; channel < 2; ++channel) {
        const TRcChanDesc& inputB = rig.controls[channel]->GetElement(0).GetChanDesc();
        const TRcChanDesc& inputA = rig.controls[channel]->GetElement(1).GetChanDesc();
        const auto position = rig.chanDescs[channel]->GetPhysicalPosition();
        EXPECT_EQ(
            (std::vector<int32_t>{1, position, static_cast<int32_t>(channel)}),
            (std::vector<int32_t>{inputB.GetEntry(), inputB.GetPhysicalPosition(), inputB.GetIntChanNbr()}));
        EXPECT_EQ(
            (std::vector<int32_t>{0, position + 4, static_cast<int32_t>(channel)}),
            (std::vector<int32_t>{inputA.GetEntry(), inputA.GetPhysicalPosition(), inputA.GetIntChanNbr()}));
    }
    // Four front ends, four register blocks: no channel writes another's.
    std::vector<int32_t> addresses;
    for (const auto& control : rig.controls) {
        for (int32_t element = 0; element < 2; ++element) {
            addresses.push_back(control->GetElement(element).GetChanDesc().GetMezzanineAddress());
        }
    }
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses.end(), std::adjacent_find(addresses.begin(), addresses.end()));
}

TEST(TRcChannelCntrlDualJIB368, TheChannelsInputSelectsTheElementThatAnswers)
{
    DualInputRig rig;
    TRcChannelCntrlDualJIB368& cntrl = *rig.controls[0];
    rig.device.Script(DualInputRig::StatusAddress(cntrl.GetElement(0)), {0x00040000});
    rig.device.Script(DualInputRig::StatusAddress(cntrl.GetElement(1)), {0x00070000});
    rig.Code(0, 1);
    EXPECT_EQ(1, cntrl.GetSelectedInput());
    EXPECT_EQ(7, cntrl.GetCPLDInfo(0));
    EXPECT_EQ(cntrl.GetElement(1).SetRawTrigLevel(12, 0), cntrl.SetRawTrigLevel(12, 0));
    rig.Code(0, 0);
    EXPECT_EQ(4, cntrl.GetCPLDInfo(0));
    EXPECT_EQ(cntrl.GetElement(0).SetRawTrigLevel(12, 0), cntrl.SetRawTrigLevel(12, 0));
}

TEST(TRcChannelCntrlDualJIB368, BothInputsAreCodedAndLoaded)
{
    DualInputRig rig;
    TRcChannelCntrlDualJIB368& cntrl = *rig.controls[0];
    const DDrSettlingTime settling = rig.Code(0, 1);
    EXPECT_GE(settling.Get(), 600u);
    cntrl.AddToLoadLists(&rig.Control());
    const std::vector<std::string> trace = rig.Load("FullSetup");
    for (int32_t element = 0; element < 2; ++element) {
        const auto base =
            static_cast<uint32_t>(cntrl.GetElement(element).GetChanDesc().GetMezzanineAddress());
        EXPECT_NE(std::string(), TestTraceDevice::WrittenTo(trace, base)) << "element " << element;
    }
}

TEST(TRcChannelCntrlDualJIB368, TheCalibratedOffsetOfTheSettingMovesTheOffsetDacBack)
{
    DualInputRig rig;
    TRcChannelCntrlDualJIB368& cntrl = *rig.controls[0];
    const auto offsetDac = [&](int32_t element) {
        return static_cast<int32_t>(
            rig.device.LastWritten(
                static_cast<uint32_t>(cntrl.GetElement(element).GetChanDesc().GetMezzanineAddress() + 16)) >>
            16);
    };
    cntrl.AddToLoadLists(&rig.Control());
    rig.Code(0, 1);
    rig.Load("FullSetup");
    const int32_t uncalibrated[] = {offsetDac(0), offsetDac(1)};

    // The entry of the coded setting: input B, its impedance class, the
    // path, bandwidth limit 0, 1 V, the configuration's delay case.
    const TRcChannelSetup& channel = *rig.channels[0];
    const TRcCalAdcIndex index(1, channel.GetCalImpIndex(), rig.setup->luv.GetPath(), 0, 22,
                               rig.setup->conf.GetDelayCase());
    rig.adcMap.GetCalVal(index)->RestoreDeltaOffset(*rig.chanDescs[0], rig.setup->conf.GetADCSampleRate(),
                                                    100);
    // Another setting's correction does not apply.
    rig.adcMap
        .GetCalVal(TRcCalAdcIndex(0, channel.GetCalImpIndex(), rig.setup->luv.GetPath(), 0, 22,
                                  rig.setup->conf.GetDelayCase()))
        ->RestoreDeltaOffset(*rig.chanDescs[0], rig.setup->conf.GetADCSampleRate(), 7);
    rig.Code(0, 1);
    rig.Load("FullSetup");
    EXPECT_EQ(uncalibrated[0] - 100, offsetDac(0));
    EXPECT_EQ(uncalibrated[1] - 100, offsetDac(1));
}

// The instrument makes the channel's user setup after the board made the
// control, and enters it into the channel's descriptor: a calibration
// test read of either input answers with that setup, on the input it
// selects, as a channel of one input does.
TEST(TRcChannelCntrlDualJIB368, TheCalibrationTestOfEitherInputReadsTheChannelsUserSetup)
{
    DualInputRig rig;
    TRcChannelCntrlDualJIB368& cntrl = *rig.controls[0];
    TRcChanConf conf;
    conf.intChan = 0;
    int32_t code = 0;
    double gain = 0.0;
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 20, 0, 0, 0, 0, 0, &code, &gain).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE)
        << "no user setup yet";
    const std::unique_ptr<TRcChannelSetup> user(TRcChannelCntrlA::GetNewDigSetup(
        rig.setupList, &cntrl.GetChanDesc(), UTlSetupBase::Visibility::Publish));
    for (const int32_t input : {0, 1}) {
        DualInputRig::Select(*user, 3, 22, 0.0, input, 0);
        gain = 0.0;
        EXPECT_EQ(cntrl.TestCalParam(conf, 6, 20, 0, 0, 0, 0, 0, &code, &gain).GetCode(), VI_SUCCESS)
            << "input " << input;
        EXPECT_DOUBLE_EQ(gain, 1.75) << "input " << input;
        const TRcCalIntTrigIndex index(input, user->GetCalImpIndex(), 20, conf.path, 0, 0, 0);
        // The entry is made in the map listed under the channel's trigger
        // identity, which both inputs read.
        const auto* listed =
            dynamic_cast<TRcCalIntTrigMap*>(rig.calParts.Get(TRcCal::IdJib368_00_CalTrigger));
        ASSERT_NE(listed, nullptr);
        EXPECT_NE(listed->Get(index), nullptr) << "input " << input;
        EXPECT_EQ(&cntrl.GetElement(input).GetJib().GetIntTrigMap(), listed) << "input " << input;
    }
}

TEST(TRcChannelCntrlDualJIB368, CPLDValuesOfBothInputsAreReadAndTheWorseStatusKept)
{
    DualInputRig rig;
    TRcChannelCntrlDualJIB368& cntrl = *rig.controls[0];
    rig.device.TakeTrace();
    rig.device.FailRequest(0, static_cast<int32_t>(MORVANE_ERROR_IO_READ));
    EXPECT_EQ(MORVANE_ERROR_IO_READ, cntrl.RetrieveCPLDValues().GetCode());
    const std::vector<std::string> trace = rig.device.TakeTrace();
    const std::string secondRead = "R " + [&] {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", DualInputRig::StatusAddress(cntrl.GetElement(1)));
        return std::string(text);
    }();
    EXPECT_NE(trace.end(),
              std::find_if(trace.begin(), trace.end(),
                           [&](const std::string& line) { return line.rfind(secondRead, 0) == 0; }))
        << "the second input is read after the first failed";
}

} // namespace channel_dual_jib368_test

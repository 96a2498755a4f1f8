#include <gtest/gtest.h>

#include "ChannelTestRig.h"
#include "MvStatusCodes.h"
#include "TRcAveragerChannelSetupBrisa.h"
#include "TRcCalAdcMap.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanConf.h"
#include "TRcChannelCntrlJIB368.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TestRcBoard.h"
#include "TestRcSetups.h"

#include <limits>
#include <memory>

namespace channel_test {

using Trace = std::vector<std::string>;

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string ReadLine(uint32_t address, uint32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "R %04X = %08X", address, value);
    return text;
}

TEST(TRcChannelCntrlA, TheBandwidthToProgram)
{
    TestPartsDesc desc;
    desc.values.reducedTo = 0;
    const TRcChanDesc plain(desc, desc, nullptr, 0, 1, -1, 1);
    const TRcChanDesc kind4(desc, desc, nullptr, 0, 1, -1, 4);
    desc.values.reducedTo = 3;
    const TRcChanDesc reduced(desc, desc, nullptr, 0, 1, -1, 4);
    struct Case
    {
        const TRcChanDesc* chanDesc;
        MvBandWidthLimit asked;
        MvCalImpIndex impIndex;
        MvFixedFS fullScale;
        MvBandWidthLimit programmed;
    };
    for (const Case& c : {Case{&kind4, 0, 1, 29, 3}, Case{&kind4, 0, 1, 28, 2}, Case{&kind4, 0, 0, 29, 0},
                          Case{&plain, 0, 1, 29, 2}, Case{&kind4, 1, 1, 29, 1}, Case{&reduced, 0, 1, 22, 3},
                          Case{&reduced, 0, 0, 22, 3}, Case{&reduced, 4, 0, 22, 4}}) {
        EXPECT_EQ(TRcChannelCntrlA::RestrictBw(c.asked, c.impIndex, c.fullScale, *c.chanDesc), c.programmed)
            << c.asked << "/" << c.impIndex << "/" << c.fullScale;
    }
}

TEST(TRcChannelCntrlA, ChannelSetupsAreKeptInTheDescriptorByVisibility)
{
    TestPartsDesc desc;
    TRcChanDesc chanDesc(desc, desc, nullptr, 0, 1, -1);
    UTlAttrList list(1);
    std::unique_ptr<TRcChannelSetup> calibration(
        TRcChannelCntrlA::GetNewDigSetup(list, &chanDesc, UTlSetupBase::Visibility::Calibration));
    EXPECT_EQ(chanDesc.GetDigSetupCalP(), calibration.get());
    EXPECT_EQ(chanDesc.GetDigSetupUserP(), nullptr);
    std::unique_ptr<TRcChannelSetup> user(
        TRcChannelCntrlA::GetNewDigSetup(list, &chanDesc, UTlSetupBase::Visibility::Publish));
    EXPECT_EQ(chanDesc.GetDigSetupUserP(), user.get());
    std::unique_ptr<TRcChannelSetup> counter(
        TRcChannelCntrlA::GetNewDigSetup(list, &chanDesc, UTlSetupBase::Visibility::Private));
    EXPECT_EQ(chanDesc.GetDigSetupFCntrP(), counter.get());
    EXPECT_EQ(TRcChannelCntrlA::GetNewDigSetup(list, nullptr, UTlSetupBase::Visibility::Publish), nullptr);
    EXPECT_EQ(TRcChannelCntrlA::GetNewGenSetup(list, nullptr, UTlSetupBase::Visibility::Publish), nullptr);
}

TEST(TRcChannelCntrlA, BoardsOfDemultiplexerType2WithAnAveragingModeGetBrisaAveragerChannelSetups)
{
    struct Case
    {
        int32_t digitizer;
        uint32_t option;
        bool brisa;
    };
    // Core 10 has demultiplexer type 2; option 70 adds "Averager", 72 "PeakTDC".
    for (const Case& c : {Case{10, 70, true}, Case{10, 72, true}, Case{10, 0, false}, Case{0, 70, false}}) {
        TestRcBoard board(0, [&c](TRcDesc& desc) {
            TestRcBoard::DefaultBuild(desc);
            desc.BuildNewDigitizer(c.digitizer, 1);
            if (c.option != 0) {
                desc.AddOption(MvModelOption{c.option, "", MvModelOption::NoValue});
            }
        });
        const TRcDesc& desc = dynamic_cast<const TRcDesc&>(board.GetDesc());
        TRcChanDesc chanDesc(desc, desc, &board, 0, 1, -1);
        std::unique_ptr<TRcChannelSetup> setup(
            TRcChannelCntrlA::GetNewDigSetup(board.GetList(), &chanDesc, UTlSetupBase::Visibility::Publish));
        EXPECT_EQ(dynamic_cast<TRcAveragerChannelSetupBrisa*>(setup.get()) != nullptr, c.brisa)
            << c.digitizer << "/" << c.option;
        EXPECT_EQ(chanDesc.GetDigSetupUserP(), setup.get());
    }
}

// Channel 1 of a board whose front ends detect themselves, on a device that
// writes its accesses down.
struct FrontEndDetection
{
    FrontEndDetection()
    {
        desc.values.defaultFrontendType = 4;
        desc.values.useFEAutoDetect = true;
    }
    TRcChanDesc Nominal() const { return TRcChanDesc(desc, desc, nullptr, 1, 1, -1); }
    TRcChanDesc Detect(bool simulated)
    {
        return TRcChannelCntrlA::GetAutoDetectedFe(nullptr, desc, desc, 1, 1, -1, simulated,
                                                   &device.GetControl());
    }
    uint32_t StatusAddress() const { return static_cast<uint32_t>(Nominal().GetMezzanineAddress() + 28); }

    TestPartsDesc desc;
    TestTraceDevice device;
};

TEST(TRcChannelCntrlA, TheFrontEndIsDetectedFromItsCPLDUnlessTheBoardCannotOrIsSimulated)
{
    FrontEndDetection rig;
    TestPartsDesc& desc = rig.desc;
    TestTraceDevice& device = rig.device;
    const TRcChanDesc nominal = rig.Nominal();
    const uint32_t address = rig.StatusAddress();
    device.Script(address, {0x00FF0000, 0x12040000});
    const TRcChanDesc detected = rig.Detect(false);
    EXPECT_EQ(detected.GetFrontEndType(), 4);
    EXPECT_EQ(detected.GetIntChanNbr(), 1);
    EXPECT_EQ(device.TakeTrace(),
              (Trace{ReadLine(address, 0x00FF0000), "wait 30", ReadLine(address, 0x12040000), "wait 30"}));
    // The temporary register is gone again.
    for (const HW_RegisterA* reg : device.GetControl().GetRegisters()) {
        EXPECT_NE(reg->GetAddress(), static_cast<int32_t>(address));
    }

    // A simulated board reads as well, and keeps the nominal type; a
    // trigger input without user number gets type 0.
    device.Script(address, {0, 0x00080000});
    EXPECT_EQ(rig.Detect(true).GetFrontEndType(), nominal.GetFrontEndType());
    EXPECT_EQ(device.TakeTrace().size(), 4u);
    EXPECT_EQ(TRcChannelCntrlA::GetAutoDetectedFe(nullptr, desc, desc, -1, 1, -2, true, &device.GetControl())
                  .GetFrontEndType(),
              0);

    desc.values.defaultFrontendType = 3;
    device.TakeTrace();
    EXPECT_EQ(rig.Detect(false).GetFrontEndType(), rig.Nominal().GetFrontEndType());
    desc.values.defaultFrontendType = 4;
    desc.values.useFEAutoDetect = false;
    rig.Detect(false);
    EXPECT_TRUE(device.TakeTrace().empty());
}

// A module that refuses the read names no front end: the channel keeps the
// one its descriptor gives, instead of the trigger-only kind 0 of an
// unanswered word.
TEST(TRcChannelCntrlA, AFrontEndWhoseCPLDReadIsRefusedKeepsTheNominalType)
{
    FrontEndDetection rig;
    rig.device.Script(rig.StatusAddress(), {0x00010000});
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    const TRcChanDesc detected = rig.Detect(false);
    EXPECT_EQ(detected.GetFrontEndType(), rig.Nominal().GetFrontEndType());
    EXPECT_TRUE(detected.GetIsDigitizer());
    EXPECT_EQ(detected.GetIntChanNbr(), 1);
}

// The Jib368 channel control of internal channel 0 with a front end of the
// kind given, its lists in place, and the instrument's trigger setup.
class JibChannelRig : public ChannelTestRig
{
public:
    explicit JibChannelRig(TRcChanDesc::FrontEndType kind = 4, bool dualInput = false, int32_t entry = 0)
        : ChannelTestRig(kind, 0, dualInput),
          adcMap(parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, desc), trigger(1),
          luv(list, desc, Publish, false)
    {
        if (dualInput) {
            inputDesc = std::make_unique<TRcChanDesc>(chanDesc, entry, 0, 0);
        } else {
            inputDesc = std::make_unique<TRcChanDesc>(chanDesc);
        }
        cntrl = std::make_unique<TRcChannelCntrlJIB368>(parts, calParts, timers, calDesc, adcMap, *inputDesc,
                                                        &device.GetControl());
        cntrl->AddToLoadLists(&device.GetControl());
        base = static_cast<uint32_t>(inputDesc->GetMezzanineAddress());
    }

    uint32_t Configure() { return cntrl->ConfigureForNewSetup(luv, setup, trigger, conf, nullptr).Get(); }

    TRcCalAdcMap adcMap;
    TestTriggerSetup trigger;
    TRcLUVSetup luv;
    std::unique_ptr<TRcChanDesc> inputDesc;
    std::unique_ptr<TRcChannelCntrlJIB368> cntrl;
    uint32_t base = 0;
};

TEST(TRcChannelCntrlJIB368, TheCPLDValuesAreReadOnceAndAFailedReadKeepsThoseBefore)
{
    JibChannelRig rig;
    TRcChannelCntrlJIB368& cntrl = *rig.cntrl;
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), -1.0);
    rig.device.Script(rig.base + 12, {0x11111111, 0x00800000});
    rig.device.Script(rig.base + 20, {0x22222222});
    rig.device.Script(rig.base + 24, {0x0AA00000});
    rig.device.Script(rig.base + 28, {0x0BB00000, 0x33333333});
    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), 1.0);
    EXPECT_EQ(cntrl.GetCorrectionValueA(), 0x0AA00000u);
    EXPECT_EQ(cntrl.GetCorrectionValueB(), 0x0BB00000u);
    const Trace trace = rig.device.TakeTrace();
    ASSERT_EQ(trace.size(), 13u);
    EXPECT_EQ(trace[2], ReadLine(rig.base + 12, 0x00800000));
    EXPECT_EQ(trace.back(), "wait 600");

    rig.device.Script(rig.base + 12, {0, 0x7F000000});
    rig.device.Script(rig.base + 24, {0x0CC00000});
    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), 0.935);
    EXPECT_EQ(cntrl.GetCorrectionValueA(), 0x0CC00000u);

    rig.device.Script(rig.base + 12, {0xFFFFFFFF});
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_DOUBLE_EQ(cntrl.GetAttenuationCorrection(), 0.935);
    EXPECT_EQ(cntrl.GetCorrectionValueA(), 0x0CC00000u);
}

TEST(TRcChannelCntrlJIB368, A50OhmInputFrom1VOnScalesItsAttenuatorByTheMeasuredCorrection)
{
    struct Case
    {
        int32_t impedance;
        uint32_t factor;
        uint32_t dac;
    };
    // Offset 1 V at 2 V: the attenuator of 10, or 9.35 once code 0 is read.
    for (const Case& c : {Case{2, 0x00800000, 0x7AE10000}, Case{2, 0x00000000, 0x7A860000},
                          Case{1, 0x00000000, 0x7AE10000}, Case{2, 0xFFFFFFFF, 0x7AE10000}}) {
        SCOPED_TRACE(c.factor);
        JibChannelRig rig;
        rig.Select(1, c.impedance, 2.0);
        rig.setup.SetOffsetRange(24, 5.0);
        rig.setupList.SetAttrDouble(rig.chanDesc.GetUserChanNbr(), "chOffset", 1.0, false);
        rig.setup.Update();
        ASSERT_DOUBLE_EQ(rig.setup.GetOffset(), 1.0);
        if (c.factor != 0xFFFFFFFF) {
            rig.device.Script(rig.base + 12, {0, c.factor});
            ASSERT_EQ(rig.cntrl->RetrieveCPLDValues().GetCode(), VI_SUCCESS);
        }
        EXPECT_GE(rig.Configure(), 600u);
        EXPECT_EQ(rig.Loaded("FullSetup", rig.base + 16), Hex(c.dac));
        EXPECT_EQ(rig.Loaded("FullSetup", rig.base + 12), c.impedance == 2 ? "16000000" : "06000000");
    }
}

// A calibration file may hold any offset code, the ends of the 32-bit range
// among them: the control moves the offset DAC the other way, to the end of
// its range, without leaving the range of the code.
TEST(TRcChannelCntrlJIB368, AnOffsetCodeAtTheEndsOfItsRangeMovesTheDacToItsOtherEnd)
{
    struct Case
    {
        int32_t code;
        bool top;
    };
    for (const Case& c : {Case{std::numeric_limits<int32_t>::min(), true},
                          Case{std::numeric_limits<int32_t>::max(), false}}) {
        SCOPED_TRACE(c.code);
        JibChannelRig saved;
        saved.Select(1, 2, 2.0);
        const TRcChannelSetup& setup = saved.setup;
        const TRcCalAdcIndex index(setup.GetMultiInput(), setup.GetCalImpIndex(), saved.luv.GetPath(),
                                   setup.GetBandWidthLimit(), setup.GetFullScale(UTlVar::Status::Coherent),
                                   saved.conf.GetDelayCase());
        saved.adcMap.GetCalVal(index)->RestoreDeltaOffset(*saved.inputDesc, saved.conf.GetADCSampleRate(),
                                                          c.code);
        TRcCalBinFileBufferOut file;
        ASSERT_EQ(saved.adcMap.CalSaveTo(file).GetCode(), VI_SUCCESS);

        JibChannelRig loaded;
        loaded.Select(1, 2, 2.0);
        TRcCalBinFileBufferIn in(file.GetBuffer(), file.GetLength());
        ASSERT_EQ(loaded.adcMap.CalLoadFrom(in).GetCode(), VI_SUCCESS);
        loaded.Configure();
        const uint32_t top = static_cast<uint32_t>(loaded.inputDesc->GetOffDACCodes() - 1);
        EXPECT_EQ(loaded.Loaded("FullSetup", loaded.base + 16), Hex(c.top ? top << 16 : 0u));
    }
}

TEST(TRcChannelCntrlJIB368, TheTriggerOfATwoInputChannelServesOnlyTheSelectedInput)
{
    for (const int32_t entry : {0, 1}) {
        SCOPED_TRACE(entry);
        JibChannelRig rig(4, true, entry);
        TestTriggerSource& source = rig.trigger.AddInternal(0, *rig.inputDesc);
        source.SetEnabled(true);
        source.m_trigLevel = 10.0;
        source.m_trigHysteresis = 5;
        rig.Select(1, 1, 1.0);
        rig.Configure();
        const std::string inUse = rig.Loaded("FullSetup", rig.base + 8);
        const std::string levels = rig.Loaded("TrigLevel", rig.base + 4);
        EXPECT_EQ(inUse, entry == 0 ? "14050000" : "10050000");
        EXPECT_EQ(levels, entry == 0 ? "80910000" : "80800000");
        rig.setupList.SetAttrLong(rig.chanDesc.GetUserChanNbr(), "chInput", 1, false);
        rig.setup.Update();
        ASSERT_EQ(rig.setup.GetMultiInput(), 1);
        rig.Configure();
        EXPECT_EQ(rig.Loaded("FullSetup", rig.base + 8), entry == 1 ? "14050000" : "10050000");
    }
}

TEST(TRcChannelCntrlJIB368, TheFlatnessDacOfFrontEnd4TakesTheCorrectionOfTheImpedance)
{
    JibChannelRig rig(4);
    rig.device.Script(rig.base + 24, {0x0AA00000});
    rig.device.Script(rig.base + 28, {0x0BB00000});
    ASSERT_EQ(rig.cntrl->RetrieveCPLDValues().GetCode(), VI_SUCCESS);
    for (const auto& [coupling, impedance, word] :
         {std::tuple{1, 2, "0AA00000"}, {1, 1, "0BB00000"}, {2, 2, "0AA00000"}}) {
        rig.Select(coupling, impedance, 1.0);
        rig.Configure();
        EXPECT_EQ(rig.Loaded("FullSetup", rig.base + 20), word) << impedance;
    }
    EXPECT_EQ(rig.device.GetControl().GetList("FullSetup")->size(), 6u);

    JibChannelRig kind3(3);
    EXPECT_EQ(kind3.device.GetControl().GetList("FullSetup")->size(), 5u);
    kind3.Select(1, 2, 0.5);
    kind3.Configure();
    EXPECT_EQ(kind3.Loaded("FullSetup", kind3.base + 20), "");
}

TEST(TRcChannelCntrlJIB368, CPLDInformationIsReadTwiceAndAFailedReadAnswersMinusOne)
{
    JibChannelRig rig(4);
    TRcChannelCntrlJIB368& cntrl = *rig.cntrl;
    rig.device.Script(rig.base + 28, {0, 0x1F040000});
    rig.device.Script(rig.base + 12, {0, 0xC3810000});
    rig.device.Script(rig.base + 20, {0, 0x0AB00000});
    rig.device.Script(rig.base + 24, {0, 0x0CD00000});
    EXPECT_EQ(cntrl.GetCPLDInfo(0), 0x04);
    EXPECT_EQ(cntrl.GetCPLDInfo(1), 0x1F);
    EXPECT_EQ(cntrl.GetCPLDInfo(2), 0xAB);
    EXPECT_EQ(cntrl.GetCPLDInfo(4), 0x81);
    EXPECT_EQ(cntrl.GetCPLDInfo(5), 0xC3);
    EXPECT_EQ(cntrl.GetCPLDInfo(6), 0xCD);
    rig.device.TakeTrace();
    EXPECT_EQ(cntrl.GetCPLDInfo(3), -1);
    EXPECT_EQ(cntrl.GetCPLDInfo(7), -1);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.GetCPLDInfo(0), -1);

    JibChannelRig kind3(3);
    kind3.device.Script(kind3.base + 24, {0, 0x0CD00000});
    EXPECT_EQ(kind3.cntrl->GetCPLDInfo(3), 0xCD);
    EXPECT_EQ(kind3.cntrl->GetCPLDInfo(6), -1);
}

TEST(TRcChannelCntrlJIB368, APartOfItsBoardThatTheGenericConfigurationDoesNotReach)
{
    JibChannelRig rig(4);
    TRcChannelCntrlJIB368& cntrl = *rig.cntrl;
    EXPECT_EQ(cntrl.GetId(), TRcPart::IdChannelCntrl0);
    EXPECT_EQ(cntrl.GetName(), "To Be Done");
    EXPECT_EQ(rig.calParts.Get(TRcCal::IdJib368_00_CalTrigger), &cntrl.GetJib().GetIntTrigMap());
    HW_ListExec list("part");
    EXPECT_EQ(cntrl.Power(list, DDrPart::PowerDown).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cntrl.Reset(list).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cntrl.Init(list).GetCode(), VI_SUCCESS);
    EXPECT_EQ(cntrl.ConfReload(list).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    TestPartsDesc setupDesc;
    UTlAttrList setupList(1);
    const TestRcInstrSetup setup(setupList, setupDesc);
    EXPECT_EQ(cntrl.ConfFull(list, setup, rig.conf).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(list.Size(), 0u);
    std::list<HW_RegisterA*> registers;
    EXPECT_EQ(cntrl.GetRegisters(registers).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(registers.empty());

    // Raw levels and the calibration test reach the chip with the channel's
    // user setup.
    EXPECT_EQ(cntrl.SetRawTrigLevel(300, 1)->RequestedVal(), 0xFFFF0000u);
    TRcChanConf conf;
    int32_t code = 0;
    double gain = 0.0;
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 20, 0, 0, 0, 0, 0, &code, &gain).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    std::unique_ptr<TRcChannelSetup> user(TRcChannelCntrlA::GetNewDigSetup(
        rig.setupList, &cntrl.GetChanDesc(), UTlSetupBase::Visibility::Private));
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 20, 0, 0, 0, 0, 0, &code, &gain).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    std::unique_ptr<TRcChannelSetup> published(TRcChannelCntrlA::GetNewDigSetup(
        rig.setupList, &cntrl.GetChanDesc(), UTlSetupBase::Visibility::Publish));
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 20, 0, 0, 0, 0, 0, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(gain, 1.75);
}

} // namespace channel_test

#include "BrisaAveragerInstrument.h"
#include "BrisaRig.h"
#include "DDrDeviceSim.h"
#include "DDrIOInterface.h"
#include "DDrSimOptions.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTimers.h"
#include "TRcFamilyQuad.h"
#include "TRcMezzR3659E_41668.h"
#include "TRcTOR166.h"
#include "TRcTimebaseCntrlBrisa.h"
#include "TestIniFile.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace brisa_new_setup_test {

// Timebase, TOR166, mezzanine (one Channel Select write before each core's
// four writes), firmware model and averager words of the new setup.
constexpr const char* NewSetupTrace = "W 0300 00400000\nW 030C 42020000\nW 1A00 1E330000\nW 1A38 00000000\n"
                                      "W 1A04 03800000\nW 1A0C 00000000\nW 1A10 00FF0000\nW 1A30 00000000\n"
                                      "W 1A2C 00020000\nW 1A34 7F620000\nW 1B00 E7400000\nW 1A08 02040000\n"
                                      "W 0A14 08000000\nW 0320 00000000\nW 0324 00000001\nW 032C 00000000\n"
                                      "W 0330 00000000\nW 0330 10000000\nW 1148 00000000\nW 10A4 00000000\n"
                                      "W 10A8 00000300\nW 1110 00000000\nW 1118 0000FF58\nW 1140 00000000\n"
                                      "W 1120 00000000\nW 1124 00000000\nW 1128 00000000\nW 112C 00000000\n"
                                      "W 1130 00000000\nW 1134 00000000\nW 1138 00000000\nW 113C 00000000\n"
                                      "W 10AC 00000000\nW 10D4 00000000\nW 10C8 00000000\nW 10BC 00001FF0\n"
                                      "W 10E0 00000000\nW 10E4 00000000\nW 4000 000C0000\nW 4008 10800000\n"
                                      "W 400C 06000000\nW 4010 80000000\nW 4020 000C0000\nW 4028 14800000\n"
                                      "W 4024 80800000\nW 402C 06000000\nW 4030 80000000\nW 4204 000003C6\n"
                                      "W 423C 00000001\nW 4228 00000080\nW 4220 00000050\nW 4230 00000080\n"
                                      "W 4240 000000A8\nW 423C 00000002\nW 4228 00000080\nW 4220 00000050\n"
                                      "W 4230 00000080\nW 4240 000000A8\nW 423C 00000003\nW 4228 00000080\n"
                                      "W 4220 00000050\nW 4230 00000080\nW 4240 000000A8\nW 423C 00000004\n"
                                      "W 4228 00000080\nW 4220 00000050\nW 4230 00000080\nW 4240 000000A8\n"
                                      "W 8020 00000000\nW 8060 00000003\nW 8068 0000000F\nW 806C 00000000\n"
                                      "W 8078 00000000\nW 8074 00000000\nW 807C 00000000\nW 8680 00000400\n"
                                      "W 86A4 00000400\nW 80D0 00000000\nW 80E0 FF800080\nW 80D4 00000000\n"
                                      "W 80E4 FF800080\n";

// The parts a Brisa board composes, with the averager setup's firmware
// memory answered by the board's firmware model as the board installs it,
// and a one-module averager instrument.
class BrisaNewSetupTest : public BrisaRig, public BrisaAveragerInstrument
{
protected:
    BrisaNewSetupTest()
    {
        AddMemory();
        EXPECT_EQ(Create(Version(3, 2, 0)).GetCode(), VI_SUCCESS);
        TRcAveragerSetupBrisa::SetFirmwareMemoryHook(
            [this](const TRcBoard&, const TRcDescBoardA::AcqMode& mode) {
                memoryModes.push_back(mode);
                return static_cast<uint64_t>(firmware.GetInternalMemorySizeInSamples(mode, desc));
            });
        CreateSetup();
        setupList.SetAttrLong(0, "mode", TRcAveragerCntrlBrisa::ModeAverager, false);
        setup->GetSetupOfAveragerBrisa()->SetNbrWaveforms(16);
        setup->GetSetupOfAveragerBrisa()->SetMemSegments(4);
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyNow;
        EXPECT_EQ(setup->Update(false, false, false, apply).GetCode() & 0x80000000, 0);
    }
    ~BrisaNewSetupTest() override { TRcAveragerSetupBrisa::SetFirmwareMemoryHook(nullptr); }

    // The board's preparation for a new setup: timebase, TOR166, mezzanine,
    // firmware model and averager, in this order, into one list.
    TRcTimebaseCntrlA::RequiredOperation Prepare(HW_ListExec& list)
    {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        timebase.ConfigureForNewSetup(&list, *setup, conf, nullptr, &required);
        EXPECT_LT(tor.ConfFull(list, *setup, conf).GetSeverity(), 2);
        EXPECT_LT(mezzanine.ConfFull(list, *setup, conf).GetSeverity(), 2);
        EXPECT_EQ(firmware.ConfigureForNewSetup(list, conf).GetCode(), VI_SUCCESS);
        EXPECT_EQ(averager.ConfigureForNewSetup(list, *setup, conf, nullptr).Get() & 0x80000000u, 0u);
        return required;
    }
    std::string TraceOf(HW_ListExec& list)
    {
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        std::ostringstream text;
        for (const std::string& line : device.TakeTrace()) {
            if (line.rfind("sleep", 0) != 0) {
                text << line << '\n';
            }
        }
        return text.str();
    }

    TestIniFile ini;
    TRcCalTimers timers{attributes};
    TRcCalDescBrisa calDesc{1};
    TRcTimebaseCntrlBrisa timebase{parts, calParts, timers, calDesc, attributes, desc, &device.GetControl(),
                                   ini};
    TRcTOR166 tor{parts, attributes, ini, desc, desc, &device.GetControl(), nullptr, &firmware, 0, 4};
    TRcMezzR3659E_41668 mezzanine{attributes,           nullptr, parts, calParts, timers, calDesc, desc, desc,
                                  &device.GetControl(), 0,       0,     1,        -1};
    TRcAveragerCntrlBrisa averager{&device.GetControl(), &firmware};
    std::vector<TRcDescBoardA::AcqMode> memoryModes;
};

// The averager setup asks the board's firmware model for its memory, in
// the acquisition mode the setup holds.
TEST_F(BrisaNewSetupTest, TheAveragerAsksTheFirmwareModelForItsMemory)
{
    EXPECT_GT(firmware.GetInternalMemorySizeInSamples(TRcDescBoardA::AcqAverager, desc), 0);
    EXPECT_NE(std::find(memoryModes.begin(), memoryModes.end(), TRcDescBoardA::AcqAverager),
              memoryModes.end());
}

TEST_F(BrisaNewSetupTest, ANewSetupCodedAndExecutedGivesTheGoldenTrace)
{
    HW_ListExec list("FullSetup");
    EXPECT_EQ(Prepare(list), 2);
    EXPECT_EQ(TraceOf(list), NewSetupTrace);

    TRcFamilyQuad::Register();
    TestIniFile simIni;
    const std::unique_ptr<DDrDeviceSim> simulated = DDrDeviceSim::NewSimBoard(
        DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663),
        DDrSimOptions(), simIni);
    ASSERT_NE(simulated, nullptr);
    ASSERT_EQ(simulated->Open().GetCode(), VI_SUCCESS);
    EXPECT_EQ(list.Execute(*simulated).GetCode(), VI_SUCCESS);
    EXPECT_EQ(simulated->Close().GetCode(), VI_SUCCESS);

    HW_ListExec again("FullSetup");
    EXPECT_EQ(Prepare(again), 1) << "the clock runs on";
}

} // namespace brisa_new_setup_test

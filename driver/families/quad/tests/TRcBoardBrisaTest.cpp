#include "DDrDevicePcie.h"
#include "TRcBoardBrisa.h"
#include "TRcBoardConfA.h"
#include "TRcDescBrisa.h"
#include "TRcInstrSetup.h"
#include "TestBrisaBoardRig.h"
#include "TestCleanWithoutMemory.h"
#include "TestMorvnCalibration.h"
#include "MvStatusCodes.h"
#include "DDrLogicDevId.h"
#include "FailingAllocations.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvDrvD1Service.h"
#include "TRcAcqSetup.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVSetup.h"
#include "TRcMezzR3659E_41668.h"
#include "TRcADCQuad_EV8AQ160.h"
#include "TRcMezzanineA.h"
#include "TRcReadDataTimer.h"
#include "TRcTOR166.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlBrisa.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace brisa_board_test {

using Image = TestBrisaBoardRig::Image;

// A board made, initialised and loaded once, its writes taken.
class BrisaBoardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_LT(rig.opened.GetSeverity(), 2);
        ASSERT_LT(rig.created.GetSeverity(), 2) << std::hex << rig.created.GetCode();
        ASSERT_LT(rig.Init().GetSeverity(), 2);
        rig.logic.TakeWrites();
    }
    // The after-load type of a full load, which must succeed.
    int32_t Load()
    {
        TRcBoard::AfterLoadType after = TRcBoard::AfterLoadNothing;
        EXPECT_LT(rig.LoadFull(&after).GetSeverity(), 2);
        return after;
    }
    TRcBoardBrisa& Board() { return *rig.board; }

    TestBrisaBoardRig rig;
};

TEST_F(BrisaBoardTest, CreationBuildsEveryPartAndLeavesDmaOn)
{
    TRcBoardBrisa& board = Board();
    EXPECT_NE(board.GetTimebaseBrisa(), nullptr);
    EXPECT_NE(board.GetTor(), nullptr);
    EXPECT_NE(board.GetFirmware(), nullptr);
    EXPECT_NE(board.GetMezzanine(0), nullptr);
    EXPECT_EQ(board.GetMezzanine(1), nullptr);
    EXPECT_NE(board.GetBoardReadP(nullptr), nullptr);
    EXPECT_NE(board.GetMeasures(), nullptr);
    EXPECT_NE(board.GetCalibrator(), nullptr);
    EXPECT_NE(board.GetSystemMonitor(), nullptr);
    EXPECT_NE(board.GetChannelCntrl(0), nullptr);
    EXPECT_NE(board.GetChannelCntrl(1), nullptr);
    EXPECT_EQ(board.GetChannelCntrl(2), nullptr);
    EXPECT_EQ(board.GetChannelCntrl(-1), nullptr);
    EXPECT_EQ(board.GetZKBusType(), 0);
    EXPECT_EQ(board.GetMaxNbrZkbusModules(), 1);
    EXPECT_FALSE(board.IsZKBUSCompatibleWith(&board));
    EXPECT_EQ(board.ReadSparSvValue(0), -1);
    EXPECT_EQ(board.GetCalTimeEstimateFactor(), 1.0);
    EXPECT_EQ(board.WriteLookUpTable(0, 0.0, 0, 0, nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    // The device writes every DMA chunk's word count where the firmware
    // reads it.
    EXPECT_EQ(board.GetFirmware()->GetRegP(TRcFpgaFirmwareBrisa::IndSize)->GetAddress(),
              static_cast<int32_t>(DDrDevice::DMALengthRegister));
    DDrDevice::DMALimitType limit = DDrDevice::DMANever;
    DDrDevice::DMATransferSize size = -1;
    rig.device->GetDMAPermission(&limit, &size);
    EXPECT_EQ(limit, DDrDevice::DMAAlways);
    EXPECT_EQ(size, 0);
    board.SetDMAPermission(true);
    rig.device->GetDMAPermission(&limit, &size);
    EXPECT_EQ(limit, DDrDevice::DMANever);
    EXPECT_EQ(size, 1);
}

TEST(BrisaBoardCreationTest, AHiddenBoardHasNoCalibrationAndRefusesTheCalibrationServices)
{
    TestBrisaBoardRig rig({}, 1);
    ASSERT_LT(rig.created.GetSeverity(), 2);
    TRcBoardBrisa& board = *rig.board;
    EXPECT_EQ(board.GetMeasures(), nullptr);
    EXPECT_EQ(board.GetCalibrator(), nullptr);
    board.SetInstrP(nullptr);
    bool calibrated = true;
    const TRcCalFlags flags(0, 0, 0, nullptr);
    EXPECT_EQ(board.Calibrate_Child(flags, rig.conf.get(), calibrated).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(calibrated);
    const TRcChanDesc& channel = *board.GetDigChanDesc(0);
    int32_t out = 0;
    double value = 0.0;
    EXPECT_EQ(board
                  .TestCalParam(channel, 5, MvFixedFS{}, 0.0, MvBandWidthLimit{}, 0, 1, 1, 0, 2.5e-10, 0, 0,
                                &out, &value)
                  .GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    double x = 0.0;
    double y = 0.0;
    EXPECT_EQ(
        board.TestCalCurve(channel, 0, 0, 0.0, 0, 0, 1, 1, 0, 2.5e-10, 0, 0, 0, 0.0, 0.0, &x, &y).GetCode(),
        MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(board.CalibrateMini().GetCode(), VI_SUCCESS);
}

// More digitizer channels than the mezzanine's two channel controls would
// reach the others through null: the board refuses the descriptor before it
// makes any part, as the other families' boards do.
TEST(BrisaBoardCreationTest, ChannelsBeyondTheMezzanineAreRefusedBeforeAnyPart)
{
    struct Case
    {
        uint32_t channels;
        bool refused;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, true}, Case{8, true}}) {
        TestBrisaBoardRig rig([&](Image& image) { TestBrisaBoardRig::SetNbrDigChannels(image, c.channels); });
        ASSERT_EQ(rig.Desc().GetNbrOfDigChannels(), static_cast<int32_t>(c.channels));
        if (c.refused) {
            EXPECT_EQ(rig.created.GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE) << c.channels;
            EXPECT_EQ(rig.board->GetTor(), nullptr);
            EXPECT_EQ(rig.board->GetSupportCntrl(), nullptr);
            EXPECT_EQ(rig.board->GetMezzanine(0), nullptr);
            EXPECT_EQ(rig.board->GetChannelCntrl(3), nullptr);
        } else {
            EXPECT_LT(rig.created.GetSeverity(), 2) << c.channels;
            EXPECT_LT(rig.Init().GetSeverity(), 2) << c.channels;
        }
    }
}

// A timebase type other than 11 gives no timebase control: what would drive
// it answers MORVANE_ERROR_NOT_SUPPORTED and writes nothing; the board's
// own guards (initialisation, reset, power) skip the clock.
TEST(BrisaBoardCreationTest, WithoutTheBrisaTimebaseNothingDrivesTheClock)
{
    for (const uint32_t type : {1u, 3u, 12u}) {
        TestBrisaBoardRig rig([&](Image& image) { TestBrisaBoardRig::SetTimebaseType(image, type); });
        ASSERT_LT(rig.created.GetSeverity(), 2) << type;
        TRcBoardBrisa& board = *rig.board;
        EXPECT_EQ(board.GetTimebaseCntrl(), nullptr);
        EXPECT_LT(rig.Init().GetSeverity(), 2);
        EXPECT_LT(board.Reset(*rig.setup, 0).GetSeverity(), 2);
        EXPECT_LT(board.PowerDevice(false).GetSeverity(), 2);
        rig.logic.TakeWrites();
        bool running = true;
        bool pre = true;
        bool post = true;
        EXPECT_EQ(board.AcqRunning(&running).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.ReadState(running, pre, post).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.AcqStop().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.LoadFullStart().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.LoadPartialAndStart(rig.setup->GetAcqSetup()).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.LoadFreeBank(*rig.setup).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        bool ready = false;
        EXPECT_EQ(board.AcqSARDataReady(rig.setup->GetAcqSetup(), &ready).GetCode(),
                  MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.AcqForceTrigger(rig.setup->GetAcqSetup(), 1, 0, 0).GetCode(),
                  MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(rig.LoadFull().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.AdjustTorAdcCapture("TOR0").GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        std::array<MvTOR166CaptureMarginInfo, 16> margins{};
        EXPECT_EQ(board.TestAdcCaptureWindow("TOR0", nullptr, margins.data()).GetCode(),
                  MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_TRUE(rig.logic.TakeWrites().empty()) << type;
        EXPECT_EQ(board.GetTDCTimePerBin(2e9), 0.0);
        EXPECT_EQ(board.CalibrateMini().GetCode(), VI_SUCCESS);
    }
}

// The memory reset divides the samples per channel by the converters per
// channel, which the EEPROM may hold as 0.
TEST(BrisaBoardCreationTest, AMemoryResetCountsAtLeastOneConverterPerChannel)
{
    for (const uint32_t adcs : {0u, 1u, 2u}) {
        TestBrisaBoardRig rig([&](Image& image) { TestBrisaBoardRig::SetAdcsPerChannel(image, adcs); });
        ASSERT_LT(rig.created.GetSeverity(), 2) << adcs;
        ASSERT_EQ(rig.Desc().GetNbrOfADCsPerChannel(), static_cast<int32_t>(adcs));
        EXPECT_LT(rig.board->ResetMemory(*rig.setup).GetSeverity(), 2) << adcs;
    }
}

// The timebase remembers the FEN863 words when it codes them: the first load
// restarts the clock and adjusts the capture, an identical one does not;
// after a reset or a capture-window test the next load restarts it again.
TEST_F(BrisaBoardTest, TheCaptureIsAdjustedWhenTheClockRestarts)
{
    EXPECT_EQ(Load(), TRcBoard::AfterLoadCaptureAdjusted);
    const std::vector<std::string> first = rig.logic.TakeWrites();
    EXPECT_EQ(Load(), TRcBoard::AfterLoadStart);
    const std::vector<std::string> second = rig.logic.TakeWrites();
    EXPECT_LT(second.size(), first.size());

    EXPECT_LT(Board().Reset(*rig.setup, 0).GetSeverity(), 2);
    rig.logic.TakeWrites();
    EXPECT_EQ(Load(), TRcBoard::AfterLoadCaptureAdjusted);
    EXPECT_EQ(rig.logic.TakeWrites(), first);

    std::array<MvTOR166CaptureMarginInfo, 16> margins{};
    EXPECT_LT(Board().TestAdcCaptureWindow("TOR0", nullptr, margins.data()).GetSeverity(), 2);
    rig.logic.TakeWrites();
    EXPECT_EQ(Load(), TRcBoard::AfterLoadCaptureAdjusted);
    EXPECT_EQ(rig.logic.TakeWrites(), first);
    EXPECT_EQ(Load(), TRcBoard::AfterLoadStart);
    EXPECT_EQ(rig.logic.TakeWrites(), second);
}

// A capture-window test, a capture adjustment and a calibration reset the
// converters' clocks, and a load after a reset restarts them. Any of them cut
// short by an exception (out of memory), whichever allocation fails, leaves
// the next load of the same setup to restart the clock and adjust the
// capture, as a failed one does: skipped, the ports would capture off their
// points from then on.
TEST_F(BrisaBoardTest, AClockResetThatRunsOutOfMemoryHasTheNextLoadAdjustTheCapture)
{
    struct Case
    {
        const char* what;
        std::function<void()> before;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"capture-window test", [] {},
         [this] {
             std::array<MvTOR166CaptureMarginInfo, 16> margins{};
             Board().TestAdcCaptureWindow("TOR0", nullptr, margins.data());
         }},
        {"load after a reset", [this] { ASSERT_LT(Board().Reset(*rig.setup, 0).GetSeverity(), 2); },
         [this] { rig.LoadFull(); }},
        {"capture adjustment", [] {}, [this] { Board().AdjustTorAdcCapture("TOR0"); }},
        {"calibration", [] {},
         [this] {
             bool calibrated = false;
             Board().Calibrate_Child(TRcCalFlags(0, 0, 0, nullptr), rig.conf.get(), calibrated);
         }},
    };
    for (const Case& c : cases) {
        Load();
        ASSERT_EQ(Load(), TRcBoard::AfterLoadStart) << c.what;
        long runs = 0;
        // The failures spread over the whole call.
        for (long number = 1;; number += 1 + number / 4) {
            c.before();
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    c.call();
                } catch (const std::bad_alloc&) {
                }
            }
            if (!failing_allocations::failed) {
                break;
            }
            ++runs;
            EXPECT_EQ(Load(), TRcBoard::AfterLoadCaptureAdjusted) << c.what << ", allocation " << number;
        }
        EXPECT_GT(runs, 10) << c.what;
    }
}

// The LED colour is set on its own, outside the setups: a reset the driver
// makes by itself (a stop that timed out, a calibration that timed out)
// initialises the board again and must leave the colour shown, and so must
// the loads after it, which keep the colour they find.
TEST_F(BrisaBoardTest, AResetKeepsTheLedColourShown)
{
    constexpr uint32_t LedBits = 0x00180000;
    constexpr uint32_t InitWord = 0x42020000;
    const auto lastControl4 = [this](const char* what) {
        std::string last;
        for (const std::string& line : rig.logic.TakeWrites()) {
            if (line.rfind("W 030C ", 0) == 0) {
                last = line;
            }
        }
        EXPECT_FALSE(last.empty()) << what;
        return last.empty() ? 0u : static_cast<uint32_t>(std::stoul(last.substr(7), nullptr, 16));
    };
    struct Case
    {
        int32_t colour;
        uint32_t bits;
    };
    // Each LED bit goes on and off again.
    const Case cases[] = {{3, 0x00180000}, {1, 0x00080000}, {2, 0x00100000}, {0, 0}, {1, 0x00080000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        ASSERT_LT(Board().SetLEDColor(c.colour).GetSeverity(), 2);
        EXPECT_EQ(lastControl4("colour") & LedBits, c.bits);
        ASSERT_LT(Board().Reset(*rig.setup, 0).GetSeverity(), 2);
        EXPECT_EQ(lastControl4("reset"), InitWord | c.bits);
        Load();
        EXPECT_EQ(lastControl4("load") & LedBits, c.bits);
    }
}

// A full load whose capture adjustment fails must not let the next load of
// the same setup skip the clock restart.
TEST_F(BrisaBoardTest, AFailedFullLoadForgetsTheClockWords)
{
    rig.logic.adcCalStuck = true;
    TRcBoard::AfterLoadType after = TRcBoard::AfterLoadNothing;
    EXPECT_EQ(rig.LoadFull(&after).GetCode(), MORVANE_ERROR_TOR_ADC_ADJUSTMENT);
    EXPECT_EQ(after, TRcBoard::AfterLoadCaptureAdjusted);
    rig.logic.adcCalStuck = false;
    EXPECT_EQ(Load(), TRcBoard::AfterLoadCaptureAdjusted);
    EXPECT_EQ(Load(), TRcBoard::AfterLoadStart);
}

// A capture adjustment or capture-window test that runs out of memory,
// whichever of its allocations fails, takes the converter's test signal off
// as one that ends does: left on, every later acquisition would acquire the
// converter's ramp in place of the inputs. The register's value is what
// the board wrote or, when the list that writes it is what ran out, what
// the next write of the register builds on.
TEST_F(BrisaBoardTest, APortCalibrationThatRunsOutOfMemoryTakesTheTestSignalOff)
{
    constexpr uint32_t TestEnable = 1u << 12;
    auto* mezzanine = dynamic_cast<TRcMezzR3659E_41668*>(Board().GetMezzanine(0));
    ASSERT_NE(mezzanine, nullptr);
    const HW_RegisterA& control = mezzanine->GetAdc().GetChipRegister(TRcADCQuad_EV8AQ160::Control);
    struct Case
    {
        const char* what;
        std::function<void()> calibrate;
    };
    const Case cases[] = {
        {"adjustment", [&] { Board().AdjustTorAdcCapture("TOR0"); }},
        {"window test",
         [&] {
             std::array<MvTOR166CaptureMarginInfo, 16> margins{};
             Board().TestAdcCaptureWindow("TOR0", nullptr, margins.data());
         }},
    };
    for (const Case& c : cases) {
        const long failures = failing_allocations::EachAllocationFailing(c.calibrate, [&](long number) {
            EXPECT_EQ(control.RequestedVal() & TestEnable, 0u) << c.what << ", allocation " << number;
        });
        EXPECT_GT(failures, 10) << c.what;
    }
}

TEST_F(BrisaBoardTest, PowerOffIsTheSameWhateverTheFlag)
{
    EXPECT_LT(Board().PowerDevice(false).GetSeverity(), 2);
    const std::vector<std::string> off = rig.logic.TakeWrites();
    EXPECT_FALSE(off.empty());
    EXPECT_LT(Board().PowerDevice(true).GetSeverity(), 2);
    EXPECT_EQ(rig.logic.TakeWrites(), off);
}

// A clean while every allocation fails, as a creation that ran out of
// memory cleans its board, gives the parts back although the power-down
// finds no memory for its list: the parts kept their attributes in the
// instrument's list, which goes before the board, and their destruction
// later reached into the freed list.
TEST_F(BrisaBoardTest, ACleanThatFindsNoMemoryToPowerDownGivesThePartsBack)
{
    ASSERT_NE(Board().GetTor(), nullptr);
    // The setup and the configuration reach into the board's parts.
    rig.setup.reset();
    rig.conf.reset();
    const std::optional<DDrStatus> cleaned = TestCleanWithoutMemory(Board());
    EXPECT_TRUE(failing_allocations::failed);
    ASSERT_TRUE(cleaned.has_value());
    EXPECT_EQ(cleaned->GetCode(), MORVANE_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(Board().GetStatus(), DDrBoard::NotCreated);
    EXPECT_EQ(Board().GetTor(), nullptr);
    EXPECT_EQ(Board().GetTimebaseBrisa(), nullptr);
    EXPECT_EQ(Board().GetMezzanine(0), nullptr);
    EXPECT_EQ(Board().GetFirmware(), nullptr);
}

TEST_F(BrisaBoardTest, AResetOfTypeTwoTouchesNothing)
{
    EXPECT_EQ(Board().Reset(*rig.setup, 2).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.logic.TakeWrites().empty());
}

TEST_F(BrisaBoardTest, TemperatureSourcesOfEmptySlotsAndUnservedOnesAnswerMinusOne)
{
    for (const int32_t source : {3, 4, 5, 6, 7, 8, 9}) {
        EXPECT_EQ(Board().GetTemperature(source), -1) << source;
    }
    double adc = 0.0;
    Board().GetMezzanine(0)->GetAdcTemperature(0, adc);
    EXPECT_EQ(Board().GetTemperature(2), static_cast<int32_t>(std::lround(adc)));
}

// The TOR names: only block 0 reaches the TOR166.
TEST_F(BrisaBoardTest, TorNamesOfAnotherBlockOrOtherDevicesAreRefused)
{
    for (const char* name : {"TOR1", "BLOCK1DEV1", "", "XYZ"}) {
        EXPECT_EQ(Board().AdjustTorAdcCapture(name).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID) << name;
        std::array<MvTOR166CaptureMarginInfo, 16> margins{};
        EXPECT_EQ(Board().TestAdcCaptureWindow(name, nullptr, margins.data()).GetCode(),
                  MORVANE_ERROR_PARAM_STRING_INVALID)
            << name;
    }
    EXPECT_EQ(Board().AdjustTorAdcCapture(nullptr).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    DDrLogicDevId tor1;
    ASSERT_LT(tor1.ExtractDeviceType("TOR1").GetSeverity(), 2);
    int32_t word = 0;
    EXPECT_EQ(Board().LogicDeviceIO(tor1, 0, 1, &word, 0, 0, true).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_LT(Board().AdjustTorAdcCapture("TOR0").GetSeverity(), 2);
    // Block 0 is the TOR166's service access, zones and all.
    DDrLogicDevId tor0;
    ASSERT_LT(tor0.ExtractDeviceType("TOR0").GetSeverity(), 2);
    EXPECT_EQ(Board().LogicDeviceIO(tor0, 0, 1, &word, 0, 2, true).GetCode(), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(Board().LogicDeviceIO(tor0, 0, 1, nullptr, 0, 0, true).GetCode(), VI_ERROR_PARAMETER5);
}

// Freeing a bank hands the next bank's segments to the reads, which take
// them from segment 0 again: their time stamps count the wraps seen so far,
// as the previous bank's last segment did, and not one fewer.
TEST_F(BrisaBoardTest, TheNextBanksSegmentsCountTheWrapsSeenBefore)
{
    Load();
    TRcTOR166& tor = *Board().GetTor();
    TRcInstrStateMachine machine;
    machine.AcqStart();
    TOR166Descriptor descriptor;
    // The upper 32 bits of the 64-bit tick count a segment's stamp stands for.
    const auto upperTicks = [&](int32_t segment, uint32_t stampHigh) {
        descriptor.words[1] = 0;
        descriptor.words[2] = stampHigh;
        int32_t low = 0;
        int32_t high = 0;
        tor.ExtractTriggerPnt(&descriptor, machine, 1, segment, nullptr, nullptr, &low, &high);
        const uint64_t stamp =
            static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low);
        return stamp / static_cast<uint64_t>(tor.GetTStampPeriodPs()) >> 32;
    };
    ASSERT_GT(tor.GetTStampPeriodPs(), 0);
    // The stamps wrap between segments 1 and 2 of the first bank.
    const std::array<uint32_t, 4> first = {0xFFFE, 0xFFFF, 0x0000, 0x0001};
    for (int32_t segment = 0; segment < 4; ++segment) {
        upperTicks(segment, first[static_cast<size_t>(segment)]);
    }
    ASSERT_EQ(tor.GetTsWrapCount(), 1);
    ASSERT_LT(Board().LoadFreeBank(*rig.setup).GetSeverity(), 2);
    for (int32_t segment = 0; segment < 4; ++segment) {
        const uint32_t stampHigh = 0x0002u + static_cast<uint32_t>(segment);
        EXPECT_EQ(upperTicks(segment, stampHigh), 0x10000u + stampHigh) << "segment " << segment;
    }
    EXPECT_EQ(tor.GetTsWrapCount(), 1);
}

// A path that feeds one channel lets only that channel be read: the other
// is refused before the TOR166 or the firmware is touched.
TEST_F(BrisaBoardTest, APathOfOneChannelRefusesToReadTheOther)
{
    struct Case
    {
        int32_t usedMask;
        MvPath path;
        int32_t refused;
        int32_t served;
    };
    const Case cases[] = {{1, 1, 0, 1}, {2, 2, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TRcLUVSetup& luv = rig.setup->GetLUVSetup();
        luv.SetChannelCombination(2, c.usedMask);
        luv.Update();
        ASSERT_EQ(luv.GetPath(), c.path);
        Load();
        ASSERT_EQ(Board().GetCurrentPath(), c.path);
        rig.logic.TakeWrites();
        alignas(8) std::array<int8_t, 64> buffer{};
        int8_t* first = nullptr;
        const TRcChanDesc& refused = *Board().GetDigChanDesc(c.refused);
        ASSERT_EQ(refused.GetIntChanNbr(), c.refused);
        const uint32_t reads = rig.logic.GetReads();
        EXPECT_EQ(Board()
                      .ReadArray(MvReadType{}, 0, refused, TRcChanConf{}, 0, 0, 16, 8, buffer.data(), 0,
                                 &first, nullptr)
                      .GetCode(),
                  MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL);
        EXPECT_EQ(rig.logic.GetReads(), reads);
        EXPECT_TRUE(rig.logic.TakeWrites().empty());
        EXPECT_EQ(first, nullptr);
        EXPECT_LT(Board()
                      .ReadArray(MvReadType{}, 0, *Board().GetDigChanDesc(c.served), TRcChanConf{}, 0, 0, 16,
                                 8, buffer.data(), 0, &first, nullptr)
                      .GetSeverity(),
                  2);
    }
}

TEST_F(BrisaBoardTest, TheHistogramIsReadOnlyWhole)
{
    std::vector<int8_t> data(TRcBoardBrisa::HistogramBytes + 1);
    const uint32_t reads = rig.logic.GetReads();
    for (const uint32_t bytes : {0u, 16383u, 16385u}) {
        EXPECT_EQ(Board().ReadTDCHistogramHardware(data.data(), bytes).GetCode(), VI_ERROR_PARAMETER4)
            << bytes;
    }
    EXPECT_EQ(rig.logic.GetReads(), reads);
    EXPECT_TRUE(rig.logic.TakeWrites().empty());
}

TEST_F(BrisaBoardTest, CalibrationTypesThatCalibrateNothing)
{
    struct Case
    {
        int32_t type;
        ViStatus code;
    };
    for (const Case c : {Case{3, MORVANE_ERROR_NOT_SUPPORTED}, Case{7, MORVANE_ERROR_NOT_SUPPORTED},
                         Case{8, VI_SUCCESS}, Case{-1, VI_SUCCESS}}) {
        bool calibrated = true;
        const TRcCalFlags flags(c.type, 0, 0, nullptr);
        EXPECT_EQ(Board().Calibrate_Child(flags, rig.conf.get(), calibrated).GetCode(), c.code) << c.type;
        EXPECT_FALSE(calibrated) << c.type;
    }
    // Nothing was calibrated: the clock runs on.
    EXPECT_EQ(Load(), TRcBoard::AfterLoadCaptureAdjusted);
    EXPECT_EQ(Load(), TRcBoard::AfterLoadStart);
}

// A calibration cancelled before it starts touches nothing, the caller's
// flag included.
TEST_F(BrisaBoardTest, ACancelledCalibrationDoesNothing)
{
    rig.progress.Start();
    rig.progress.Cancel();
    for (const int32_t type : {0, 4, 5}) {
        bool calibrated = true;
        EXPECT_EQ(
            Board().Calibrate_Child(TRcCalFlags(type, 0, 0, nullptr), rig.conf.get(), calibrated).GetCode(),
            MORVANE_ERROR_OPERATION_CANCELLED)
            << type;
        EXPECT_TRUE(calibrated) << type;
    }
    rig.progress.End();
    EXPECT_TRUE(rig.logic.TakeWrites().empty());
}

TEST_F(BrisaBoardTest, TheSramTestOfTheFirmware)
{
    uint32_t position = 0;
    uint32_t value = 0;
    EXPECT_EQ(Board().TestSRAM("BLOCK1DEV1", 0, 0x5A5A5A5A, &position, &value).GetCode(), VI_SUCCESS);
    rig.logic.sramFails = true;
    rig.logic.sramErrorPosition = 12;
    rig.logic.sramErrorValue = 0xBEEF;
    EXPECT_EQ(Board().TestSRAM("BLOCK1DEV1", 1, 0x5A5A5A5A, &position, &value).GetCode(),
              MORVANE_ERROR_SELFCHECK_MEMORY);
    EXPECT_EQ(position, 12u);
    EXPECT_EQ(value, 0xBEEFu);
    for (const char* name : {"TOR0", "BLOCK9DEV1", "BLOCK1DEV9", "", "EEPROM1DEV1"}) {
        EXPECT_EQ(Board().TestSRAM(name, 0, 0, &position, &value).GetCode(),
                  MORVANE_ERROR_PARAM_STRING_INVALID)
            << name;
    }
}

TEST_F(BrisaBoardTest, TheDdrTestNeedsTheFirstTor)
{
    int32_t a = 0;
    int32_t b = 0;
    for (const char* name : {"TOR1", "TOR", "BLOCK1DEV1", ""}) {
        EXPECT_EQ(Board().TestDDrMemory(name, 0, 0, 0, &a, &b).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID)
            << name;
    }
    EXPECT_LT(Board().TestDDrMemory("TOR0", 0, 0, 0, &a, &b).GetSeverity(), 2);
}

TEST(BrisaBoardCreationTest, WithoutMemoryTheDdrTestIsNotSupported)
{
    TestBrisaBoardRig rig({}, 0, false);
    ASSERT_LT(rig.created.GetSeverity(), 2);
    int32_t a = 0;
    int32_t b = 0;
    EXPECT_EQ(rig.board->TestDDrMemory("TOR0", 0, 0, 0, &a, &b).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(rig.board->HasDdrController());
}

TEST_F(BrisaBoardTest, ASequenceBufferMustBe64BitAligned)
{
    alignas(8) std::array<uint32_t, 8> words{};
    TRcReadDataTimer timer;
    const uint32_t reads = rig.logic.GetReads();
    EXPECT_EQ(Board()
                  .ReadSequence(MvReadType{}, 0, *Board().GetDigChanDesc(0), 0, 4,
                                reinterpret_cast<int8_t*>(words.data()) + 4, timer)
                  .GetCode(),
              MORVANE_ERROR_BUFFER_NOT_64BITS_ALIGNED);
    EXPECT_EQ(rig.logic.GetReads(), reads);
}

} // namespace brisa_board_test

namespace brisa_board_test {

// The words of a new setup in the board's order: support, timebase (with
// the clock stopped and started again for new FEN863 words), trigger, the
// three control I/O, TOR166, mezzanine, firmware model and averager.
constexpr const char* FullSetupTrace = "W 0A18 80000000\nW 0300 00400000\nW 030C 42020000\nW 1A00 1E330000\n"
                                       "W 1A38 06930000\nW 1A04 23800000\nW 1A0C 00000000\nW 1A10 00FF0000\n"
                                       "W 1A30 00000000\nW 1A2C 00020000\nW 1A34 7F620000\nW 1B00 E7400000\n"
                                       "W 1A08 02040000\nW 0A14 08000000\nW 0320 00000000\nW 0324 00000001\n"
                                       "W 032C 00000000\nW 0330 00000000\nW 0330 10000000\nW 0A00 00020000\n"
                                       "W 0A10 08000000\nW 0A08 00000000\nW 0A70 00000000\nW 0A74 00000000\n"
                                       "W 0A78 00000000\nW 1148 00000000\nW 10A4 00000010\nW 10A8 00000B01\n"
                                       "W 1110 1A900000\nW 1118 268CFF58\nW 1140 00000002\nW 1120 00000000\n"
                                       "W 1124 00000000\nW 1128 00000000\nW 112C 00000000\nW 1130 00000000\n"
                                       "W 1134 00000000\nW 1138 00000000\nW 113C 00000000\nW 10AC 00000000\n"
                                       "W 10D4 00000000\nW 10C8 0000013C\nW 10BC 0000FFE0\nW 10E0 00000003\n"
                                       "W 10E4 00000139\nW 4000 00040000\nW 4008 10800000\nW 400C 16000000\n"
                                       "W 4010 80000000\nW 4020 00040000\nW 4028 14800000\nW 4024 80800000\n"
                                       "W 402C 16000000\nW 4030 80000000\nW 4204 000003C6\nW 423C 00000001\n"
                                       "W 4228 00000080\nW 4220 00000050\nW 4230 00000080\nW 4240 000000A8\n"
                                       "W 423C 00000002\nW 4228 00000080\nW 4220 00000050\nW 4230 00000080\n"
                                       "W 4240 000000A8\nW 423C 00000003\nW 4228 00000080\nW 4220 00000050\n"
                                       "W 4230 00000080\nW 4240 000000A8\nW 423C 00000004\nW 4228 00000080\n"
                                       "W 4220 00000050\nW 4230 00000080\nW 4240 000000A8\nW 8020 000F0001\n"
                                       "W 8680 00000800\nW 86A4 00000800\nW 8060 00000000\n";

// The same setup again: the clock runs on.
std::string SameSetupTrace()
{
    std::string trace = FullSetupTrace;
    const std::string stop = "W 0330 00000000\n";
    trace.replace(trace.find(stop), stop.size(), "W 0330 10000000\n");
    return trace;
}

TEST_F(BrisaBoardTest, TheFullSetupListGivesTheGoldenTraces)
{
    const auto prepared = [this](int32_t expectedRequired) {
        HW_ListExec list("FullSetup");
        int32_t required = 0;
        EXPECT_LT(Board().AcqPrepareAll(list, *rig.setup, *rig.conf, nullptr, required).GetSeverity(), 2);
        EXPECT_EQ(required, expectedRequired);
        EXPECT_LT(list.Execute(*rig.device).GetSeverity(), 2);
        std::string trace;
        for (const std::string& line : rig.logic.TakeWrites()) {
            trace += line + "\n";
        }
        return trace;
    };
    EXPECT_EQ(prepared(2), FullSetupTrace);
    EXPECT_EQ(prepared(1), SameSetupTrace());
    EXPECT_LT(Board().Reset(*rig.setup, 0).GetSeverity(), 2);
    rig.logic.TakeWrites();
    EXPECT_EQ(prepared(2), FullSetupTrace);
    std::array<MvTOR166CaptureMarginInfo, 16> margins{};
    EXPECT_LT(Board().TestAdcCaptureWindow("TOR0", nullptr, margins.data()).GetSeverity(), 2);
    rig.logic.TakeWrites();
    EXPECT_EQ(prepared(2), FullSetupTrace);
    EXPECT_EQ(Board().GetCurrentPath(), rig.setup->GetLUVSetup().GetPath());
    EXPECT_EQ(Board().GetCurrentAcqMode(), 0);
}

// The self check reads the PCI Express device and link status; a fatal
// error outranks a link training error.
TEST_F(BrisaBoardTest, SelfCheckCodes)
{
    struct Case
    {
        bool fatal;
        bool training;
        ViStatus code;
    };
    for (const Case c :
         {Case{false, false, VI_SUCCESS}, Case{true, false, MORVANE_ERROR_SELFCHECK_PCIE_DEVICE},
          Case{false, true, MORVANE_ERROR_SELFCHECK_PCIE_LINK},
          Case{true, true, MORVANE_ERROR_SELFCHECK_PCIE_DEVICE}}) {
        rig.logic.SetFatalErrorDetected(c.fatal);
        rig.logic.SetLinkTrainingError(c.training);
        EXPECT_EQ(Board().SelfCheck().GetCode(), c.code) << c.fatal << c.training;
        EXPECT_EQ(rig.Init().GetCode(), c.code) << "the initialisation's self-test";
    }
}

// A version word that cannot be read (all ones) is a hardware failure of the
// initialisation's self-test.
TEST_F(BrisaBoardTest, AnUnreadableCpldVersionFailsTheSelfTest)
{
    ASSERT_NE(rig.Desc().GetInterfaceType(), 0);
    rig.logic.mainControlVersion = 0xFFFFFFFF;
    EXPECT_EQ(rig.Init().GetCode(), MORVANE_ERROR_HW_FAILURE);
    rig.logic.mainControlVersion = 0x00071A00;
    EXPECT_LT(rig.Init().GetSeverity(), 2);
}

// The interrupt status of the wait: the end, the time-out bit, all ones.
TEST_F(BrisaBoardTest, WaitStatusesMapToCodes)
{
    const TRcAcqSetup& acq = rig.setup->GetAcqSetup();
    rig.logic.EndAcquisition();
    EXPECT_EQ(Board().WaitForAcquisitionEnd(acq, 0).GetCode(), VI_SUCCESS);
    rig.logic.acquisitionNeverEnds = true;
    rig.logic.EndAcquisition();
    EXPECT_EQ(Board().WaitForAcquisitionEnd(acq, 0).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
    rig.rig.modules[1]->SetPresent(false);
    EXPECT_EQ(Board().WaitForAcquisitionEnd(acq, 0).GetCode(), MORVANE_ERROR_IO_READ);
    rig.rig.modules[1]->SetPresent(true);
}

// The acquisition modes the main control's function code offers, and the
// DDR controllers its version word counts.
TEST_F(BrisaBoardTest, ModeMaskAndDdrControllersFromTheVersionWord)
{
    struct Case
    {
        uint32_t function;
        int32_t mask;
        bool ddr;
    };
    for (const Case c :
         {Case{20, 0x5, true}, Case{21, 0x5, true}, Case{16, 0x21, false}, Case{17, 0x21, false},
          Case{26, 0x1, false}, Case{0, 0x1, false}, Case{24, 0x1, true}}) {
        rig.logic.mainControlVersion = 0x00070000 | (c.function << 8) | 0xFF;
        EXPECT_EQ(Board().GetAcqModeMask(), c.mask) << c.function;
        EXPECT_EQ(Board().HasDdrController(), c.ddr) << c.function;
    }
}

// A Brisa opened through the C functions keeps the time of its mezzanine's
// last calibration as the other families do, past 2038 too.
using BrisaCalibration = TestMorvnCalibration<TRcBoardBrisa>;

TEST_F(BrisaCalibration, ACalibrationFrom2038OnAgesAsAnyOther)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::R3659E663"));
    ExpectACalibrationFrom2038OnAgesAsAnyOther("PCI::R3659E663");
}

} // namespace brisa_board_test

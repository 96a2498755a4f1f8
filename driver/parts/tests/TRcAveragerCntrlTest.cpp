#include "DDrFpgaFirmwareGeneric.h"
#include "DDrPartList.h"
#include "FailingAllocationsScope.h"
#include "HW_Reg32Bit.h"
#include "InterPolatePeaks.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlPingPong.h"
#include "TRcAveragerCntrlStd.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcCalPartList.h"
#include "TRcChanDesc.h"
#include "TRcReadDataTimer.h"
#include "TRcSupportCntrl.h"
#include "TRcTbSetupDiscrete.h"
#include "TestAveragerBoard.h"
#include "TestDigitizerCntrl.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestTimebaseCntrl.h"
#include "TestTraceDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace averager_cntrl_test {

using Trace = std::vector<std::string>;

// An averager descriptor whose processing FPGAs (block 1, generic designs of
// 256 registers, or of 16 with register configuration 0) a test counts.
class AvgDesc : public TestPartsDesc
{
public:
    explicit AvgDesc(int32_t fpgas, int32_t regConf = 1)
    {
        values.nbrLogDevs = {fpgas, 0, 0, 0};
        values.logDevRegs = {regConf, regConf, regConf, regConf};
    }
    bool GetAvailableMode(AcqMode mode) const override
    {
        return mode == AcqDigitizer || mode == AcqAverager || mode == AcqPingPong;
    }
    AvgVariant GetAvgrVariant() const override { return 0; }
    int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode&) const override { return 1 << 20; }
    int32_t GetDigMuxFactor() const override { return 4; }
    int32_t GetNbrOfADCsPerChannel() const override { return 1; }
};

class FixedTimebase : public TestTimebaseCntrl
{
public:
    using TestTimebaseCntrl::TestTimebaseCntrl;
    int32_t GetFENCtrl(int32_t index) override { return index == 1 ? 0xF1 : -1; }
};

class FixedDigitizer : public TestDigitizerCntrl
{
public:
    using TestDigitizerCntrl::TestDigitizerCntrl;
    int32_t GetTORCtrl(int32_t index) override { return 0x70 + index; }
};

// Processing FPGAs on a device that writes its accesses down, found through
// a stand-in board's support controller, with the averager setup of a
// one-channel instrument.
class AveragerRig : public ::testing::Test
{
protected:
    explicit AveragerRig(int32_t fpgas = 2, int32_t regConf = 1) : desc(fpgas, regConf)
    {
        support = std::make_unique<TRcSupportCntrl>(parts, calParts, list, desc, desc, &device.GetControl(),
                                                    ini, "TST100");
        board.support = support.get();
        board.timebase = &timebase;
        board.digitizer = &digitizer;
        setups.list.SetAttrOption("disableUpdate", 1, nullptr);
        std::vector<TRcChannelSetup*> channels{&setups.AddChannel(chanDesc)};
        avg = std::make_unique<TRcAveragerSetupHQxxx>(setups.list, desc, channels, setups.acq, setups.luv,
                                                      UTlSetupBase::Visibility::Publish);
    }

    void Mode(int32_t mode, int32_t flags = -1)
    {
        setups.list.SetAttrLong(0, "mode", mode, false);
        if (flags >= 0) {
            setups.acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(flags));
        }
        setups.Update();
    }
    void Set(const char* name, int32_t value) { avg->SetAttribute(0, name, &value); }
    int32_t Get(const char* name) const
    {
        int32_t value = 0;
        avg->GetAttribute(0, name, &value, UTlVar::Status::Coherent);
        return value;
    }
    const TRcTbSetupDiscrete& Tb() const { return dynamic_cast<const TRcTbSetupDiscrete&>(*setups.tb); }
    uint32_t Address(int32_t fpga, int32_t number) const
    {
        return 0x2000 + 0x400 * static_cast<uint32_t>(fpga) + 4 * static_cast<uint32_t>(number);
    }
    std::string W(int32_t fpga, int32_t number, uint32_t value) const
    {
        char line[32];
        std::snprintf(line, sizeof line, "W %04X %08X", Address(fpga, number), value);
        return line;
    }
    // The list writes of the trace.
    Trace Writes()
    {
        Trace writes;
        for (const std::string& line : device.TakeTrace()) {
            if (line.rfind("W ", 0) == 0) {
                writes.push_back(line);
            }
        }
        return writes;
    }

    AvgDesc desc;
    TestTraceDevice device;
    TestIniFile ini;
    UTlAttrList list{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    std::unique_ptr<TRcSupportCntrl> support;
    TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    FixedTimebase timebase{desc, &device.GetControl(), ini};
    FixedDigitizer digitizer{desc, chanDesc, 0};
    TestAveragerBoard board;
    UTlAttrList setupList{1};
    TestRcInstrSetup setups{setupList, desc};
    std::unique_ptr<TRcAveragerSetupHQxxx> avg;
    TRcReadDataTimer timer;
};

class FourFpgaRig : public AveragerRig
{
protected:
    FourFpgaRig() : AveragerRig(4) {}
};

class OneFpgaRig : public AveragerRig
{
protected:
    OneFpgaRig() : AveragerRig(1) {}
};

class NoFpgaRig : public AveragerRig
{
protected:
    NoFpgaRig() : AveragerRig(0) {}
};

class ManyFpgaRig : public AveragerRig
{
protected:
    ManyFpgaRig() : AveragerRig(15) {}
};

// The older averagers' processing FPGAs have the design of sixteen registers.
class SixteenRegisterRig : public AveragerRig
{
protected:
    SixteenRegisterRig() : AveragerRig(2, 0) {}
};

TEST_F(AveragerRig, StandardSetupWritesEachFpgaInItsOrder)
{
    Mode(TRcDescBoardA::AcqAverager);
    Set("NbrSegments", 3);
    Set("NbrWaveforms", 10);
    Set("NbrSamples", 256);
    Set("StartDelay", 64);
    Set("StopDelay", 32);
    Set("TrigResync", 1);
    Set("DitherRange", 5);
    Set("InvertData", 1);
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    device.TakeTrace();
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);

    // Mode 1, resync, dither on with range 5, inverted data.
    const uint32_t word = 1 | 1u << 4 | 1u << 8 | 5u << 10 | 1u << 27;
    EXPECT_EQ(cntrl.GetCtrlWord(0), word);
    Trace expected;
    for (int32_t fpga = 0; fpga < 2; ++fpga) {
        const uint32_t own = word | static_cast<uint32_t>(fpga) << 29;
        for (const std::string& line :
             {W(fpga, 11, 0), W(fpga, 8, 0), W(fpga, 0, own), W(fpga, 4, 0x0C000000),
              W(fpga, 3, static_cast<uint32_t>(Get("NbrSegments") - 1)), W(fpga, 15, 0xF1), W(fpga, 15, 0x71),
              W(fpga, 15, 0x72), W(fpga, 15, static_cast<uint32_t>(Get("NbrWaveforms") - 1)),
              W(fpga, 15, static_cast<uint32_t>(Get("StartDelay") / 4)),
              W(fpga, 15, static_cast<uint32_t>(Get("NbrSamples") / 4 - 1)),
              W(fpga, 15, static_cast<uint32_t>(Get("StopDelay") / 4)), W(fpga, 7, 0xFFFF0000)}) {
            expected.push_back(line);
        }
    }
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(cntrl.GetNbrWaveforms(), Get("NbrWaveforms"));

    Set("DitherRange", 0);
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    EXPECT_EQ(cntrl.GetCtrlWord(0) & 0x3F00, 0u);
}

TEST_F(FourFpgaRig, FourFpgasAtAFastRateMarkEveryWord)
{
    Mode(TRcDescBoardA::AcqAverager);
    setups.tb->SetIntCkSampInterval(1e-9);
    setups.Update();
    ASSERT_GT(Tb().GetSampRate(UTlVar::Status::Coherent), TRcAveragerCntrlCommon::FastSampRate);
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    EXPECT_TRUE(cntrl.IsFastClock());
    for (int32_t fpga = 0; fpga < 4; ++fpga) {
        EXPECT_EQ(cntrl.GetCtrlWord(fpga) & (1u << 3 | 1u << 31), 1u << 3 | 1u << 31) << fpga;
        EXPECT_EQ(cntrl.GetCtrlWord(fpga) >> 29 & 3, static_cast<uint32_t>(fpga));
    }
}

TEST_F(ManyFpgaRig, AnEepromCountAboveFourDrivesFourFpgas)
{
    Mode(TRcDescBoardA::AcqAverager);
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    EXPECT_EQ(cntrl.GetNbrFpga(), 4);
    device.TakeTrace();
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    EXPECT_EQ(Writes().size(), 4u * 13u);
}

TEST_F(NoFpgaRig, WithoutFpgasNothingIsWrittenAndReadsAreRefused)
{
    Mode(TRcDescBoardA::AcqAverager);
    TRcAveragerCntrlStd standard(&board, desc, &device.GetControl());
    TRcAveragerCntrlPingPong pingPong(&board, desc, &device.GetControl());
    device.TakeTrace();
    standard.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    standard.SetProcessType(*avg, 0, 0);
    pingPong.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    pingPong.SetProcessType(*avg, 4, 0);
    EXPECT_TRUE(device.TakeTrace().empty());
    uint32_t data[4] = {};
    EXPECT_EQ(standard.ReadAvgWform(setups.acq, chanDesc, 0, 0, 4, data, timer, 0),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(pingPong.ReadProcessData(4, data, true), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(standard.ResetTimeStamps().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    // Without a board at all the same.
    TRcAveragerCntrlStd orphan(nullptr, desc, &device.GetControl());
    EXPECT_EQ(orphan.ReadSegDesc(chanDesc, 0, 1, nullptr), MORVANE_ERROR_NOT_SUPPORTED);
}

// Averaging needs the registers up to the parameter port; only the
// time-stamp reset lies beyond a design of sixteen registers.
TEST_F(SixteenRegisterRig, FpgasOfSixteenRegistersAverageWithoutATimeStampReset)
{
    Mode(TRcDescBoardA::AcqAverager);
    TRcAveragerCntrlStd standard(&board, desc, &device.GetControl());
    device.TakeTrace();
    standard.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    EXPECT_EQ(Writes().size(), 2u * 13u);
    uint32_t data[8] = {};
    EXPECT_EQ(standard.ReadAvgWform(setups.acq, chanDesc, 0, 0, 8, data, timer, 0),
              standard.GetNbrWaveforms());
    TRcAveragerCntrlPingPong pingPong(&board, desc, &device.GetControl());
    EXPECT_EQ(pingPong.ReadProcessData(4, data, true), 0);
    device.TakeTrace();
    EXPECT_EQ(standard.ResetTimeStamps().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(AveragerRig, AveragedDataComeFromTheDataPortOfItsFpga)
{
    for (const int32_t fpgas : {1, 2, 4}) {
        AvgDesc other(fpgas);
        TRcSupportCntrl otherSupport(parts, calParts, list, other, other, &device.GetControl(), ini,
                                     "TST100");
        board.support = &otherSupport;
        TRcAveragerCntrlStd cntrl(&board, other, &device.GetControl());
        device.TakeTrace();
        uint32_t data[8] = {};
        EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 8, data, timer, 0), 0);
        const Trace trace = device.TakeTrace();
        char read[32];
        std::snprintf(read, sizeof read, "read %04X 8", Address(fpgas == 2 ? 1 : 0, 5));
        EXPECT_EQ(trace.back(), read) << fpgas;
        board.support = support.get();
    }
}

TEST_F(AveragerRig, DescriptorsGiveTimeStampsAndStatusWords)
{
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    // Two segments of 16 descriptor words; the time counter of the second
    // is 2^32 + 5.
    std::vector<uint32_t> words(2 * 8 * 16, 0);
    words[1] = 1;
    words[3] = 0xABCD;
    words[16 + 1] = 5;
    words[16 + 2] = 1;
    words[16 + 3] = 0x1234;
    device.Script(Address(0, 15), words);
    MvSegmentDescriptorAvg records[2] = {};
    EXPECT_EQ(cntrl.ReadSegDesc(chanDesc, 3, 2, records), 0);
    EXPECT_EQ(records[0].timeStampLo, 30000u);
    EXPECT_EQ(records[0].timeStampHi, 0u);
    const uint64_t second = ((uint64_t{1} << 32) + 5) * 30000;
    EXPECT_EQ(records[1].timeStampLo, static_cast<uint32_t>(second));
    EXPECT_EQ(records[1].timeStampHi, static_cast<uint32_t>(second >> 32));
    EXPECT_EQ(records[0].avgSegmentInfo, 0xABCDu);
    EXPECT_EQ(records[1].avgSegmentInfo, 0x1234u);
    // The descriptor memory is addressed at the first segment.
    EXPECT_EQ(device.LastWritten(Address(1, 4)), 3u * 64u + 0x04000000u);
}

// The request form reads the descriptors, then points every FPGA at the
// first segment's data and reads them all from the data port; it answers
// the number of waveforms, not the number of words.
TEST_F(AveragerRig, ARequestReadsDescriptorsThenTheDataOfItsSegments)
{
    Mode(TRcDescBoardA::AcqAverager);
    Set("NbrWaveforms", 3);
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    ASSERT_EQ(cntrl.GetNbrWaveforms(), 3);
    std::vector<uint32_t> words(2 * 8 * 16, 0);
    words[16 + 1] = 5;
    device.Script(Address(0, 15), words);
    MvReadParameters request{};
    request.firstSegment = 3;
    request.nbrSegments = 2;
    request.nbrSamplesPerSeg = 8;
    MvSegmentDescriptorAvg records[2] = {};
    uint32_t data[16] = {};
    device.TakeTrace();
    EXPECT_EQ(cntrl.ReadAvgWform(&request, records, data), 3);
    EXPECT_EQ(records[1].timeStampLo, 5u * 30000u);
    const Trace trace = device.TakeTrace();
    Trace writes;
    for (const std::string& line : trace) {
        if (line.rfind("W ", 0) == 0) {
            writes.push_back(line);
        }
    }
    const Trace expected = {W(0, 4, 3 * 64 + 0x04000000),  W(1, 4, 3 * 64 + 0x04000000),
                            W(0, 0, cntrl.GetCtrlWord(0)), W(0, 4, 3 * 8 * 4),
                            W(1, 0, cntrl.GetCtrlWord(1)), W(1, 4, 3 * 8 * 4)};
    EXPECT_EQ(writes, expected);
    char read[32];
    std::snprintf(read, sizeof read, "read %04X 16", Address(1, 5));
    EXPECT_EQ(trace.back(), read);
    // Nothing to read still answers the waveforms, in both forms.
    request.nbrSamplesPerSeg = 0;
    EXPECT_EQ(cntrl.ReadAvgWform(&request, nullptr, data), 3);
    EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 0, data, timer, 0), 3);
}

TEST_F(AveragerRig, FailedTransfersAreAnsweredInPlaceOfResults)
{
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    uint32_t data[4] = {};
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 4, data, timer, 0), MORVANE_ERROR_IO_WRITE);
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 4, data, timer, 0), MORVANE_ERROR_IO_READ);
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(cntrl.ResetTimeStamps().GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(cntrl.ResetTimeStamps().GetCode(), VI_SUCCESS);
    // A read request too large for memory is refused, not attempted.
    EXPECT_EQ(cntrl.ReadSegDesc(chanDesc, 0, std::numeric_limits<int32_t>::max(), nullptr),
              MORVANE_ERROR_OUT_OF_MEMORY);
}

TEST_F(AveragerRig, PingPongProcessTypesThreeAndFourRunAsNineAndTen)
{
    Mode(TRcDescBoardA::AcqPingPong);
    Set("ValidDeltaPosPeak", 1);
    Set("StartDeltaPosPeak", 2);
    TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    const uint32_t peaks = cntrl.GetPeakParams();
    EXPECT_EQ(peaks & 0xFFFF,
              static_cast<uint32_t>(Get("ValidDeltaPosPeak") | Get("StartDeltaPosPeak") << 8));
    struct Case
    {
        int32_t type;
        int32_t runAs;
        bool peakParams;
    };
    for (const Case& c : {Case{2, 2, true}, Case{3, 9, false}, Case{4, 10, true}}) {
        device.TakeTrace();
        cntrl.SetProcessType(*avg, c.type, 1);
        EXPECT_EQ(cntrl.GetProcessType(), c.runAs);
        Trace expected{W(0, 11, static_cast<uint32_t>(c.runAs)), W(1, 11, static_cast<uint32_t>(c.runAs))};
        if (c.peakParams) {
            expected.push_back(W(0, 12, peaks));
            expected.push_back(W(1, 12, peaks));
        }
        EXPECT_EQ(Writes(), expected) << c.type;
    }
    // Any other mode stops the run first and rewinds the address after.
    cntrl.SetProcessType(*avg, 1, 0);
    const Trace writes = Writes();
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0], W(0, 0, (cntrl.GetCtrlWord(0) & ~0x7C000u) | 0xC000));
    EXPECT_EQ(writes[4], W(0, 4, 0));
}

// The configuration objects go to the FPGAs through a copy of the setup's
// pairs: a setup that finds no memory for the copy sends none and must not
// answer as loaded, or every later start would run without them.
TEST_F(AveragerRig, APingPongSetupThatFindsNoMemoryForItsConfigurationObjectsAnswersSo)
{
    Mode(TRcDescBoardA::AcqPingPong);
    TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
    int32_t objects = 0;
    ASSERT_EQ(avg->GetNbrConfigObjects(0, 0, &objects).GetCode(), VI_SUCCESS);
    ASSERT_GT(objects, 0);
    const std::string objectsAddress = W(0, 4, 0x1C000000);
    const auto sentObjects = [&] {
        const Trace writes = Writes();
        return std::find(writes.begin(), writes.end(), objectsAddress) != writes.end();
    };
    // Loaded once first: the setup's lookups allocate on their first use.
    ASSERT_EQ(cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq).GetCode(), VI_SUCCESS);
    ASSERT_TRUE(sentObjects());
    bool returned = false;
    DDrStatus status;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            returned = false;
            status = cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
            returned = true;
        },
        [&](long number) {
            if (returned && !sentObjects()) {
                EXPECT_GE(status.GetSeverity(), 2) << "allocation " << number;
            }
        });
    EXPECT_GT(failures, 0);
}

TEST_F(AveragerRig, PingPongReadStrobesTheReadoutCommandThenReadsBytesAsWords)
{
    Mode(TRcDescBoardA::AcqPingPong);
    TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    device.TakeTrace();
    uint32_t data[4] = {};
    EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 16, data, timer, 3), 0);
    const Trace trace = device.TakeTrace();
    const uint32_t word = cntrl.GetCtrlWord(0);
    for (const std::string& line :
         {W(0, 0, (word & ~0x7C000u) | 3u << 14 | 0x40), W(0, 0, (word & ~0x7C040u) | 3u << 14)}) {
        EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line;
    }
    char read[32];
    std::snprintf(read, sizeof read, "read %04X 4", Address(1, 5));
    EXPECT_EQ(trace.back(), read);
}

// A read of the other bank writes the new mode selection before its
// strobe. One whose selection the module refused keeps the selection it
// has as the one to write: taken as written, the next read strobed without
// selecting first.
TEST_F(AveragerRig, APingPongReadWhoseSelectionTheModuleRefusedSelectsAgain)
{
    Mode(TRcDescBoardA::AcqPingPong, TRcDescBoardA::FlagAcqOnBank0);
    TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
    ASSERT_EQ(cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq).GetCode(), VI_SUCCESS);
    const uint32_t loaded = cntrl.GetCtrlWord(0);
    Mode(TRcDescBoardA::AcqPingPong, TRcDescBoardA::FlagAcqOnBank1);
    ASSERT_EQ(setups.acq.GetAcqModeFlags(UTlVar::Status::Coherent), TRcDescBoardA::FlagAcqOnBank1);
    const uint32_t selected = (loaded & ~0x600000u) | 2u << 21;
    uint32_t data[4] = {};
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 16, data, timer, 3), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(cntrl.GetCtrlWord(0), loaded);
    device.TakeTrace();
    EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 16, data, timer, 3), 0);
    const Trace writes = Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), W(0, 0, selected));
    EXPECT_EQ(cntrl.GetCtrlWord(0), selected);

    // The same where the selection runs out of memory.
    Mode(TRcDescBoardA::AcqPingPong, TRcDescBoardA::FlagAcqOnBank0);
    ASSERT_EQ(cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq).GetCode(), VI_SUCCESS);
    Mode(TRcDescBoardA::AcqPingPong, TRcDescBoardA::FlagAcqOnBank1);
    bool selectedOnce = false;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, 16, data, timer, 3); },
        [&](long number) {
            const Trace failed = Writes();
            selectedOnce =
                selectedOnce || std::find(failed.begin(), failed.end(), W(0, 0, selected)) != failed.end();
            if (!selectedOnce) {
                EXPECT_EQ(cntrl.GetCtrlWord(0), loaded) << "allocation " << number;
            }
        });
    EXPECT_GT(failures, 0);
}

// A strobe that runs out of memory part way is ended all the same: left
// high on an FPGA, the next strobe rose from high and the FPGA took no
// command (no readout of a ping-pong bank or of its list, no start of a
// standard averager).
TEST_F(AveragerRig, AStrobeThatRunsOutOfMemoryPartWayIsEndedAllTheSame)
{
    Mode(TRcDescBoardA::AcqPingPong);
    TRcAveragerCntrlPingPong pingPong(&board, desc, &device.GetControl());
    TRcAveragerCntrlStd standard(&board, desc, &device.GetControl());
    ASSERT_EQ(pingPong.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq).GetCode(), VI_SUCCESS);
    uint32_t data[16] = {};
    struct Case
    {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a ping-pong read", [&] { pingPong.ReadAvgWform(setups.acq, chanDesc, 0, 0, 16, data, timer, 3); }},
        {"a ping-pong list read", [&] { pingPong.ReadProcessData(16, data, true); }},
        {"a standard start", [&] { standard.SetProcessType(*avg, 0, 0); }},
    };
    for (const Case& c : cases) {
        device.TakeTrace();
        const long failures = failing_allocations::EachAllocationFailing(c.run, [&](long number) {
            const Trace writes = Writes();
            for (int32_t fpga = 0; fpga < 2; ++fpga) {
                // The control register's writes: "W address value".
                const std::string control = W(fpga, 0, 0).substr(0, 7);
                const auto last = std::find_if(writes.rbegin(), writes.rend(), [&](const std::string& line) {
                    return line.rfind(control, 0) == 0;
                });
                if (last != writes.rend()) {
                    const auto word = static_cast<uint32_t>(std::stoul(last->substr(7), nullptr, 16));
                    EXPECT_EQ(word & 0x40u, 0u) << c.what << ", allocation " << number << ": " << *last;
                }
            }
        });
        EXPECT_GT(failures, 0) << c.what;
    }
}

// Ping-pong samples are single bytes, four a word: a read of any number of
// them reads each one and leaves the caller's memory after them alone.
TEST_F(AveragerRig, PingPongReadsOfAnyNumberOfBytesReadEveryByte)
{
    constexpr int8_t Guard = 0x77;
    Mode(TRcDescBoardA::AcqPingPong);
    TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    for (int32_t count = 1; count <= 8; ++count) {
        device.Script(Address(1, 5), {0x04030201, 0x08070605, 0x0C0B0A09});
        std::vector<int8_t> data(12, Guard);
        EXPECT_EQ(cntrl.ReadAvgWform(setups.acq, chanDesc, 0, 0, count, data.data(), timer, 3), 0) << count;
        for (int32_t i = 0; i < static_cast<int32_t>(data.size()); ++i) {
            EXPECT_EQ(data[static_cast<size_t>(i)], i < count ? i + 1 : Guard)
                << count << " bytes, byte " << i;
        }
    }
}

TEST_F(AveragerRig, TimeStampsAreResetOnEveryFpga)
{
    TRcAveragerCntrlStd cntrl(&board, desc, &device.GetControl());
    device.TakeTrace();
    EXPECT_EQ(cntrl.ResetTimeStamps().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Writes(), (Trace{W(0, 21, 0), W(1, 21, 0)}));
}

TEST_F(AveragerRig, PeakListsBecomeRecordsOfFourDoubles)
{
    Mode(TRcDescBoardA::AcqPingPong);
    TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
    cntrl.SetProcessType(*avg, 1, 1);
    device.Script(Address(0, 5), {17, 0xFFFFFFF6, 0xFFFFFFFF, 99});
    PeakTypeD peak{};
    EXPECT_EQ(cntrl.ReadProcessData(4, &peak, false), 0);
    EXPECT_EQ(peak.position1, 17.0);
    EXPECT_EQ(peak.value1, -10.0);
    EXPECT_EQ(peak.position2, std::numeric_limits<double>::lowest());
    EXPECT_EQ(peak.value2, 0.0);
}

// The strobe presents the peak list at the data port: a list whose strobe
// the module refused is not there to read, raw or as records.
TEST_F(AveragerRig, APeakReadWhoseStrobeTheModuleRefusedAnswersTheRefusal)
{
    Mode(TRcDescBoardA::AcqPingPong);
    TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
    cntrl.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq);
    cntrl.SetProcessType(*avg, 1, 1);
    // The address, the strobe set, the strobe cleared, the read.
    for (const uint32_t refused : {1u, 2u}) {
        for (const bool raw : {true, false}) {
            SCOPED_TRACE(testing::Message() << "request " << refused << (raw ? ", raw" : ", records"));
            device.Script(Address(0, 5), {17, 0xFFFFFFF6, 0xFFFFFFFF, 99});
            device.TakeTrace();
            device.FailRequest(refused, MORVANE_ERROR_IO_WRITE);
            PeakTypeD peak{};
            EXPECT_EQ(cntrl.ReadProcessData(4, &peak, raw), MORVANE_ERROR_IO_WRITE);
            for (const std::string& line : device.TakeTrace()) {
                EXPECT_NE(line.rfind("read ", 0), 0u) << line;
            }
            EXPECT_EQ(peak.position1, 0.0);
        }
    }
    PeakTypeD peak{};
    EXPECT_EQ(cntrl.ReadProcessData(4, &peak, false), 0);
    EXPECT_EQ(peak.position1, 17.0);
}

// A 32-byte record with the same peak in both halves, or another in the
// second.
PointType PeakRecord(int32_t p, uint16_t a, uint16_t b, int8_t l, int8_t c, int8_t r)
{
    PointType record{};
    for (const int32_t half : {0, 4}) {
        record[static_cast<size_t>(half)] = static_cast<uint32_t>(p);
        record[static_cast<size_t>(half + 1)] = a | static_cast<uint32_t>(b) << 16;
        record[static_cast<size_t>(half + 2)] = static_cast<uint32_t>(static_cast<uint8_t>(l)) << 16 |
                                                static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
        record[static_cast<size_t>(half + 3)] = static_cast<uint8_t>(r);
    }
    return record;
}

// The caller's array need not lie on 8 bytes (a LabVIEW block holds it 4
// bytes in): the peak records, plain or interpolated, arrive there as an
// aligned record receives them.
TEST_F(AveragerRig, PeakRecordsReachAnArrayOffTheDoublesAlignment)
{
    Mode(TRcDescBoardA::AcqPingPong);
    const PointType record = PeakRecord(40, 1, 1, 10, 30, 20);
    const struct
    {
        int32_t processType;
        std::vector<uint32_t> words;
    } cases[] = {{1, {17, 0xFFFFFFF6, 0xFFFFFFFF, 99}},
                 {3, std::vector<uint32_t>(record.begin(), record.end())}};
    for (const auto& c : cases) {
        TRcAveragerCntrlPingPong cntrl(&board, desc, &device.GetControl());
        cntrl.SetProcessType(*avg, c.processType, 1);
        device.Script(Address(0, 5), c.words);
        PeakTypeD aligned{};
        ASSERT_EQ(cntrl.ReadProcessData(4, &aligned, false), 0) << c.processType;
        EXPECT_NE(0.0, aligned.position1) << "a peak was read, " << c.processType;
        device.Script(Address(0, 5), c.words);
        alignas(8) std::array<uint8_t, 4 + sizeof(PeakTypeD) + 4> block{};
        ASSERT_EQ(cntrl.ReadProcessData(4, block.data() + 4, false), 0) << c.processType;
        PeakTypeD offset{};
        std::memcpy(&offset, block.data() + 4, sizeof offset);
        EXPECT_EQ(aligned.position1, offset.position1) << c.processType;
        EXPECT_EQ(aligned.value1, offset.value1) << c.processType;
        EXPECT_EQ(aligned.position2, offset.position2) << c.processType;
        EXPECT_EQ(aligned.value2, offset.value2) << c.processType;
        EXPECT_EQ(0, block[4 + sizeof(PeakTypeD)]) << "nothing past the record";
    }
}

TEST(InterPolatePeaks, TheVertexOfTheParabolaThroughTheThreeSamples)
{
    struct Case
    {
        PointType record;
        double position;
        double value;
    };
    const Case cases[] = {
        {PeakRecord(100, 1, 1, 10, 20, 14), 100.125, 20.125},
        {PeakRecord(100, 1, 1, 20, 20, 20), 100.0, 20.0},
        {PeakRecord(100, 0, 1, 10, 20, 14), 100.0, 20.0},
        {PeakRecord(100, 3, 0, -50, 7, 90), 100.0, 7.0},
        {PeakRecord(-1, 1, 1, 10, 20, 14), std::numeric_limits<double>::lowest(), 0.0},
    };
    for (const Case& c : cases) {
        PeakTypeD out{};
        EXPECT_EQ(InterPolatePeaks(&c.record, &out, 4), 1);
        EXPECT_EQ(out.position1, c.position);
        EXPECT_EQ(out.value1, c.value);
        EXPECT_EQ(out.position2, c.position);
        EXPECT_EQ(out.value2, c.value);
    }

    // Random samples: the parabola through (-1, L), (0, C), (1, R) has its
    // vertex at the result.
    std::mt19937 random(26);
    std::uniform_int_distribution<int> sample(-128, 127);
    std::vector<PointType> records;
    for (int i = 0; i < 200; ++i) {
        PointType record =
            PeakRecord(1000 + i, 1, 1, static_cast<int8_t>(sample(random)),
                       static_cast<int8_t>(sample(random)), static_cast<int8_t>(sample(random)));
        record[6] = static_cast<uint32_t>(static_cast<uint8_t>(sample(random))) << 16 |
                    static_cast<uint32_t>(static_cast<uint8_t>(sample(random))) << 24;
        record[7] = static_cast<uint8_t>(sample(random));
        records.push_back(record);
    }
    std::vector<PeakTypeD> out(records.size());
    EXPECT_EQ(InterPolatePeaks(records.data(), out.data(), static_cast<int32_t>(4 * records.size())), 200);
    auto check = [](const PointType& record, int32_t first, double position, double value) {
        const double l = static_cast<int8_t>(record[static_cast<size_t>(first + 2)] >> 16);
        const double c = static_cast<int8_t>(record[static_cast<size_t>(first + 2)] >> 24);
        const double r = static_cast<int8_t>(record[static_cast<size_t>(first + 3)]);
        const double a = (l + r) / 2 - c;
        const double b = (r - l) / 2;
        if (a == 0) {
            EXPECT_EQ(value, c);
            return;
        }
        const double vertex = -b / (2 * a);
        EXPECT_NEAR(position - static_cast<int32_t>(record[static_cast<size_t>(first)]), vertex, 1e-9);
        EXPECT_NEAR(value, a * vertex * vertex + b * vertex + c, 1e-9);
    };
    for (size_t i = 0; i < records.size(); ++i) {
        check(records[i], 0, out[i].position1, out[i].value1);
        check(records[i], 4, out[i].position2, out[i].value2);
    }
}

} // namespace averager_cntrl_test

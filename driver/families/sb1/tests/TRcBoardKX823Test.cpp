#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrLogicDevId.h"
#include "DDrModelList.h"
#include "MvStatusCodes.h"
#include "TRcBoardKX823.h"
#include "TRcCalTemperatureCache.h"
#include "TRcCalFlags.h"
#include "TRcCalStatus.h"
#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrl1MOhmCompact.h"
#include "TRcDigitizerCntrlDual1GsADC.h"
#include "TRcDigitizerCntrlLikeHZ896.h"
#include "TRcDigitizerCntrlStd.h"
#include "TRcReadDataTimer.h"
#include "TRcTimebaseCntrlStd.h"
#include "TRcDesc.h"
#include "TestRcDescField.h"
#include "TestKX823BoardRig.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

namespace kx823_board_test {

using Trace = std::vector<std::string>;

using BoardRig = TestKX823BoardRig;

// A full load: what the board writes and reads; the settling time it asks
// goes to settling.
Trace LoadTrace(BoardRig& rig, uint32_t* settling = nullptr)
{
    rig.sim->Take();
    EXPECT_EQ(rig.LoadFull(settling).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.afterLoad, TRcBoard::AfterLoadStart);
    return rig.sim->Take();
}

// The register writes of a trace, reads left out.
Trace Writes(const Trace& trace)
{
    Trace writes;
    for (const std::string& line : trace) {
        if (line.rfind("W ", 0) == 0) {
            writes.push_back(line);
        }
    }
    return writes;
}

// The address of a trace line.
uint32_t AddressOf(const std::string& line)
{
    return static_cast<uint32_t>(std::stoul(line.substr(2, 4), nullptr, 16));
}

// The index of the first write to an address in [low, high), or the size.
size_t FirstWrite(const Trace& trace, uint32_t low, uint32_t high)
{
    for (size_t index = 0; index < trace.size(); ++index) {
        const uint32_t address = AddressOf(trace[index]);
        if (address >= low && address < high) {
            return index;
        }
    }
    return trace.size();
}

// The parts write "FullSetup" in the order they were listed: path selector
// (0xB00), channels (front ends from 0x800), digitizers (memory
// controllers from 0x400), support and trigger, then the timebase:
// threshold 128 (the VCO clock's line at 0 V, at 0xA38 for trigger type 2),
// not on a bus, chip word A with the external TDC's bit 28, chip word B
// with the external VCO's bits 20-22 only, Main Control Register 4 (power,
// internal clock, TDC range 0: constant set 10's default range 1, inverted
// within 0 to 1) and Main Control
// Register 1 (bit 22).
TEST(TRcBoardKX823, FullSetupGoldenTrace)
{
    BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    const Trace trace = Writes(LoadTrace(rig));
    ASSERT_GE(trace.size(), 6u);
    const Trace tail(trace.end() - 6, trace.end());
    EXPECT_EQ(tail, (Trace{"W 0A38 08000000", "W 0A90 00800000", "W 0A40 10000000", "W 0A44 00700000",
                           "W 030C 42020000", "W 0300 00400000"}));
    const size_t selector = FirstWrite(trace, 0xB00, 0xB04);
    const size_t channels = FirstWrite(trace, 0x800, 0x900);
    const size_t digitizers = FirstWrite(trace, 0x400, 0x500);
    EXPECT_EQ(selector, 0u);
    EXPECT_LT(selector, channels);
    EXPECT_LT(channels, digitizers);
    EXPECT_LT(digitizers, trace.size() - 6);
}

// An unchanged setup asks only the parts' base settling, well below the
// first load's clock settling of 100 ms.
TEST(TRcBoardKX823, SettlingOfAnUnchangedSetup)
{
    BoardRig rig;
    uint32_t first = 0;
    uint32_t second = 0;
    LoadTrace(rig, &first);
    LoadTrace(rig, &second);
    EXPECT_EQ(first, 100000u);
    EXPECT_LT(second, 1000u);
}

// Start, stop and the hardware-like forced trigger each write Main Control
// Register 1 (bit 22 kept, start bit 16, stop bit 23) or pulse the slope
// field of chip word A (00 -> 01 -> 00); the reload ends with the start.
TEST(TRcBoardKX823, StartStopAndForcedTriggerGoldenTraces)
{
    BoardRig rig;
    LoadTrace(rig);
    EXPECT_EQ(rig.board->LoadFullStart().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Writes(rig.sim->Take()), (Trace{"W 0300 00410000"}));
    EXPECT_EQ(rig.board->AcqStop().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Writes(rig.sim->Take()), (Trace{"W 0300 00C00000"}));
    EXPECT_EQ(rig.board->AcqForceTrigger(rig.setup->acq, 1, 0, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Writes(rig.sim->Take()), (Trace{"W 0A40 12000000", "W 0A40 10000000"}));
    EXPECT_EQ(rig.board->LoadPartialAndStart(rig.setup->acq).GetCode(), VI_SUCCESS);
    const Trace reload = Writes(rig.sim->Take());
    ASSERT_FALSE(reload.empty());
    EXPECT_EQ(reload.back(), "W 0300 00410000");
    EXPECT_EQ(rig.board->AcqForceTrigger(rig.setup->acq, 0, 0, 0).GetCode(), VI_SUCCESS);
    for (const std::string& line : Writes(rig.sim->Take())) {
        EXPECT_LT(AddressOf(line), 0x500u) << line << ": only the memory controllers force";
    }
}

struct WaitCase
{
    const char* model;
    uint32_t word;
    int32_t status;
};

// -1 is a failed read; an overload of a channel the board has, or of the
// external trigger, wins over the time-out bit.
TEST(TRcBoardKX823, WaitMapsTheInterruptWord)
{
    const std::vector<WaitCase> cases{
        {"KX823", 0, VI_SUCCESS},
        {"KX823", 0xFFFFFFFF, MORVANE_ERROR_IO_READ},
        {"KX823", 0x8000, MORVANE_ERROR_ACQ_TIMEOUT},
        {"KX823", 0x80000, MORVANE_ERROR_OVERLOAD},
        {"KX823", 0x108000, MORVANE_ERROR_OVERLOAD},
        {"KX893", 0x20000, MORVANE_ERROR_OVERLOAD},
        {"KX893", 0x40000, VI_SUCCESS},
        {"KX833", 0x10000, MORVANE_ERROR_OVERLOAD},
        {"KX833", 0x20000, VI_SUCCESS},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << std::hex << c.word);
        BoardRig rig(c.model);
        rig.sim->waitWord = c.word;
        EXPECT_EQ(rig.board->WaitForAcquisitionEnd(rig.setup->acq, 100).GetCode(), c.status);
    }
    BoardRig failing;
    failing.sim->waitFails = true;
    EXPECT_EQ(failing.board->WaitForAcquisitionEnd(failing.setup->acq, 100).GetCode(), MORVANE_ERROR_IO_READ);
}

TEST(TRcBoardKX823, OverloadMaskByChannelCount)
{
    EXPECT_EQ(BoardRig("KX833").board->GetOverloadMask(), 0x110000u);
    EXPECT_EQ(BoardRig("KX893").board->GetOverloadMask(), 0x130000u);
    EXPECT_EQ(BoardRig("KX823").board->GetOverloadMask(), 0x1F0000u);
}

struct OverloadCase
{
    const char* query;
    int32_t channel;
    uint32_t word;
    int32_t status;
    int32_t value;
};

// "OVERLOADSTATUS ALL" looks at every channel's bit and the external
// trigger's; a channel at its own bit; the external trigger (-1) at bit 20.
TEST(TRcBoardKX823, OverloadRequests)
{
    constexpr int32_t None = -100;
    const std::vector<OverloadCase> cases{
        {"OVERLOADSTATUS ALL", None, 0x20000, VI_SUCCESS, 1},
        {"overloadstatus all", None, 0x40000, VI_SUCCESS, 0},
        {"OVERLOADSTATUS 2", 1, 0x20000, VI_SUCCESS, 1},
        {"OVERLOADSTATUS 1", 0, 0x20000, VI_SUCCESS, 0},
        {"OVERLOADSTATUS 1", 0, 0x10000, VI_SUCCESS, 1},
        {"OVERLOADSTATUS -1", -1, 0x30000, VI_SUCCESS, 0},
        {"OVERLOADSTATUS -1", -1, 0x100000, VI_SUCCESS, 1},
        {"OVERLOADSTATUS -2", -2, 0x100000, MORVANE_ERROR_PARAM_STRING_INVALID, -5},
        {"OVERLOADSTATUS", None, 0x100000, MORVANE_ERROR_PARAM_STRING_INVALID, -5},
    };
    BoardRig rig("KX893");
    for (const OverloadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query << " channel " << c.channel);
        rig.sim->interruptWord = c.word;
        const TRcChanDesc* channel = c.channel == None ? nullptr : rig.board->GetDigChanDesc(c.channel);
        int32_t value = -5;
        EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, channel, c.query, &value), c.status);
        EXPECT_EQ(value, c.value);
        // A caller's answer buffer may lie at any byte, as a block of bytes
        // holds it.
        alignas(4) unsigned char bytes[8] = {};
        value = -5;
        std::memcpy(bytes + 1, &value, sizeof value);
        EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, channel, c.query, bytes + 1), c.status);
        std::memcpy(&value, bytes + 1, sizeof value);
        EXPECT_EQ(value, c.value);
    }
    // A channel number beyond the board's channels.
    TRcChanDesc beyond(rig.board->GetTRcDesc(), rig.board->GetTRcDesc(), rig.board.get(), 2, 1, -1);
    int32_t value = -5;
    EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, &beyond, "OVERLOADSTATUS 3", &value),
              MORVANE_ERROR_PARAM_STRING_INVALID);
}

// A board without the standard timebase starts, stops and force-triggers
// through its digitizers and lists alone, and cannot tell whether it runs.
TEST(TRcBoardKX823, WithoutTimebaseAcquisitionCallsStaySafe)
{
    BoardRig rig("KX823", [](TRcDesc& desc) { TestRcDescField(desc, "tbType", 2); });
    ASSERT_EQ(rig.created.GetCode(), VI_SUCCESS);
    ASSERT_EQ(rig.board->GetTimebaseCntrl(), nullptr);
    EXPECT_EQ(rig.board->LoadFullStart().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->LoadPartialAndStart(rig.setup->acq).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->AcqStop().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->AcqForceTrigger(rig.setup->acq, 1, 0, 0).GetCode(), VI_SUCCESS);
    bool running = true;
    EXPECT_EQ(rig.board->AcqRunning(&running).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// Eight channel controls: a descriptor with more channels is refused before
// any part is made.
TEST(TRcBoardKX823, MoreThanEightChannelsAreRefused)
{
    BoardRig rig("KX823", [](TRcDesc& desc) { TestRcDescField(desc, "nbrDigChan", 9); });
    EXPECT_EQ(rig.created.GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE);
    EXPECT_EQ(rig.board->GetTimebaseCntrl(), nullptr);
    EXPECT_EQ(rig.board->GetChannelCntrl(0), nullptr);
    EXPECT_EQ(rig.board->GetOverloadMask(), 0x20F0000u) << "the mask is defined for any count";
}

// The external TDC's EEPROM is there on a board of channel combination 0
// without synchronised time stamps; writes need the safety lock off.
TEST(TRcBoardKX823, ExternalTdcEeprom)
{
    DDrLogicDevId eeprom;
    ASSERT_EQ(eeprom.ExtractDeviceType("EEPROM1DEV1").GetCode(), VI_SUCCESS);
    int32_t values[2] = {0x12345678, 0x0BADF00D};

    BoardRig without("KX823");
    EXPECT_EQ(without.board->LogicDeviceIO(eeprom, 0, 2, values, 0, 0, false).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);

    BoardRig rig("PU3606", [](TRcDesc& desc) { TestRcDescField(desc, "tStSync", 0); });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    DDrIOInterface& io = *DDrIOInterface::Get();
    ASSERT_TRUE(io.IsSafetyLockOn());
    const uint32_t before = rig.sim->requests;
    EXPECT_EQ(rig.board->LogicDeviceIO(eeprom, 0, 2, values, 1, 0, false).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(rig.sim->requests, before) << "nothing reached the EEPROM";
    int32_t read[2] = {};
    EXPECT_EQ(rig.board->LogicDeviceIO(eeprom, 0, 2, read, 0, 0, false).GetCode(), VI_SUCCESS);
    io.ToggleSafetyLock();
    const DDrStatus written = rig.board->LogicDeviceIO(eeprom, 0, 2, values, 1, 0, false);
    io.ToggleSafetyLock();
    EXPECT_NE(written.GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_GT(rig.sim->requests, before + 1) << "the read and the write reached the module";
    EXPECT_EQ(rig.board->LogicDeviceIO(eeprom, 0, 2, nullptr, 0, 0, false).GetCode(), VI_ERROR_PARAMETER5);
    EXPECT_EQ(rig.board->LogicDeviceIO(eeprom, 0, 2, values, 2, 0, false).GetCode(), VI_ERROR_PARAMETER6);
}

TEST(TRcBoardKX823, CounterOnlyWhereTheDescriptorHasOne)
{
    BoardRig without("KX823");
    EXPECT_EQ(without.board->GetFCounterCntrl(), nullptr);
    EXPECT_EQ(
        without.board
            ->PrepareFrqCntrMeas(*without.setup, without.setup->fcounter, *without.board->GetDigChanDesc(0))
            .GetCode(),
        MORVANE_ERROR_NOT_SUPPORTED);
    BoardRig with("KX823", [](TRcDesc& desc) { TestRcDescField(desc, "FrqCntr", 1); });
    EXPECT_NE(with.board->GetFCounterCntrl(), nullptr);
}

// A clock the test moves by hand, in seconds.
int64_t s_seconds = 0;
int64_t TestSeconds()
{
    return s_seconds;
}

// An automatic calibration reads the temperature once a minute at most, on
// a clock that never goes back; with no channel to calibrate it does
// nothing and reports success.
TEST(TRcBoardKX823, AutomaticCalibrationCachesTheTemperature)
{
    const TRcCalTemperatureCache::MonotonicClock previous =
        TRcCalTemperatureCache::SetMonotonicClock(&TestSeconds);
    BoardRig rig;
    const TRcCalFlags automatic(5, 0, 0, nullptr);
    bool done = true;
    // The module's requests of one call: the temperature's, nothing else
    // without a channel to calibrate.
    auto requestsOf = [&](const TRcCalFlags& flags) {
        const uint32_t before = rig.sim->requests;
        rig.board->Calibrate_Child(flags, &rig.setup->conf, done);
        return rig.sim->requests - before;
    };
    s_seconds = 1000;
    const uint32_t reading = requestsOf(automatic);
    EXPECT_GT(reading, 0u);
    EXPECT_FALSE(done);
    EXPECT_EQ(rig.board->Calibrate_Child(automatic, &rig.setup->conf, done).GetCode(), VI_SUCCESS);
    s_seconds = 1060;
    EXPECT_EQ(requestsOf(automatic), 0u) << "within 60 s";
    s_seconds = 1061;
    EXPECT_EQ(requestsOf(automatic), reading);
    // Other types read it every time.
    EXPECT_EQ(requestsOf(TRcCalFlags(3, 0, 0, nullptr)), reading);
    EXPECT_EQ(requestsOf(TRcCalFlags(3, 0, 0, nullptr)), reading);
    TRcCalTemperatureCache::SetMonotonicClock(previous);
}

TEST(TRcBoardKX823, CalibrationByType)
{
    BoardRig rig;
    bool done = true;
    EXPECT_EQ(rig.board->Calibrate_Child(TRcCalFlags(3, 0, 0, nullptr), &rig.setup->conf, done).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(done);
    EXPECT_EQ(rig.board->Calibrate_Child(TRcCalFlags(7, 0, 0, nullptr), &rig.setup->conf, done).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(done);
    EXPECT_EQ(rig.board->Calibrate_Child(TRcCalFlags(8, 0, 0, nullptr), &rig.setup->conf, done).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED)
        << "nothing done above 7";
    EXPECT_FALSE(done);
    rig.progress.Start();
    rig.progress.Cancel();
    EXPECT_EQ(rig.board->Calibrate_Child(TRcCalFlags(0, 0, 0, nullptr), &rig.setup->conf, done).GetCode(),
              MORVANE_ERROR_OPERATION_CANCELLED);
}

// A board whose EEPROM calibration load reports a failed verdict.
class FailingLoadBoard : public TRcBoardKX823
{
public:
    using TRcBoardKX823::TRcBoardKX823;

    DDrStatus CalLoadFromEeprom(TRcBoardConfA*, const TRcCalFlags&, TRcCalStatus& status) override
    {
        status.Set(TRcCalStatus::CalFailed);
        return DDrStatus();
    }
};

std::unique_ptr<TRcBoardKX823> MakeFailingLoadBoard(DDrDevice& device, const UTlIniFile& ini,
                                                    const DDrGeoMap& map)
{
    return std::make_unique<FailingLoadBoard>(device, ini, map);
}

// The KX823's calibration type (4) hides failures: a failed calibration
// reports the warning that it is not calibrated (callers testing for
// errors go on) and notes it in the log; option bit 7 keeps the failure, as
// does a type that does not hide them.
TEST(TRcBoardKX823, HiddenCalibrationFailuresBecomeAWarning)
{
    const char* const note =
        "Note: For backwards compatibility reasons, the 'MORVANE_ERROR_CALIBRATION_FAILED' will be "
        "transformed in 'VI_SUCCESS'\n";
    const TRcCalFlags load(7, 0, 0, nullptr);
    BoardRig hidden("KX823", {}, 0, &MakeFailingLoadBoard);
    ASSERT_TRUE(hidden.board->GetCalDesc().GetHideAllFailures());
    bool done = false;
    EXPECT_EQ(hidden.board->Calibrate_Child(load, &hidden.setup->conf, done).GetCode(),
              MORVANE_WARN_NOT_CALIBRATED);
    EXPECT_TRUE(done);
    EXPECT_NE(std::string(hidden.log.Get()).find(note), std::string::npos);

    BoardRig untilFail("KX823", {}, 0, &MakeFailingLoadBoard);
    EXPECT_EQ(untilFail.board->Calibrate_Child(TRcCalFlags(7, 0, 0x80, nullptr), &untilFail.setup->conf, done)
                  .GetCode(),
              MORVANE_ERROR_CALIBRATION_FAILED);
    EXPECT_EQ(std::string(untilFail.log.Get()).find(note), std::string::npos);

    // Type 1 of a board whose front end leaves the choice to the descriptor.
    BoardRig shown(
        "KX823A", [](TRcDesc& desc) { TestRcDescField(desc, "calToUse", 1); }, 0, &MakeFailingLoadBoard);
    ASSERT_FALSE(shown.board->GetCalDesc().GetHideAllFailures());
    EXPECT_EQ(shown.board->Calibrate_Child(load, &shown.setup->conf, done).GetCode(),
              MORVANE_ERROR_CALIBRATION_FAILED);
}

struct ModelCase
{
    const char* model;
    const char* digitizer;
    bool serviceRegisters;
    bool compact1MOhm = false;
};

// Every model composes its kind of digitizer control, one per digitizer,
// a channel control per channel (the HZ models' compact 1 MOhm front ends
// among them) and the standard timebase with its TDC; the model with KOB
// registers gets the five service registers.
TEST(TRcBoardKX823, ModelsComposeTheirControls)
{
    const std::vector<ModelCase> cases{
        {"KX823", "std", false},          {"KX823A", "std", false},  {"KX833", "std", false},
        {"KOB767", "std", true},          {"PU3606", "dual", false}, {"KX396", "dual", false},
        {"HZ896", "hz896", false},        {"HZ836", "hz896", false}, {"KX310HZ", "dual", false, true},
        {"KX396HZ", "dual", false, true},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        BoardRig rig(c.model);
        ASSERT_LE(rig.created.GetSeverity(), 1) << std::hex << rig.created.GetCode();
        const TRcDesc& desc = rig.board->GetTRcDesc();
        for (int32_t index = 0; index < desc.GetNbrOfDigitizers(); ++index) {
            TRcDigitizerCntrlA* digitizer = rig.board->GetDigCntrl(index);
            ASSERT_NE(digitizer, nullptr);
            const std::string kind = dynamic_cast<TRcDigitizerCntrlLikeHZ896*>(digitizer) != nullptr ? "hz896"
                                     : dynamic_cast<TRcDigitizerCntrlDual1GsADC*>(digitizer) != nullptr
                                         ? "dual"
                                     : dynamic_cast<TRcDigitizerCntrlStd*>(digitizer) != nullptr ? "std"
                                                                                                 : "?";
            EXPECT_EQ(kind, c.digitizer) << index;
        }
        EXPECT_EQ(rig.board->GetDigCntrl(desc.GetNbrOfDigitizers()), nullptr);
        for (int32_t channel = 0; channel < desc.GetNbrOfDigChannels(); ++channel) {
            TRcChannelCntrlA* control = rig.board->GetChannelCntrl(channel);
            EXPECT_NE(control, nullptr) << channel;
            EXPECT_EQ(dynamic_cast<TRcChannelCntrl1MOhmCompact*>(control) != nullptr, c.compact1MOhm)
                << channel;
        }
        EXPECT_EQ(rig.board->GetChannelCntrl(desc.GetNbrOfDigChannels()), nullptr);
        EXPECT_NE(dynamic_cast<TRcTimebaseCntrlStd*>(rig.board->GetTimebaseCntrl()), nullptr);
        EXPECT_NE(rig.board->GetCalTDC(), nullptr);
        EXPECT_FALSE(LoadTrace(rig).empty());
        bool serviceRegister = false;
        for (const HW_RegisterA* reg : rig.board->GetHW_Control()->GetRegisters()) {
            serviceRegister = serviceRegister || reg->GetName().find("KOB7xx") != std::string::npos;
        }
        EXPECT_EQ(serviceRegister, c.serviceRegisters);
    }
}

// A readout sends what the memory controllers queue for it (control words
// and main memory addresses from 0x400 on) before the timebase's readout
// word (0x308), the last write, and leaves the board's direct list empty: a list left unsent
// reached the module only with a later request, and grew every read. A
// readout whose lists fail reports it.
TEST(TRcBoardKX823, AReadoutSendsTheMemoryControllersRegistersFirst)
{
    for (const char* model : {"KX823", "PU3606"}) {
        SCOPED_TRACE(model);
        BoardRig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1);
        LoadTrace(rig);
        const TRcChanConf conf;
        std::vector<uint64_t> buffer(64);
        std::vector<uint32_t> words(64);
        TRcReadDataTimer timer;
        for (int32_t read = 0; read < 3; ++read) {
            SCOPED_TRACE(read);
            int8_t* start = nullptr;
            rig.sim->Take();
            const DDrStatus status =
                read < 2 ? rig.board->ReadArray(0, 0, *rig.board->GetDigChanDesc(0), conf, read, 0, 256, 8,
                                                buffer.data(), 0, &start, nullptr)
                         : rig.board->ReadSequence(0, 0, *rig.board->GetDigChanDesc(0), 0, 64, words.data(),
                                                   timer);
            EXPECT_LE(status.GetSeverity(), 1);
            const Trace trace = Writes(rig.sim->Take());
            const size_t memory = FirstWrite(trace, 0x400, 0x500);
            EXPECT_LT(memory, FirstWrite(trace, 0x308, 0x30C)) << ::testing::PrintToString(trace);
            EXPECT_EQ(FirstWrite(trace, 0x308, 0x30C) + 1, trace.size()) << ::testing::PrintToString(trace);
            EXPECT_EQ(rig.board->GetHW_Control()->XListSize(), 0u);
        }
        // When those lists fail, the module serves whatever its pointers
        // and source then give: the block read succeeds, but the read
        // reports the failed selection.
        rig.sim->listsFail = true;
        int8_t* start = nullptr;
        EXPECT_EQ(rig.board
                      ->ReadArray(0, 0, *rig.board->GetDigChanDesc(0), conf, 0, 0, 256, 8, buffer.data(), 0,
                                  &start, nullptr)
                      .GetCode(),
                  MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(rig.board->ReadSequence(0, 0, *rig.board->GetDigChanDesc(0), 0, 64, words.data(), timer)
                      .GetCode(),
                  MORVANE_ERROR_IO_WRITE);
        rig.sim->listsFail = false;
        EXPECT_EQ(rig.board
                      ->ReadArray(0, 0, *rig.board->GetDigChanDesc(0), conf, 0, 0, 256, 8, buffer.data(), 0,
                                  &start, nullptr)
                      .GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(rig.board->GetHW_Control()->XListSize(), 0u);
    }
}

// A module whose descriptor holds no CPLD version (-1) answers the version
// its CPLD register reads: a read the module refused brought no version, so
// the caller's variable keeps what it held rather than the register's
// no-version mark (65535) under the error.
TEST(TRcBoardKX823, ACpldVersionReadTheModuleRefusedLeavesTheCallersVariable)
{
    BoardRig rig("KX823", [](TRcDesc& desc) {
        desc.BuildConfiguration("KX", 1234, -1, DDrModelList::GetModelFromName("KX823"), nullptr, nullptr);
    });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_EQ(rig.board->GetDesc().GetVersionCPLD(), -1);
    int32_t read = -1;
    ASSERT_EQ(rig.board->GetVersion(4, &read).GetCode(), VI_SUCCESS);
    constexpr int32_t Held = 0x5A5A;
    int32_t version = Held;
    rig.sim->listsFail = true;
    EXPECT_EQ(rig.board->GetVersion(4, &version).GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(version, Held);
    rig.sim->listsFail = false;
    EXPECT_EQ(rig.board->GetVersion(4, &version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, read);
}

} // namespace kx823_board_test

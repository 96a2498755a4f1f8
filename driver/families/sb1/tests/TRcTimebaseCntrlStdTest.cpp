#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "PartsTestBoard.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TRcChanDesc.h"
#include "TRcTimebaseCntrlStd.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcDescField.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace timebase_std_test {

using Trace = std::vector<std::string>;

// The timebase of one board on a device that writes its accesses down,
// with the setups of a one-module instrument; the descriptor's fields are
// set before the control is made.
class TimebaseRig : public PartsTestBoard
{
public:
    // External clock thresholds up to 6 V either way.
    explicit TimebaseRig(const std::string& iniLines = {}) : ini(iniLines)
    {
        desc.values.triggerType = 1;
        TestRcDescField(desc, "extClkRn", 12000);
    }

    TRcTimebaseCntrlStd& Cntrl()
    {
        if (!cntrl) {
            setup = std::make_unique<TestRcInstrSetup>(setupList, desc);
            cntrl = std::make_unique<TRcTimebaseCntrlStd>(list, parts, calParts, timers, kx823CalDesc, desc,
                                                          &device.GetControl(), ini, true);
            cntrl->AddToLoadLists(&device.GetControl());
        }
        return *cntrl;
    }
    // Codes the setup as the board does (no list) and loads "FullSetup";
    // the settling time asked goes to settling.
    Trace Load(uint32_t* settling = nullptr)
    {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        const DDrSettlingTime time =
            Cntrl().ConfigureForNewSetup(nullptr, *setup, setup->conf, nullptr, &required);
        EXPECT_EQ(required, TRcTimebaseCntrlStd::RequiresFullLoad);
        if (settling != nullptr) {
            *settling = time.Get();
        }
        device.TakeTrace();
        device.GetControl().Load("FullSetup");
        return device.TakeTrace();
    }
    uint32_t Word(uint32_t address)
    {
        Load();
        return device.LastWritten(address);
    }

    TRcCalDescKX823A kx823CalDesc;
    TestIniFile ini;
    TRcChanDesc channel{desc, desc, nullptr, 0, 1, -1};
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcTimebaseCntrlStd> cntrl;
};

constexpr uint32_t A = TRcTimebaseCntrlStd::Fen363RegisterAAddress;
constexpr uint32_t B = TRcTimebaseCntrlStd::Fen363RegisterBAddress;
// Register B with nothing but its fixed bits 20 to 22 and bit 16 (internal
// VCO).
constexpr uint32_t BaseB = 0x00710000;

struct ThresholdCase
{
    bool viaVco;
    int32_t controlIOs;
    int32_t trigType;
    double volts;
    uint32_t address;
    uint32_t code;
};

// code = trunc(mV * k + c), within 0 to 255, in bits 20 to 27; the
// control-IO board and the VCO clock have their own line.
TEST(TRcTimebaseCntrlStd, ExternalClockThresholdCodes)
{
    const std::vector<ThresholdCase> cases{
        {false, 0, 1, 0.0, 0xA14, 135},   {false, 518, 1, 0.0, 0xA14, 129}, {true, 518, 1, 0.0, 0xA14, 128},
        {false, 518, 2, 0.0, 0xA38, 135}, {false, 0, 3, 0.0, 0xA14, 135},   {false, 0, 1, 2.0, 0xA14, 185},
        {false, 518, 1, 2.0, 0xA14, 56},  {true, 0, 1, 3.0, 0xA14, 255},    {false, 0, 1, -6.0, 0xA14, 0},
    };
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "via VCO " << c.viaVco << " IOs " << c.controlIOs << " trigger "
                                        << c.trigType << " volts " << c.volts);
        TimebaseRig rig;
        rig.desc.values.triggerType = c.trigType;
        rig.desc.values.controlIOs = c.controlIOs;
        TestRcDescField(rig.desc, "extClVCO", c.viaVco ? 1 : 0);
        rig.Cntrl();
        rig.setup->tb->SetExtClkThreshold(c.volts);
        rig.setup->Update();
        EXPECT_EQ(rig.Word(c.address), c.code << 20);
    }
}

struct WordCase
{
    const char* what;
    std::function<void(TimebaseRig&)> change;
    uint32_t a;
    uint32_t b;
};

// The two chip words from their tables, one condition at a time over the
// plain setup (internal clock, VCO setting 1, no bus, no TDC).
TEST(TRcTimebaseCntrlStd, ChipWordsFollowTheirTables)
{
    const std::vector<WordCase> cases{
        {"plain", [](TimebaseRig&) {}, 0, BaseB},
        {"VCO setting 0", [](TimebaseRig& rig) { rig.setup->conf.values.vcoFrequency = 0; }, 0x008C0000,
         BaseB},
        {"VCO setting 2", [](TimebaseRig& rig) { rig.setup->conf.values.vcoFrequency = 2; }, 0x00440000,
         BaseB},
        {"VCO setting 3", [](TimebaseRig& rig) { rig.setup->conf.values.vcoFrequency = 3; }, 0, BaseB},
        {"trigger on ADC 2", [](TimebaseRig& rig) { rig.setup->conf.AddCalFlag(MvCalTrigOnFADC2); },
         0x06000000, BaseB},
        {"sync override",
         [](TimebaseRig& rig) {
             rig.setup->conf.AddCalFlag(
                 static_cast<MvCalControls>(MvCalSyncOverride | MvCalDelaySelectOn | MvCalInvertTDCResync));
         },
         0x28000000, BaseB},
        {"sync override, resync on",
         [](TimebaseRig& rig) {
             rig.setup->conf.AddCalFlag(static_cast<MvCalControls>(MvCalSyncOverride | MvCalResyncTDCOn));
         },
         0x10000000, BaseB},
        {"external TDC", [](TimebaseRig& rig) { TestRcDescField(rig.desc, "extTDC", 1); }, 0x10000000, BaseB},
        {"external VCO", [](TimebaseRig& rig) { TestRcDescField(rig.desc, "extVCO", 1); }, 0, 0x00700000},
        {"divide by 4", [](TimebaseRig& rig) { rig.setup->conf.values.vcoDiv4 = 1; }, 0, 0xF0730000},
        {"divide by 4, clock 0 inverted",
         [](TimebaseRig& rig) {
             rig.setup->conf.values.vcoDiv4 = 1;
             rig.setup->conf.AddCalFlag(MvCalInvertClk0OutforCalTDC);
         },
         0, 0xE0730000},
        {"divide by 4, stamps synchronised",
         [](TimebaseRig& rig) {
             rig.setup->conf.values.vcoDiv4 = 1;
             TestRcDescField(rig.desc, "tStSync", 1);
         },
         0, 0x00730000},
        {"divide by 4, stamps synchronised, clock 0 inverted",
         [](TimebaseRig& rig) {
             rig.setup->conf.values.vcoDiv4 = 1;
             rig.setup->conf.AddCalFlag(MvCalInvertClk0OutforCalTDC);
             TestRcDescField(rig.desc, "tStSync", 1);
         },
         0, 0x10730000},
        {"divide by 4, two memory controllers an ADC",
         [](TimebaseRig& rig) {
             rig.setup->conf.values.vcoDiv4 = 1;
             rig.setup->conf.values.nbrTORsPerADC = 2;
         },
         0, 0xE0730000},
        {"output mode 1", [](TimebaseRig& rig) { rig.setup->conf.values.fenOutputMode = 1; }, 0, 0x50710000},
        {"output mode 1, divide by 4",
         [](TimebaseRig& rig) {
             rig.setup->conf.values.fenOutputMode = 1;
             rig.setup->conf.values.vcoDiv4 = 1;
         },
         0, 0xA0730000},
        {"output mode 2", [](TimebaseRig& rig) { rig.setup->conf.values.fenOutputMode = 2; }, 0, 0x30710000},
        {"output mode 3", [](TimebaseRig& rig) { rig.setup->conf.values.fenOutputMode = 3; }, 0, 0x35710000},
        {"output mode 4", [](TimebaseRig& rig) { rig.setup->conf.values.fenOutputMode = 4; }, 0, BaseB},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.what);
        TimebaseRig rig;
        rig.Cntrl();
        c.change(rig);
        rig.Load();
        EXPECT_EQ(rig.device.LastWritten(A), c.a);
        EXPECT_EQ(rig.device.LastWritten(B), c.b);
        EXPECT_EQ(static_cast<uint32_t>(rig.cntrl->GetFENCtrl(0)), c.a);
        EXPECT_EQ(static_cast<uint32_t>(rig.cntrl->GetFENCtrl(1)), c.b);
    }
}

struct BusCase
{
    int32_t clockMode;
    int32_t trigger;
    int32_t slots;
    bool kobRegisters;
    uint32_t delay;
    uint32_t aBits;
    uint32_t bBits;
};

// The clock master drives the bus clock (register B bits 18 and 19) and,
// unless it is also the trigger master, takes the trigger from the bus
// (register A bit 24); a slave only receives the clock. The delay grows
// with the slots to the farthest board, in steps of 75 on boards with the
// KOB registers, else of 20 within a 7-bit field.
TEST(TRcTimebaseCntrlStd, SyncBusRoleAndDelay)
{
    const std::vector<BusCase> cases{
        {0, 0, 0, false, 0x800000, 0, 0},
        {1, 1, 2, false, 0x280000, 0x01000000, 0x000C0000},
        {1, 2, 2, false, 0x280000, 0, 0x000C0000},
        {1, 1, 7, false, 0x0C0000, 0x01000000, 0x000C0000},
        {1, 1, 2, true, 0x960000, 0x01000000, 0x000C0000},
        {2, 1, 3, false, 0x3C0000, 0, 0x00040000},
    };
    for (const BusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.clockMode << " trigger " << c.trigger << " slots "
                                        << c.slots << " KOB " << c.kobRegisters);
        TimebaseRig rig;
        TestRcDescField(rig.desc, "kobRegs", c.kobRegisters ? 1 : 0);
        rig.desc.values.autoSyncBus = true;
        rig.Cntrl();
        ASSERT_EQ(rig.setup->zkbus.SetZKBus2Config(TRcZkbus2ConfigStruct{c.clockMode, 0, c.slots}).GetCode(),
                  VI_SUCCESS);
        rig.setup->zkbus.SetZKBusTrigger(c.trigger);
        rig.setup->Update();
        ASSERT_EQ(rig.setup->zkbus.GetZKBusClock(), c.clockMode);
        rig.Load();
        EXPECT_EQ(rig.device.LastWritten(TRcTimebaseCntrlStd::ZkbusClockDelayAddress), c.delay);
        EXPECT_EQ(rig.device.LastWritten(A), c.aBits);
        EXPECT_EQ(rig.device.LastWritten(B), BaseB | c.bBits);
    }
}

// A falling or window slope asks the inverted edge (bits 25-26 at 01),
// except for TV triggers; a start on the trigger sets 11 and bit 27.
TEST(TRcTimebaseCntrlStd, TriggerSlopeAndStartOnTrigger)
{
    TimebaseRig rig;
    rig.desc.values.hasStartOnTrig = true;
    rig.Cntrl();
    TestTriggerSource& source = rig.setup->trigger.AddInternal(0, rig.channel);
    source.SetEnabled(true);
    source.m_trigSlope = 1;
    EXPECT_EQ(rig.Word(A), 0x02000000u);
    rig.setup->trigger.m_trigClass = 1;
    EXPECT_EQ(rig.Word(A), 0u);
    rig.setup->trigger.m_trigClass = 0;
    source.m_trigSlope = 3;
    EXPECT_EQ(rig.Word(A), 0x02000000u);
    source.m_trigSlope = 2;
    EXPECT_EQ(rig.Word(A), 0u);
    ASSERT_EQ(rig.setup->acq.SetAcqModeFlags(TRcDescBoardA::FlagStartOnTrig).GetCode(), VI_SUCCESS);
    rig.setup->Update();
    EXPECT_EQ(rig.Word(A), 0x0E000000u);
}

// Settling is asked for what changes against the loaded words: the chip's
// VCO field 1 ms; an unchanged setup, or a change of the output byte alone,
// only the minimum. Coding a setup twice without loading it keeps asking.
TEST(TRcTimebaseCntrlStd, SettlingComparesWithTheLoadedWords)
{
    TimebaseRig rig("TRCBASECNTRL_MINIMUMSETTLINGTIME_US=250\n");
    rig.Cntrl();
    uint32_t settling = 0;
    rig.Load(&settling);
    EXPECT_EQ(settling, 100000u);
    rig.Load(&settling);
    EXPECT_EQ(settling, 250u);

    rig.setup->conf.values.vcoFrequency = 0;
    TRcTimebaseCntrlA::RequiredOperation required = 0;
    EXPECT_EQ(rig.cntrl->ConfigureForNewSetup(nullptr, *rig.setup, rig.setup->conf, nullptr, &required).Get(),
              1000u);
    rig.Load(&settling);
    EXPECT_EQ(settling, 1000u);
    rig.Load(&settling);
    EXPECT_EQ(settling, 250u);

    rig.setup->conf.values.fenOutputMode = 2;
    const Trace trace = rig.Load(&settling);
    EXPECT_EQ(settling, 250u);
    // "FullSetup" in its order: threshold (135 at 0 V), bus delay (not on a
    // bus), chip words A and B, Main Control Registers 4 (power, internal
    // clock, TDC range 2 of constant set 0) and 1.
    EXPECT_EQ(trace, (Trace{"W 0A14 08700000", "W 0A90 00800000", "W 0A40 008C0000", "W 0A44 30710000",
                            "W 030C 62020000", "W 0300 00400000"}));
    // The minimum is class-wide: put it back.
    TimebaseRig("TRCBASECNTRL_MINIMUMSETTLINGTIME_US=0\n").Cntrl();
}

struct PulseCase
{
    uint32_t loaded;
    uint32_t pulse;
};

// The forced trigger flips the slope field of the loaded chip word for one
// write and puts the word back; fields 10 and 11 write it twice unchanged.
TEST(TRcTimebaseCntrlStd, ForcedTriggerPulsesTheSlopeField)
{
    const std::vector<PulseCase> cases{
        {0x108C0000, 0x128C0000},
        {0x128C0000, 0x108C0000},
        {0x148C0000, 0x148C0000},
        {0x168C0000, 0x168C0000},
    };
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.loaded);
        TimebaseRig rig;
        rig.Cntrl();
        for (HW_RegisterA* reg : rig.device.GetControl().GetRegisters()) {
            if (reg->GetAddress() == static_cast<int32_t>(A)) {
                reg->SetVal(c.loaded);
            }
        }
        rig.device.GetControl().Load("FullSetup");
        rig.device.TakeTrace();
        EXPECT_EQ(rig.cntrl->ForceTriggerHWLike(0).GetCode(), VI_SUCCESS);
        char pulse[32];
        char back[32];
        std::snprintf(pulse, sizeof(pulse), "W 0A40 %08X", c.pulse);
        std::snprintf(back, sizeof(back), "W 0A40 %08X", c.loaded);
        EXPECT_EQ(rig.device.TakeTrace(), (Trace{pulse, back}));
    }
}

TEST(TRcTimebaseCntrlStd, ForcedTriggerReportsTheDevice)
{
    TimebaseRig rig;
    rig.Cntrl();
    rig.device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(rig.cntrl->ForceTriggerHWLike(0).GetCode(), MORVANE_ERROR_IO_WRITE);
}

// The control is the TDC's calibratable part, listed before its resync
// map; the trigger delay over the bus depends on the path selector chip.
TEST(TRcTimebaseCntrlStd, CalibrationPartsAndBusTriggerDelay)
{
    TimebaseRig rig;
    TRcTimebaseCntrlStd& cntrl = rig.Cntrl();
    EXPECT_EQ(rig.calParts.Get(TRcCal::IdFEN863_BaseBoard_CalTDC), static_cast<TRcCal*>(&cntrl));
    EXPECT_EQ(rig.calParts.Get(TRcCal::IdFEN863_BaseBoard_CalResync), &cntrl.GetCalResync());
    EXPECT_DOUBLE_EQ(cntrl.GetBaseTrigDelayOnZKBus(), 3.8);
    rig.desc.values.hasLUV361 = true;
    EXPECT_DOUBLE_EQ(cntrl.GetBaseTrigDelayOnZKBus(), 3.4);
    EXPECT_EQ(cntrl.GetFENCtrl(2), 0);
}

} // namespace timebase_std_test

#include <gtest/gtest.h>

#include "DDrPartList.h"
#include "FailingAllocationsScope.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcFEN863.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace fen863_test {

using Trace = std::vector<std::string>;

constexpr uint32_t Base = 0x1A00;

std::string W(uint32_t offset, uint32_t value)
{
    char line[32];
    std::snprintf(line, sizeof line, "W %04X %08X", Base + offset, value);
    return line;
}

// The bitwise CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320).
uint32_t ReferenceCrc32(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
        }
    }
    return ~crc;
}

class Fen863Rig : public ::testing::Test
{
protected:
    TRcFEN863& Chip(uint32_t converters = 2, bool extraClockOut = false, bool hasTdc = true)
    {
        if (!chip) {
            chip = std::make_unique<TRcFEN863>(list, parts, TRcPart::IdGeneric, &device.GetControl(), 1,
                                               "FEN863", Base, converters, hasTdc, extraClockOut);
        }
        return *chip;
    }
    Trace Executed(HW_ListExec& list)
    {
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        return device.TakeTrace();
    }
    uint32_t Coded(uint32_t offset) const { return LastRequested(Base + offset); }
    uint32_t LastRequested(uint32_t address) const
    {
        for (HW_RegisterA* reg : device.GetControl().GetRegisters()) {
            if (reg->GetAddress() == static_cast<int32_t>(address)) {
                return reg->RequestedVal();
            }
        }
        return 0xDEADBEEF;
    }

    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    DDrPartList parts;
    std::unique_ptr<TRcFEN863> chip;
};

TEST_F(Fen863Rig, InitPowersTheOutputsOfItsConverters)
{
    struct Case
    {
        uint32_t converters;
        bool extra;
        uint32_t power;
    };
    for (const Case& c :
         {Case{0, false, 0x06830000}, Case{0, true, 0x06C30000}, Case{1, true, 0x06930000},
          Case{2, false, 0x06B30000}, Case{2, true, 0x06F30000}, Case{5, false, 0x06F30000}}) {
        chip.reset();
        HW_ListExec init("init");
        EXPECT_EQ(Chip(c.converters, c.extra).Init(init).GetCode(), VI_SUCCESS);
        EXPECT_EQ(Executed(init), (Trace{W(0, 0x1E330000), W(56, c.power), "wait 250"})) << c.converters;
    }
}

TEST_F(Fen863Rig, RegisterNamesAndLoadLists)
{
    HW_Control& control = device.GetControl();
    Chip().AddToLoadLists(&control);
    EXPECT_EQ(control.GetList("FullSetup")->size(), 16u);
    EXPECT_EQ(control.GetList("ZKBUS2Setup")->size(), 1u);
    EXPECT_EQ(control.GetList("ZKBUSToggle")->front(), control.GetList("ZKBUS2Setup")->front());
    EXPECT_EQ(control.GetList("FullSetup")->back()->GetName(), std::string("FEN863 ADC3 Ck Delay"));
    // Without prefix naming the delay registers are the converters' DACs.
    TRcFEN863 other(list, parts, TRcPart::IdGeneric, &control, 0, "FEN863", 0x1B00, 1, false, false);
    EXPECT_EQ(control.GetRegisters().back()->GetName(), std::string("ADC3 Delay DAC"));
    HW_ListExec none("none");
    EXPECT_EQ(Chip().Power(none, DDrPart::PowerUp).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Chip().Reset(none).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

TEST_F(Fen863Rig, ClockSelectionWords)
{
    struct Case
    {
        MvCkState state;
        bool bus10MHz;
        double frequency;
        bool startOnTrig;
        bool vcoDiv4;
        bool option;
        int32_t vco;
        uint32_t word;
    };
    const Case cases[] = {
        {MvCkExtContinuous, false, 1e8, false, false, false, 0, 0x03080000},
        {MvCkExtContinuous, false, 2e8, false, false, false, 0, 0x03880000},
        {MvCkExtContinuous, false, 1e8, false, false, true, 0, 0x030C0000},
        {MvCkInternal, true, 0, false, false, false, 1, 0x0F810000},
        {MvCkExtRef10MHz, false, 0, true, true, false, 0, 0x0DE20000},
        {MvCkExtStartStop, false, 0, false, true, false, 0, 0x23900000},
        {MvCkExtRefFree, false, 0, false, false, false, 0, 0x03800000},
    };
    for (const Case& c : cases) {
        Chip().CodeClockSelCntrl(nullptr, c.state, c.bus10MHz, c.frequency, c.startOnTrig, c.vcoDiv4,
                                 c.option, c.vco, false);
        EXPECT_EQ(Coded(4), c.word) << c.state;
    }
    ASSERT_EQ(list.SetAttrLong(0, "m_ckCntDiv16", 1, false).GetSeverity() < 2, true);
    HW_ListExec codes("codes");
    EXPECT_EQ(Chip().CodeClockSelCntrl(&codes, MvCkInternal, false, 0, false, false, false, 0, false).Get(),
              5000u);
    EXPECT_EQ(Executed(codes), (Trace{W(4, 0x83800000), "sleep 5000"}));
    // Loaded already: no settling.
    EXPECT_EQ(Chip().CodeClockSelCntrl(nullptr, MvCkInternal, false, 0, false, false, false, 0, false).Get(),
              0u);
}

// A load the module refused leaves the words loaded unknown to the module:
// the same words coded again ask their settling, as new ones do, until a
// load went through.
TEST_F(Fen863Rig, WordsOfALoadTheModuleRefusedAskTheirSettlingAgain)
{
    UTlAttrList setupList{1};
    TestRcInstrSetup setup(setupList, desc);
    HW_Control& control = device.GetControl();
    Chip().AddToLoadLists(&control);
    const auto code = [&] {
        return std::vector<uint32_t>{
            Chip().CodeMainCntrl(nullptr, setup.conf).Get(),
            Chip().CodeClockSelCntrl(nullptr, MvCkInternal, false, 0, false, false, false, 0, false).Get(),
            Chip().CodeZKBusRegister(nullptr, setup.zkbus).Get()};
    };
    const std::vector<uint32_t> settled{1000, 5000, 5000};
    EXPECT_EQ(code(), settled);
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(control.Load("FullSetup"), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(code(), settled);
    EXPECT_EQ(control.Load("FullSetup"), VI_SUCCESS);
    EXPECT_EQ(code(), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(Fen863Rig, SyncBusRouting)
{
    // A second-generation board that detects its sync-bus neighbours.
    desc.values.autoSyncBus = true;
    desc.values.timebaseType = 6;
    UTlAttrList setupList{1};
    TestRcInstrSetup setup(setupList, desc);
    struct Case
    {
        int32_t mode;
        int32_t invert;
        uint32_t word;
    };
    for (const Case& c : {Case{5, 0, 0x88000000}, Case{0, 1, 0x02040000}, Case{0, 0, 0x02000000},
                          Case{17, 0, 0x80030000}, Case{28, 1, 0x40070000}}) {
        if (setup.zkbus.SetZKBus2Config(TRcZkbus2ConfigStruct{c.mode, c.invert, 0}).GetSeverity() > 1) {
            continue;
        }
        if (setup.zkbus.GetZKBusClock() != c.mode) {
            ADD_FAILURE() << "mode " << c.mode << " not available";
            continue;
        }
        Chip().CodeZKBusRegister(nullptr, setup.zkbus);
        EXPECT_EQ(Coded(8), c.word | (setup.zkbus.GetZKBusTrigger() == 2 && c.mode > 7 ? 0x02000000u : 0u))
            << c.mode;
    }
}

TEST_F(Fen863Rig, DistributionDelaysAndPower)
{
    struct Distribution
    {
        int32_t mode;
        TRcDescBoardA::Combination combination;
        uint32_t word;
    };
    for (const Distribution& c :
         {Distribution{7, 11, 0}, Distribution{7, 0, 0x00040000}, Distribution{0, 11, 0x00F10000},
          Distribution{3, 2, 0x003F0000}, Distribution{9, 2, 0x000F0000}, Distribution{-1, 11, 0x00010000}}) {
        Chip().CodeClockDistrib(nullptr, c.mode, c.combination);
        EXPECT_EQ(Coded(16), c.word) << c.mode;
    }
    struct Delay
    {
        bool off;
        int32_t step;
        bool on;
        bool fine;
        uint32_t word;
    };
    for (const Delay& c : {Delay{true, 3, true, true, 0x01FF0000}, Delay{false, 11, true, true, 0x00010000},
                           Delay{false, -1, true, true, 0x00FF0000}, Delay{false, 1, true, false, 0x00E30000},
                           Delay{false, 1, false, true, 0}}) {
        Chip().CodeDelayCntrl(nullptr, c.off, c.step, c.on, c.fine);
        EXPECT_EQ(Coded(12), c.word) << c.step;
    }
    const int32_t delays[5] = {0x3FFF, 0x41, 0, 7, 99};
    Chip().CodeAdcDelay(nullptr, delays, 5);
    EXPECT_EQ(Coded(20), 0xFF3F0000u);
    EXPECT_EQ(Coded(24), 0x01010000u);
    EXPECT_EQ(Coded(32), 0x00070000u);

    chip.reset();
    HW_ListExec init("init");
    Chip(1).Init(init);
    Chip().CodePowerCntrl(nullptr, true, false, true);
    EXPECT_EQ(Coded(56), 0x06930000u | 0x000C0000u | 0x01000000u);
    Chip().CodePowerCntrl(nullptr, false, true, false);
    EXPECT_EQ(Coded(56), (0x06930000u & ~0x01000000u) | 0x00040000u);
}

TEST_F(Fen863Rig, ForcedTriggerPulsesOrToggles)
{
    HW_Control& control = device.GetControl();
    Chip().AddToLoadLists(&control);
    Chip().CodeTrigSrc_Direct(0x00000123);
    control.Load("FullSetup");
    device.TakeTrace();
    EXPECT_EQ(Chip().ForceTriggerHWLike(0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), (Trace{W(44, 0x20000123), W(44, 0x00000123)}));
    EXPECT_EQ(Chip().ForceTriggerHWLike(1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), (Trace{W(8, 0x04000000)}));
    EXPECT_EQ(Chip().ForceTriggerHWLike(1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), (Trace{W(8, 0)}));
    EXPECT_EQ(Chip().ForceTriggerHWLike(2).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// A forced trigger the module never received must not read as given, for
// the pulse as for the sync-bus toggle.
TEST_F(Fen863Rig, ForcedTriggerReportsTheDeviceFailure)
{
    HW_Control& control = device.GetControl();
    Chip().AddToLoadLists(&control);
    for (const int32_t type : {0, 1}) {
        device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(Chip().ForceTriggerHWLike(type).GetCode(), MORVANE_ERROR_IO_WRITE) << "type " << type;
    }
}

TEST_F(Fen863Rig, CrcOfTheCodedWords)
{
    TRcFEN863& fen = Chip();
    fen.CodeClockDistrib(nullptr, 1, 2);
    fen.CodeTacOffset_Direct(0x12345678);
    fen.CodeTrigSyncAndTac_Direct(0xCAFEBABE);
    HW_ListExec init("init");
    fen.Init(init);
    const uint32_t words[16] = {
        0, 0, 0, 0, 0x005F0000, 0, 0, 0x12345678, 0, 0, fen.GetPowerEnableValue(), 0xCAFEBABE};
    std::vector<uint8_t> bytes;
    for (const uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    ASSERT_EQ(ReferenceCrc32({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
    EXPECT_EQ(static_cast<uint32_t>(fen.GetCrc()), ReferenceCrc32(bytes));
}

TEST(TRcFEN863, HoldOffResolution)
{
    EXPECT_DOUBLE_EQ(TRcFEN863::GetHoldoffRes(false, false, 1e9, 2.0e9, false), 2.0e-9);
    EXPECT_DOUBLE_EQ(TRcFEN863::GetHoldoffRes(true, true, 1e9, 2.0e9, true), 32e-9);
    EXPECT_EQ(TRcFEN863::GetHoldoffRes(false, false, 1e9, 0.0, false), -1.0);
}

// A chip whose construction runs out of memory, whichever allocation fails,
// leaves none of its attributes in the list: a board's creation again after
// it would read them freed.
TEST_F(Fen863Rig, AChipThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const auto channel = static_cast<int32_t>(static_cast<uint32_t>(device.GetControl().GetBoardId()) << 24);
    const auto make = [this, channel](UTlAttrList& into) {
        const TRcFEN863 made(into, parts, TRcPart::IdGeneric, &device.GetControl(), 1, "FEN863", Base, 2,
                             true, false);
        int32_t value = 0;
        return into.GetAttrLong(channel, "m_tdcOffset", &value).GetCode();
    };
    UTlAttrList whole(1);
    ASSERT_EQ(make(whole), VI_SUCCESS);
    for (long number = 1;; ++number) {
        UTlAttrList listed(1);
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                make(listed);
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failing_allocations::failed) {
            EXPECT_GT(number, 1);
            break;
        }
        for (const char* name : {"m_tdcOffset", "m_tdcRefCurrent", "m_ckCntDiv16"}) {
            int32_t value = 0;
            EXPECT_NE(listed.GetAttrLong(channel, name, &value).GetCode(), VI_SUCCESS)
                << name << ", allocation " << number;
        }
    }
}

} // namespace fen863_test

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DDrManager.h"
#include "MorvnSb1Fixture.h"
#include "MorvnTestRig.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"

// The service functions of the engineering program on the test family's
// simulated "KX823": their argument tests in order, the module selection,
// the calibration ranges and the time-to-digital mode.
namespace morvn_d1_module_service_test {

class MorvnD1ModuleService : public MorvnSb1Fixture
{
protected:
    ViUInt32 m_word = 0;
    ViInt32 m_windows[8][9] = {};
    MvTOR166CaptureMarginInfo m_margins[8][2] = {};
    ViReal64 m_x = 0.0;
    ViReal64 m_y = 0.0;

    MvTOR166CaptureMarginInfo* Margins() { return &m_margins[0][0]; }
};

TEST_F(MorvnD1ModuleService, BadArgumentsAnswerTheirPosition)
{
    static const double notANumber = std::nan("");
    ViUInt32* const w = &m_word;
    ViInt32* const l = &m_long;
    const std::vector<MorvnCase> cases = {
        {"SRAM null text", [&](ViSession h) { return MorvnD1_testSRAM(h, nullptr, 0, 0, w, w); },
         VI_ERROR_PARAMETER2},
        {"SRAM mode 2", [&](ViSession h) { return MorvnD1_testSRAM(h, "x", 2, 0, w, w); },
         VI_ERROR_PARAMETER3},
        {"SRAM mode -1", [&](ViSession h) { return MorvnD1_testSRAM(h, "x", -1, 0, w, w); },
         VI_ERROR_PARAMETER3},
        {"SRAM null position", [&](ViSession h) { return MorvnD1_testSRAM(h, "x", 1, 0, nullptr, w); },
         VI_ERROR_PARAMETER5},
        {"SRAM null value", [&](ViSession h) { return MorvnD1_testSRAM(h, "x", 1, 0, w, nullptr); },
         VI_ERROR_PARAMETER6},
        {"SRAM module past the slaves",
         [&](ViSession h) { return MorvnD1_testSRAM(h, "ZKBUS::9", 0, 0, w, w); },
         MORVANE_ERROR_PARAM_STRING_INVALID},
        // A module below 0 names no module either; it is not the master.
        {"SRAM module -1", [&](ViSession h) { return MorvnD1_testSRAM(h, "ZKBUS::-1::FPGA", 0, 0, w, w); },
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"DDR module -1",
         [&](ViSession h) { return MorvnD1_testDDrMemory(h, "TEMPERATURE-1", 0, 0, 0, 0, l, l); },
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"adjust module -2", [](ViSession h) { return MorvnD1_adjustTorAdcCapture(h, "INTERRUPTSTATUS-2"); },
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"DDR null text", [&](ViSession h) { return MorvnD1_testDDrMemory(h, nullptr, 0, 0, 0, 0, l, l); },
         VI_ERROR_PARAMETER2},
        {"DDR pass 2", [&](ViSession h) { return MorvnD1_testDDrMemory(h, "x", 2, 0, 0, 0, l, l); },
         VI_ERROR_PARAMETER3},
        {"DDR first offset 256",
         [&](ViSession h) { return MorvnD1_testDDrMemory(h, "x", -1, 256, 0, 0, l, l); },
         VI_ERROR_PARAMETER4},
        {"DDR second offset -257",
         [&](ViSession h) { return MorvnD1_testDDrMemory(h, "x", 1, -256, -257, 0, l, l); },
         VI_ERROR_PARAMETER5},
        {"DDR reserved 1", [&](ViSession h) { return MorvnD1_testDDrMemory(h, "x", 0, 255, 255, 1, l, l); },
         VI_ERROR_PARAMETER6},
        {"DDR null first result",
         [&](ViSession h) { return MorvnD1_testDDrMemory(h, "x", 0, 0, 0, 0, nullptr, l); },
         VI_ERROR_PARAMETER7},
        {"DDR null second result",
         [&](ViSession h) { return MorvnD1_testDDrMemory(h, "x", 0, 0, 0, 0, l, nullptr); },
         VI_ERROR_PARAMETER8},
        {"capture null text",
         [&](ViSession h) { return MorvnD1_testAdcCaptureWindow(h, nullptr, m_windows, Margins()); },
         VI_ERROR_PARAMETER2},
        {"capture null windows",
         [&](ViSession h) { return MorvnD1_testAdcCaptureWindow(h, "x", nullptr, Margins()); },
         VI_ERROR_PARAMETER3},
        {"capture null margins",
         [&](ViSession h) { return MorvnD1_testAdcCaptureWindow(h, "x", m_windows, nullptr); },
         VI_ERROR_PARAMETER4},
        {"capture module past the slaves",
         [&](ViSession h) { return MorvnD1_testAdcCaptureWindow(h, "ZKBUS::1", m_windows, Margins()); },
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"cal range no channel",
         [&](ViSession h) { return MorvnD1_readTestCalRange(h, 9, 1, l, l, nullptr); }, VI_ERROR_PARAMETER2},
        {"cal range null count",
         [&](ViSession h) { return MorvnD1_readTestCalRange(h, 1, 1, nullptr, l, nullptr); },
         VI_ERROR_PARAMETER4},
        {"cal range null list",
         [&](ViSession h) { return MorvnD1_readTestCalRange(h, 1, 1, l, nullptr, nullptr); },
         VI_ERROR_PARAMETER5},
        {"cal curve NaN 5",
         [&](ViSession h) {
             return MorvnD1_readTestCalCurve(h, 99, 0, 0, notANumber, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0.0, 0.0,
                                             &m_x, &m_y);
         },
         VI_ERROR_PARAMETER5},
        {"cal curve NaN 11",
         [&](ViSession h) {
             return MorvnD1_readTestCalCurve(h, 99, 0, 0, 0.0, 0, 0, 0, 0, 0, notANumber, 0, 0, 0, 0.0, 0.0,
                                             &m_x, &m_y);
         },
         MORVANE_ERROR_PARAMETER11},
        {"cal curve NaN 15",
         [&](ViSession h) {
             return MorvnD1_readTestCalCurve(h, 99, 0, 0, 0.0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, notANumber, 0.0,
                                             &m_x, &m_y);
         },
         MORVANE_ERROR_PARAMETER15},
        {"cal curve NaN 16 only warns",
         [&](ViSession h) {
             return MorvnD1_readTestCalCurve(h, 99, 0, 0, 0.0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0.0, notANumber,
                                             &m_x, &m_y);
         },
         MORVANE_WARN_NUMERIC_OVERFLOW},
        {"cal curve no digitizer channel",
         [&](ViSession h) {
             return MorvnD1_readTestCalCurve(h, -1, 0, 0, 0.0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0.0, 0.0, &m_x,
                                             &m_y);
         },
         VI_ERROR_PARAMETER2},
        {"cal param NaN 5",
         [&](ViSession h) {
             return MorvnD1_readTestCalParam(h, 99, 0, 22, notANumber, 0, 0, 0, 0, 0, notANumber, 0, 0, l,
                                             &m_x);
         },
         VI_ERROR_PARAMETER5},
        {"cal param NaN 11",
         [&](ViSession h) {
             return MorvnD1_readTestCalParam(h, 99, 0, 22, 0.0, 0, 0, 0, 0, 0, notANumber, 0, 0, l, &m_x);
         },
         MORVANE_ERROR_PARAMETER11},
        {"cal param no channel",
         [&](ViSession h) {
             return MorvnD1_readTestCalParam(h, 99, 0, 22, 0.0, 0, 0, 0, 0, 0, 0.0, 0, 0, l, &m_x);
         },
         VI_ERROR_PARAMETER2},
        // The trigger input is a channel of the test; the board has none.
        {"cal param trigger source",
         [&](ViSession h) {
             return MorvnD1_readTestCalParam(h, -1, 0, 22, 0.0, 0, 0, 0, 0, 0, 0.0, 0, 0, l, &m_x);
         },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"TDC null", [](ViSession h) { return MorvnD1_readTDC(h, nullptr); }, VI_ERROR_PARAMETER2},
        {"TDC and SparSv null 3", [&](ViSession h) { return MorvnD1_readTDCAndSparSv(h, l, nullptr); },
         VI_ERROR_PARAMETER3},
        {"TDC mode bit 2", [](ViSession h) { return MorvnD1_configTDCmode(h, 0, 0x4); }, VI_ERROR_PARAMETER3},
        {"TDC mode bit 31",
         [](ViSession h) { return MorvnD1_configTDCmode(h, 1, static_cast<ViInt32>(0x80000000u)); },
         VI_ERROR_PARAMETER3},
        {"controller null", [](ViSession h) { return MorvnD1_getHWControl(h, nullptr); },
         VI_ERROR_PARAMETER2},
        {"restore NaN offset",
         [](ViSession h) { return MorvnD1_restoreInternalRegisters(h, std::nan(""), std::nan("")); },
         VI_ERROR_PARAMETER2},
        {"restore NaN scale",
         [](ViSession h) { return MorvnD1_restoreInternalRegisters(h, 0.0, std::nan("")); },
         VI_ERROR_PARAMETER3},
        {"restore infinite offset",
         [](ViSession h) { return MorvnD1_restoreInternalRegisters(h, HUGE_VAL, 0.0); }, VI_ERROR_PARAMETER2},
        {"restore negative infinite offset",
         [](ViSession h) { return MorvnD1_restoreInternalRegisters(h, -HUGE_VAL, 0.0); },
         VI_ERROR_PARAMETER2},
        {"restore offset of 1e300 s",
         [](ViSession h) { return MorvnD1_restoreInternalRegisters(h, 1e300, 0.0); }, VI_ERROR_PARAMETER2},
        {"restore offset of -1e300 s",
         [](ViSession h) { return MorvnD1_restoreInternalRegisters(h, -1e300, 0.0); }, VI_ERROR_PARAMETER2},
        {"restore infinite scale",
         [](ViSession h) { return MorvnD1_restoreInternalRegisters(h, 0.0, HUGE_VAL); }, VI_ERROR_PARAMETER3},
    };
    for (const MorvnCase& c : cases) {
        EXPECT_EQ(c.call(m_handle), c.expected) << c.what;
    }
    const ViSession closed = Open();
    ASSERT_EQ(MorvnD1_close(closed), VI_SUCCESS);
    for (const ViSession handle : {ViSession{0}, ViSession{0xFFFFFFFF}, ViSession{0x12345}, closed}) {
        EXPECT_EQ(MorvnD1_testSRAM(handle, nullptr, 0, 0, nullptr, nullptr), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_adjustTorAdcCapture(handle, nullptr), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_restoreValuesFromFeCPLDs(handle), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_getHWControl(handle, nullptr), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_configTDCmode(handle, 0, 0x4), VI_ERROR_PARAMETER1);
    }
}

TEST_F(MorvnD1ModuleService, CalibrationRangesReadingsAndController)
{
    ViInt32 count = -1;
    ViInt32 list[42] = {};
    ASSERT_EQ(MorvnD1_readTestCalRange(m_handle, 1, 1, &count, list, nullptr), VI_SUCCESS);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 42);
    ASSERT_EQ(MorvnD1_readTestCalRange(m_handle, 1, 0, &count, list, nullptr), VI_SUCCESS);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 6);
    // Another kind writes nothing.
    count = -1;
    ASSERT_EQ(MorvnD1_readTestCalRange(m_handle, 1, 2, &count, list, nullptr), VI_SUCCESS);
    EXPECT_EQ(count, -1);

    // Each bit sets or clears its calibration-control flag.
    ASSERT_EQ(MorvnD1_configTDCmode(m_handle, 0, 0x100), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_configTDCmode(m_handle, 0, 0x13), VI_SUCCESS);
    DDrInstr* const instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle));
    const TRcBoardConfA* const conf = dynamic_cast<TRcInstr&>(*instrument).GetBoardConf();
    for (uint32_t bit = 0; bit < 32; ++bit) {
        const auto flag = static_cast<MvCalControls>(1u << bit);
        EXPECT_EQ(conf->HasCalFlag(flag), ((0x13u >> bit) & 1u) != 0) << bit;
    }
    DDrMgr()->ReleaseDDrP(instrument);

    ViInt32 tdc = -1;
    ViInt32 sparSv = -1;
    EXPECT_EQ(MorvnD1_readTDCAndSparSv(m_handle, &tdc, &sparSv), VI_SUCCESS);
    EXPECT_NE(tdc, -1);
    EXPECT_NE(sparSv, -1);

    ViAddr controller = nullptr;
    ASSERT_EQ(MorvnD1_getHWControl(m_handle, &controller), VI_SUCCESS);
    EXPECT_NE(controller, nullptr);
}

// Every query by register index answers through the caller's cell (its
// input for code 10), the fourth argument: without one, each code is
// refused by that position through both entries, none answers success, and
// a value the cell would have stored is not written to the register.
TEST_F(MorvnD1ModuleService, ARegisterQueryWithoutItsCellIsRefused)
{
    ViInt32 count = 0;
    ASSERT_EQ(MorvnD1_hardwareRegister(m_handle, 0, 0, &count), VI_SUCCESS);
    ASSERT_GT(count, 0);
    const ViInt32 last = count - 1;
    ViInt32 requested = 0;
    ASSERT_EQ(MorvnD1_hardwareRegister(m_handle, last, 7, &requested), VI_SUCCESS);
    for (ViInt32 code = 0; code <= 10; ++code) {
        EXPECT_EQ(MorvnD1_hardwareRegister(m_handle, last, code, nullptr), VI_ERROR_PARAMETER4) << code;
        EXPECT_EQ(Morvn_hardwareRegister(m_handle, last, code, nullptr), VI_ERROR_PARAMETER4) << code;
    }
    ViInt32 after = ~requested;
    ASSERT_EQ(MorvnD1_hardwareRegister(m_handle, last, 7, &after), VI_SUCCESS);
    EXPECT_EQ(after, requested);
    // The index and the code are the register set's to judge, as with a cell.
    EXPECT_EQ(MorvnD1_hardwareRegister(m_handle, count, 0, nullptr), MORVANE_ERROR_INTERNAL_DEVICENO_INVALID);
    EXPECT_EQ(MorvnD1_hardwareRegister(m_handle, last, 11, nullptr), MORVANE_ERROR_NOT_SUPPORTED);
    ViInt32 counted = -1;
    EXPECT_EQ(Morvn_hardwareRegister(m_handle, last, 0, &counted), VI_SUCCESS);
    EXPECT_EQ(counted, count);
}

// The delay offset corrects the trigger delay: up to the longest delay the
// timebase takes, of either sign, it is restored; a step beyond is refused.
TEST_F(MorvnD1ModuleService, RestoreTakesOffsetsWithinTheTimebasesDelays)
{
    DDrInstr* const instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle));
    const TRcTbSetup* const tb =
        dynamic_cast<TRcInstr&>(*instrument).GetSetupP(TRcInstr::SetupUser)->GetTbSetup();
    ASSERT_NE(tb, nullptr);
    const double range = std::max(-tb->MinPossibleDelay(), tb->MaxPossibleDelay());
    DDrMgr()->ReleaseDDrP(instrument);
    ASSERT_GT(range, 0.0);
    for (const double offset : {range, -range, 0.0}) {
        EXPECT_NE(MorvnD1_restoreInternalRegisters(m_handle, offset, 1e-12), VI_ERROR_PARAMETER2) << offset;
    }
    for (const double offset : {std::nextafter(range, HUGE_VAL), -std::nextafter(range, HUGE_VAL)}) {
        EXPECT_EQ(MorvnD1_restoreInternalRegisters(m_handle, offset, 1e-12), VI_ERROR_PARAMETER2) << offset;
    }
}

// The master is module 0; the text after "::" goes to the module.
TEST_F(MorvnD1ModuleService, TheMasterAnswersItsModuleTests)
{
    EXPECT_EQ(MorvnD1_testSRAM(m_handle, "ZKBUS::0::FPGA", 0, 0, &m_word, &m_word),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_adjustTorAdcCapture(m_handle, nullptr), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_testAdcCaptureWindow(m_handle, "x", m_windows, Margins()), MORVANE_ERROR_NOT_SUPPORTED);
}

// The device number of the module tests is -1, and a null text shows as
// such.
TEST(MorvnD1ModuleServiceLines, ModuleTestsLogWithoutDevice)
{
    MorvnTestRig rig;
    MorvnD1_testSRAM(rig.Handle(), nullptr, 1, 2, nullptr, nullptr);
    ViAddr held = nullptr;
    MorvnD1_getHWControl(rig.Handle(), &held);
    const std::vector<std::string> lines = rig.TakeRawLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("API: MorvnD1_testSRam(" + rig.HexHandle() + ", (null), 1, 2, (nil), (nil))\n"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[2].find("MorvnD1_getHWControl(" + rig.HexHandle() + ", (nil))\n"), std::string::npos)
        << lines[2];
}

} // namespace morvn_d1_module_service_test

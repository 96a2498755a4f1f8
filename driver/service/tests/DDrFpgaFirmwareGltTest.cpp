#include <gtest/gtest.h>

#include "DDrFpgaFirmwareGltComm.h"
#include "DDrFpgaFirmwareGltProc.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_RegInd32Bit.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TestTraceDevice.h"

#include <string>
#include <vector>

namespace fpga_firmware_glt_test {

using Trace = std::vector<std::string>;
using Proc = DDrFpgaFirmwareGltProc;
using Comm = DDrFpgaFirmwareGltComm;

// A GLT board as its descriptor describes it: digitizer and generator
// channels, and whether the second digitizer mezzanine is fitted.
class GltDesc : public TRcDesc
{
public:
    GltDesc(int32_t digitizers, int32_t generators, bool secondMezzanine)
        : TRcDesc(MvIfaceStandardLoad, MvDevTypeDigitizer), m_digitizers(digitizers),
          m_generators(generators), m_secondMezzanine(secondMezzanine)
    {}

    int32_t GetNbrOfDigChannels() const override { return m_digitizers; }
    int32_t GetNbrOfGenChannels() const override { return m_generators; }
    bool GetHasPU3() const override { return m_secondMezzanine; }

private:
    int32_t m_digitizers;
    int32_t m_generators;
    bool m_secondMezzanine;
};

TEST(DDrFpgaFirmwareGltTest, DirectAndPagedRegistersOfBothDesigns)
{
    TestTraceDevice device;
    const GltDesc without(2, 0, false);
    const GltDesc with(2, 0, true);
    Proc proc(without, &device.GetControl());
    EXPECT_EQ(proc.GetDirectRegP(0)->GetName(), "FPGA 0 Morvane Register 000");
    EXPECT_EQ(proc.GetDirectRegP(0)->GetAddress(), 0x2000);
    EXPECT_EQ(proc.GetDirectRegP(31)->GetAddress(), 0x207C);
    EXPECT_EQ(proc.GetDirectRegP(32), nullptr);
    EXPECT_EQ(proc.GetRegP(Proc::DcmCS)->GetName(), "FPGA Proc DcmCS");
    EXPECT_EQ(proc.GetRegP(Proc::DcmCS)->GetAddress(), 0x2280);
    EXPECT_EQ(proc.GetRegP(Proc::PageSelector), proc.GetDirectRegP(9));
    EXPECT_EQ(proc.GetIndirectRegP(32, 0), proc.GetRegP(Proc::DcmCS));
    EXPECT_EQ(proc.GetIndirectRegP(33, 0), nullptr);
    EXPECT_EQ(proc.GetIndirectRegP(32, 1), nullptr);
    EXPECT_EQ(proc.GetIndirectRegP(128, 0), nullptr);
    EXPECT_EQ(proc.GetRegP(Proc::Adc2Cs), nullptr);
    EXPECT_EQ(Proc(with, &device.GetControl()).GetRegP(Proc::Adc2Cs)->GetAddress(), 0x2000 + 4 * (128 + 39));
    EXPECT_EQ(proc.GetNbrUserRegs(), 128);

    Comm comm(without, &device.GetControl());
    EXPECT_EQ(comm.GetDirectRegP(0)->GetName(), "FPGA 1 Morvane Register 000");
    EXPECT_EQ(comm.GetRegP(Comm::DDrCtrlB)->GetName(), "FPGA Comm DDrCtrlB");
    EXPECT_EQ(comm.GetRegP(Comm::DDrCtrlB)->GetAddress(), 0x2400 + 4 * (128 + 41));
    EXPECT_EQ(comm.GetIndirectRegP(41, 1), comm.GetRegP(Comm::DDrCtrlB));

    // User number 0 is direct register 128.
    int32_t word = 1;
    EXPECT_EQ(comm.LogicDeviceIO(0, 1, &word, 1, 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(comm.LogicDeviceIO(255, 1, &word, 1, 0, true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(comm.LogicDeviceIO(256, 1, &word, 1, 0, true).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(comm.LogicDeviceIO(128, 1, &word, 1, 0, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(device.TakeTrace(), (Trace{"block 2600 1", "block 27FC 1"}));

    // A paged register alone selects its page and puts the default back.
    comm.GetRegP(Comm::DDrCtrlB)->Set(0x800, UTlAttrA::Consistency::SetOnly);
    EXPECT_EQ(device.TakeTrace(), (Trace{"W 2424 00000001", "W 26A4 00000800", "W 2424 00000000"}));
}

TEST(DDrFpgaFirmwareGltTest, TheFirmwareIdentifierDecidesSupportAndTheDds)
{
    TestTraceDevice device;
    const GltDesc desc(2, 0, false);
    Proc proc(desc, &device.GetControl());
    Comm comm(desc, &device.GetControl());
    const struct
    {
        uint32_t id;
        bool supported;
        bool dds;
    } cases[] = {
        {0x00000600, true, false},  {0x000005FF, false, false}, {0x00010100, true, false},
        {0x000100FF, false, false}, {0x00020100, true, true},   {0x00030FFF, false, false},
    };
    // Id is register 70 of page 0 of the processing design, 66 of the
    // communication design.
    const uint32_t procId = 0x2000 + 4 * (128 + 70);
    const uint32_t commId = 0x2400 + 4 * (128 + 66);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        device.Script(procId, {c.id});
        device.Script(commId, {c.id});
        EXPECT_EQ(proc.IsSupported(), c.supported);
        EXPECT_EQ(comm.IsSupported(), c.supported);
        EXPECT_EQ(proc.CheckVornellDDS().GetCode(), VI_SUCCESS);
        EXPECT_EQ(proc.HasVornellDDS(), c.dds);
    }
    device.TakeTrace();
    proc.IsSupported();
    EXPECT_EQ(device.TakeTrace(), (Trace{"W 2024 00000000", "R 2318 = 00030FFF"}));
}

TEST(DDrFpgaFirmwareGltTest, ClockManagersLockByBoardKind)
{
    const struct
    {
        int32_t digitizers;
        int32_t generators;
        const char* procLock;
        const char* commLock;
    } kinds[] = {
        {2, 0, "W 2280 001F0000", "W 2680 00BF0000"},
        {2, 2, "W 2280 001E0000", "W 2680 01FF0000"},
        {0, 2, "W 2280 101E0000", "W 2680 01FF0000"},
    };
    for (const auto& kind : kinds) {
        TestTraceDevice device;
        device.Script(0x2280, {0x5});
        const GltDesc desc(kind.digitizers, kind.generators, false);
        Proc proc(desc, &device.GetControl());
        Comm comm(desc, &device.GetControl());
        HW_ListExec list("dcm");
        EXPECT_EQ(proc.ConfigureDCM(list, 0).Get(), 300000u);
        EXPECT_EQ(comm.ConfigureDCM(list, 2).Get(), 300000u);
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        EXPECT_EQ(proc.GetDcmStatus(), 0x5u);
        EXPECT_EQ(device.TakeTrace(),
                  (Trace{"W 2024 00000000", "W 2280 011E0000", "R 2280 = 00000005", kind.procLock,
                         "W 2424 00000000", "W 2680 01000000", "R 2680 = 00000000", kind.commLock}));

        // Mode 2 of the processing design shifts the delay 63 times.
        HW_ListExec shifted("dcm");
        proc.ConfigureDCM(shifted, 2);
        EXPECT_EQ(shifted.Size(), 1 + 2 + 2 * 63 + 1u);
        EXPECT_EQ(proc.CheckDCM().GetCode(), VI_SUCCESS);
        EXPECT_EQ(device.TakeTrace(), (Trace{"W 2024 00000000", "R 2280 = 00000005"}));
    }
}

TEST(DDrFpgaFirmwareGltTest, ProcessingSequencesDriveBothAcquisitionControls)
{
    TestTraceDevice device;
    const GltDesc desc(2, 0, false);
    Proc proc(desc, &device.GetControl());
    // UserAcqCtrlA and B: registers 68 and 69 of page 0.
    const uint32_t a = 0x2000 + 4 * (128 + 68);
    const uint32_t b = a + 4;
    EXPECT_EQ(proc.QW1066ForceTrig().GetCode(), VI_SUCCESS);
    EXPECT_EQ(proc.FpgaIntLoadFull().GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(),
              (Trace{"W 2024 00000000", "W 2310 50600008", "W 2024 00000000", "W 2310 08000000",
                     "W 2314 08000000", "W 2310 40200000", "W 2314 40200000"}));
    const struct
    {
        uint32_t a;
        uint32_t b;
        bool internalRunning;
        bool qw1066Running;
    } states[] = {
        {0x40000000, 0x40000000, true, true},   {0x40000000, 0x00000000, false, false},
        {0x40000002, 0x40000002, false, false}, {0x40000003, 0x40000003, false, true},
        {0x40000002, 0x40000000, true, true},
    };
    for (const auto& state : states) {
        device.Script(a, {state.a});
        device.Script(b, {state.b});
        bool running = !state.internalRunning;
        EXPECT_EQ(proc.FpgaIntRunning(&running).GetCode(), VI_SUCCESS);
        EXPECT_EQ(running, state.internalRunning);
        running = !state.qw1066Running;
        EXPECT_EQ(proc.QW1066Running(&running).GetCode(), VI_SUCCESS);
        EXPECT_EQ(running, state.qw1066Running);
    }

    TestTraceDevice simulated(DDrDevice::BusSimulated);
    Proc simulatedProc(desc, &simulated.GetControl());
    simulated.Script(a, {0x40000000});
    simulated.Script(b, {0x40000000});
    bool running = true;
    EXPECT_EQ(simulatedProc.FpgaIntRunning(&running).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(running);
}

TEST(DDrFpgaFirmwareGltTest, CommunicationSequencesOpenReadAndWatchTheDDr2Banks)
{
    TestTraceDevice device;
    const GltDesc desc(2, 0, false);
    Comm comm(desc, &device.GetControl());
    TRcDesc board(MvIfaceStandardLoad, MvDevTypeDigitizer);
    const TRcChanDesc channel(board, board, nullptr, 0, 1, -1);
    device.Script(0x2400 + 4 * (128 + 42), {0x1000});
    EXPECT_EQ(comm.FpgaDDr2PrepareRead(TRcChanDesc(channel, 0, 0, 1), 0x100000000LL).GetCode(), VI_SUCCESS);
    EXPECT_EQ(comm.FpgaDDr2CloseRead(TRcChanDesc(channel, 0, 0, 0)).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(),
              (Trace{"W 2408 00000001", "W 2424 00000001", "W 26A4 00001400", "R 26A8 = 00001000",
                     "W 2404 7FFFFFFF", "W 2424 00000001", "W 2680 00000800"}));

    // HsdlToDDr2 is register 67 of page 0; bank A's state in bits 12-13, B's
    // in 14-15.
    const uint32_t link = 0x2400 + 4 * (128 + 67);
    const struct
    {
        std::vector<uint32_t> reads;
        bool running;
        size_t traceLines;
    } cases[] = {
        {{0x0000}, false, 2},
        {{0x3000, 0x0000}, false, 5},
        {{0x4000, 0x4000}, true, 5},
    };
    for (const auto& c : cases) {
        device.Script(link, c.reads);
        bool running = !c.running;
        EXPECT_EQ(comm.FpgaDDr2IsRunning(&running).GetCode(), VI_SUCCESS);
        EXPECT_EQ(running, c.running);
        const Trace trace = device.TakeTrace();
        EXPECT_EQ(trace.size(), c.traceLines);
        if (c.traceLines == 5) {
            EXPECT_EQ(trace[2], "sleep 50000");
        }
    }

    HW_ListExec list("ddr2");
    comm.FpgaDDr2Load(list);
    comm.FpgaDDr2Stop(list);
    list.Execute(device);
    EXPECT_EQ(device.TakeTrace(), (Trace{"W 2424 00000000", "W 270C 0000000C", "W 2700 2200C000",
                                         "W 270C 00000000", "W 2700 00000000"}));
}

} // namespace fpga_firmware_glt_test

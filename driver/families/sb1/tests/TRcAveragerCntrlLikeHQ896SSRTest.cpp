#include "FailingAllocationsScope.h"
#include "HQ896ControlsRig.h"
#include "MissingTool.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlLikeHQ896SSR.h"
#include "TurkishLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hq896_ssr_test {

using Gate = TRcAveragerSetupHQxxx::Gate;
using Ssr = TRcAveragerCntrlLikeHQ896SSR;

class SsrRig : public HQ896ControlsRig, public ::testing::Test
{
protected:
    explicit SsrRig(int32_t fpgas = 1) : HQ896ControlsRig(fpgas, 1) { Combine(1, 3); }

    void Load(Ssr& ssr) { ssr.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq); }
    void Gates(const std::vector<Gate>& gates)
    {
        avg->SetConfigArray(1, 1, gates.data(), static_cast<int32_t>(gates.size()));
        avg->Update();
    }
    bool Traced(const std::string& line)
    {
        const Trace trace = device.TakeTrace();
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }
};

class SsrTwoFpgaRig : public SsrRig
{
protected:
    SsrTwoFpgaRig() : SsrRig(2) {}
};

TEST_F(SsrTwoFpgaRig, ProcessStartsSelectTheirCodeByHistogramMode)
{
    struct Case
    {
        int32_t histogramMode;
        int32_t type;
        int32_t code;
    };
    Mode(TRcDescBoardA::AcqPeakTDC);
    Set("GateType", 2, 1);
    Set("GateType", 2, 2);
    Set("TdcProcessType", 3, 1);
    Set("TdcProcessType", 1, 2);
    ASSERT_EQ(Get("TdcProcessType", 1) * 10 + Get("TdcProcessType", 2), 31);
    Ssr ssr(&board, desc, &device.GetControl());
    // Type 0 keeps the codes of the load: FPGA 0 channel 2's, FPGA 1 channel 1's.
    for (const Case& c : {Case{1, 2, 6}, Case{0, 2, 5}, Case{1, 4, 2}, Case{0, 4, 4}, Case{0, 0, -1}}) {
        Set("TdcHistogramMode", c.histogramMode);
        Load(ssr);
        ssr.SetProcessType(*avg, c.type, 0);
        const int32_t first = c.code >= 0 ? c.code : Ssr::g_valueProcessTypePP[0][1];
        const int32_t second = c.code >= 0 ? c.code : Ssr::g_valueProcessTypePP[0][3];
        EXPECT_EQ(ssr.GetActiveCode(0), first) << c.histogramMode << " " << c.type;
        EXPECT_EQ(ssr.GetActiveCode(1), second);
        EXPECT_EQ(Last(0, 41), static_cast<uint32_t>(first));
        EXPECT_EQ(Last(1, 41), static_cast<uint32_t>(second));
    }
    // Flags 2 raise register 50 until the processing ends.
    ssr.SetProcessType(*avg, 1, 2);
    EXPECT_EQ(Last(1, 50), 9u);
    ssr.ResetProcessType();
    EXPECT_EQ(Last(0, 50), 1u);
    EXPECT_EQ(Last(1, 50), 1u);
}

// The end of a processing that raised register 50 writes it back to 1 on
// every FPGA; a write the module refused leaves that FPGA raised, so the
// mode stays to be reset by the next end the instrument sees.
TEST_F(SsrTwoFpgaRig, ARaisedModeWhoseResetTheModuleRefusedIsResetByTheNextEnd)
{
    Mode(TRcDescBoardA::AcqPeakTDC);
    Set("GateType", 2, 1);
    Set("GateType", 2, 2);
    Ssr ssr(&board, desc, &device.GetControl());
    Load(ssr);
    for (uint32_t refused : {0u, 1u}) {
        SCOPED_TRACE(refused);
        ssr.SetProcessType(*avg, 1, 2);
        ASSERT_EQ(Last(0, 50), 9u);
        ASSERT_EQ(Last(1, 50), 9u);
        device.FailRequest(refused, MORVANE_ERROR_IO_DEVICE_OFF);
        ssr.ResetProcessType();
        EXPECT_EQ(Last(refused, 50), 9u);
        ssr.ResetProcessType();
        EXPECT_EQ(Last(0, 50), 1u);
        EXPECT_EQ(Last(1, 50), 1u);
    }
}

TEST_F(SsrRig, UserGatesGiveTheGateDataSize)
{
    Mode(TRcDescBoardA::AcqSSR);
    Set("NbrSegments", 4);
    Set("GateType", 1, 1);
    ASSERT_EQ(Get("NbrSegments"), 4);
    Gates({{0, 100}, {200, 32}});
    Ssr ssr(&board, desc, &device.GetControl());
    Load(ssr);
    device.TakeTrace();
    ssr.SetProcessType(*avg, 0, 0);
    EXPECT_EQ(ssr.GetGateDataSize(0), (108 + 40 + 8) * 4);
    ASSERT_EQ(device.blocks.size(), 1u);
    EXPECT_EQ(device.blocks[0], (std::vector<uint32_t>{0, 100, 200, 32u | 1u << 31}));
    EXPECT_FALSE(avg->GetNewGatePara());

    // A gated read is cut to the gate data size: 1000 bytes on 640 read 160 words.
    Gates({{0, 100}, {200, 36}});
    ssr.SetProcessType(*avg, 0, 0);
    ASSERT_EQ(ssr.GetGateDataSize(0), 640);
    std::vector<uint32_t> data(250);
    device.TakeTrace();
    EXPECT_EQ(ssr.ReadAvgWform(setups.acq, Chan(0), 0, 0, 1000, data.data(), timer, 0),
              Get("NbrRoundRobins"));
    EXPECT_TRUE(Traced(Line("read %04X %u", Address(0, 0), 160)));
    EXPECT_TRUE(ssr.GetDataRead());
}

// A start whose gate load failed (a module gone off for a moment) has not
// loaded the gates: the marks of a list sent stayed with it, so the start
// tried again on the same setup skipped the gates and the FPGA processed
// with the list it held before.
TEST_F(SsrRig, UserGatesThatFailedToLoadAreSentByTheNextStart)
{
    struct Case
    {
        const char* what;
        uint32_t skip;
        uint32_t count;
    };
    // The start's requests: the process codes, the port setup, the gate
    // block, the gate load.
    const Case cases[] = {
        {"the whole start", 0, 4},
        {"the port setup", 1, 1},
        {"the gate block", 2, 1},
        {"the gate load", 3, 1},
    };
    for (const Case& c : cases) {
        Mode(TRcDescBoardA::AcqSSR);
        Set("NbrSegments", 4);
        Set("GateType", 1, 1);
        Gates({{0, 100}, {200, 32}});
        Ssr ssr(&board, desc, &device.GetControl());
        Load(ssr);
        device.TakeTrace();
        device.blocks.clear();
        device.FailRequest(c.skip, MORVANE_ERROR_IO_DEVICE_OFF, c.count);
        ssr.SetProcessType(*avg, 0, 0);
        device.blocks.clear();
        device.TakeTrace();
        ssr.SetProcessType(*avg, 0, 0);
        EXPECT_EQ(device.blocks, (std::vector<std::vector<uint32_t>>{{0, 100, 200, 32u | 1u << 31}}))
            << c.what;
        EXPECT_EQ(Last(0, 23), 1u) << c.what;
        EXPECT_EQ(ssr.GetGateDataSize(0), (108 + 40 + 8) * 4) << c.what;
        EXPECT_FALSE(avg->GetNewGatePara()) << c.what;
        // Once loaded, a start on the same gates sends them no more.
        device.blocks.clear();
        ssr.SetProcessType(*avg, 0, 0);
        EXPECT_TRUE(device.blocks.empty()) << c.what;
    }
}

// A setup or a start whose process codes the module refused has no
// processing to run and answers the refusal; gates it refused are sent by
// the next start, and the start answers success as before.
TEST_F(SsrRig, ASetupOrStartTheModuleRefusedAnswersTheRefusal)
{
    Mode(TRcDescBoardA::AcqSSR);
    Set("GateType", 1, 1);
    Gates({{0, 100}, {200, 32}});
    Ssr ssr(&board, desc, &device.GetControl());
    device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(ssr.LoadNewSetup(*avg, setups.luv, Tb(), setups.acq).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    Load(ssr);
    device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(ssr.SetProcessType(*avg, 0, 0).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    device.FailRequest(2, MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(ssr.SetProcessType(*avg, 0, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(ssr.SetProcessType(*avg, 0, 0).GetCode(), VI_SUCCESS);
}

// The averager setup keeps at least one gate, but a list can still come
// back empty: with both converters on one input the mask names the channel,
// and a mask naming a channel the setup lacks gives no gates. Such a list
// sends no block (it has no last word to mark) and still loads the gates:
// 8 bytes a segment.
TEST_F(SsrRig, AnEmptyGateListSendsNoBlock)
{
    Mode(TRcDescBoardA::AcqSSR);
    Combine(2, 2);
    Set("NbrSegments", 4);
    Set("GateType", 1, 1);
    Ssr ssr(&board, desc, &device.GetControl());
    Load(ssr);
    device.TakeTrace();
    ssr.SetProcessType(*avg, 0, 0);
    EXPECT_TRUE(device.blocks.empty());
    EXPECT_EQ(ssr.GetGateDataSize(0), 8 * 4);
    EXPECT_EQ(Last(0, 23), 1u);
}

TEST_F(SsrRig, TimeStampInfoWritesADoubleOverTheCallersValue)
{
    Ssr ssr(&board, desc, &device.GetControl());
    device.Script(Address(0, 21), {2});
    device.Script(Address(0, 20), {5});
    for (const char* name : {"ssrtimestamp", "SSRTIMESTAMPX"}) {
        uint64_t value = ~uint64_t{0};
        EXPECT_EQ(ssr.GetInfo(name, &value).GetCode(), VI_SUCCESS) << name;
        double stamp = 0;
        std::memcpy(&stamp, &value, sizeof stamp);
        EXPECT_EQ(stamp, static_cast<double>((uint64_t{2} << 32) + 5));
    }
    uint64_t value = 0;
    EXPECT_EQ(ssr.GetInfo("SSRTIME", &value).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(ssr.GetInfo(nullptr, &value).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
}

// A program that set a Turkish locale still finds the time stamp written
// with a lower-case 'i'.
TEST_F(SsrRig, TimeStampInfoInAnyCaseInATurkishLocale)
{
    Ssr ssr(&board, desc, &device.GetControl());
    device.Script(Address(0, 21), {2});
    device.Script(Address(0, 20), {5});
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    for (const char* name : {"ssrtimestamp", "SSRTimeStamp"}) {
        uint64_t value = 0;
        EXPECT_EQ(ssr.GetInfo(name, &value).GetCode(), VI_SUCCESS) << name;
        double stamp = 0;
        std::memcpy(&stamp, &value, sizeof stamp);
        EXPECT_EQ(stamp, static_cast<double>((uint64_t{2} << 32) + 5)) << name;
    }
}

TEST_F(SsrRig, HistogramSizesCheckTheirBinsAndDataType)
{
    struct Case
    {
        int32_t histogramMode;
        int32_t depth;
        int32_t dataType;
        int32_t status;
        int32_t size;
    };
    Mode(TRcDescBoardA::AcqPeakTDC);
    Set("NbrSamples", 1000);
    Ssr ssr(&board, desc, &device.GetControl());
    MvReadParameters params{};
    params.readMode = 9;
    params.nbrSamplesPerSeg = 600;
    params.nbrSegments = 3;
    for (const Case& c : {Case{1, 0, 2, MORVANE_ERROR_DATATYPE, 600 * 3 * 2},
                          Case{1, 1, 1, MORVANE_ERROR_DATATYPE, 600 * 3 * 4}, Case{1, 1, 2, 0, 600 * 3 * 4},
                          Case{0, 1, 2, MORVANE_ERROR_READMODE, -1}}) {
        Set("TdcHistogramMode", c.histogramMode);
        Set("TdcHistogramDepth", c.depth);
        Load(ssr);
        params.dataType = c.dataType;
        int32_t size = -1;
        EXPECT_EQ(ssr.GetDataSize(Chan(0), params, &size), c.status)
            << c.histogramMode << c.depth << c.dataType;
        EXPECT_EQ(size, c.size);
    }
    // Peak lists outside the histogram modes take the FPGA's count.
    Set("TdcHistogramMode", 0);
    Load(ssr);
    ssr.SetProcessType(*avg, 1, 0);
    device.Script(Address(0, 44), {48});
    params.readMode = 4;
    int32_t size = 0;
    EXPECT_EQ(ssr.GetDataSize(Chan(0), params, &size), 0);
    EXPECT_EQ(size, 48);
    params.readMode = 10;
    EXPECT_EQ(ssr.GetDataSize(Chan(0), params, &size), MORVANE_ERROR_READMODE);
}

TEST_F(SsrRig, FailedReadsAreAnsweredInPlaceOfTheRoundRobins)
{
    Mode(TRcDescBoardA::AcqSSR);
    Ssr ssr(&board, desc, &device.GetControl());
    Load(ssr);
    uint32_t data[4] = {};
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(ssr.ReadAvgWform(setups.acq, Chan(0), 0, 0, 16, data, timer, 0), MORVANE_ERROR_IO_READ);
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(ssr.ReadTDCHisto(Chan(0), 0, 0, 16, data, timer, 9, false), MORVANE_ERROR_IO_READ);
    device.FailRequest(1, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(ssr.ReadTDCPeaksOnly(Chan(0), 0, 0, 16, data), MORVANE_ERROR_IO_READ);
    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    int32_t size = 0;
    MvReadParameters params{};
    EXPECT_EQ(ssr.GetDataSize(Chan(0), params, &size), MORVANE_ERROR_IO_READ);
}

// A read that runs out of memory, whichever of its allocations fails (its
// requests, the transfer), puts the FPGAs back as one that ends does: the
// averager memory that a gated read of both FPGAs selected is deselected,
// and the histograms a histogram read set reading are back to their words.
TEST_F(SsrTwoFpgaRig, ReadsThatRunOutOfMemoryPutTheFpgasBack)
{
    constexpr uint32_t MultiAccess = 0x318;
    struct Case
    {
        const char* what;
        std::function<void()> read;
    };
    Combine(2, 1);
    Mode(TRcDescBoardA::AcqPeakTDC);
    Set("TdcHistogramMode", 1);
    Ssr ssr(&board, desc, &device.GetControl());
    Load(ssr);
    const std::vector<uint32_t> histograms{Last(0, Ssr::RegHistogram), Last(1, Ssr::RegHistogram)};
    std::vector<uint32_t> data(64);
    for (const Case& c :
         {Case{"gated", [&] { ssr.ReadAvgWform(setups.acq, Chan(0), 0, 0, 252, data.data(), timer, 0); }},
          Case{"histogram", [&] { ssr.ReadTDCHisto(Chan(0), 0, 0, 252, data.data(), timer, 9, true); }}}) {
        const long failures = failing_allocations::EachAllocationFailing(c.read, [&](long number) {
            EXPECT_EQ(device.LastWritten(MultiAccess), 0u) << c.what << ", allocation " << number;
            EXPECT_EQ((std::vector<uint32_t>{Last(0, Ssr::RegHistogram), Last(1, Ssr::RegHistogram)}),
                      histograms)
                << c.what << ", allocation " << number;
        });
        EXPECT_GT(failures, 2) << c.what;
    }
}

// The board reports histogram sizes in bytes, two a bin for narrow bins, so
// a read need not end on a word: every byte asked for is read, and the
// caller's memory after them is left alone, whichever read takes it.
TEST_F(SsrRig, ReadsOfBytesThatEndInsideAWordReadEveryByte)
{
    constexpr uint16_t Guard = 0x7777;
    enum class Read
    {
        Gated,
        Histogram,
        Peaks
    };
    Mode(TRcDescBoardA::AcqPeakTDC);
    Set("TdcHistogramMode", 1);
    Set("TdcHistogramDepth", 0);
    Ssr ssr(&board, desc, &device.GetControl());
    Load(ssr);
    for (const Read kind : {Read::Gated, Read::Histogram, Read::Peaks}) {
        for (const int32_t bytes : {2, 6, 8}) {
            device.Script(Address(0, 0), {0x00020001, 0x00040003, 0x00060005});
            std::vector<uint16_t> data(8, Guard);
            const int32_t read = kind == Read::Gated ? ssr.ReadAvgWform(setups.acq, Chan(0), 0, 0, bytes,
                                                                        data.data(), timer, 0)
                                 : kind == Read::Histogram
                                     ? ssr.ReadTDCHisto(Chan(0), 0, 0, bytes, data.data(), timer, 9, false)
                                     : ssr.ReadTDCPeaksOnly(Chan(0), 0, 0, bytes, data.data());
            const std::string label = std::to_string(static_cast<int>(kind)) + " of " + std::to_string(bytes);
            EXPECT_GE(read, 0) << label;
            for (size_t i = 0; i < data.size(); ++i) {
                EXPECT_EQ(data[i], i < static_cast<size_t>(bytes / 2) ? i + 1 : Guard)
                    << label << " half " << i;
            }
        }
    }
}

} // namespace hq896_ssr_test

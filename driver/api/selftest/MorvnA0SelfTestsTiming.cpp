// The timing self-tests on real modules: long against short waits of a
// register list, and the benchmark of kernel transitions, register access
// and data read-out.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "DDrDevice.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "LWwMorvnTestTools.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"

using Tools = LWwMorvnTestTools;
#include "UTlInterpolator.h"
#include "UTlTimer.h"

namespace self_tests_timing {

constexpr int32_t Measures = 10000;
constexpr int32_t WaitRounds = 100;
constexpr int32_t WaitExecutions = 100;
constexpr uint32_t TestRegisterAddress = 780;
constexpr uint32_t TestRegisterValue = 0xFFFFFFFF;
constexpr ViInt32 BenchSamples = 10000;
constexpr int32_t ProgrammedReads = 2000;
constexpr const char* ReadText = "readData(instrId, 1, &readParam, dataP, &dataDesc, &segList)";

// The count of instruments found, reported as a PASS or FAIL line.
ViInt32 FindInstruments(bool& result, std::ostream& out)
{
    ViInt32 count = 0;
    Tools::Check(result, Morvn_getNbrInstruments(&count), VI_SUCCESS, "getNbrInstruments(&nbrInstr)", out);
    if (count == 0) {
        result = false;
    }
    out << (count == 0 ? "FAIL" : "PASS") << ": Found " << count
        << " Instrument(s) (Note: This test need at least one physical instrument)" << std::endl;
    return count;
}

// The open device of an index, or null (and a failed result) when there is
// none to time. The device stays while the caller holds the layer: a host's
// callback told of a report line may close every device
// (MorvnA0_deviceCloseAll), and the timing would go on in freed memory.
DDrDevice* OpenDevice(bool& result, const DDrIOInterface::Hold& layer, int32_t index)
{
    DDrDevice* const device = layer->GetDevice(index, true);
    if (device == nullptr) {
        result = false;
    }
    return device;
}

template <typename Step> double MeanOf(int32_t times, Step step)
{
    UTlTimer timer;
    for (int32_t time = 0; time < times; ++time) {
        timer.Start();
        step();
        timer.Stop();
    }
    return timer.GetMean();
}

// A list repeated `times` times: its mean in microseconds.
double MeanOfList(HW_ListExec& list, DDrDevice& device, int32_t times)
{
    return MeanOf(times, [&] { list.Execute(device); });
}

// The register access figures of one device.
struct RegisterFigures
{
    double kernel = 0;
    double write10 = 0;
    double write110 = 0;
    double read10 = 0;
    double read110 = 0;

    double OneWrite() const { return (write110 - write10) / 100; }
    double WriteOverhead() const { return write110 - 110 * OneWrite(); }
    double OneRead() const { return (read110 - read10) / 100; }
    double ReadOverhead() const { return read110 - 110 * OneRead(); }
};

RegisterFigures TimeRegisters(DDrDevice& device, std::ostream& out)
{
    RegisterFigures figures;
    figures.kernel = MeanOf(Measures, [&] { device.Nop(); });
    out << "Kernel Transition Time, without any operation (NOP, mean over " << Measures
        << " measures): " << figures.kernel << "[us]" << std::endl;
    HW_Reg32Bit reg(&device.GetControl(), "Test Register", TestRegisterAddress);
    const auto writes = [&](int32_t count) {
        HW_ListExec list("Benchmark Writes");
        for (int32_t write = 0; write < count; ++write) {
            Write(list, reg, TestRegisterValue);
        }
        return MeanOfList(list, device, Measures);
    };
    const auto reads = [&](int32_t count) {
        std::vector<uint32_t> words(static_cast<size_t>(count));
        HW_ListExec list("Benchmark Reads");
        list.AddCmd(reg, DDR_READ_DEV_FIXED, static_cast<uint32_t>(count), words.data(), nullptr);
        return MeanOfList(list, device, Measures);
    };
    figures.write10 = writes(10);
    out << "Write 10 times (mean over " << Measures << " measures): " << figures.write10 << "[us]"
        << std::endl;
    figures.write110 = writes(110);
    out << "Write 110 times (mean over " << Measures << " measures): " << figures.write110 << "[us]"
        << std::endl;
    figures.read10 = reads(10);
    out << "Read 10 times (mean over " << Measures << " measures): " << figures.read10 << "[us]" << std::endl;
    figures.read110 = reads(110);
    out << "Read 110 times (mean over " << Measures << " measures): " << figures.read110 << "[us]"
        << std::endl;
    return figures;
}

// The overhead and time per byte of one read path, from the line through
// its points.
struct ReadFigures
{
    double overhead = 0;
    double perByte = 0;
};

// The read-out of one data type of one instrument.
class ReadBench
{
public:
    ReadBench(bool& result, ViSession& instrId, const std::string& resource, std::ostream& out)
        : m_result(result), m_instrId(instrId), m_resource(resource), m_out(out)
    {}

    void Run(MvReadType type, std::ostream& collector);

private:
    void Acquire();
    bool ReadOnce();
    ReadFigures Series(const char* label, int32_t repetitions);
    void Reopen(const char* options);
    void Summary(const char* label, const ReadFigures& dma, const ReadFigures& pio, std::ostream& collector);

    bool& m_result;
    ViSession& m_instrId;
    std::string m_resource;
    std::ostream& m_out;
    MvReadType m_type = ReadInt8;
    MvReadParameters m_request{};
    MvDataDescriptor m_descriptor{};
    std::vector<uint8_t> m_data;
    MvSegmentDescriptor m_segments[2] = {};
};

// The trigger's and the wait's statuses join the acquisition's, the worse
// winning; a stopped instrument is not reported, and their failures do not
// count.
void ReadBench::Acquire()
{
    const ViStatus started = MorvnD1_acquireEx(m_instrId, 1, 0, 0, 0);
    Tools::Check(m_result, started, VI_SUCCESS, "acquireEx(instrId, 1, 0, 0, 0)", m_out);
    DDrStatus joined(started);
    bool uncounted = true;
    const auto join = [&](ViStatus status, const char* text) {
        joined.KeepWorse(DDrStatus(status));
        if (joined.GetCode() != MORVANE_ERROR_INSTRUMENT_STOPPED) {
            Tools::Check(uncounted, joined.GetCode(), VI_SUCCESS, text, m_out);
        }
    };
    join(MorvnD1_forceTrig(m_instrId), "forceTrig(instrId)");
    join(MorvnD1_waitForEndOfAcquisition(m_instrId, 10000), "waitForEndOfAcquisition(instrId, 10000)");
}

bool ReadBench::ReadOnce()
{
    const ViStatus status =
        MorvnD1_readData(m_instrId, 1, &m_request, m_data.data(), &m_descriptor, m_segments);
    if (status == MORVANE_ERROR_DATATYPE) {
        return false;
    }
    Tools::Check(m_result, status, VI_SUCCESS, ReadText, m_out);
    return true;
}

ReadFigures ReadBench::Series(const char* label, int32_t repetitions)
{
    UTlInterpolator points(0.0);
    const int32_t bytesPerSample = m_type == ReadInt8 ? 1 : 2;
    for (const ViInt32 samples : {10000, 2000, 1000}) {
        m_request.nbrSamplesPerSeg = samples;
        const double mean = MeanOf(repetitions, [&] {
            MorvnD1_readData(m_instrId, 1, &m_request, m_data.data(), &m_descriptor, m_segments);
        });
        points.Add(static_cast<double>(samples * bytesPerSample), mean);
        m_out << "Read " << samples << (m_type == ReadInt8 ? "x 8 bits samples in " : "x 16 bits samples in ")
              << label << " (mean over " << repetitions << " measures): " << mean << "[us]" << std::endl;
    }
    m_request.nbrSamplesPerSeg = BenchSamples;
    ReadFigures figures;
    figures.overhead = points.GetY_LinearFit(0);
    figures.perByte = (points.GetY_LinearFit(BenchSamples) - figures.overhead) / BenchSamples;
    return figures;
}

void ReadBench::Reopen(const char* options)
{
    const std::string text = std::string("InitWithOptions('PCI::INSTR%d', 0, 0, '") + options + "')";
    Tools::Check(m_result, Morvn_InitWithOptions(m_resource.c_str(), VI_FALSE, VI_FALSE, options, &m_instrId),
                 VI_SUCCESS, text.c_str(), m_out);
}

void ReadBench::Summary(const char* label, const ReadFigures& dma, const ReadFigures& pio,
                        std::ostream& collector)
{
    collector << label << std::endl;
    collector << "Read Data DMA overhead (including TOR preparation): " << dma.overhead << "[us]"
              << std::endl;
    collector << "Read Data DMA 1 sample: " << dma.perByte << "[us] -> Data rate: " << 1 / dma.perByte
              << "[MB/s]" << std::endl;
    collector << std::endl;
    collector << "Read Data NO DMA overhead (including TOR preparation): " << pio.overhead << "[us]"
              << std::endl;
    collector << "Read Data NO DMA 1 sample: " << pio.perByte << "[us] -> Data rate: " << 1 / pio.perByte
              << "[MB/s]" << std::endl;
    collector << std::endl;
    collector << "DMA overhead: " << dma.overhead - pio.overhead << "[us] (Approx)" << std::endl;
}

void ReadBench::Run(MvReadType type, std::ostream& collector)
{
    m_type = type;
    ViInt32 channels = 0;
    MorvnD1_getNbrChannels(m_instrId, &channels);
    MorvnD1_configChannelCombination(m_instrId, channels, 1);
    Tools::Check(m_result, MorvnD1_configMemory(m_instrId, BenchSamples, 1), VI_SUCCESS,
                 "configMemory(instrId,nbrSamples,1)", m_out);
    Acquire();
    ViInt32 pad = 0;
    Tools::Check(m_result, MorvnD1_getInstrumentInfo(m_instrId, "TBSEGMENTPAD", &pad), VI_SUCCESS,
                 "getInstrumentInfo(instrId, 'TBSEGMENTPAD', &tbSegmentPad)", m_out);
    m_data.assign(static_cast<size_t>(4 * pad + 40000), 0);
    m_request = MvReadParameters{};
    m_request.dataType = type;
    m_request.readMode = ReadModeStdW;
    m_request.nbrSegments = 1;
    m_request.nbrSamplesPerSeg = BenchSamples;
    m_request.segmentOffset = BenchSamples;
    m_request.dataArraySize = static_cast<ViInt32>(m_data.size());
    m_request.segDescArraySize = sizeof(MvSegmentDescriptor);
    collector << "--- Read Data " << (type == ReadInt8 ? 8 : 16) << " Bits ---" << std::endl;
    if (!ReadOnce()) {
        collector << "Not Available" << std::endl << std::endl;
        return;
    }
    const auto both = [&] {
        const ReadFigures dma = Series("DMA", Measures);
        Reopen("Cal=0,Dma=0");
        const ReadFigures pio = Series("NO DMA", ProgrammedReads);
        Reopen("Cal=0,Dma=1");
        return std::make_pair(dma, pio);
    };
    const auto [dma, pio] = both();
    bool combined = false;
    std::pair<ReadFigures, ReadFigures> four;
    if (MorvnD1_configChannelCombination(m_instrId, 4, 1) == VI_SUCCESS) {
        combined = true;
        Acquire();
        m_request.nbrSamplesPerSeg = BenchSamples;
        m_descriptor = MvDataDescriptor{};
        ReadOnce();
        four = both();
    }
    m_data.clear();
    Summary("Combine x1:", dma, pio, collector);
    if (combined) {
        collector << std::endl;
        Summary("Combine x4:", four.first, four.second, collector);
        collector << std::endl;
    }
}

void BenchInstrument(bool& result, int32_t index, std::ostream& out)
{
    char resource[32] = {};
    std::snprintf(resource, sizeof resource, "PCI::INSTR%d", index);
    ViSession instrId = 0;
    Tools::Check(result, Morvn_InitWithOptions(resource, VI_FALSE, VI_FALSE, "Cal=0", &instrId), VI_SUCCESS,
                 "InitWithOptions('PCI::INSTR%d', 0, 0, 'Cal=0')", out);
    RegisterFigures figures;
    {
        const DDrIOInterface::Hold layer;
        DDrDevice* const device = OpenDevice(result, layer, index);
        if (device == nullptr) {
            return;
        }
        figures = TimeRegisters(*device, out);
    }
    std::ostringstream collector;
    ReadBench bench(result, instrId, resource, out);
    bench.Run(ReadInt8, collector);
    bench.Run(ReadInt16, collector);
    char name[256] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    Morvn_getInstrumentData(instrId, name, &serial, &bus, &slot);
    out << "------------------------------- Summary ------------------------------" << std::endl;
    out << "Device: " << name << " sn" << serial << ", bus: " << bus << ", slot: " << slot << std::endl;
    out << "Kernel Transition: " << figures.kernel << "[us]" << std::endl;
    out << std::endl;
    out << "Write register overhead: " << figures.WriteOverhead() << "[us]" << std::endl;
    out << "Write 1 register: " << figures.OneWrite() << "[us]" << std::endl;
    out << std::endl;
    out << "Read register overhead: " << figures.ReadOverhead() << "[us]" << std::endl;
    out << "Read 1 register: " << figures.OneRead() << "[us]" << std::endl;
    out << std::endl;
    // Line by line, so that each reaches a log callback on its own.
    std::istringstream collected(collector.str());
    for (std::string line; std::getline(collected, line);) {
        out << line << std::endl;
    }
    out << "----------------------------------------------------------------------" << std::endl;
}

} // namespace self_tests_timing

// A test that runs out of memory answers so: no exception reaches the C
// caller.
ViStatus MorvnA0_testWait1us_LogCb(MvSelfTestLogCallback logCallback)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        Tools::Report report(logCallback);
        std::ostream& out = report.Stream();
        bool result = true;
        self_tests_timing::FindInstruments(result, out);
        ViSession instrId = 0;
        Tools::Check(result, Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0", &instrId),
                     VI_SUCCESS, "InitWithOptions('PCI::INSTR0', 0, 0, 'Cal=0')", out);
        const DDrIOInterface::Hold layer;
        DDrDevice* const device = self_tests_timing::OpenDevice(result, layer, 0);
        if (device == nullptr) {
            return Tools::Result(result);
        }
        HW_ListExec longWaits("Test Wait1us Long Waits");
        Wait1us(longWaits, 20000);
        HW_ListExec shortWaits("Test Wait1us Short Waits");
        for (int32_t wait = 0; wait < 20; ++wait) {
            Wait1us(shortWaits, 1000);
        }
        // One start and stop around all executions: the mean is the whole time.
        const auto timed = [&](HW_ListExec& list) {
            UTlTimer timer;
            timer.Start();
            for (int32_t execution = 0; execution < self_tests_timing::WaitExecutions; ++execution) {
                list.Execute(*device);
            }
            timer.Stop();
            return timer.GetMean();
        };
        for (int32_t round = 0; round < self_tests_timing::WaitRounds; ++round) {
            out << timed(longWaits) << "\t";
            out << timed(shortWaits) << std::endl;
        }
        return Tools::Result(result);
    });
}

ViStatus MorvnA0_testWait1us(void)
{
    return MorvnA0_testWait1us_LogCb(nullptr);
}

ViStatus MorvnA0_testBenchmark_LogCb(MvSelfTestLogCallback logCallback)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        Tools::Report report(logCallback);
        std::ostream& out = report.Stream();
        bool result = true;
        const ViInt32 count = self_tests_timing::FindInstruments(result, out);
        for (int32_t index = 0; index < count; ++index) {
            self_tests_timing::BenchInstrument(result, index, out);
        }
        return Tools::Result(result);
    });
}

ViStatus MorvnA0_testBenchmark(void)
{
    return MorvnA0_testBenchmark_LogCb(nullptr);
}

// Programming logic devices on the kernel module's stand-in.
//
// FPGA: a bit file of the given size, without or with a header, loaded into
// an FPGA whose configuration port reads DONE (a file without a header is
// read once to its end for the header's begin line before its stream is
// sent); "stream_MBps" is the bit stream's bytes per second, and
// "words_to_memcpy" compares the loader with a memory copy of the words it
// sends (four bytes a stream byte), timed in the same iterations.
//
// CPLD: one programming file (an erase, sixteen rows of 64 bits programmed
// and verified) played on the main CPLD by each player: the own ".vme"
// player, the chip maker's kit on its ".vme" file and on the SVF file.
// "requests" counts the kernel requests of one play; "in_list_requests"
// sets its time beside one single-operation register list request timed in
// the same iterations, the cost every batch of pin changes pays at least.
#include "DDrDevicePci.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevCPLDMain.h"
#include "DDrLogicDevFPGA.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "JtagKit.h"
#include "PciModule.h"
#include "TestKmodRig.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ConfStatus = 0xC00;
constexpr uint32_t Done = 0x40000;
constexpr uint32_t Rows = 16;

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// A folder made afresh: a name of the process id alone may name a folder
// that is there already (another user's, or one an earlier run left), which
// the removal at the end took with everything in it.
class BenchFolder
{
public:
    BenchFolder()
    {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "mv_bench_logic_XXXXXX").string();
        if (!error && ::mkdtemp(pattern.data()) == nullptr) {
            error = std::error_code(errno, std::generic_category());
        }
        if (error) {
            std::fprintf(stderr, "mv_bench_logic_devices: cannot make a temporary folder: %s\n",
                         error.message().c_str());
            std::abort();
        }
        m_path = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(m_path); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = (m_path / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void BM_FpgaBitStream(benchmark::State& state)
{
    TestKmodRig rig(kmod::KernelModule::Layout::PerDeviceNodes, 1);
    rig.Find();
    DDrDevicePci pci(&rig.driver, 0, rig.sink.found[0].name, DDrIOInterface::Get()->GetLogFile());
    pci.SetNoSleep(true);
    if (pci.Open().GetSeverity() > 1) {
        state.SkipWithError("the module does not open");
        return;
    }
    rig.modules[0]->WriteDirect(ConfStatus, Done);
    const auto bytes = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> stream(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        stream[i] = static_cast<uint8_t>(i * 37 + 12);
    }
    std::memset(stream.data(), 0xFF, 4);
    const BenchFolder folder;
    const std::string header =
        state.range(1) != 0 ? "MORVANE_HDR_BEGIN\n[version=\"1.0\"]\nMORVANE_HDR_END\n" : "";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), stream.begin(), stream.end());
    const std::string path = folder.Write("stream.bit", file);
    DDrLogicDevFPGA fpga(&pci.GetControl(), 0, MvFPGATypeXC2VP70, 0, 0);
    std::vector<uint32_t> source(bytes, 0x5A5A5A5A);
    std::vector<uint32_t> destination(bytes);
    double loadSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (fpga.Program(path.c_str(), 0).GetSeverity() > 1) {
            state.SkipWithError("the load failed");
            return;
        }
        const auto loaded = std::chrono::steady_clock::now();
        std::memcpy(destination.data(), source.data(), 4 * bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
        const auto copied = std::chrono::steady_clock::now();
        loadSeconds += SecondsSince(start, loaded);
        copySeconds += SecondsSince(loaded, copied);
        state.SetIterationTime(SecondsSince(start, loaded));
    }
    const double streamed = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(streamed));
    state.counters["stream_MBps"] = streamed / loadSeconds / 1e6;
    state.counters["memcpy_MBps"] = 4.0 * streamed / copySeconds / 1e6;
    state.counters["words_to_memcpy"] = copySeconds / loadSeconds;
}
BENCHMARK(BM_FpgaBitStream)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{1 << 20, 4 << 20}, {0, 1}});

uint64_t RowData(uint32_t row)
{
    return 0x0123456789ABCDEFull ^ (0x1111111111111111ull * row);
}

std::string Svf()
{
    std::string text = "SIR 8 TDI(0E);\n";
    char line[160];
    for (const char* pass : {"07", "0A"}) {
        for (uint32_t row = 0; row < Rows; ++row) {
            std::snprintf(line, sizeof line, "SIR 8 TDI(01);\nSDR 8 TDI(%02X);\nSIR 8 TDI(%s);\n", row, pass);
            text += line;
            if (pass[1] == '7') {
                std::snprintf(line, sizeof line, "SDR 64 TDI(%016llX);\n",
                              static_cast<unsigned long long>(RowData(row)));
            } else {
                std::snprintf(line, sizeof line, "SDR 64 TDI(0) TDO(%016llX);\n",
                              static_cast<unsigned long long>(RowData(row)));
            }
            text += line;
        }
    }
    return text;
}

uint8_t Reverse(uint8_t byte)
{
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed = static_cast<uint8_t>(reversed | (((byte >> bit) & 1) << (7 - bit)));
    }
    return reversed;
}

// The same program in the own format: uncompressed, both end states
// Run-Test/Idle; a field's first bit is the top bit of its first byte.
std::vector<uint8_t> OwnVme()
{
    std::vector<uint8_t> file{'_', '_', 'V', 'M', 'E', '1', '.', '0', 0xF2, 0x0C, 0x01, 0x0D, 0x01};
    const auto shift = [&](uint8_t opcode, uint16_t bits, uint64_t tdi, const uint64_t* tdo) {
        for (const uint8_t byte :
             {opcode, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits), uint8_t{0x03}}) {
            file.push_back(byte);
        }
        for (uint16_t i = 0; i < bits / 8; ++i) {
            file.push_back(Reverse(static_cast<uint8_t>(tdi >> (8 * i))));
        }
        if (tdo != nullptr) {
            file.push_back(0x04);
            for (uint16_t i = 0; i < bits / 8; ++i) {
                file.push_back(Reverse(static_cast<uint8_t>(*tdo >> (8 * i))));
            }
        }
    };
    shift(0x01, 8, 0x0E, nullptr);
    for (const bool verify : {false, true}) {
        for (uint32_t row = 0; row < Rows; ++row) {
            shift(0x01, 8, 0x01, nullptr);
            shift(0x02, 8, row, nullptr);
            shift(0x01, 8, verify ? 0x0A : 0x07, nullptr);
            const uint64_t data = RowData(row);
            shift(0x02, 64, verify ? 0 : data, verify ? &data : nullptr);
        }
    }
    file.push_back(0x00);
    file.push_back(0x00);
    return file;
}

void BM_CpldFile(benchmark::State& state)
{
    TestKmodRig rig(kmod::KernelModule::Layout::PerDeviceNodes, 1);
    rig.Find();
    TestKmodDevice& device = rig.OpenDevice(0);
    HW_Control control(device);
    DDrLogicDevCPLDMain cpld(&control);
    const BenchFolder folder;
    const std::string svfText = Svf();
    const std::string svf = folder.Write("program.svf", std::vector<uint8_t>(svfText.begin(), svfText.end()));
    const std::string kitVme = folder.Path("kit.vme");
    std::string args[] = {"", "-infile", svf, "-outfile", kitVme};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data()};
    if (svf2vme_main(5, argv) != JTAG_KIT_OK) {
        state.SkipWithError("the SVF file does not convert");
        return;
    }
    const std::string ownVme = folder.Write("own.vme", OwnVme());
    const std::string files[] = {ownVme, kitVme, svf};
    const std::string& file = files[state.range(0)];
    state.SetLabel(state.range(0) == 0 ? "own .vme" : state.range(0) == 1 ? "kit .vme" : "svf");
    HW_ListExec single("reference");
    uint32_t read = 0;
    Read(single, 0x2000, &read);
    double playSeconds = 0.0;
    double requestSeconds = 0.0;
    size_t requests = 0;
    for (auto _ : state) {
        rig.kernel.ClearJournal();
        const auto start = std::chrono::steady_clock::now();
        if (cpld.Program(0, file, 0).GetSeverity() > 1) {
            state.SkipWithError("the play failed");
            return;
        }
        const auto played = std::chrono::steady_clock::now();
        requests = rig.kernel.Journal().size();
        single.Execute(device);
        const auto requested = std::chrono::steady_clock::now();
        playSeconds += SecondsSince(start, played);
        requestSeconds += SecondsSince(played, requested);
        state.SetIterationTime(SecondsSince(start, played));
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["in_list_requests"] = playSeconds / requestSeconds;
}
BENCHMARK(BM_CpldFile)->UseManualTime()->Unit(benchmark::kMillisecond)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();

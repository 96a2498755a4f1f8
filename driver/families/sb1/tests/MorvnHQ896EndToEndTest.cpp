// A simulated HQ896 averager driven through the C interface alone, as a
// client program does: averaged on board, accumulated further, read as sums
// and volts with segment descriptors, processed on board and read as gated
// data. The module's register model answers what the test scripts, else
// what the simulated HQ896 answers (the averaging position of the counts
// a load set; every other register its address << 16). Its averager memory
// holds at each sample address the address itself; every other data read
// answers 0, 1, 2 ..., a descriptor read counted from the port's address.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Averager.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Processing.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcFamilySb1.h"
#include "TRcSimBoardHQxxx.h"
#include "TestHQ896Folder.h"

namespace {

constexpr const char* Hq896Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
// The main control and status register; the status's processing-running
// bits, and the control's bits that start processing, switch to it
// automatically and stop it.
constexpr uint32_t Hq896MainStatus = 0x300;
constexpr uint32_t Hq896ProcessingRunning = 0x10000000;
constexpr uint32_t Hq896ProcessingStart = 0x10000000;
constexpr uint32_t Hq896AutoSwitch = 0x20000000;
constexpr uint32_t Hq896ProcessingStop = 0x08000000;

// The averager port's modes that move sums (32-bit words) and 16-bit
// halves of them.
constexpr uint32_t Hq896PortSums = 0x100;
constexpr uint32_t Hq896PortHighHalves = 0x300;
constexpr uint32_t Hq896PortLowHalves = 0x200;
constexpr int32_t Hq896RegPort = 0;
constexpr int32_t Hq896RegPortAddress = 1;
constexpr int32_t Hq896RegPortMode = 2;
// The averager mode register, and its bit that keeps accumulating.
constexpr int32_t Hq896RegMode = 50;
constexpr uint32_t Hq896ContinuousBit = 1u << 3;

// The simulated module of the HQ896, with scripted register reads, an
// address-aware averager memory and a processing wait the test can hold;
// the last one made is the test's.
class ScriptedHQ896 : public TRcSimBoardHQxxx
{
public:
    using TRcSimBoardHQxxx::TRcSimBoardHQxxx;

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile)
    {
        auto made = std::make_unique<ScriptedHQ896>(logFile, model, options, iniFile);
        s_last = made.get();
        return made;
    }

    void Script(uint32_t address, uint32_t value)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_registers[address] = value;
    }
    void Unscript(uint32_t address)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_registers.erase(address);
    }
    // Processing waits block from now until Release.
    void Hold()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    void AwaitWaiter()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting; });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // What the processing waits answer from now on.
    void AnswerWaits(uint32_t word)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waitAnswer = word;
    }
    // From now on a sums read answers each sample's address plus `base`.
    void SetSumBase(uint32_t base)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sumBase = base;
    }
    // The word last written to the main control register.
    uint32_t MainControl() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_mainControl;
    }
    // The word last written at `address` since the writes were forgotten.
    std::optional<uint32_t> Written(uint32_t address) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_written.find(address);
        return found == m_written.end() ? std::optional<uint32_t>() : found->second;
    }
    void ForgetWrites()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_written.clear();
    }
    std::optional<uint32_t> LastWait() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastWait;
    }

    // A read at an FPGA's port in a sums mode answers the sample addresses
    // from the port's address on: word i of a sums read is sample
    // address / 4 + i, a halves read packs samples address / 2 + 2i and the
    // next.
    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int32_t fpga = 0;
        while (inLength >= 8 && fpga < MaxFpgas && input[0] != RegisterAddress(fpga, Hq896RegPort)) {
            ++fpga;
        }
        const auto f = static_cast<size_t>(fpga);
        if (inLength < 8 || fpga == MaxFpgas ||
            (m_portMode[f] != Hq896PortSums && m_portMode[f] != Hq896PortHighHalves &&
             m_portMode[f] != Hq896PortLowHalves)) {
            lock.unlock();
            return TRcSimBoardHQxxx::ReadData(input, inLength, output, outLength, returned);
        }
        const uint32_t words = std::min(input[1], outLength / 4);
        for (uint32_t i = 0; i < words; ++i) {
            const uint32_t half = m_portAddress[f] / 2 + 2 * i;
            output[i] = m_portMode[f] == Hq896PortSums ? m_sumBase + m_portAddress[f] / 4 + i
                                                       : half | (half + 1) << 16;
        }
        *returned = 4 * words;
        return words < input[1] ? WinBufferTooSmall : WinSuccess;
    }

    static inline ScriptedHQ896* s_last = nullptr;

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override
    {
        TRcSimBoardHQxxx::ReadFromControlRegister(out, address, count, advancing);
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (uint32_t i = 0; i < count; ++i) {
            const auto found = m_registers.find(advancing ? address + 4 * i : address);
            if (found != m_registers.end()) {
                out[i] = found->second;
            }
        }
    }
    void WriteToControlRegister(uint32_t address, uint32_t value) override
    {
        TRcSimBoardHQxxx::WriteToControlRegister(address, value);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_written[address] = value;
        if (address == Hq896MainStatus) {
            m_mainControl = value;
        }
        for (int32_t fpga = 0; fpga < MaxFpgas; ++fpga) {
            if (address == RegisterAddress(fpga, Hq896RegPortAddress)) {
                m_portAddress[static_cast<size_t>(fpga)] = value;
            } else if (address == RegisterAddress(fpga, Hq896RegPortMode)) {
                m_portMode[static_cast<size_t>(fpga)] = value;
            }
        }
    }
    uint32_t WaitForProcEnd(uint32_t timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_lastWait = timeoutMs;
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        m_waiting = false;
        return m_waitAnswer;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<uint32_t, uint32_t> m_registers;
    std::map<uint32_t, uint32_t> m_written;
    std::optional<uint32_t> m_lastWait;
    uint32_t m_waitAnswer = 0;
    uint32_t m_sumBase = 0;
    uint32_t m_mainControl = 0;
    bool m_held = false;
    bool m_waiting = false;
    std::array<uint32_t, MaxFpgas> m_portAddress{};
    std::array<uint32_t, MaxFpgas> m_portMode{};
};

class MorvnHQ896EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        const char* const kept = std::getenv("MorvaneDxDir");
        m_kept = kept == nullptr ? std::optional<std::string>() : std::string(kept);
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        MvDrvLibrary::Register();
        m_previousSim = DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx, &ScriptedHQ896::Make);
    }

    void TearDown() override
    {
        Morvn_closeAll();
        Morvn_setSimulationOptions("");
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx, m_previousSim);
        ScriptedHQ896::s_last = nullptr;
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
    }

    ViSession Open(const char* resource = "PCI::HQ896")
    {
        EXPECT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("Avg SSR+AdvTDC"));
        ViSession handle = 0;
        const ViStatus opened = MorvnD1_InitWithOptions(resource, VI_FALSE, VI_FALSE, Hq896Options, &handle);
        EXPECT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        return handle;
    }

    // Channel 1 on a full scale of 1 V at `offset`, averaged in mode 2.
    ViSession Averaged(int32_t segments, int32_t samples, int32_t waveforms, double offset = 0.0,
                       int32_t roundRobins = 1)
    {
        const ViSession handle = Open();
        EXPECT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 2, 0, 0));
        EXPECT_LE(VI_SUCCESS, MorvnD1_configVertical(handle, 1, 1.0, offset, 3, 0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", samples));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSegments", segments));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrWaveforms", waveforms));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrRoundRobins", roundRobins));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        return handle;
    }
    // Acquired in peak TDC, histograms made on board or not.
    ViSession PeakTdc(int32_t histogramMode)
    {
        const ViSession handle = Open();
        EXPECT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 5, 0, 0));
        EXPECT_LE(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "TdcHistogramMode", histogramMode));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        return handle;
    }
    // Where channel 1's averaging stands: its FPGA's registers 12 to 14.
    static void ScriptPosition(uint32_t waveform, uint32_t segment, uint32_t roundRobin)
    {
        ScriptedHQ896::s_last->Script(0x2430, waveform);
        ScriptedHQ896::s_last->Script(0x2434, segment);
        ScriptedHQ896::s_last->Script(0x2438, roundRobin);
    }
    // Register `index` of both FPGAs answers `value`.
    static void ScriptBothFpgas(uint32_t index, uint32_t value)
    {
        ScriptedHQ896::s_last->Script(0x2000 + 4 * index, value);
        ScriptedHQ896::s_last->Script(0x2400 + 4 * index, value);
    }
    // A read of 256 histogram bins into the whole array.
    static MvReadParameters HistogramRequest(const std::vector<int32_t>& bins)
    {
        MvReadParameters request{};
        request.dataType = ReadInt32;
        request.readMode = ReadModeHistogram;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = 256;
        request.dataArraySize = static_cast<ViInt32>(bins.size() * sizeof(int32_t));
        return request;
    }
    // A read of one digitized segment into `bytes`.
    static MvReadParameters DigitizerRequest(MvReadType type, int32_t samples, size_t bytes)
    {
        MvReadParameters request{};
        request.dataType = type;
        request.readMode = ReadModeStdW;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = samples;
        request.dataArraySize = static_cast<ViInt32>(bytes);
        request.segDescArraySize = sizeof(MvSegmentDescriptor);
        return request;
    }
    static MvReadParameters AvgRequest(MvReadType type, int32_t segments, int32_t samples)
    {
        MvReadParameters request{};
        request.dataType = type;
        request.readMode = ReadModeAvgW;
        request.nbrSegments = segments;
        request.nbrSamplesPerSeg = samples;
        request.dataArraySize = segments * samples * (type == ReadReal64 ? 8 : 4);
        request.segDescArraySize = segments * static_cast<int32_t>(sizeof(MvSegmentDescriptorAvg));
        return request;
    }

    // A part of a record's segments: `samples` from `firstSample` in each
    // of `count` segments from segment `first`.
    struct Part
    {
        int32_t first;
        int32_t count;
        int32_t firstSample;
        int32_t samples;

        std::string Label() const
        {
            return std::to_string(first) + "+" + std::to_string(count) + " from " +
                   std::to_string(firstSample) + " x " + std::to_string(samples);
        }
    };
    // A part drawn at random among those of `segments` segments of `samples`.
    static Part RandomPart(std::mt19937& random, int32_t segments, int32_t samples)
    {
        Part part{};
        part.first = std::uniform_int_distribution<int32_t>(0, segments - 1)(random);
        part.count = std::uniform_int_distribution<int32_t>(1, segments - part.first)(random);
        part.firstSample = std::uniform_int_distribution<int32_t>(0, samples - 1)(random);
        part.samples = std::uniform_int_distribution<int32_t>(1, samples - part.firstSample)(random);
        return part;
    }

    // The sums and the volts of the same record, each read whole.
    static void ReadSumsAndVolts(ViSession handle, int32_t segments, int32_t samples,
                                 std::vector<int32_t>& sums, std::vector<double>& volts,
                                 MvDataDescriptor& descriptor, MvSegmentDescriptorAvg* segmentDescs)
    {
        sums.assign(static_cast<size_t>(segments) * static_cast<size_t>(samples), 0);
        volts.assign(sums.size(), 0.0);
        MvReadParameters request = AvgRequest(ReadInt32, segments, samples);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, segmentDescs));
        request = AvgRequest(ReadReal64, segments, samples);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, segmentDescs));
    }

    TestHQ896Folder m_folder;
    std::optional<std::string> m_kept;
    DDrDeviceSim::Maker m_previousSim = nullptr;
};

TEST_F(MorvnHQ896EndToEnd, AveragesOnBoardReadsSumsAndVoltsAndKeepsAccumulating)
{
    constexpr int32_t Segments = 2;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    const ViSession handle = Averaged(Segments, Samples, Waveforms);
    // At the last waveform of the last segment: the averaging is complete.
    ScriptPosition(Waveforms - 1, Segments - 1, 0);
    std::vector<int32_t> sums(Segments * Samples);
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    MvReadParameters request = AvgRequest(ReadInt32, Segments, Samples);
    MvDataDescriptor descriptor{};
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, segments.data()));
    for (int32_t i = 0; i < Segments * Samples; ++i) {
        ASSERT_EQ(i, sums[static_cast<size_t>(i)]) << "each sum is its sample's address";
    }
    EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
    EXPECT_EQ(Segments, descriptor.nbrReturnedSegments);
    EXPECT_EQ(Waveforms, descriptor.nbrAveragedWaveforms);
    EXPECT_EQ(Segments * Waveforms, descriptor.nbrActualTriggersLo);
    EXPECT_EQ(0, descriptor.nbrActualTriggersHi);
    for (const MvSegmentDescriptorAvg& segment : segments) {
        EXPECT_EQ(Waveforms, segment.nbrAveragedInSeg);
        EXPECT_EQ(0.0, segment.horPos);
    }

    std::vector<double> volts(Segments * Samples);
    request = AvgRequest(ReadReal64, Segments, Samples);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, segments.data()));
    const double step = 1.0 / 256;
    for (int32_t i = 0; i < Segments * Samples; ++i) {
        ASSERT_DOUBLE_EQ(i * (step / Waveforms) - 0.5, volts[static_cast<size_t>(i)]) << i;
    }

    // The 16-bit reads move half words, each the sample's address: read
    // mode 6 steps by the full scale, 5 by 1/256 of it.
    for (const ViInt32 readMode : {ReadModeSShAvgW, ReadModeShAvgW}) {
        request = AvgRequest(ReadReal64, Segments, Samples);
        request.readMode = readMode;
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, segments.data()));
        const double halfStep = (readMode == ReadModeSShAvgW ? 1.0 : step) / Waveforms;
        for (int32_t i = 0; i < Segments * Samples; ++i) {
            const double raw = i;
            ASSERT_DOUBLE_EQ(raw * halfStep - 0.5, volts[static_cast<size_t>(i)]) << readMode << " " << i;
        }
    }

    // Mode 2 adds to the sums in memory and leaves the setting as it was.
    EXPECT_EQ(VI_SUCCESS, MorvnD1_acquireEx(handle, 2, 0, 0, 0));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    ViInt32 continuous = -1;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(handle, 0, "ContinuousAccu", &continuous));
    EXPECT_EQ(0, continuous);

    // So does a mode 2 start that a client's callback on the setting
    // refused: the start did not run, and the setting goes back.
    const MvAttrCallBackLong failing = [](const MvAttrDescStruct*, void*, ViInt32) -> ViInt32 { return -1; };
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrCallBackLong(handle, 0, "chAxContinuousAccuEnable", failing, nullptr));
    EXPECT_EQ(MORVANE_ERROR_ATTR_CALLBACK_STATUS, MorvnD1_acquireEx(handle, 2, 0, 0, 0));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrCallBackLong(handle, 0, "chAxContinuousAccuEnable", nullptr, nullptr));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(handle, 0, "ContinuousAccu", &continuous));
    EXPECT_EQ(0, continuous);

    // A callback that refuses only the lowering lets the start run: the
    // setting is back at 0 all the same, and the next plain start loads it
    // so, rather than going on accumulating.
    const MvAttrCallBackLong refusingZero = [](const MvAttrDescStruct*, void*, ViInt32 value) -> ViInt32 {
        return value == 0 ? -1 : 0;
    };
    ASSERT_EQ(VI_SUCCESS,
              Morvn_setAttrCallBackLong(handle, 0, "chAxContinuousAccuEnable", refusingZero, nullptr));
    EXPECT_EQ(MORVANE_ERROR_ATTR_CALLBACK_STATUS, MorvnD1_acquireEx(handle, 2, 0, 0, 0));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrCallBackLong(handle, 0, "chAxContinuousAccuEnable", nullptr, nullptr));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(handle, 0, "ContinuousAccu", &continuous));
    EXPECT_EQ(0, continuous);
    ScriptedHQ896::s_last->ForgetWrites();
    EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    const std::optional<uint32_t> mode =
        ScriptedHQ896::s_last->Written(TRcSimBoardHQxxx::RegisterAddress(0, Hq896RegMode));
    ASSERT_TRUE(mode.has_value()) << "the plain start loads the averager";
    EXPECT_EQ(0u, *mode & Hq896ContinuousBit);
}

// The LabVIEW form hands over the segment records 4 bytes into the
// caller's block, off the 8 bytes a record's double wants: they arrive as
// a plain read gives them.
TEST_F(MorvnHQ896EndToEnd, AveragedSegmentRecordsReachALabViewBlock)
{
    constexpr int32_t Segments = 2;
    constexpr int32_t Samples = 256;
    constexpr int32_t Waveforms = 4;
    const ViSession handle = Averaged(Segments, Samples, Waveforms);
    ScriptPosition(Waveforms - 1, Segments - 1, 0);
    std::vector<int32_t> sums(Segments * Samples);
    MvReadParameters request = AvgRequest(ReadInt32, Segments, Samples);
    MvDataDescriptor descriptor{};
    std::vector<MvSegmentDescriptorAvg> plain(Segments);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, plain.data()));

    // The block: the element count, then the records.
    std::vector<uint64_t> storage(1 + Segments * sizeof(MvSegmentDescriptorAvg) / sizeof(uint64_t));
    auto* block = reinterpret_cast<ViInt32*>(storage.data());
    block[0] = Segments;
    ViInt32** blockHandle = &block;
    request = AvgRequest(ReadInt32, Segments, Samples);
    ASSERT_EQ(VI_SUCCESS,
              MorvnD1_readAveragerDataLV(handle, 1, &request, sums.data(), &descriptor, &blockHandle));
    for (size_t s = 0; s < plain.size(); ++s) {
        MvSegmentDescriptorAvg record;
        std::memcpy(&record, reinterpret_cast<const uint8_t*>(block + 1) + s * sizeof record, sizeof record);
        EXPECT_EQ(plain[s].nbrAveragedInSeg, record.nbrAveragedInSeg) << s;
        EXPECT_EQ(plain[s].timeStampLo, record.timeStampLo) << s;
        EXPECT_EQ(plain[s].timeStampHi, record.timeStampHi) << s;
        EXPECT_EQ(plain[s].avgSegmentInfo, record.avgSegmentInfo) << s;
    }
}

// The library's own simulated HQ896 answers the averaging position the
// acquisition set: at its end every segment holds all its waveforms, so
// the volts are the sums over all of them.
TEST_F(MorvnHQ896EndToEnd, SimulatedAveragingEndsAtTheCountsItWasSet)
{
    constexpr int32_t Segments = 3;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 4;
    constexpr int32_t RoundRobins = 2;
    constexpr int32_t Accumulations = Waveforms * RoundRobins;
    MvDrvLibrary::Register();
    const ViSession handle = Averaged(Segments, Samples, Waveforms, 0.0, RoundRobins);
    ASSERT_EQ(nullptr, ScriptedHQ896::s_last);
    std::vector<int32_t> sums(Segments * Samples);
    std::vector<double> volts(Segments * Samples);
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    MvDataDescriptor descriptor{};
    MvReadParameters request = AvgRequest(ReadInt32, Segments, Samples);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, segments.data()));
    EXPECT_EQ(Segments * Accumulations, descriptor.nbrActualTriggersLo);
    EXPECT_EQ(Accumulations, descriptor.nbrAveragedWaveforms);
    EXPECT_EQ(0, descriptor.nbrActualTriggersHi);
    EXPECT_EQ(Segments, descriptor.nbrReturnedSegments);
    for (const MvSegmentDescriptorAvg& segment : segments) {
        EXPECT_EQ(Accumulations, segment.nbrAveragedInSeg);
    }
    request = AvgRequest(ReadReal64, Segments, Samples);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, segments.data()));
    for (int32_t i = 0; i < Segments * Samples; ++i) {
        ASSERT_DOUBLE_EQ(sums[static_cast<size_t>(i)] * (1.0 / 256 / Accumulations) - 0.5,
                         volts[static_cast<size_t>(i)])
            << i;
    }
}

// Position registers that read what the setup cannot give leave nothing
// to scale the sums by: the read answers an error.
TEST_F(MorvnHQ896EndToEnd, AnImpossibleAveragingPositionFailsTheRead)
{
    constexpr int32_t Segments = 2;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    const ViSession handle = Averaged(Segments, Samples, Waveforms);
    const struct
    {
        uint32_t waveform;
        uint32_t segment;
    } positions[] = {{Waveforms, 0}, {0, Segments}, {0x24300000, 0x24340000}};
    std::vector<double> volts(Segments * Samples);
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    for (const auto& position : positions) {
        ScriptPosition(position.waveform, position.segment, 0);
        MvDataDescriptor descriptor{};
        MvReadParameters request = AvgRequest(ReadReal64, Segments, Samples);
        EXPECT_EQ(MORVANE_ERROR_IO_READ,
                  MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, segments.data()))
            << position.waveform << " " << position.segment;
    }
}

// A long averaging of codes that only add up fills its 32-bit sums past
// 2^31: in volts they stay the unsigned sums they are, inside the full
// scale, as the same sums read in codes give them.
TEST_F(MorvnHQ896EndToEnd, AveragedVoltsTakeSumsPastTwoToThe31AsUnsigned)
{
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 65536;
    constexpr int32_t RoundRobins = 200;
    constexpr double Accumulations = double{Waveforms} * RoundRobins;
    const ViSession handle = Averaged(1, Samples, Waveforms, 0.0, RoundRobins);
    ScriptPosition(Waveforms - 1, 0, RoundRobins - 1);
    // Samples 0 to 511 lie below 2^31, the others from it on.
    ScriptedHQ896::s_last->SetSumBase(0x80000000u - Samples / 2);
    std::vector<int32_t> words;
    std::vector<double> volts;
    MvSegmentDescriptorAvg segment{};
    MvDataDescriptor descriptor{};
    ASSERT_NO_FATAL_FAILURE(ReadSumsAndVolts(handle, 1, Samples, words, volts, descriptor, &segment));
    for (int32_t i = 0; i < Samples; ++i) {
        const auto sum = static_cast<uint32_t>(words[static_cast<size_t>(i)]);
        ASSERT_EQ(0x80000000u - Samples / 2 + static_cast<uint32_t>(i), sum) << i;
        const double expected = sum * (1.0 / 256 / Accumulations) - 0.5;
        ASSERT_DOUBLE_EQ(expected, volts[static_cast<size_t>(i)]) << "sample " << i;
        ASSERT_LT(std::fabs(volts[static_cast<size_t>(i)]), 0.5) << "sample " << i;
    }
}

// Any part of the segments (first segment, first sample, samples) reads
// what the same part of a read of them all holds: each segment's own sums
// and descriptor (its time stamp among them), and, with the averaging
// stopped partway, its volts scaled by its own accumulations.
TEST_F(MorvnHQ896EndToEnd, PartialAveragedReadsAgreeWithTheWholeRead)
{
    constexpr int32_t Segments = 4;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    const ViSession handle = Averaged(Segments, Samples, Waveforms);
    // In segment 2 at its 6th waveform: segments 0 and 1 hold 10, 2 holds
    // 6, 3 none yet.
    ScriptPosition(5, 2, 0);
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    MvDataDescriptor descriptor{};
    std::vector<int32_t> allSums(Segments * Samples);
    MvReadParameters request = AvgRequest(ReadInt32, Segments, Samples);
    ASSERT_EQ(VI_SUCCESS,
              MorvnD1_readData(handle, 1, &request, allSums.data(), &descriptor, segments.data()));
    for (int32_t i = 0; i < Segments * Samples; ++i) {
        ASSERT_EQ(i, allSums[static_cast<size_t>(i)]) << "each sum is its sample's address";
    }
    const std::vector<MvSegmentDescriptorAvg> allSegments = segments;
    const auto stamp = [](const MvSegmentDescriptorAvg& segment) {
        return uint64_t{segment.timeStampHi} << 32 | segment.timeStampLo;
    };
    for (size_t s = 1; s < allSegments.size(); ++s) {
        EXPECT_GT(stamp(allSegments[s]), stamp(allSegments[s - 1])) << "segment " << s;
    }
    std::vector<double> allVolts(Segments * Samples);
    request = AvgRequest(ReadReal64, Segments, Samples);
    ASSERT_EQ(VI_SUCCESS,
              MorvnD1_readData(handle, 1, &request, allVolts.data(), &descriptor, segments.data()));

    std::mt19937 random(20261217);
    for (int32_t trial = 0; trial < 24; ++trial) {
        const Part part = RandomPart(random, Segments, Samples);
        const auto [first, count, firstSample, samples] = part;
        const std::string label = part.Label();
        for (const MvReadType type : {ReadInt32, ReadReal64}) {
            request = AvgRequest(type, count, samples);
            request.firstSegment = first;
            request.firstSample = firstSample;
            std::vector<double> volts(static_cast<size_t>(count * samples));
            std::vector<int32_t> sums(static_cast<size_t>(count * samples));
            void* const data = type == ReadInt32 ? static_cast<void*>(sums.data()) : volts.data();
            ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, data, &descriptor, segments.data()))
                << label;
            EXPECT_EQ(samples, descriptor.nbrReturnedSamples) << label;
            EXPECT_EQ(count, descriptor.nbrReturnedSegments) << label;
            for (int32_t n = 0; n < count; ++n) {
                const MvSegmentDescriptorAvg& same = allSegments[static_cast<size_t>(first + n)];
                const MvSegmentDescriptorAvg& got = segments[static_cast<size_t>(n)];
                EXPECT_EQ(stamp(same), stamp(got)) << label << " segment " << n;
                EXPECT_EQ(same.avgSegmentInfo, got.avgSegmentInfo) << label << " segment " << n;
                EXPECT_EQ(same.nbrAveragedInSeg, got.nbrAveragedInSeg) << label << " segment " << n;
                for (int32_t i = 0; i < samples; ++i) {
                    const auto whole = static_cast<size_t>((first + n) * Samples + firstSample + i);
                    const auto part = static_cast<size_t>(n * samples + i);
                    if (type == ReadInt32) {
                        ASSERT_EQ(allSums[whole], sums[part]) << label << " segment " << n << " sample " << i;
                    } else {
                        ASSERT_DOUBLE_EQ(allVolts[whole], volts[part])
                            << label << " segment " << n << " sample " << i;
                    }
                }
            }
        }
    }
}

// On the plain simulated module too, a part of the segments reads what
// the same part of a read of them all holds, in sums and in 16-bit halves
// from an odd sample: its port counts from the address the read sets.
TEST_F(MorvnHQ896EndToEnd, PartialReadsOfThePlainModuleAgreeWithTheWholeRead)
{
    constexpr int32_t Segments = 3;
    constexpr int32_t Samples = 1024;
    DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx, &TRcSimBoardHQxxx::Make);
    const ViSession handle = Averaged(Segments, Samples, 4);
    const Part parts[] = {{0, 1, 1, 16}, {0, 3, 100, 64}, {1, 2, 3, 1}, {2, 1, 1023, 1}, {1, 1, 0, Samples}};
    for (const ViInt32 readMode : {ReadModeAvgW, ReadModeShAvgW, ReadModeSShAvgW}) {
        const MvReadType type = readMode == ReadModeAvgW ? ReadInt32 : ReadInt16;
        const int32_t bytes = type == ReadInt32 ? 4 : 2;
        // The codes of segments `first` on, `samples` from `firstSample`.
        const auto read = [&](int32_t first, int32_t count, int32_t firstSample, int32_t samples) {
            MvReadParameters request = AvgRequest(type, count, samples);
            request.readMode = readMode;
            request.firstSegment = first;
            request.firstSample = firstSample;
            request.dataArraySize = count * samples * bytes;
            std::vector<int32_t> codes(static_cast<size_t>(count * samples));
            std::vector<int16_t> halves(codes.size());
            void* const data = type == ReadInt32 ? static_cast<void*>(codes.data()) : halves.data();
            std::vector<MvSegmentDescriptorAvg> segments(static_cast<size_t>(count));
            MvDataDescriptor descriptor{};
            EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, data, &descriptor, segments.data()));
            if (type == ReadInt16) {
                std::copy(halves.begin(), halves.end(), codes.begin());
            }
            return codes;
        };
        const std::vector<int32_t> whole = read(0, Segments, 0, Samples);
        for (const auto& part : parts) {
            const std::string label = std::to_string(readMode) + ": " + part.Label();
            const std::vector<int32_t> got = read(part.first, part.count, part.firstSample, part.samples);
            for (int32_t n = 0; n < part.count; ++n) {
                for (int32_t i = 0; i < part.samples; ++i) {
                    const auto same = static_cast<size_t>((part.first + n) * Samples + part.firstSample + i);
                    ASSERT_EQ(whole[same], got[static_cast<size_t>(n * part.samples + i)])
                        << label << " segment " << n << " sample " << i;
                }
            }
        }
    }
}

// The standard averager of the simulated HQ366 and HQ866 reads its sums
// and its descriptors from the address the read sets: random parts of the
// segments read the descriptors, and on the HQ866 the sums, that the same
// part of a read of them all holds. The HQ366's data port serves its
// simulated input, whose wave no two reads share.
TEST_F(MorvnHQ896EndToEnd, PartialReadsOfTheStandardAveragerAgreeWithTheWholeRead)
{
    constexpr int32_t Segments = 4;
    constexpr int32_t Samples = 256;
    std::vector<uint8_t> bitStream(1000, 0x5A);
    std::fill_n(bitStream.begin(), 4, 0xFF);
    for (const char* file : {"fw/HQ366FPGA1_HQ866FPGA1and3.bit", "fw/HQ366FPGA2_HQ866FPGA2and4.bit"}) {
        m_folder.Write(file, bitStream);
    }
    DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx, &TRcSimBoardHQxxx::Make);
    const struct
    {
        const char* resource;
        bool sums;
    } modules[] = {{"PCI::HQ866", true}, {"PCI::HQ366", false}};
    for (const auto& module : modules) {
        SCOPED_TRACE(module.resource);
        ViSession handle = 0;
        const ViStatus opened =
            MorvnD1_InitWithOptions(module.resource, VI_FALSE, VI_FALSE, Hq896Options, &handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 2, 0, 0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", Samples));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSegments", Segments));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        const auto read = [&](int32_t first, int32_t count, int32_t firstSample, int32_t samples,
                              std::vector<int32_t>& sums, std::vector<MvSegmentDescriptorAvg>& segments) {
            MvReadParameters request = AvgRequest(ReadInt32, count, samples);
            request.firstSegment = first;
            request.firstSample = firstSample;
            sums.assign(static_cast<size_t>(count * samples), 0);
            segments.assign(static_cast<size_t>(count), MvSegmentDescriptorAvg{});
            MvDataDescriptor descriptor{};
            EXPECT_EQ(VI_SUCCESS,
                      MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, segments.data()));
        };
        std::vector<int32_t> allSums;
        std::vector<MvSegmentDescriptorAvg> allSegments;
        read(0, Segments, 0, Samples, allSums, allSegments);
        std::mt19937 random(20270101);
        for (int32_t trial = 0; trial < 16; ++trial) {
            const Part part = RandomPart(random, Segments, Samples);
            const auto [first, count, firstSample, samples] = part;
            const std::string label = part.Label();
            std::vector<int32_t> sums;
            std::vector<MvSegmentDescriptorAvg> segments;
            read(first, count, firstSample, samples, sums, segments);
            for (int32_t n = 0; n < count; ++n) {
                const MvSegmentDescriptorAvg& same = allSegments[static_cast<size_t>(first + n)];
                const MvSegmentDescriptorAvg& got = segments[static_cast<size_t>(n)];
                EXPECT_EQ(same.timeStampLo, got.timeStampLo) << label << " segment " << n;
                EXPECT_EQ(same.timeStampHi, got.timeStampHi) << label << " segment " << n;
                EXPECT_EQ(same.avgSegmentInfo, got.avgSegmentInfo) << label << " segment " << n;
                for (int32_t i = 0; module.sums && i < samples; ++i) {
                    const auto whole = static_cast<size_t>((first + n) * Samples + firstSample + i);
                    ASSERT_EQ(allSums[whole], sums[static_cast<size_t>(n * samples + i)])
                        << label << " segment " << n << " sample " << i;
                }
            }
        }
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

// The 16-bit reads move two samples a word: a part of any length, odd
// ones too, reads each of its samples, in codes and in volts, and leaves
// the memory after the caller's array alone.
TEST_F(MorvnHQ896EndToEnd, SixteenBitReadsOfAnOddLengthReadEverySample)
{
    constexpr int32_t Segments = 3;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 4;
    const ViSession handle = Averaged(Segments, Samples, Waveforms);
    ScriptPosition(Waveforms - 1, Segments - 1, 0);
    constexpr int16_t Guard = 0x7777;
    const Part parts[] = {{0, 3, 0, 5}, {1, 2, 3, 1}, {0, 1, 7, 1017}, {2, 1, 1023, 1}, {0, 3, 100, 64}};
    for (const ViInt32 readMode : {ReadModeShAvgW, ReadModeSShAvgW}) {
        for (const auto& part : parts) {
            const std::string label = std::to_string(readMode) + ": " + part.Label();
            const auto values = static_cast<size_t>(part.count * part.samples);
            MvReadParameters request = AvgRequest(ReadInt16, part.count, part.samples);
            request.readMode = readMode;
            request.firstSegment = part.first;
            request.firstSample = part.firstSample;
            request.dataArraySize = static_cast<ViInt32>(values * sizeof(int16_t));
            std::vector<int16_t> codes(values + 4, Guard);
            std::vector<MvSegmentDescriptorAvg> segments(static_cast<size_t>(part.count));
            MvDataDescriptor descriptor{};
            ASSERT_EQ(VI_SUCCESS,
                      MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, segments.data()))
                << label;
            request = AvgRequest(ReadReal64, part.count, part.samples);
            request.readMode = readMode;
            request.firstSegment = part.first;
            request.firstSample = part.firstSample;
            std::vector<double> volts(values, -100.0);
            ASSERT_EQ(VI_SUCCESS,
                      MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, segments.data()))
                << label;
            const double step = (readMode == ReadModeSShAvgW ? 1.0 : 1.0 / 256) / Waveforms;
            for (int32_t n = 0; n < part.count; ++n) {
                for (int32_t i = 0; i < part.samples; ++i) {
                    const int32_t address = (part.first + n) * Samples + part.firstSample + i;
                    const auto at = static_cast<size_t>(n * part.samples + i);
                    ASSERT_EQ(address, codes[at]) << label << " segment " << n << " sample " << i;
                    ASSERT_DOUBLE_EQ(address * step - 0.5, volts[at])
                        << label << " segment " << n << " sample " << i;
                }
            }
            for (size_t i = values; i < codes.size(); ++i) {
                ASSERT_EQ(Guard, codes[i]) << label << " past the array";
            }
        }
    }
}

// At a vertical offset the averaged volts are the mean code's volts less
// the offset the read's descriptor gives, the offset a digitizer read of
// the same channel gives too.
TEST_F(MorvnHQ896EndToEnd, AveragedVoltsSubtractTheVerticalOffsetAsDigitizerReadsDo)
{
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 4;
    constexpr double Offset = 0.1;
    const ViSession handle = Averaged(1, Samples, Waveforms, Offset);
    std::vector<int32_t> sums;
    std::vector<double> volts;
    MvSegmentDescriptorAvg segment{};
    MvDataDescriptor averaged{};
    ASSERT_NO_FATAL_FAILURE(ReadSumsAndVolts(handle, 1, Samples, sums, volts, averaged, &segment));
    EXPECT_NEAR(Offset, std::abs(averaged.vOffset), 1e-12);
    for (int32_t i = 0; i < Samples; ++i) {
        const double mean = sums[static_cast<size_t>(i)] / static_cast<double>(Waveforms);
        ASSERT_NEAR(mean * averaged.vGain - 0.5 - averaged.vOffset, volts[static_cast<size_t>(i)], 1e-12)
            << i;
    }

    ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 0, 0, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    std::vector<int8_t> codes(Samples + 64);
    std::vector<double> digitized(Samples + 64);
    MvSegmentDescriptor digitizerSegment{};
    MvDataDescriptor raw{};
    MvDataDescriptor real{};
    MvReadParameters digitizer = DigitizerRequest(ReadInt8, Samples, codes.size());
    ASSERT_LE(VI_SUCCESS, MorvnD1_readData(handle, 1, &digitizer, codes.data(), &raw, &digitizerSegment));
    digitizer.dataType = ReadReal64;
    digitizer.dataArraySize = static_cast<ViInt32>(digitized.size() * sizeof(double));
    ASSERT_LE(VI_SUCCESS,
              MorvnD1_readData(handle, 1, &digitizer, digitized.data(), &real, &digitizerSegment));
    EXPECT_EQ(averaged.vOffset, raw.vOffset);
    EXPECT_EQ(averaged.vOffset, real.vOffset);
}

// An averaged read describes and scales what was acquired: the counts,
// vertical range and sampling written after the acquisition hold for the
// next one.
TEST_F(MorvnHQ896EndToEnd, AveragedReadTakesTheSettingsItWasAcquiredWith)
{
    constexpr int32_t Segments = 2;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    struct Later
    {
        const char* name;
        std::function<ViStatus(ViSession)> write;
    };
    const Later writes[] = {
        {"waveforms", [](ViSession h) { return MorvnD1_configAvgConfigInt32(h, 0, "NbrWaveforms", 20); }},
        {"round robins", [](ViSession h) { return MorvnD1_configAvgConfigInt32(h, 0, "NbrRoundRobins", 3); }},
        {"vertical", [](ViSession h) { return MorvnD1_configVertical(h, 1, 2.0, -0.3, 3, 0); }},
        {"sampling", [](ViSession h) { return MorvnD1_configHorizontal(h, 4e-9, 0.0); }},
    };
    for (const Later& later : writes) {
        SCOPED_TRACE(later.name);
        const ViSession handle = Averaged(Segments, Samples, Waveforms, 0.1);
        ScriptPosition(Waveforms - 1, Segments - 1, 0);
        std::vector<double> before(Segments * Samples);
        std::vector<double> after(Segments * Samples);
        std::vector<MvSegmentDescriptorAvg> segments(Segments);
        MvDataDescriptor acquired{};
        MvDataDescriptor read{};
        MvReadParameters request = AvgRequest(ReadReal64, Segments, Samples);
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_readData(handle, 1, &request, before.data(), &acquired, segments.data()));
        ASSERT_LE(VI_SUCCESS, later.write(handle));
        request = AvgRequest(ReadReal64, Segments, Samples);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, after.data(), &read, segments.data()));
        EXPECT_EQ(before, after);
        EXPECT_EQ(acquired.vGain, read.vGain);
        EXPECT_EQ(acquired.vOffset, read.vOffset);
        EXPECT_EQ(acquired.sampInterval, read.sampInterval);
        EXPECT_EQ(Waveforms, read.nbrAveragedWaveforms);
        for (const MvSegmentDescriptorAvg& segment : segments) {
            EXPECT_EQ(Waveforms, segment.nbrAveragedInSeg);
        }
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

// The actual triggers count through the segments and waveforms the
// acquisition was loaded with: a count written after it leaves the read's
// triggers as they were.
TEST_F(MorvnHQ896EndToEnd, ActualTriggersCountTheSegmentsAndWaveformsAcquired)
{
    constexpr int32_t Segments = 2;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    constexpr int32_t RoundRobins = 2;
    const struct
    {
        const char* name;
        int32_t value;
    } writes[] = {{"NbrWaveforms", 20}, {"NbrSegments", 4}};
    for (const auto& later : writes) {
        SCOPED_TRACE(later.name);
        const ViSession handle = Averaged(Segments, Samples, Waveforms, 0.0, RoundRobins);
        // The last waveform of the last segment in the last round robin.
        ScriptPosition(Waveforms - 1, Segments - 1, RoundRobins - 1);
        std::vector<int32_t> sums(Segments * Samples);
        std::vector<MvSegmentDescriptorAvg> segments(Segments);
        MvDataDescriptor acquired{};
        MvReadParameters request = AvgRequest(ReadInt32, Segments, Samples);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &acquired, segments.data()));
        EXPECT_EQ(Segments * Waveforms * RoundRobins, acquired.nbrActualTriggersLo);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, later.name, later.value));
        MvDataDescriptor read{};
        request = AvgRequest(ReadInt32, Segments, Samples);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &read, segments.data()));
        EXPECT_EQ(acquired.nbrActualTriggersLo, read.nbrActualTriggersLo);
        EXPECT_EQ(acquired.nbrActualTriggersHi, read.nbrActualTriggersHi);
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

// Stopped after 3 of 10 waveforms in segment 0 of 2: segment 0 holds 3
// accumulations, segment 1 none yet and is scaled as a complete one.
TEST_F(MorvnHQ896EndToEnd, StoppedAveragingScalesEachSegmentByItsAccumulations)
{
    constexpr int32_t Segments = 2;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    const ViSession handle = Averaged(Segments, Samples, Waveforms);
    ScriptPosition(2, 0, 0);
    std::vector<int32_t> sums;
    std::vector<double> volts;
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    MvDataDescriptor descriptor{};
    ASSERT_NO_FATAL_FAILURE(
        ReadSumsAndVolts(handle, Segments, Samples, sums, volts, descriptor, segments.data()));
    EXPECT_EQ(3, descriptor.nbrActualTriggersLo);
    EXPECT_EQ(3, segments[0].nbrAveragedInSeg);
    EXPECT_EQ(0, segments[1].nbrAveragedInSeg);
    const double step = 1.0 / 256;
    const double accumulations[Segments] = {3, Waveforms};
    for (int32_t i = 0; i < Segments * Samples; ++i) {
        const double expected = sums[static_cast<size_t>(i)] * (step / accumulations[i / Samples]) - 0.5;
        ASSERT_DOUBLE_EQ(expected, volts[static_cast<size_t>(i)]) << i;
    }
}

// A marker output on the channel: its sums read in volts without the
// half-scale offset, and the descriptor's offset is 0.
TEST_F(MorvnHQ896EndToEnd, MarkerChannelReadsWithoutOffset)
{
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 4;
    const ViSession handle = Averaged(1, Samples, Waveforms);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "P1Control", 3));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    ScriptPosition(Waveforms - 1, 0, 0);
    std::vector<double> volts(Samples);
    MvSegmentDescriptorAvg segment{};
    MvDataDescriptor descriptor{};
    MvReadParameters request = AvgRequest(ReadReal64, 1, Samples);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, &segment));
    EXPECT_EQ(0.0, descriptor.vOffset);
    for (int32_t i = 0; i < Samples; ++i) {
        ASSERT_DOUBLE_EQ(i * (1.0 / 256 / Waveforms), volts[static_cast<size_t>(i)]) << i;
    }
}

// The plain averager of an HQ366 moves whole 32-bit sums only: the reads
// of 16-bit halves are refused and leave the caller's array as it was,
// while its sums read as ever.
TEST_F(MorvnHQ896EndToEnd, HalfSumReadsAreRefusedWhereTheAveragerMovesWholeSums)
{
    constexpr int32_t Samples = 256;
    std::vector<uint8_t> bitStream(1000, 0x5A);
    std::fill_n(bitStream.begin(), 4, 0xFF);
    for (const char* file : {"fw/HQ366FPGA1_HQ866FPGA1and3.bit", "fw/HQ366FPGA2_HQ866FPGA2and4.bit"}) {
        m_folder.Write(file, bitStream);
    }
    const ViSession handle = Open("PCI::HQ366");
    ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 2, 0, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", Samples));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    constexpr int16_t Untouched = 0x5555;
    for (const ViInt32 readMode : {ReadModeShAvgW, ReadModeSShAvgW}) {
        SCOPED_TRACE(testing::Message() << "read mode " << readMode);
        // The array and as much again behind it, which the read must leave.
        std::vector<int16_t> halves(2 * Samples, Untouched);
        MvReadParameters request = AvgRequest(ReadInt16, 1, Samples);
        request.readMode = readMode;
        request.dataArraySize = Samples * static_cast<ViInt32>(sizeof(int16_t));
        MvSegmentDescriptorAvg segment{};
        MvDataDescriptor descriptor{};
        EXPECT_EQ(MORVANE_ERROR_READMODE,
                  MorvnD1_readData(handle, 1, &request, halves.data(), &descriptor, &segment));
        EXPECT_EQ(std::vector<int16_t>(2 * Samples, Untouched), halves);
    }
    std::vector<int32_t> sums(Samples);
    MvSegmentDescriptorAvg segment{};
    MvDataDescriptor descriptor{};
    MvReadParameters request = AvgRequest(ReadInt32, 1, Samples);
    EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, &segment));
}

// The pulse lines name the inputs they add and subtract on: "Ch1" is the
// first input whether the module has one or two, and the volts of the
// input they mark take no half-scale offset. A single-input module has no
// second input to mark.
TEST_F(MorvnHQ896EndToEnd, MarkerLinesMarkTheInputTheyName)
{
    constexpr int32_t Samples = 256;
    constexpr int32_t Waveforms = 4;
    const struct
    {
        const char* resource;
        ViInt32 p1;
        ViInt32 p2;
        bool marked;
    } cases[] = {
        {"PCI::HQ896", 1, 0, true},  {"PCI::HQ896", 2, 0, false}, {"PCI::HQ836", 1, 0, true},
        {"PCI::HQ836", 2, 0, false}, {"PCI::HQ836", 3, 0, true},  {"PCI::HQ836", 0, 1, true},
        {"PCI::HQ836", 0, 2, false}, {"PCI::HQ836", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resource << " P1 " << c.p1 << " P2 " << c.p2);
        const ViSession handle = Open(c.resource);
        ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 2, 0, 0));
        ASSERT_LE(VI_SUCCESS, MorvnD1_configVertical(handle, 1, 1.0, 0.0, 3, 0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", Samples));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrWaveforms", Waveforms));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "P1Control", c.p1));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "P2Control", c.p2));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        std::vector<double> volts(Samples);
        MvSegmentDescriptorAvg segment{};
        MvDataDescriptor descriptor{};
        MvReadParameters request = AvgRequest(ReadReal64, 1, Samples);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, &segment));
        const double halfScale = c.marked ? 0.0 : 0.5;
        for (int32_t i = 0; i < Samples; ++i) {
            ASSERT_DOUBLE_EQ(i * (1.0 / 256 / Waveforms) - halfScale, volts[static_cast<size_t>(i)]) << i;
        }
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

TEST_F(MorvnHQ896EndToEnd, AveragedReadChecksTheRequest)
{
    constexpr int32_t Segments = 8;
    constexpr int32_t Samples = 1024;
    const ViSession handle = Averaged(Segments, Samples, 10);
    struct Case
    {
        const char* name;
        void (*change)(MvReadParameters& request);
        ViStatus expected;
    } const cases[] = {
        {"segments 6 to 9 of 8", [](MvReadParameters& r) { r.firstSegment = 6, r.nbrSegments = 4; },
         MORVANE_WARN_READPARA_NBRSEG_ADAPTED},
        {"flags", [](MvReadParameters& r) { r.flags = 1; }, MORVANE_WARN_READPARA_FLAGS_ADAPTED},
        {"samples past the memory", [](MvReadParameters& r) { r.firstSample = 24; },
         MORVANE_WARN_READPARA_NBRSAMP_ADAPTED},
        {"39 bytes of descriptors for one segment",
         [](MvReadParameters& r) { r.nbrSegments = 1, r.segDescArraySize = 39; },
         MORVANE_ERROR_SEG_DESC_ARRAY},
        {"first segment -1", [](MvReadParameters& r) { r.firstSegment = -1; }, MORVANE_ERROR_FIRST_SEG},
        {"first segment 8", [](MvReadParameters& r) { r.firstSegment = 8; }, MORVANE_ERROR_FIRST_SEG},
        {"no segment", [](MvReadParameters& r) { r.nbrSegments = 0; }, MORVANE_ERROR_NBR_SEG},
        {"9 segments", [](MvReadParameters& r) { r.nbrSegments = 9; }, MORVANE_ERROR_NBR_SEG},
        {"array a byte short", [](MvReadParameters& r) { r.dataArraySize -= 1; }, MORVANE_ERROR_DATA_ARRAY},
        {"array size negative", [](MvReadParameters& r) { r.dataArraySize = -4; }, MORVANE_ERROR_DATA_ARRAY},
        // 2^30 samples of 8 segments of 4 bytes wrap to 0 in 32 bits.
        {"wrapping product", [](MvReadParameters& r) { r.nbrSamplesPerSeg = 1 << 30; },
         MORVANE_ERROR_DATA_ARRAY},
        {"negative samples", [](MvReadParameters& r) { r.nbrSamplesPerSeg = -1; }, MORVANE_ERROR_NBR_SAMPLE},
        {"first sample past the memory", [](MvReadParameters& r) { r.firstSample = Samples + 1; },
         MORVANE_ERROR_FIRST_SAMPLE},
    };
    std::vector<int32_t> sums(Segments * Samples);
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    for (const Case& c : cases) {
        MvReadParameters request = AvgRequest(ReadInt32, Segments, Samples);
        c.change(request);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(c.expected,
                  MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, segments.data()))
            << c.name;
        if (c.expected == MORVANE_WARN_READPARA_NBRSEG_ADAPTED) {
            EXPECT_EQ(2, descriptor.nbrReturnedSegments);
        }
    }
}

TEST_F(MorvnHQ896EndToEnd, ProcessingNeedsAnAveragerAndAcquiredData)
{
    const ViSession digitizer = Open("PCI::KX823");
    EXPECT_EQ(VI_ERROR_PARAMETER1, MorvnD1_processData(digitizer, 1, 0));
    const ViSession averager = Open();
    EXPECT_EQ(MORVANE_ERROR_NO_DATA, MorvnD1_processData(averager, 1, 0));

    EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(averager));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(averager, 1000));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_processData(averager, 1, 0));
    EXPECT_EQ(Hq896ProcessingStart,
              ScriptedHQ896::s_last->MainControl() & (Hq896ProcessingStart | Hq896AutoSwitch));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_processData(averager, 1, 1));
    EXPECT_EQ(Hq896AutoSwitch,
              ScriptedHQ896::s_last->MainControl() & (Hq896ProcessingStart | Hq896AutoSwitch));
    ViBoolean done = VI_FALSE;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_procDone(averager, &done));
    EXPECT_EQ(VI_TRUE, done) << "the main status shows no processing";
    EXPECT_EQ(VI_ERROR_PARAMETER2, MorvnD1_procDone(averager, nullptr));
    // The device is never asked to wait longer than 10 s, nor less than
    // nothing.
    const struct
    {
        ViInt32 asked;
        uint32_t waited;
    } waits[] = {{60000, 10000}, {-5, 0}, {250, 250}};
    for (const auto& wait : waits) {
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(averager, wait.asked)) << wait.asked;
        EXPECT_EQ(wait.waited, ScriptedHQ896::s_last->LastWait()) << wait.asked;
    }
    // A wait that ran out, and one that could not read the state.
    ScriptedHQ896::s_last->AnswerWaits(0x8000);
    EXPECT_EQ(MORVANE_ERROR_PROC_TIMEOUT, MorvnD1_waitForEndOfProcessing(averager, 100));
    ScriptedHQ896::s_last->AnswerWaits(0xFFFFFFFF);
    EXPECT_EQ(MORVANE_ERROR_IO_READ, MorvnD1_waitForEndOfProcessing(averager, 100));
    ScriptedHQ896::s_last->AnswerWaits(0);
    EXPECT_EQ(VI_SUCCESS, MorvnD1_stopProcessing(averager));
}

// One thread waits for the processing's end; the instrument's API is free
// meanwhile for a stop, but refuses a new start while the wait holds it.
TEST_F(MorvnHQ896EndToEnd, StopsProcessingFromAnotherThreadDuringTheWait)
{
    const ViSession handle = Averaged(1, 1024, 4);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 1, 0));
    ScriptedHQ896* const module = ScriptedHQ896::s_last;
    module->Script(Hq896MainStatus, Hq896ProcessingRunning);
    module->Hold();
    ViStatus waited = VI_ERROR_PARAMETER1;
    std::thread waiter([&] { waited = MorvnD1_waitForEndOfProcessing(handle, 5000); });
    module->AwaitWaiter();
    ViBoolean done = VI_TRUE;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_procDone(handle, &done));
    EXPECT_EQ(VI_FALSE, done);
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE, MorvnD1_processData(handle, 1, 0));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_stopProcessing(handle));
    EXPECT_NE(0u, module->MainControl() & Hq896ProcessingStop);
    module->Unscript(Hq896MainStatus);
    module->Release();
    waiter.join();
    EXPECT_EQ(VI_SUCCESS, waited);
    EXPECT_EQ(VI_SUCCESS, MorvnD1_procDone(handle, &done));
    EXPECT_EQ(VI_TRUE, done);
}

TEST_F(MorvnHQ896EndToEnd, GateArraysAreKeptPerChannelAndSizeTheSegmentedRead)
{
    const ViSession handle = Open();
    ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 7, 0, 0));
    const int32_t gates[5][2] = {{0, 16}, {32, 16}, {64, 32}, {128, 8}, {200, 24}};
    EXPECT_EQ(VI_SUCCESS, MorvnD1_configSetupArray(handle, 1, 0, 5, const_cast<int32_t*>(&gates[0][0])));
    int32_t read[5][2] = {};
    ViInt32 returned = -1;
    EXPECT_EQ(VI_ERROR_PARAMETER3, MorvnD1_getSetupArray(handle, 1, 2, 5, read, &returned));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getSetupArray(handle, 1, 1, 3, read, &returned));
    EXPECT_EQ(3, returned);
    EXPECT_EQ(64, read[2][0]);
    EXPECT_EQ(0, read[3][1]) << "only the objects asked for are copied";
    // Objects to copy from nowhere: refused, the gates stay.
    EXPECT_EQ(VI_ERROR_PARAMETER5, MorvnD1_configSetupArray(handle, 1, 0, 2, nullptr));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getSetupArray(handle, 1, 0, 5, read, &returned));
    EXPECT_EQ(5, returned);
    EXPECT_EQ(VI_ERROR_PARAMETER2,
              MorvnD1_configSetupArray(handle, 0, 0, 1, const_cast<int32_t*>(&gates[0][0])));
    EXPECT_EQ(VI_ERROR_PARAMETER3,
              MorvnD1_configSetupArray(handle, 1, 2, 1, const_cast<int32_t*>(&gates[0][0])));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    // Gate type 1 (the default): the gates' samples with 8 bytes of header
    // each, and 8 more; the size comes back in the first family word.
    constexpr int32_t GatedBytes = (16 + 16 + 32 + 8 + 24) + 5 * 8 + 8;
    std::vector<int8_t> data(GatedBytes);
    MvReadParameters request{};
    request.dataType = ReadInt8;
    request.readMode = ReadModeSSRW;
    request.nbrSegments = 1;
    request.dataArraySize = GatedBytes - 1;
    MvDataDescriptor descriptor{};
    EXPECT_EQ(MORVANE_ERROR_DATA_ARRAY,
              MorvnD1_readData(handle, 1, &request, data.data(), &descriptor, nullptr));
    request.dataArraySize = GatedBytes;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, data.data(), &descriptor, nullptr));
    EXPECT_EQ(static_cast<uint32_t>(GatedBytes), descriptor.familyWords[0]);
    EXPECT_EQ(0, descriptor.nbrReturnedSamples);
    EXPECT_EQ(1, descriptor.nbrReturnedSegments);
}

// A segmented read with a data descriptor and no array, as a program makes
// to size its array, describes the data as the read into an array does: the
// gates, or the board's count of a threshold-gated acquisition, size them
// either way, and a request the read refuses is refused alone too.
TEST_F(MorvnHQ896EndToEnd, SegmentedDescriptorAloneAgreesWithTheReadIntoAnArray)
{
    constexpr int32_t Segments = 4;
    constexpr int32_t Samples = 1024;
    const int32_t gates[2][2] = {{0, 100}, {200, 32}};
    for (const ViInt32 gateType : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "gate type " << gateType);
        const ViSession handle = Open();
        ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 7, 0, 0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSegments", Segments));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", Samples));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 1, "GateType", gateType));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configSetupArray(handle, 1, 1, 2, const_cast<int32_t*>(&gates[0][0])));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        ScriptBothFpgas(24, 1000);
        for (const ViInt32 segments : {Segments, 1}) {
            SCOPED_TRACE(testing::Message() << segments << " segments asked");
            std::vector<int8_t> data(Segments * Samples);
            MvReadParameters request{};
            request.dataType = ReadInt8;
            request.readMode = ReadModeSSRW;
            request.nbrSegments = segments;
            request.nbrSamplesPerSeg = Samples;
            request.dataArraySize = static_cast<ViInt32>(data.size());
            MvReadParameters alone = request;
            MvDataDescriptor read{};
            MvDataDescriptor described{};
            const ViStatus withArray = MorvnD1_readData(handle, 1, &request, data.data(), &read, nullptr);
            EXPECT_EQ(withArray, MorvnD1_readData(handle, 1, &alone, nullptr, &described, nullptr));
            EXPECT_EQ(read.nbrReturnedSamples, described.nbrReturnedSamples);
            EXPECT_EQ(read.nbrReturnedSegments, described.nbrReturnedSegments);
            EXPECT_EQ(read.familyWords[0], described.familyWords[0]);
        }
        Morvn_closeAll();
    }
}

// The gate objects travel as bytes: a caller's block of bytes may hold
// them at any address, both ways.
TEST_F(MorvnHQ896EndToEnd, GateArraysComeAndGoAtAnyByte)
{
    const ViSession handle = Open();
    ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 7, 0, 0));
    const int32_t gates[3][2] = {{0, 16}, {32, 24}, {96, 8}};
    alignas(8) std::array<uint8_t, sizeof gates + 8> given{};
    std::memcpy(given.data() + 1, gates, sizeof gates);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configSetupArray(handle, 1, 0, 3, given.data() + 1));
    alignas(8) std::array<uint8_t, sizeof gates + 8> answered{};
    ViInt32 returned = -1;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getSetupArray(handle, 1, 0, 3, answered.data() + 3, &returned));
    EXPECT_EQ(3, returned);
    int32_t read[3][2] = {};
    std::memcpy(read, answered.data() + 3, sizeof read);
    EXPECT_EQ(0, std::memcmp(gates, read, sizeof gates));
    EXPECT_EQ(0, answered[2]) << "nothing before the objects";
    EXPECT_EQ(0, answered[3 + sizeof gates]) << "nothing after them";
}

// In peak TDC the processing engine serves the readout unless the
// histograms are made on board: a running processing then holds the
// histogram read back, the standard engine does not.
TEST_F(MorvnHQ896EndToEnd, PeakTdcReadsThroughTheEngineTheHistogramModeChooses)
{
    const ViSession handle = PeakTdc(0);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 1, 0));
    ScriptedHQ896::s_last->Script(Hq896MainStatus, Hq896ProcessingRunning);
    std::vector<int32_t> histogram(256);
    MvReadParameters request{};
    request.dataType = ReadInt32;
    request.readMode = ReadModeHistogram;
    request.nbrSegments = 1;
    request.dataArraySize = static_cast<ViInt32>(histogram.size() * sizeof(int32_t));
    MvDataDescriptor descriptor{};
    for (const ViInt32 mode : {0, 1}) {
        ASSERT_LE(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "TdcHistogramMode", mode));
        MvReadParameters asked = request;
        const ViStatus read = MorvnD1_readData(handle, 1, &asked, histogram.data(), &descriptor, nullptr);
        if (mode == 0) {
            EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, read);
        } else {
            EXPECT_NE(MORVANE_ERROR_INSTRUMENT_RUNNING, read);
        }
    }
    // Read mode 4 takes 32-bit peaks only.
    request.readMode = ReadModePeak;
    request.dataType = ReadInt16;
    EXPECT_EQ(MORVANE_ERROR_DATATYPE,
              MorvnD1_readData(handle, 1, &request, histogram.data(), &descriptor, nullptr));
}

// The histograms' size is the board's: a smaller array takes what fits,
// with a warning.
TEST_F(MorvnHQ896EndToEnd, HistogramReadTakesTheSizeTheBoardReports)
{
    const ViSession handle = PeakTdc(1);
    std::vector<int32_t> bins(1024);
    MvReadParameters request = HistogramRequest(bins);
    MvDataDescriptor descriptor{};
    MvReadParameters asked = request;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &asked, bins.data(), &descriptor, nullptr));
    EXPECT_EQ(1024u, descriptor.familyWords[0]) << "256 bins of 4 bytes";
    EXPECT_EQ(256, descriptor.nbrReturnedSamples);
    EXPECT_EQ(1, descriptor.nbrAveragedWaveforms) << "the round robins";
    asked = request;
    asked.dataArraySize = 64;
    ASSERT_EQ(MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED,
              MorvnD1_readData(handle, 1, &asked, bins.data(), &descriptor, nullptr));
    EXPECT_EQ(64u, descriptor.familyWords[0]);
    EXPECT_EQ(16, descriptor.nbrReturnedSamples);
}

// A histogram read from a later bin counts its first bin and its bins in
// bins, as the board's size does: it takes the bins from there to the
// histogram's end, and none past it.
TEST_F(MorvnHQ896EndToEnd, HistogramReadFromALaterBinTakesTheBinsLeft)
{
    const ViSession handle = PeakTdc(1);
    ViInt32 total = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(handle, 0, "NbrSamples", &total));
    ASSERT_GT(total, 16);
    const struct
    {
        ViInt32 first;
        ViInt32 count;
        ViStatus expected;
        ViInt32 bins;
    } cases[] = {
        {0, total, VI_SUCCESS, total},
        {10, total - 10, VI_SUCCESS, total - 10},
        {total - 1, 1, VI_SUCCESS, 1},
        {total - 1, total, MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, 1},
        {total, 1, MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, 0},
        {total + 1, 1, MORVANE_ERROR_FIRST_SAMPLE, 0},
    };
    std::vector<int32_t> bins(static_cast<size_t>(total) + 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " bins from bin " << c.first << " of " << total);
        MvReadParameters request = HistogramRequest(bins);
        request.firstSample = c.first;
        request.nbrSamplesPerSeg = c.count;
        MvDataDescriptor descriptor{};
        EXPECT_EQ(c.expected, MorvnD1_readData(handle, 1, &request, bins.data(), &descriptor, nullptr));
        EXPECT_EQ(c.bins, descriptor.nbrReturnedSamples);
        EXPECT_EQ(static_cast<uint32_t>(c.bins) * 4, descriptor.familyWords[0]);
    }
}

// A read of the histogram's descriptor alone, as a program sizes its array,
// answers as the read into an array does: the bins and bytes the board
// reports, and the refusal of a histogram the acquisition did not make.
TEST_F(MorvnHQ896EndToEnd, HistogramDescriptorAloneAgreesWithTheReadIntoAnArray)
{
    for (const int32_t histogramMode : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "histogram mode " << histogramMode);
        const ViSession handle = PeakTdc(histogramMode);
        if (histogramMode == 0) {
            ASSERT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 1, 0));
            ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(handle, 1000));
        }
        for (const ViInt32 count : {1, 100, 256}) {
            SCOPED_TRACE(testing::Message() << count << " bins");
            std::vector<int32_t> bins(1024);
            MvReadParameters request = HistogramRequest(bins);
            request.nbrSamplesPerSeg = count;
            MvReadParameters alone = request;
            MvDataDescriptor read{};
            MvDataDescriptor described{};
            const ViStatus withArray = MorvnD1_readData(handle, 1, &request, bins.data(), &read, nullptr);
            EXPECT_EQ(withArray, MorvnD1_readData(handle, 1, &alone, nullptr, &described, nullptr));
            EXPECT_EQ(histogramMode == 1 ? VI_SUCCESS : MORVANE_ERROR_READMODE, withArray);
            EXPECT_EQ(read.nbrReturnedSamples, described.nbrReturnedSamples);
            EXPECT_EQ(read.familyWords[0], described.familyWords[0]);
        }
        Morvn_closeAll();
    }
}

// A histogram counts the round robins it was acquired with: a count written
// after the acquisition holds for the next one.
TEST_F(MorvnHQ896EndToEnd, HistogramReadCountsTheRoundRobinsItWasAcquiredWith)
{
    const ViSession handle = PeakTdc(1);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrRoundRobins", 3));
    std::vector<int32_t> bins(256);
    MvReadParameters request = HistogramRequest(bins);
    MvDataDescriptor descriptor{};
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, bins.data(), &descriptor, nullptr));
    EXPECT_EQ(1, descriptor.nbrAveragedWaveforms);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, bins.data(), &descriptor, nullptr));
    EXPECT_EQ(3, descriptor.nbrAveragedWaveforms);
}

// Peak lists after a processing pass: as many peaks as the board reports,
// 256 when its report is beyond belief, and no more than the array holds.
TEST_F(MorvnHQ896EndToEnd, PeakReadTakesTheBoardsCountUnlessItIsBeyondBelief)
{
    const ViSession handle = PeakTdc(0);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 1, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(handle, 1000));
    std::vector<int32_t> peaks(512);
    const struct
    {
        uint32_t reported;
        ViInt32 arrayBytes;
        ViStatus expected;
        int32_t read;
    } cases[] = {
        {100, 2048, VI_SUCCESS, 100},
        {0x1000000, 2048, VI_SUCCESS, 256},
        {0x1000000, 512, MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED, 128},
    };
    for (const auto& c : cases) {
        // Register 44 holds the peaks found.
        ScriptBothFpgas(44, c.reported);
        MvReadParameters request{};
        request.dataType = ReadInt32;
        request.readMode = ReadModePeak;
        request.nbrSegments = 1;
        request.dataArraySize = c.arrayBytes;
        MvDataDescriptor descriptor{};
        EXPECT_EQ(c.expected, MorvnD1_readData(handle, 1, &request, peaks.data(), &descriptor, nullptr))
            << c.reported << " " << c.arrayBytes;
        EXPECT_EQ(c.read, descriptor.nbrReturnedSamples) << c.reported << " " << c.arrayBytes;
        EXPECT_EQ(static_cast<uint32_t>(c.read), descriptor.familyWords[0]);
    }
}

// A read of the peaks' descriptor alone, as a program sizes its array,
// answers the peaks the board found, as the read into an array does.
TEST_F(MorvnHQ896EndToEnd, PeakDescriptorAloneAgreesWithTheReadIntoAnArray)
{
    const struct
    {
        ViInt32 processType;
        MvReadDataMode readMode;
        MvReadType type;
    } reads[] = {{1, ReadModePeak, ReadInt32}, {3, ReadModePeakPic, ReadInt8}};
    const ViSession handle = PeakTdc(0);
    for (const auto& r : reads) {
        ASSERT_EQ(VI_SUCCESS, MorvnD1_processData(handle, r.processType, 0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(handle, 1000));
        for (const uint32_t found : {0u, 3u, 100u}) {
            SCOPED_TRACE(testing::Message() << "read mode " << r.readMode << ", " << found << " found");
            ScriptBothFpgas(44, found);
            std::vector<int32_t> peaks(1024);
            MvReadParameters request{};
            request.dataType = r.type;
            request.readMode = r.readMode;
            request.nbrSegments = 1;
            request.nbrSamplesPerSeg = 10;
            request.dataArraySize = static_cast<ViInt32>(peaks.size() * sizeof(int32_t));
            MvReadParameters alone = request;
            MvDataDescriptor read{};
            MvDataDescriptor described{};
            ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, peaks.data(), &read, nullptr));
            EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &alone, nullptr, &described, nullptr));
            EXPECT_EQ(read.nbrReturnedSamples, described.nbrReturnedSamples);
            EXPECT_EQ(read.familyWords[0], described.familyWords[0]);
        }
    }
}

// Each peak a read reports arrives in the caller's array: the count is of
// 32-bit peaks, and the array after them keeps what it held.
TEST_F(MorvnHQ896EndToEnd, PeakReadFillsEveryPeakItReports)
{
    const ViSession handle = PeakTdc(0);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 1, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(handle, 1000));
    constexpr int32_t Untouched = -7;
    const struct
    {
        uint32_t reported;
        ViInt32 arrayBytes;
        int32_t read;
    } cases[] = {{100, 2048, 100}, {0x1000000, 2048, 256}, {0x1000000, 512, 128}, {3, 2048, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reported << " peaks into " << c.arrayBytes << " bytes");
        ScriptBothFpgas(44, c.reported);
        std::vector<int32_t> peaks(1024, Untouched);
        MvReadParameters request{};
        request.dataType = ReadInt32;
        request.readMode = ReadModePeak;
        request.nbrSegments = 1;
        request.dataArraySize = c.arrayBytes;
        MvDataDescriptor descriptor{};
        ASSERT_LE(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, peaks.data(), &descriptor, nullptr));
        ASSERT_EQ(c.read, descriptor.nbrReturnedSamples);
        // The module's data reads answer 0, 1, 2 ...
        for (int32_t i = 0; i < c.read; ++i) {
            ASSERT_EQ(i, peaks[static_cast<size_t>(i)]) << "peak " << i;
        }
        for (size_t i = static_cast<size_t>(c.read); i < peaks.size(); ++i) {
            ASSERT_EQ(Untouched, peaks[i]) << "beyond the peaks, at " << i;
        }
    }
}

// The ping-pong reads have no time stamps to give: the caller's segment
// records come back zeroed whichever read mode fetched the data, and never
// keep what the caller's memory held.
TEST_F(MorvnHQ896EndToEnd, PingPongReadsZeroTheCallersSegmentRecords)
{
    constexpr int32_t Samples = 64;
    ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("Avg PiPo+TDC"));
    ViSession handle = 0;
    const ViStatus opened = MorvnD1_InitWithOptions("PCI::HQ896", VI_FALSE, VI_FALSE, Hq896Options, &handle);
    ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 3, 0, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", Samples));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    const struct
    {
        MvReadDataMode readMode;
        MvReadType type;
    } cases[] = {
        {ReadModeStdW, ReadInt8},
        {ReadModeGateW, ReadInt8},
        {ReadModePeak, ReadReal64},
    };
    for (const auto& c : cases) {
        std::vector<double> data(Samples);
        MvReadParameters request{};
        request.dataType = c.type;
        request.readMode = c.readMode;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = Samples;
        request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(double));
        request.segDescArraySize = static_cast<ViInt32>(sizeof(MvSegmentDescriptor));
        MvSegmentDescriptor record{123.0, 0xDEADBEEF, 0xCAFEF00D};
        MvDataDescriptor descriptor{};
        ASSERT_LE(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, data.data(), &descriptor, &record))
            << c.readMode;
        EXPECT_EQ(0.0, record.horPos) << c.readMode;
        EXPECT_EQ(0u, record.timeStampLo) << c.readMode;
        EXPECT_EQ(0u, record.timeStampHi) << c.readMode;
    }
}

// A threshold gate's data are the bytes the board counts for the whole
// acquisition, cut to the caller's array: a ping-pong gated read of every
// segment moves them once, and the array past them keeps what it held.
TEST_F(MorvnHQ896EndToEnd, PingPongThresholdGatedReadMovesTheReportedBytesOnce)
{
    constexpr int32_t Segments = 4;
    constexpr int8_t Untouched = -7;
    ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("Avg PiPo+TDC"));
    ViSession handle = 0;
    const ViStatus opened = MorvnD1_InitWithOptions("PCI::HQ896", VI_FALSE, VI_FALSE, Hq896Options, &handle);
    ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 3, 0, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", 64));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSegments", Segments));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 1, "GateType", 2));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    const struct
    {
        uint32_t reported;
        ViInt32 arrayBytes;
        ViStatus expected;
        int32_t read;
    } cases[] = {{40, 64, VI_SUCCESS, 40}, {1000, 64, MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reported << " bytes into " << c.arrayBytes);
        // Register 24 holds the gated data size.
        ScriptBothFpgas(24, c.reported);
        std::vector<int8_t> data(1024, Untouched);
        MvReadParameters request{};
        request.dataType = ReadInt8;
        request.readMode = ReadModeGateW;
        request.nbrSegments = Segments;
        request.nbrSamplesPerSeg = 64;
        request.dataArraySize = c.arrayBytes;
        MvDataDescriptor descriptor{};
        ASSERT_EQ(c.expected, MorvnD1_readData(handle, 1, &request, data.data(), &descriptor, nullptr));
        EXPECT_EQ(c.read, descriptor.nbrReturnedSamples);
        for (size_t i = static_cast<size_t>(c.read); i < data.size(); ++i) {
            ASSERT_EQ(Untouched, data[i]) << "beyond the data, at " << i;
        }
    }
}

// Inverting the data is a setting the averager acquires with: written
// after an acquisition, it leaves that acquisition's reads (the averaged
// volts, a histogram, gated data, peaks, peak pictures) as they were
// acquired, and holds for the next acquisition.
TEST_F(MorvnHQ896EndToEnd, DataInvertedAfterTheAcquisitionHoldsForTheNextOne)
{
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    std::vector<double> volts(Samples);
    std::vector<int32_t> bins(256);
    // One gate of 16 samples with its 8 bytes of header, and 8 more.
    std::vector<int8_t> gated(16 + 8 + 8);
    MvSegmentDescriptorAvg segment{};
    const auto acquire = [](ViSession handle) {
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    };
    const auto processed = [acquire](ViSession handle) {
        acquire(handle);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 1, 0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(handle, 1000));
    };
    const auto interpolated = [acquire](ViSession handle) {
        acquire(handle);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 3, 0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(handle, 1000));
    };
    const auto inMode = [this](int32_t mode) {
        const ViSession handle = Open();
        EXPECT_LE(VI_SUCCESS, MorvnD1_configMode(handle, mode, 0, 0));
        return handle;
    };
    const auto withPeaks = [&inMode] {
        const ViSession handle = inMode(5);
        // Register 44 holds the peaks found.
        ScriptBothFpgas(44, 100);
        return handle;
    };
    // A read of one segment of the given kind into the given bytes.
    const auto readInto = [](ViInt32 dataType, ViInt32 readMode, void* data, size_t bytes) {
        return [=](ViSession handle, MvDataDescriptor& descriptor) {
            MvReadParameters request{};
            request.dataType = dataType;
            request.readMode = readMode;
            request.nbrSegments = 1;
            request.dataArraySize = static_cast<ViInt32>(bytes);
            return MorvnD1_readData(handle, 1, &request, data, &descriptor, nullptr);
        };
    };
    const struct
    {
        const char* name;
        std::function<ViSession()> open;
        std::function<void(ViSession)> acquire;
        std::function<ViStatus(ViSession, MvDataDescriptor&)> read;
    } cases[] = {
        {"averaged volts",
         [&] {
             const ViSession handle = inMode(2);
             EXPECT_LE(VI_SUCCESS, MorvnD1_configVertical(handle, 1, 1.0, 0.0, 3, 0));
             EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", Samples));
             EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrWaveforms", Waveforms));
             ScriptPosition(Waveforms - 1, 0, 0);
             return handle;
         },
         acquire,
         [&](ViSession handle, MvDataDescriptor& descriptor) {
             MvReadParameters request = AvgRequest(ReadReal64, 1, Samples);
             return MorvnD1_readData(handle, 1, &request, volts.data(), &descriptor, &segment);
         }},
        {"histogram",
         [&] {
             const ViSession handle = inMode(5);
             EXPECT_LE(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "TdcHistogramMode", 1));
             return handle;
         },
         acquire,
         [&](ViSession handle, MvDataDescriptor& descriptor) {
             MvReadParameters request = HistogramRequest(bins);
             return MorvnD1_readData(handle, 1, &request, bins.data(), &descriptor, nullptr);
         }},
        {"gated",
         [&] {
             const ViSession handle = inMode(7);
             int32_t gate[2] = {0, 16};
             EXPECT_EQ(VI_SUCCESS, MorvnD1_configSetupArray(handle, 1, 0, 1, gate));
             return handle;
         },
         acquire, readInto(ReadInt8, ReadModeSSRW, gated.data(), gated.size())},
        {"peaks", withPeaks, processed,
         readInto(ReadInt32, ReadModePeak, bins.data(), bins.size() * sizeof(int32_t))},
        {"peak pictures", withPeaks, interpolated,
         readInto(ReadInt8, ReadModePeakPic, bins.data(), bins.size() * sizeof(int32_t))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ViSession handle = c.open();
        c.acquire(handle);
        MvDataDescriptor acquired{};
        ASSERT_LE(VI_SUCCESS, c.read(handle, acquired));
        ASSERT_GT(acquired.vGain, 0.0);
        const std::vector<double> acquiredVolts = volts;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 1, "InvertData", 1));
        MvDataDescriptor again{};
        ASSERT_LE(VI_SUCCESS, c.read(handle, again));
        EXPECT_EQ(again.vGain, acquired.vGain);
        EXPECT_EQ(again.vOffset, acquired.vOffset);
        EXPECT_EQ(volts, acquiredVolts);
        c.acquire(handle);
        MvDataDescriptor next{};
        ASSERT_LE(VI_SUCCESS, c.read(handle, next));
        EXPECT_EQ(next.vGain, -acquired.vGain);
        Morvn_closeAll();
    }
}

// The averaged sums lie in the control the acquisition averaged with: a mode
// written after it leaves its read whole, and stays written for the next
// start.
TEST_F(MorvnHQ896EndToEnd, AModeWrittenAfterAnAveragedAcquisitionLeavesItsReadWhole)
{
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 10;
    for (const ViInt32 mode : {5, 7}) {
        SCOPED_TRACE(mode);
        const ViSession handle = Averaged(1, Samples, Waveforms);
        ScriptPosition(Waveforms - 1, 0, 0);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, mode, 0, 0));
        std::vector<int32_t> sums(Samples, -1);
        MvSegmentDescriptorAvg segment{};
        MvReadParameters request = AvgRequest(ReadInt32, 1, Samples);
        MvDataDescriptor descriptor{};
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, &segment));
        EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
        EXPECT_EQ(Waveforms, descriptor.nbrAveragedWaveforms);
        for (int32_t i = 0; i < Samples; ++i) {
            ASSERT_EQ(i, sums[static_cast<size_t>(i)]) << "each sum is its sample's address";
        }
        ViInt32 written = -1;
        ViInt32 modifier = -1;
        ViInt32 flags = -1;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMode(handle, &written, &modifier, &flags));
        EXPECT_EQ(mode, written);
        Morvn_closeAll();
    }
}

// Processing works on the data of the acquisition: a mode written after it
// leaves the processing set up in the control that holds them, and the
// processed read finds what the processing made.
TEST_F(MorvnHQ896EndToEnd, AModeWrittenAfterTheAcquisitionLeavesItsProcessingReadable)
{
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "a mode written after the acquisition" : "no mode written");
        const ViSession handle = PeakTdc(0);
        if (written) {
            ASSERT_LE(VI_SUCCESS, MorvnD1_configMode(handle, 2, 0, 0));
        }
        ASSERT_EQ(VI_SUCCESS, MorvnD1_processData(handle, 1, 0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfProcessing(handle, 1000));
        // Register 44 holds the peaks found.
        ScriptBothFpgas(44, 100);
        std::vector<int32_t> peaks(512);
        MvReadParameters request{};
        request.dataType = ReadInt32;
        request.readMode = ReadModePeak;
        request.nbrSegments = 1;
        request.dataArraySize = 2048;
        MvDataDescriptor descriptor{};
        EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, peaks.data(), &descriptor, nullptr));
        EXPECT_EQ(100, descriptor.nbrReturnedSamples);
        Morvn_closeAll();
    }
}

// A mode whose bit file is missing is refused as a whole: the FPGAs go back
// to the firmware they held, and so do the mode, its flag and every setup
// that follows the mode. The next settings no longer fail on the missing
// file, an acquisition runs in the former mode, and once the file is there
// the mode takes.
TEST_F(MorvnHQ896EndToEnd, AModeWhoseBitFileIsMissingLeavesTheFormerModeInForce)
{
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 4;
    const struct
    {
        const char* model;
        ViInt32 former;
        ViInt32 formerFlags;
        ViInt32 mode;
        ViInt32 flags;
        const char* bitFile;
    } cases[] = {
        {"HQ896", 0, 2, 2, 0, "_Averager"}, {"HQ896", 0, 2, 3, 1, "_SSR"},
        {"HQ896", 0, 0, 5, 0, "_AdvTDC"},   {"HQ896", 0, 0, 7, 0, "_SSR"},
        {"HQ896", 2, 0, 5, 0, "_AdvTDC"},   {"HQ896", 5, 0, 0, 0, ""},
        {"HQ810", 0, 0, 2, 0, "_Averager"}, {"HQ810", 0, 2, 7, 0, "_SSR"},
        {"HQ836", 0, 0, 5, 0, "_AdvTDC"},   {"HQ836", 2, 0, 7, 0, "_SSR"},
        {"HQ860", 0, 0, 2, 0, "_Averager"}, {"HQ860", 7, 0, 5, 0, "_AdvTDC"},
    };
    DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx, &TRcSimBoardHQxxx::Make);
    const auto loaded = [](ViSession handle) {
        char path[256] = {};
        EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "LOGDEVHDRBlock1Dev1Path", path));
        return std::string(path);
    };
    for (const auto& c : cases) {
        const std::string label =
            std::string(c.model) + " from mode " + std::to_string(c.former) + " to " + std::to_string(c.mode);
        SCOPED_TRACE(label);
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("Avg SSR+AdvTDC PiPo+TDC"));
        ViSession handle = 0;
        const ViStatus opened = MorvnD1_InitWithOptions(("PCI::" + std::string(c.model)).c_str(), VI_FALSE,
                                                        VI_FALSE, Hq896Options, &handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, c.former, 0, c.formerFlags));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMemory(handle, Samples, 1));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", Samples));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigInt32(handle, 0, "NbrWaveforms", Waveforms));
        const std::string formerFile = loaded(handle);
        const std::string missing =
            m_folder.PathOf(std::string("fw/HQ896_HQ810_HQ836_HQ860") + c.bitFile + ".bit");
        ASSERT_NE(missing, formerFile);
        std::filesystem::rename(missing, missing + ".away");

        EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, MorvnD1_configMode(handle, c.mode, 0, c.flags));
        ViInt32 mode = -1;
        ViInt32 modifier = -1;
        ViInt32 flags = -1;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMode(handle, &mode, &modifier, &flags));
        EXPECT_EQ(c.former, mode);
        EXPECT_EQ(0, modifier);
        EXPECT_EQ(c.formerFlags, flags);
        EXPECT_EQ(formerFile, loaded(handle));
        // The mode attribute is refused alike.
        EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, Morvn_setAttributeLong(handle, 0, "mode", c.mode));
        ViInt32 attribute = -1;
        EXPECT_EQ(VI_SUCCESS, Morvn_getAttributeLong(handle, 0, "mode", &attribute));
        EXPECT_EQ(c.former, attribute);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configVertical(handle, 1, 1.0, 0.0, 3, 0));
        ViInt32 samples = -1;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(handle, 0, "NbrSamples", &samples));
        EXPECT_EQ(Samples, samples);

        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        MvDataDescriptor descriptor{};
        if (c.former == 0) {
            std::vector<int8_t> codes(Samples + 64);
            MvSegmentDescriptor segment{};
            MvReadParameters request = DigitizerRequest(ReadInt8, Samples, codes.size());
            EXPECT_LE(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, &segment));
            EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
        } else if (c.former == 2) {
            std::vector<int32_t> sums(Samples);
            MvSegmentDescriptorAvg segment{};
            MvReadParameters request = AvgRequest(ReadInt32, 1, Samples);
            EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, &segment));
            EXPECT_EQ(Waveforms, descriptor.nbrAveragedWaveforms);
        }

        std::filesystem::rename(missing + ".away", missing);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, c.mode, 0, c.flags));
        EXPECT_EQ(missing, loaded(handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMode(handle, &mode, &modifier, &flags));
        EXPECT_EQ(c.mode, mode);
        Morvn_closeAll();
    }
}

// A firmware folder that lacks the bit files fails every later update, but
// the FPGAs keep what they held: a mode that firmware serves as well takes,
// and is the one a later mode with other firmware goes back to.
TEST_F(MorvnHQ896EndToEnd, AModeTheHeldFirmwareServesTakesThoughItsFolderLacksTheBitFile)
{
    const struct
    {
        ViInt32 former;
        ViInt32 mode;
        ViInt32 other;
    } cases[] = {{3, 7, 2}, {7, 3, 0}};
    DDrDeviceSim::RegisterSimBoard(TRcFamilySb1::DescKindHQxxx, &TRcSimBoardHQxxx::Make);
    for (const auto& c : cases) {
        SCOPED_TRACE("from mode " + std::to_string(c.former) + " to " + std::to_string(c.mode));
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("Avg SSR+AdvTDC PiPo+TDC"));
        ViSession handle = 0;
        const ViStatus opened =
            MorvnD1_InitWithOptions("PCI::HQ896", VI_FALSE, VI_FALSE, Hq896Options, &handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, c.former, 0, 0));
        char held[256] = {};
        ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "LOGDEVHDRBlock1Dev1Path", held));
        EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND,
                  Morvn_setAttributeString(handle, 0, "fpgaPath", m_folder.PathOf("elsewhere").c_str()));

        EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, MorvnD1_configMode(handle, c.mode, 0, 0));
        ViInt32 mode = -1;
        ViInt32 modifier = -1;
        ViInt32 flags = -1;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMode(handle, &mode, &modifier, &flags));
        EXPECT_EQ(c.mode, mode);
        char path[256] = {};
        EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "LOGDEVHDRBlock1Dev1Path", path));
        EXPECT_STREQ(held, path);
        EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, MorvnD1_configMode(handle, c.other, 0, 0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMode(handle, &mode, &modifier, &flags));
        EXPECT_EQ(c.mode, mode);
        Morvn_closeAll();
    }
}
} // namespace

// Peak TDC has no gated read to serve: a gated read is refused rather than
// answered as success with the caller's array left as it was.
TEST_F(MorvnHQ896EndToEnd, GatedReadInPeakTdcIsRefused)
{
    const ViSession handle = PeakTdc(0);
    constexpr int32_t Untouched = 0x55555555;
    std::vector<int32_t> data(1 << 18, Untouched);
    MvReadParameters request{};
    request.dataType = ReadInt32;
    request.readMode = ReadModeGateW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = 32;
    request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(int32_t));
    MvDataDescriptor descriptor{};
    const ViStatus status = MorvnD1_readData(handle, 1, &request, data.data(), &descriptor, nullptr);
    EXPECT_EQ(MORVANE_ERROR_READMODE, status) << std::hex << status;
    EXPECT_EQ(std::vector<int32_t>(1 << 18, Untouched), data);
}

// A client's callback on the attribute that answers a failure, or throws,
// does not undo the setting: the count the instrument reads back is the
// one the next acquisition averages.
TEST_F(MorvnHQ896EndToEnd, ASettingWhoseCallbackFailsIsStillLoaded)
{
    constexpr int32_t Segments = 1;
    constexpr int32_t Samples = 1024;
    constexpr int32_t Waveforms = 6;
    const struct
    {
        const char* name;
        MvAttrCallBackLong callBack;
        ViStatus answer;
    } cases[] = {
        {"failing", [](const MvAttrDescStruct*, void*, ViInt32) -> ViInt32 { return -1; },
         MORVANE_ERROR_ATTR_CALLBACK_STATUS},
        {"throwing", [](const MvAttrDescStruct*, void*, ViInt32) -> ViInt32 { throw 1; },
         MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION},
    };
    MvDrvLibrary::Register();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ViSession handle = Averaged(Segments, Samples, 4);
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrCallBackLong(handle, 0, "axNbrWaveforms", c.callBack, nullptr));
        EXPECT_EQ(c.answer, MorvnD1_configAvgConfigInt32(handle, 0, "NbrWaveforms", Waveforms));
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrCallBackLong(handle, 0, "axNbrWaveforms", nullptr, nullptr));
        ViInt32 waveforms = 0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(handle, 0, "NbrWaveforms", &waveforms));
        EXPECT_EQ(Waveforms, waveforms);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        std::vector<int32_t> sums(Segments * Samples);
        std::vector<MvSegmentDescriptorAvg> segments(Segments);
        MvDataDescriptor descriptor{};
        MvReadParameters request = AvgRequest(ReadInt32, Segments, Samples);
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_readData(handle, 1, &request, sums.data(), &descriptor, segments.data()));
        EXPECT_EQ(Waveforms, descriptor.nbrAveragedWaveforms);
        EXPECT_EQ(Waveforms, segments[0].nbrAveragedInSeg);
        EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
}

#include "ExternalTool.h"
#include "FailingAllocations.h"
#include "IC_DataDescriptor.h"
#include "IC_FreeSeconds.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_IWaveform.h"
#include "IC_IWaveformGroup.h"
#include "IC_IWaveformManager.h"
#include "IC_Library.h"
#include "IC_SegmentDescriptor.h"
#include "IC_ServerIdentity.h"
#include "IC_Waveform.h"
#include "IC_WaveformManager.h"
#include "IS_CommunicationServer.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "IS_StateMachineBase.h"
#include "IS_StorageStateMachine.h"
#include "IS_Waveform.h"
#include "LiveRequests.h"
#include "MissingTool.h"
#include "MvDriverDouble.h"
#include "MvDrvD1Acquisition.h"
#include "MvISl5.h"
#include "MvReadTypes.h"
#include "QuickFactory.h"
#include "ServerFixture.h"
#include "WaveformTestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace {
// One segment as a driver read returned it to the server.
struct DriverSegment
{
    std::vector<uint8_t> samples;
    double horPos = 0.0;
    uint32_t stampLo = 0;
    uint32_t stampHi = 0;
    double gain = 0.0;
    double offset = 0.0;
    double interval = 0.0;
};

// Sends every read the server makes on to the driver and hands what a read
// that succeeded returned to keep, which may write the segments' records.
using ReadKeeper = std::function<void(int32_t channel, const MvReadParameters& request, const uint8_t* data,
                                      const MvDataDescriptor& descriptor, uint8_t* records)>;
void TapReads(ReadKeeper keep)
{
    MvDriverDouble::Replace<decltype(MorvnD1_readData)>(
        "MorvnD1_readData", 0,
        [keep = std::move(keep)](ViSession handle, ViInt32 channel, MvReadParameters* request, ViAddr data,
                                 MvDataDescriptor* descriptor, ViAddr segments) {
            const ViStatus status = MvDriverDouble::Driver<decltype(MorvnD1_readData)>("MorvnD1_readData")(
                handle, channel, request, data, descriptor, segments);
            if (status >= 0 && data != nullptr && descriptor != nullptr && segments != nullptr)
                keep(channel, *request, static_cast<uint8_t*>(data), *descriptor,
                     static_cast<uint8_t*>(segments));
            return status;
        });
}

// The number of segments a read returned.
int32_t SegmentsRead(const MvReadParameters& request)
{
    return request.readMode == ReadModeSeqW ? request.nbrSegments : 1;
}

// The bytes of the samples a read returned for its segment index (from 0).
std::vector<uint8_t> SamplesOf(const MvReadParameters& request, const uint8_t* data,
                               const MvDataDescriptor& descriptor, int32_t index)
{
    const int64_t width = request.dataType == ReadInt8 ? 1 : request.dataType == ReadInt16 ? 2 : 4;
    const int64_t offset = request.readMode == ReadModeSeqW ? request.segmentOffset : 0;
    const uint8_t* first = data + (descriptor.indexFirstPoint + int64_t{index} * offset) * width;
    return {first, first + int64_t{descriptor.nbrReturnedSamples} * width};
}

// The segments of the reads since the last Clear, by channel and segment.
// The simulated modules report every trigger at position 0 and time 0,
// which a stage that dropped or swapped them would keep: each read is
// given a position and a stamp of its own segment and channel.
class DriverReads
{
public:
    DriverReads()
    {
        TapReads([this](int32_t channel, const MvReadParameters& request, const uint8_t* data,
                        const MvDataDescriptor& descriptor,
                        uint8_t* records) { Keep(channel, request, data, descriptor, records); });
    }
    ~DriverReads() { MvDriverDouble::Reset(); }

    void Clear()
    {
        const std::lock_guard lock(m_mutex);
        m_segments.clear();
    }
    bool Holds(int32_t channel, int32_t segments)
    {
        const std::lock_guard lock(m_mutex);
        for (int32_t segment = 0; segment < segments; ++segment)
            if (m_segments.count({channel, segment}) == 0)
                return false;
        return true;
    }
    DriverSegment Segment(int32_t channel, int32_t segment)
    {
        const std::lock_guard lock(m_mutex);
        return m_segments[{channel, segment}];
    }

private:
    void Keep(int32_t channel, const MvReadParameters& request, const uint8_t* data,
              const MvDataDescriptor& descriptor, uint8_t* records)
    {
        const std::lock_guard lock(m_mutex);
        for (int32_t j = 0; j < SegmentsRead(request); ++j) {
            const int32_t segment = request.firstSegment + j;
            MvSegmentDescriptor record{};
            record.horPos = -1e-9 * (segment + 1) - 1e-12 * channel;
            record.timeStampLo = 0x80000000u + 1000u * static_cast<uint32_t>(segment) + channel;
            record.timeStampHi = 7u + static_cast<uint32_t>(segment);
            std::memcpy(records + j * sizeof record, &record, sizeof record);
            DriverSegment& kept = m_segments[{channel, segment}];
            kept.samples = SamplesOf(request, data, descriptor, j);
            kept.horPos = record.horPos;
            kept.stampLo = record.timeStampLo;
            kept.stampHi = record.timeStampHi;
            kept.gain = descriptor.vGain;
            kept.offset = descriptor.vOffset;
            kept.interval = descriptor.sampInterval;
        }
    }

    std::mutex m_mutex;
    std::map<std::pair<int32_t, int32_t>, DriverSegment> m_segments;
};

// Every segment the server's reads returned, each under a time stamp of its
// own (the read's number in the high word, segment and channel in the low
// word) and a position of its own: a stage that carried a segment finds
// the read it came from by its stamp, whatever acquisition it kept.
class StampedReads
{
public:
    struct Read
    {
        int32_t channel = 0;
        int32_t segment = 0;
        DriverSegment kept;
    };

    StampedReads()
    {
        TapReads([this](int32_t channel, const MvReadParameters& request, const uint8_t* data,
                        const MvDataDescriptor& descriptor,
                        uint8_t* records) { Keep(channel, request, data, descriptor, records); });
    }
    ~StampedReads() { MvDriverDouble::Reset(); }

    std::optional<Read> Find(uint64_t stamp)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_reads.find(stamp);
        return found == m_reads.end() ? std::nullopt : std::optional(found->second);
    }

private:
    void Keep(int32_t channel, const MvReadParameters& request, const uint8_t* data,
              const MvDataDescriptor& descriptor, uint8_t* records)
    {
        const std::lock_guard lock(m_mutex);
        ++m_count;
        for (int32_t j = 0; j < SegmentsRead(request); ++j) {
            const int32_t segment = request.firstSegment + j;
            MvSegmentDescriptor record{};
            record.horPos = -1e-9 * (segment + 1) - 1e-12 * channel - 1e-15 * m_count;
            record.timeStampLo = 1000u * static_cast<uint32_t>(segment) + static_cast<uint32_t>(channel);
            record.timeStampHi = m_count;
            std::memcpy(records + j * sizeof record, &record, sizeof record);
            Read& read = m_reads[(uint64_t{record.timeStampHi} << 32) | record.timeStampLo];
            read.channel = channel;
            read.segment = segment;
            read.kept.samples = SamplesOf(request, data, descriptor, j);
            read.kept.horPos = record.horPos;
            read.kept.gain = descriptor.vGain;
            read.kept.offset = descriptor.vOffset;
            read.kept.interval = descriptor.sampInterval;
        }
    }

    std::mutex m_mutex;
    uint32_t m_count = 0;
    std::map<uint64_t, Read> m_reads;
};

double RawSample(const std::vector<uint8_t>& samples, int32_t width, int32_t index)
{
    if (width == 1)
        return static_cast<int8_t>(samples[size_t(index)]);
    int16_t value = 0;
    std::memcpy(&value, samples.data() + size_t(index) * 2, 2);
    return value;
}

// The volts a trace's scales give a sample of codes it holds.
double VoltsOf(const IC_DataDescriptor& d, const std::vector<uint8_t>& samples, int32_t index)
{
    return d.attenuation * d.scaleFactor * d.scale2ndFactor *
               (d.gain * RawSample(samples, d.bytesPerSample, index) + d.offset) +
           d.scaleOffset;
}

// The number of volts read that are not those of the codes.
int32_t WrongVolts(const IC_DataDescriptor& d, const std::vector<uint8_t>& samples,
                   const std::vector<double>& volts)
{
    int32_t wrong = 0;
    for (int32_t k = 0; k < d.numSamples; ++k) {
        const double expected = VoltsOf(d, samples, k);
        wrong += std::fabs(volts[size_t(k)] - expected) > 1e-12 * std::max(1.0, std::fabs(expected));
    }
    return wrong;
}

// A stage of a trace keeps the scales and times of the trace it came from.
void ExpectSameScales(const IC_DataDescriptor& e, const IC_DataDescriptor& d, const char* stage)
{
    for (const auto& [value, expected] : {std::pair{e.sampFreq, d.sampFreq},
                                          {e.triggerDelay, d.triggerDelay},
                                          {e.gain, d.gain},
                                          {e.offset, d.offset},
                                          {e.scaleFactor, d.scaleFactor},
                                          {e.scale2ndFactor, d.scale2ndFactor},
                                          {e.scaleOffset, d.scaleOffset},
                                          {e.attenuation, d.attenuation},
                                          {e.timeOffset, d.timeOffset}})
        EXPECT_EQ(value, expected) << stage;
}

int groupCallbacks = 0;
void CountGroupCallback()
{
    ++groupCallbacks;
}

// Whether the first instrument comes to rest within 10 s: its command reads
// "Stop" (a stop given, or a single run ended) a moment before its machine
// rests in idle, where the next run is answered "Running" and not "Run mode
// changed".
bool Rests(IC_IInstrument& instrument)
{
    const IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    return QTest::qWaitFor(
        [&] {
            const IS_StateMachineBase* machine = kx823->ActiveStateMachine();
            return instrument.State(0).contains("[runMode=\"Stop\"]") && machine != nullptr &&
                   machine->StateName(IS_StateMachineBase::CurrentState) == QLatin1String("idle");
        },
        10000);
}

// Random ranges and envelopes of segment 0 of two waveforms of the same
// samples, raw (of the given width) and in volts, read alike.
void ExpectReadAlike(IC_IWaveform& one, IC_IWaveform& other, int32_t samples, int32_t width,
                     std::mt19937& random, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        const bool raw = random() % 2 == 1;
        const size_t size = raw ? size_t(width) : sizeof(double);
        int32_t first = int32_t(random() % uint32_t(samples));
        int32_t last = int32_t(random() % uint32_t(samples));
        if (first > last)
            std::swap(first, last);
        std::vector<uint8_t> fromOne(size_t(last - first + 1) * size);
        std::vector<uint8_t> fromOther(fromOne.size());
        IC_SegmentDescriptor segment{};
        ASSERT_EQ(one.GetDataRange(0, first, last, raw, fromOne.data(), segment), QString());
        ASSERT_EQ(other.GetDataRange(0, first, last, raw, fromOther.data(), segment), QString());
        EXPECT_EQ(fromOne, fromOther) << "samples " << first << " to " << last << (raw ? " raw" : " volts");

        std::vector<int32_t> boundaries(2 + random() % 5);
        for (int32_t& boundary : boundaries)
            boundary = int32_t(random() % uint32_t(samples));
        std::sort(boundaries.begin(), boundaries.end());
        const auto count = int32_t(boundaries.size());
        std::vector<uint8_t> pairsOne(size_t(2 * (count - 1)) * size);
        std::vector<uint8_t> pairsOther(pairsOne.size());
        ASSERT_EQ(one.GetEnvelope(0, boundaries.data(), count, raw, pairsOne.data(), segment), QString());
        ASSERT_EQ(other.GetEnvelope(0, boundaries.data(), count, raw, pairsOther.data(), segment), QString());
        EXPECT_EQ(pairsOne, pairsOther)
            << count << " boundaries from " << boundaries.front() << (raw ? " raw" : " volts");
    }
}

} // namespace

// The client library over the in-process server with a simulated KX823
// acquiring live without the simulated hardware's waits (its live machine
// runs in a QThread of the server, which fills the arrays the handles
// read): its channels are read through the waveform handles, copied, saved
// and grouped.
class IC_WaveformEndToEndTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        IC_Library::Register();
        InstallQuickFactories();
        ASSERT_TRUE(WriteSimulationFile("[IS_Simulation=[n=1][instr1=\"KX823\"]]"));
        home = HomePath().toLatin1();
        ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), 0);
        ASSERT_EQ(MvIC_Initialize(home.constData()), 0);
        ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=1]]"), 0);
        IC_ServerIdentity identity(nullptr);
        ASSERT_EQ(MvIC_ServerID(0, &identity), 0);
        proxy = std::make_unique<IC_IServer>(identity);
        ASSERT_EQ(proxy->Connect(), QString());
        instrument = std::make_unique<IC_IInstrument>(proxy.get());
        IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
        ASSERT_NE(kx823, nullptr);
        serial = kx823->Identity().SerialNumber();
        ASSERT_TRUE(instrument->Run(0, IS_Definitions::RunNormal).contains(QStringLiteral("Running")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kx823->AcquisitionCount() > 2; }, 20000));
    }
    void TearDown() override
    {
        if (instrument)
            instrument->Stop(0);
        IC_IWaveformManager::Close();
        instrument.reset();
        proxy.reset();
        MvIC_Exit();
        ServerFixture::TearDown();
    }

    QString Channel(int channel) const { return QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel); }
    // Stops the run and waits until the first instrument acquires no more:
    // its copies then hold what its channels hold. acquisitions gets its
    // count.
    bool StopUntilAtRest(int32_t& acquisitions)
    {
        IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
        instrument->Stop(0);
        return QTest::qWaitFor(
            [&] {
                const int32_t before = kx823->AcquisitionCount();
                QTest::qWait(200);
                acquisitions = kx823->AcquisitionCount();
                return acquisitions == before;
            },
            10000);
    }
    static IC_IWaveformManager& Face() { return *IC_IWaveformManager::TheWaveformMgr(); }
    // Asks channel 1's persistence matrix through a new live group until the
    // server counts it, each group released the given way before its reply
    // was handled: the server must count no longer after each release.
    void CountThenRelease(const std::function<void(IC_IWaveformGroup&)>& release);
    // A new live group of channel 1 whose first batch read the channel's
    // metadata into d.
    void OpenGroupWithMetadata(IC_IWaveformGroup*& group, IC_DataDescriptor& d)
    {
        group = Face().GetLiveWaveformGroup();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->AddIWaveform(Channel(1)), QString());
        groupCallbacks = 0;
        group->RegisterCallbackForReply(CountGroupCallback);
        IC_RequestHandle metadata = 0;
        ASSERT_EQ(group->AddMetadataRequest(Channel(1), metadata), QString());
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(QTest::qWaitFor([] { return groupCallbacks == 1; }, 5000));
        ASSERT_EQ(group->GetMetadataReply(metadata, d), QString());
    }

    QByteArray home;
    std::unique_ptr<IC_IServer> proxy;
    std::unique_ptr<IC_IInstrument> instrument;
    int32_t serial = 0;
};

TEST_F(IC_WaveformEndToEndTest, ALiveChannelReadsRawAndInVolts)
{
    IC_IWaveform* handle = Face().GetWaveform(Channel(1));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->ID(), Channel(1));
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(AskedAgainWhileRefused([&] { return handle->Metadata(descriptor); }), QString());
    EXPECT_GT(descriptor.lastMvNum, 0);
    EXPECT_GE(descriptor.numSegments, 1);
    ASSERT_GE(descriptor.numSamples, 100);
    EXPECT_TRUE(descriptor.bytesPerSample == 1 || descriptor.bytesPerSample == 2);
    EXPECT_GT(descriptor.sampFreq, 0);
    EXPECT_STREQ(descriptor.channelName, "ch1");
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    EXPECT_EQ(descriptor.sampFreq, kx823->AttributeDouble(Z_String("samplingFreq"), 0));

    const int32_t count = 100;
    const int width = descriptor.bytesPerSample;
    std::vector<uint8_t> raw(size_t(count * width));
    std::vector<double> volts(static_cast<size_t>(count));
    IC_SegmentDescriptor segment{};
    ASSERT_EQ(AskedAgainWhileRefused(
                  [&] { return handle->GetDataRange(0, 0, count - 1, true, raw.data(), segment); }),
              QString());
    ASSERT_EQ(AskedAgainWhileRefused(
                  [&] { return handle->GetDataRange(0, 0, count - 1, false, volts.data(), segment); }),
              QString());
    for (double value : volts) {
        EXPECT_GE(value, descriptor.minValue - 1e-9);
        EXPECT_LE(value, descriptor.maxValue + 1e-9);
    }
    std::vector<int32_t> boundaries = {0, 25, 50, 99};
    std::vector<double> pairs(6);
    ASSERT_EQ(AskedAgainWhileRefused(
                  [&] { return handle->GetEnvelope(0, boundaries.data(), 4, false, pairs.data(), segment); }),
              QString());
    for (size_t k = 0; k < pairs.size(); k += 2)
        EXPECT_LE(pairs[k], pairs[k + 1]);
    std::vector<uint8_t> rawPairs(size_t(6 * width));
    EXPECT_EQ(AskedAgainWhileRefused([&] {
                  return handle->GetEnvelope(0, boundaries.data(), 4, true, rawPairs.data(), segment);
              }),
              QString());
    EXPECT_EQ(handle->GetDataRange(0, 10, 9, true, raw.data(), segment), WaveformError("Bad sample range"));
    Face().ReleaseWaveform(handle);

    // A channel without array gets a refused reply.
    IC_IWaveform* missing = Face().GetWaveform(QStringLiteral("CHS::%1::ch9").arg(serial));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Metadata(descriptor), WaveformError("Waveform has no valid metadata"));
    Face().ReleaseWaveform(missing);
}

// The server's trace service and a stored record answer ranges and
// envelopes each in their own code: once the run has stopped, a channel and
// its copy in memory read alike, raw and in volts, on random cases.
TEST_F(IC_WaveformEndToEndTest, ALiveChannelAndItsStoredCopyReadAlike)
{
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    int32_t acquisitions = -1;
    ASSERT_TRUE(StopUntilAtRest(acquisitions));
    std::mt19937 random(823);
    for (int channel = 1; channel <= 2; ++channel) {
        IC_IWaveform* live = Face().GetWaveform(Channel(channel));
        ASSERT_NE(live, nullptr);
        IC_DataDescriptor descriptor{};
        ASSERT_EQ(live->Metadata(descriptor), QString());
        const QString copy = Face().GetInstantWaveform(Channel(channel));
        IC_IWaveform* stored = Face().GetWaveform(copy);
        ASSERT_NE(stored, nullptr) << copy.toStdString();
        const int32_t samples = descriptor.numSamples;
        ASSERT_GT(samples, 1);
        ExpectReadAlike(*live, *stored, samples, descriptor.bytesPerSample, random, 100);
        Face().ReleaseWaveform(stored);
        Face().ReleaseWaveform(live);
    }
    EXPECT_EQ(kx823->AcquisitionCount(), acquisitions);
}

// A copy saved as HDF5, opened again by the identifier the save answered
// once the copy is gone, reads as a copy kept in memory of the same stopped
// channel: the same sizes, scales and names (the file keeps the range its
// samples span, not the converter's), and the same ranges and envelopes,
// raw and in volts, on random cases.
TEST_F(IC_WaveformEndToEndTest, ASavedCopyOpensAgainByItsIdentifierAndReadsAsTheCopyInMemory)
{
    int32_t acquisitions = -1;
    ASSERT_TRUE(StopUntilAtRest(acquisitions));
    std::mt19937 random(5823);
    for (int channel = 1; channel <= 2; ++channel) {
        SCOPED_TRACE(channel);
        const QString hdf5 = PathOf(QStringLiteral("copy%1.h5").arg(channel));
        const QString saved = Face().SaveInstantWaveform(Face().GetInstantWaveform(Channel(channel)), hdf5);
        ASSERT_TRUE(saved.startsWith(QStringLiteral("FILE::"))) << saved.toStdString();
        ASSERT_EQ(Face().ReleaseInstantWaveform(saved), QString());
        // The identifier the save gave names the file's trace once the copy
        // in memory has gone.
        IC_IWaveform* fromFile = Face().GetWaveform(saved);
        ASSERT_NE(fromFile, nullptr) << saved.toStdString();
        IC_IWaveform* inMemory = Face().GetWaveform(Face().GetInstantWaveform(Channel(channel)));
        ASSERT_NE(inMemory, nullptr);

        IC_DataDescriptor memoryDescriptor{};
        IC_DataDescriptor fileDescriptor{};
        ASSERT_EQ(inMemory->Metadata(memoryDescriptor), QString());
        ASSERT_EQ(fromFile->Metadata(fileDescriptor), QString());
        EXPECT_EQ(fileDescriptor.numSegments, memoryDescriptor.numSegments);
        EXPECT_EQ(fileDescriptor.numSamples, memoryDescriptor.numSamples);
        EXPECT_EQ(fileDescriptor.bytesPerSample, memoryDescriptor.bytesPerSample);
        EXPECT_EQ(fileDescriptor.sampFreq, memoryDescriptor.sampFreq);
        EXPECT_EQ(fileDescriptor.gain, memoryDescriptor.gain);
        EXPECT_EQ(fileDescriptor.offset, memoryDescriptor.offset);
        EXPECT_EQ(fileDescriptor.scaleFactor, memoryDescriptor.scaleFactor);
        EXPECT_EQ(fileDescriptor.scaleOffset, memoryDescriptor.scaleOffset);
        EXPECT_STREQ(fileDescriptor.unit, memoryDescriptor.unit);
        EXPECT_STREQ(fileDescriptor.channelName, memoryDescriptor.channelName);
        const int32_t samples = memoryDescriptor.numSamples;
        ASSERT_GT(samples, 1);
        ExpectReadAlike(*inMemory, *fromFile, samples, memoryDescriptor.bytesPerSample, random, 50);
        Face().ReleaseWaveform(inMemory);
        Face().ReleaseWaveform(fromFile);
    }
}

TEST_F(IC_WaveformEndToEndTest, AnInstantWaveformIsSavedAsHdf5AndText)
{
    const QString stored = CopiedWhileLive(Channel(1));
    ASSERT_TRUE(stored.startsWith(QStringLiteral("MEM::%1::ch1::").arg(serial))) << stored.toStdString();
    // A second copy is a record of its own, named by its own second.
    const QString again = CopiedWhileLive(Channel(1));
    EXPECT_TRUE(again.startsWith(QStringLiteral("MEM::%1::ch1::").arg(serial))) << again.toStdString();
    EXPECT_NE(again, stored);
    IC_IWaveform* handle = Face().GetWaveform(stored);
    ASSERT_NE(handle, nullptr);
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(handle->Metadata(descriptor), QString());
    EXPECT_EQ(descriptor.lastMvNum, 1);
    const int32_t samples = descriptor.numSamples;
    // The KX823 digitizes 8-bit samples.
    std::vector<int8_t> raw(static_cast<size_t>(samples));
    IC_SegmentDescriptor segment{};
    ASSERT_EQ(descriptor.bytesPerSample, 1);
    ASSERT_EQ(handle->GetDataRange(0, 0, samples - 1, true, raw.data(), segment), QString());

    const QString text = PathOf(QStringLiteral("trace.txt"));
    EXPECT_EQ(Face().SaveInstantWaveform(stored, text), QString());
    EXPECT_TRUE(QFile::exists(text));
    EXPECT_EQ(handle->ID(), stored);
    EXPECT_EQ(Face().SaveInstantWaveform(stored, PathOf(QStringLiteral("trace.dat"))),
              StaticDataError("Format not supported"));

    const QString hdf5 = PathOf(QStringLiteral("trace.h5"));
    const QString saved = Face().SaveInstantWaveform(stored, hdf5);
    EXPECT_EQ(saved, QStringLiteral("FILE::%1::%2::ch1::1").arg(hdf5).arg(serial));
    EXPECT_EQ(handle->ID(), saved);
    EXPECT_EQ(Face().ReleaseInstantWaveform(saved),
              QStringLiteral("[error=[status=-2146807798][msg=\"Waveform still in use\"]]"));

    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    if (!python.isEmpty()) {
        const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py
with h5py.File(sys.argv[1], "r") as f:
    print(" ".join(str(int(v)) for v in f["Acquisition.1"]["Segment.1.ch1.0"][:, 0]))
)"),
                                                    {hdf5});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        QStringList expected;
        for (int8_t sample : raw)
            expected.append(QString::number(sample));
        EXPECT_EQ(result.output.trimmed(), expected.join(QLatin1Char(' ')));
    } else {
        EXPECT_FALSE(ToolsRequired()) << "MV_REQUIRE_TOOLS=1 and Python with h5py is missing";
    }
    Face().ReleaseWaveform(handle);
    EXPECT_EQ(Face().ReleaseInstantWaveform(saved), QString());
}

// A copy of a live channel that runs out of memory, wherever it does, keeps
// no record: the copy's identifier never reached the caller, who could
// neither read nor release a record left under it. Each second the copy
// could have stamped is free again afterwards.
TEST_F(IC_WaveformEndToEndTest, ALiveCopyThatRunsOutOfMemoryKeepsNoRecord)
{
    ASSERT_EQ(Face().ReleaseInstantWaveform(CopiedWhileLive(Channel(1))), QString());
    const QString prefix = QStringLiteral("MEM::%1::ch1::").arg(serial);
    bool reached = true;
    for (long number = 1; reached; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        const QDateTime before = QDateTime::currentDateTime();
        QString copy;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                copy = Face().GetInstantWaveform(Channel(1));
            } catch (const std::bad_alloc&) {
            }
            reached = failing_allocations::failed;
        }
        if (copy.startsWith(prefix)) {
            ASSERT_EQ(Face().ReleaseInstantWaveform(copy), QString());
        }
        const QDateTime after = QDateTime::currentDateTime();
        for (QDateTime second = before.addSecs(-1); second <= after.addSecs(1); second = second.addSecs(1)) {
            const QString left = IC_FreeSeconds::Identifier(prefix, second);
            EXPECT_NE(Face().ReleaseInstantWaveform(left), QString()) << left.toStdString();
        }
    }
}

// Copies of one channel taken within a second while it runs are records of
// their own: each has its own identifier, and releasing one leaves the
// others readable.
TEST_F(IC_WaveformEndToEndTest, CopiesOfAChannelTakenWithinASecondAreEachKept)
{
    QStringList copies;
    for (int k = 0; k < 3; ++k) {
        copies.append(CopiedWhileLive(Channel(1)));
        ASSERT_TRUE(copies.back().startsWith(QStringLiteral("MEM::%1::ch1::").arg(serial)))
            << copies.back().toStdString();
    }
    EXPECT_EQ(QSet<QString>(copies.cbegin(), copies.cend()).size(), copies.size())
        << copies.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Face().ReleaseInstantWaveform(copies.front()), QString());
    for (qsizetype k = 1; k < copies.size(); ++k) {
        IC_IWaveform* handle = Face().GetWaveform(copies[k]);
        ASSERT_NE(handle, nullptr) << copies[k].toStdString();
        IC_DataDescriptor descriptor{};
        EXPECT_EQ(handle->Metadata(descriptor), QString());
        Face().ReleaseWaveform(handle);
        EXPECT_EQ(Face().ReleaseInstantWaveform(copies[k]), QString());
    }
}

TEST_F(IC_WaveformEndToEndTest, ALiveGroupCompletesAMetadataAndADataBatch)
{
    IC_IWaveformGroup* group = Face().GetLiveWaveformGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->AddIWaveform(Channel(1)), QString());
    ASSERT_EQ(group->AddIWaveform(Channel(2)), QString());
    groupCallbacks = 0;
    group->RegisterCallbackForReply(CountGroupCallback);

    IC_RequestHandle metadata[2] = {};
    ASSERT_EQ(group->AddMetadataRequest(Channel(1), metadata[0]), QString());
    ASSERT_EQ(group->AddMetadataRequest(Channel(2), metadata[1]), QString());
    ASSERT_EQ(group->SendAllRequests(), QString());
    EXPECT_EQ(groupCallbacks, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return groupCallbacks == 1; }, 5000));
    IC_DataDescriptor descriptors[2] = {};
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(group->GetMetadataReply(metadata[k], descriptors[k]), QString());
    EXPECT_STREQ(descriptors[1].channelName, "ch2");

    // A request of the batch that meets the producer of a live channel's
    // newest block is refused (see LiveRequests.h): a live client sends the
    // batch again. Each batch completes with one callback.
    IC_RequestHandle ranges[2] = {};
    int32_t code = 0;
    QString message;
    bool refused = true;
    for (int attempt = 0; attempt < 50 && refused; ++attempt) {
        if (attempt > 0) {
            QThread::msleep(10);
            group->ClearAllRequests();
        }
        const int before = groupCallbacks;
        ASSERT_EQ(group->AddDataRangeRequest(Channel(1), 0, 0, 49, ranges[0], false), QString());
        ASSERT_EQ(group->AddDataRangeRequest(Channel(2), 0, 0, 49, ranges[1], true), QString());
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return groupCallbacks == before + 1; }, 5000));
        QTest::qWait(10);
        EXPECT_EQ(groupCallbacks, before + 1);
        refused = false;
        for (int k = 0; k < 2; ++k) {
            refused = refused || (group->GetReplyError(ranges[k], code, message) &&
                                  RefusedLiveRequest().contains(message));
        }
    }
    std::vector<double> volts(50);
    std::vector<int16_t> raw(50);
    IC_SegmentDescriptor segment{};
    for (int k = 0; k < 2; ++k)
        EXPECT_FALSE(group->GetReplyError(ranges[k], code, message)) << message.toStdString();
    EXPECT_EQ(group->GetDataRangeReply(ranges[0], volts.data(), segment), QString());
    EXPECT_EQ(group->GetDataRangeReply(ranges[1], raw.data(), segment), QString());
    Face().ReleaseWaveformGroup(group);
}

// Requests of one batch on one trace may each ask for raw samples or for
// volts: every reply reaches a buffer of the size its own request implies
// (raw samples of the trace's width, or doubles), holding the values of the
// codes the raw one read, whichever of the two was asked last.
TEST_F(IC_WaveformEndToEndTest, RawAndVoltsRequestsOnOneTraceOfABatchEachGetTheirOwnKind)
{
    // Stopped, the channel answers both requests of a batch from one
    // acquisition.
    instrument->Stop(0);
    ASSERT_TRUE(Rests(*instrument));
    IC_IWaveformGroup* group = nullptr;
    IC_DataDescriptor d{};
    ASSERT_NO_FATAL_FAILURE(OpenGroupWithMetadata(group, d));
    ASSERT_GE(d.numSamples, 100);
    ASSERT_TRUE(d.bytesPerSample == 1 || d.bytesPerSample == 2);

    std::vector<int32_t> boundaries = {0, 25, 50, 99};
    struct Case
    {
        bool envelope;
        bool firstRaw;
    };
    for (const Case& c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.envelope ? "envelopes" : "ranges") +
                     (c.firstRaw ? ", raw first" : ", volts first"));
        const int32_t values = c.envelope ? 6 : 100;
        IC_RequestHandle handles[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool raw = (k == 0) == c.firstRaw;
            ASSERT_EQ(c.envelope
                          ? group->AddEnvelopeRequest(Channel(1), 0, boundaries.data(), 4, handles[k], raw)
                          : group->AddDataRangeRequest(Channel(1), 0, 0, values - 1, handles[k], raw),
                      QString());
        }
        const int before = groupCallbacks;
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return groupCallbacks == before + 1; }, 5000));
        // Buffers of the exact size, on the heap, where a write past them shows.
        std::vector<uint8_t> raw(size_t(values) * size_t(d.bytesPerSample));
        std::vector<double> volts(static_cast<size_t>(values));
        IC_SegmentDescriptor segment{};
        const auto read = [&](IC_RequestHandle handle, void* buffer) {
            return c.envelope ? group->GetEnvelopeReply(handle, buffer, segment)
                              : group->GetDataRangeReply(handle, buffer, segment);
        };
        ASSERT_EQ(read(handles[c.firstRaw ? 0 : 1], raw.data()), QString());
        ASSERT_EQ(read(handles[c.firstRaw ? 1 : 0], volts.data()), QString());
        for (int32_t k = 0; k < values; ++k) {
            const double expected = VoltsOf(d, raw, k);
            EXPECT_NEAR(volts[size_t(k)], expected, 1e-12 * std::max(1.0, std::fabs(expected)))
                << "value " << k;
        }
    }
    Face().ReleaseWaveformGroup(group);
}

// Every request of a batch on one trace has parameters of its own: two data
// ranges of other segments, starts and counts, two envelopes of other
// segments and boundaries, two persistence matrices of other sizes, a
// metadata request between them. Each reply is read into a buffer of exactly
// the size its own request implies and holds what that request asked for,
// whichever request of its kind came last.
TEST_F(IC_WaveformEndToEndTest, EachRequestOfABatchOnOneTraceIsAnsweredAndReadWithItsOwnParameters)
{
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    instrument->Stop(0);
    ASSERT_TRUE(Rests(*instrument));
    DriverReads reads;
    ASSERT_EQ(instrument->SetAttrValues(0, {"samples", "segments"}, {"300", "3"}), QString());
    const int32_t before = kx823->AcquisitionCount();
    ASSERT_TRUE(instrument->Run(0, IS_Definitions::RunSingle).contains(QStringLiteral("Running")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kx823->AcquisitionCount() > before; }, 20000));
    ASSERT_TRUE(Rests(*instrument));

    IC_IWaveformGroup* group = nullptr;
    IC_DataDescriptor d{};
    ASSERT_NO_FATAL_FAILURE(OpenGroupWithMetadata(group, d));
    ASSERT_EQ(d.numSegments, 3);
    ASSERT_GE(d.numSamples, 300);
    ASSERT_TRUE(reads.Holds(1, 3));

    struct Range
    {
        int32_t segment, first, last;
        bool raw;
    };
    struct Envelope
    {
        int32_t segment;
        std::vector<int32_t> boundaries;
        bool raw;
    };
    struct Matrix
    {
        int xSize, ySize;
    };
    // Each pair asks the smaller one first and then the larger, and the
    // other way round.
    for (const bool smallFirst : {true, false}) {
        SCOPED_TRACE(smallFirst ? "smaller first" : "larger first");
        std::vector<Range> ranges = {{2, 10, 59, true}, {0, 0, 249, false}};
        std::vector<Envelope> envelopes = {{1, {0, 40, 80}, true}, {2, {5, 60, 61, 150, 299}, false}};
        std::vector<Matrix> matrices = {{5, 4}, {40, 30}};
        if (!smallFirst) {
            std::swap(ranges[0], ranges[1]);
            std::swap(envelopes[0], envelopes[1]);
            std::swap(matrices[0], matrices[1]);
        }
        IC_RequestHandle rangeHandles[2] = {};
        IC_RequestHandle envelopeHandles[2] = {};
        IC_RequestHandle matrixHandles[2] = {};
        IC_RequestHandle metadata = 0;
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(group->AddDataRangeRequest(Channel(1), ranges[k].segment, ranges[k].first,
                                                 ranges[k].last, rangeHandles[k], ranges[k].raw),
                      QString());
            ASSERT_EQ(group->AddEnvelopeRequest(
                          Channel(1), envelopes[k].segment, envelopes[k].boundaries.data(),
                          int32_t(envelopes[k].boundaries.size()), envelopeHandles[k], envelopes[k].raw),
                      QString());
            const double period = 1.0 / d.sampFreq;
            ASSERT_EQ(group->AddPersistenceMatrixRequest(Channel(1), -period, 300 * period, matrices[k].xSize,
                                                         -10.0, 10.0, matrices[k].ySize, matrixHandles[k]),
                      QString());
            if (k == 0) {
                ASSERT_EQ(group->AddMetadataRequest(Channel(1), metadata), QString());
            }
        }
        const int callbacks = groupCallbacks;
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return groupCallbacks == callbacks + 1; }, 5000));

        IC_DataDescriptor between{};
        ASSERT_EQ(group->GetMetadataReply(metadata, between), QString());
        EXPECT_EQ(between.numSegments, 3);
        const size_t width = size_t(d.bytesPerSample);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("request " + std::to_string(k));
            const Range& r = ranges[k];
            const size_t count = size_t(r.last - r.first + 1);
            const std::vector<uint8_t> codes = reads.Segment(1, r.segment).samples;
            IC_SegmentDescriptor segment{};
            if (r.raw) {
                std::vector<uint8_t> raw(count * width);
                ASSERT_EQ(group->GetDataRangeReply(rangeHandles[k], raw.data(), segment), QString());
                EXPECT_EQ(raw, std::vector<uint8_t>(codes.begin() + r.first * width,
                                                    codes.begin() + (r.last + 1) * width));
            } else {
                std::vector<double> volts(count);
                ASSERT_EQ(group->GetDataRangeReply(rangeHandles[k], volts.data(), segment), QString());
                for (size_t i = 0; i < count; ++i) {
                    const double expected = VoltsOf(d, codes, r.first + int32_t(i));
                    ASSERT_NEAR(volts[i], expected, 1e-12 * std::max(1.0, std::fabs(expected)))
                        << "value " << i;
                }
            }
            EXPECT_EQ(segment.horPos, reads.Segment(1, r.segment).horPos);

            const Envelope& e = envelopes[k];
            const size_t values = 2 * (e.boundaries.size() - 1);
            const std::vector<uint8_t> envelopeCodes = reads.Segment(1, e.segment).samples;
            IC_SegmentDescriptor envelopeSegment{};
            std::vector<uint8_t> buffer(values * (e.raw ? width : sizeof(double)));
            ASSERT_EQ(group->GetEnvelopeReply(envelopeHandles[k], buffer.data(), envelopeSegment), QString());
            EXPECT_EQ(envelopeSegment.horPos, reads.Segment(1, e.segment).horPos);
            for (size_t j = 0; j + 1 < e.boundaries.size(); ++j) {
                double lowest = 1e300;
                double highest = -1e300;
                for (int32_t i = e.boundaries[j]; i <= e.boundaries[j + 1]; ++i) {
                    lowest = std::min(lowest, e.raw ? RawSample(envelopeCodes, d.bytesPerSample, i)
                                                    : VoltsOf(d, envelopeCodes, i));
                    highest = std::max(highest, e.raw ? RawSample(envelopeCodes, d.bytesPerSample, i)
                                                      : VoltsOf(d, envelopeCodes, i));
                }
                double got[2];
                for (int m = 0; m < 2; ++m) {
                    if (e.raw) {
                        std::vector<uint8_t> one(buffer.begin() + (2 * j + m) * width,
                                                 buffer.begin() + (2 * j + m + 1) * width);
                        got[m] = RawSample(one, d.bytesPerSample, 0);
                    } else {
                        std::memcpy(&got[m], buffer.data() + (2 * j + m) * sizeof(double), sizeof(double));
                    }
                }
                EXPECT_NEAR(std::min(got[0], got[1]), lowest, 1e-9 * std::max(1.0, std::fabs(lowest))) << j;
                EXPECT_NEAR(std::max(got[0], got[1]), highest, 1e-9 * std::max(1.0, std::fabs(highest))) << j;
            }

            const Matrix& m = matrices[k];
            std::vector<uint8_t> matrix(size_t(m.xSize) * size_t(m.ySize));
            int32_t words[4] = {};
            ASSERT_EQ(group->GetPersistenceReply(matrixHandles[k], words[0], words[1], words[2], words[3],
                                                 matrix.data()),
                      QString());
            EXPECT_EQ(words[1], m.xSize);
            EXPECT_EQ(words[3], m.ySize);
        }
    }
    Face().ReleaseWaveformGroup(group);
}

// A persistence matrix asked through a live group counts every sample of the
// acquisition in the cell of its time and its value, and the reply reaches
// the caller's buffer with the matrix's size; releasing the group's trace
// turns the server's counting off, so it stops taking time on every later
// acquisition.
TEST_F(IC_WaveformEndToEndTest, ALiveGroupReadsThePersistenceMatrixAndItsReleaseStopsIt)
{
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    instrument->Stop(0);
    ASSERT_TRUE(Rests(*instrument));
    DriverReads reads;
    struct Case
    {
        const char* samples;
        const char* segments;
        const char* scaleFactor;
        const char* scaleOffset;
        const char* timeOffset;
        int32_t samplesPerColumn;
        int32_t codesPerRow;
    };
    for (const Case& c : {Case{"300", "1", "1", "0", "0", 7, 3}, Case{"1000", "3", "3", "1.5", "1e-9", 1, 1},
                          Case{"77", "4", "0.25", "-2", "-3e-8", 10, 5}}) {
        SCOPED_TRACE(QStringLiteral("%1 samples, %2 segments").arg(c.samples, c.segments).toStdString());
        ASSERT_EQ(
            instrument->SetAttrValues(
                0, {"samples", "segments", "<ch1>chScaleFactor", "<ch1>chScaleOffset", "<ch1>chTimeOffset"},
                {c.samples, c.segments, c.scaleFactor, c.scaleOffset, c.timeOffset}),
            QString());
        reads.Clear();
        const int32_t before = kx823->AcquisitionCount();
        ASSERT_TRUE(instrument->Run(0, IS_Definitions::RunSingle).contains(QStringLiteral("Running")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kx823->AcquisitionCount() > before; }, 20000));
        ASSERT_TRUE(Rests(*instrument));

        IC_IWaveformGroup* group = Face().GetLiveWaveformGroup();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->AddIWaveform(Channel(1)), QString());
        groupCallbacks = 0;
        group->RegisterCallbackForReply(CountGroupCallback);
        IC_RequestHandle metadata = {};
        ASSERT_EQ(group->AddMetadataRequest(Channel(1), metadata), QString());
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(QTest::qWaitFor([] { return groupCallbacks == 1; }, 5000));
        IC_DataDescriptor d{};
        ASSERT_EQ(group->GetMetadataReply(metadata, d), QString());
        ASSERT_EQ(d.numSegments, QByteArray(c.segments).toInt());
        ASSERT_TRUE(reads.Holds(1, d.numSegments));

        // The grid: columns of whole samples and rows of whole codes, their
        // edges half a sample and half a code away from every sample.
        const DriverSegment first = reads.Segment(1, 0);
        const double factor = d.attenuation * d.scaleFactor * d.scale2ndFactor;
        const double gain = d.gain * factor;
        const double offset = d.offset * factor + d.scaleOffset;
        const double baseTime = d.timeOffset + d.time2ndOffset + d.time3rdOffset + d.triggerDelay;
        double highest = -1e300;
        double lowest = 1e300;
        for (int32_t s = 0; s < d.numSegments; ++s) {
            const std::vector<uint8_t> samples = reads.Segment(1, s).samples;
            for (int32_t i = 0; i < d.numSamples; ++i) {
                highest = std::max(highest, RawSample(samples, d.bytesPerSample, i));
                lowest = std::min(lowest, RawSample(samples, d.bytesPerSample, i));
            }
        }
        ASSERT_GT(gain, 0.0);
        const double firstColumn = first.horPos + baseTime - 0.5 / d.sampFreq;
        const double columnStep = c.samplesPerColumn / d.sampFreq;
        const int32_t columns = (d.numSamples + 2) / c.samplesPerColumn + 1;
        const double firstRow = (highest + 0.5) * gain + offset;
        const double rowStep = -c.codesPerRow * gain;
        // The lowest code two rows above the last edge: its row is counted.
        const int32_t rows = static_cast<int32_t>((highest - lowest) / c.codesPerRow) + 2;

        // The cells the server's counting rule gives, worked out from the driver's codes.
        std::vector<uint8_t> expected(size_t(columns) * size_t(rows), 0);
        const double lastRow = firstRow + rowStep * rows;
        int64_t counted = 0;
        for (int32_t s = 0; s < d.numSegments; ++s) {
            const DriverSegment segment = reads.Segment(1, s);
            for (int32_t i = 0; i < d.numSamples; ++i) {
                const double value = RawSample(segment.samples, d.bytesPerSample, i) * gain + offset;
                if (!(value < firstRow && value > lastRow))
                    continue;
                const double time = i / d.sampFreq + segment.horPos + baseTime;
                const double column = std::trunc((time - firstColumn) / columnStep);
                const double row = std::trunc((value - firstRow) / rowStep);
                if (column < 0 || row < 0 || column * rows + row >= double(expected.size()))
                    continue;
                uint8_t& cell = expected[size_t(column * rows + row)];
                cell = cell == 255 ? 255 : uint8_t(cell + 1);
                ++counted;
            }
        }
        EXPECT_GT(counted, 0);

        IC_RequestHandle persistence = {};
        ASSERT_EQ(group->AddPersistenceMatrixRequest(Channel(1), firstColumn, columnStep, columns, firstRow,
                                                     rowStep, rows, persistence),
                  QString());
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(QTest::qWaitFor([] { return groupCallbacks == 2; }, 5000));
        int32_t code = 0;
        QString message;
        EXPECT_FALSE(group->GetReplyError(persistence, code, message)) << message.toStdString();
        int32_t words[4] = {-1, -1, -1, -1};
        std::vector<uint8_t> matrix(expected.size() + 16, 0xA5);
        ASSERT_EQ(
            group->GetPersistenceReply(persistence, words[0], words[1], words[2], words[3], matrix.data()),
            QString());
        EXPECT_EQ(words[0], 0);
        EXPECT_EQ(words[1], columns);
        EXPECT_EQ(words[2], 0);
        EXPECT_EQ(words[3], rows);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), matrix.begin()));
        EXPECT_EQ(std::vector<uint8_t>(matrix.end() - 16, matrix.end()), std::vector<uint8_t>(16, 0xA5))
            << "the reply wrote past the matrix";
        // The outputs alone, without a buffer.
        words[1] = -1;
        EXPECT_EQ(group->GetPersistenceReply(persistence, words[0], words[1], words[2], words[3], nullptr),
                  QString());
        EXPECT_EQ(words[1], columns);

        // A new layout may have replaced the channel's array.
        const std::shared_ptr<IS_Waveform> array =
            IS_MemoryManager::instance()->FindWaveform(QStringLiteral("CHS::%1::ch1").arg(serial));
        ASSERT_NE(array, nullptr);
        EXPECT_TRUE(array->IsPersistenceOn());
        Face().ReleaseWaveformGroup(group);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !array->IsPersistenceOn(); }, 5000))
            << "the server still counts a released trace's persistence";
    }
}

// The server counts a matrix from the moment it answers the request: a group
// released before its event loop handled that reply must still turn the
// counting off, or it goes on for every later acquisition with nobody to
// read it.
void IC_WaveformEndToEndTest::CountThenRelease(const std::function<void(IC_IWaveformGroup&)>& release)
{
    const std::shared_ptr<IS_Waveform> array =
        IS_MemoryManager::instance()->FindWaveform(QStringLiteral("CHS::%1::ch1").arg(serial));
    ASSERT_NE(array, nullptr);
    ASSERT_FALSE(array->IsPersistenceOn());
    // A request that meets the producer is refused and turns nothing on
    // (see LiveRequests.h): it is asked again.
    bool counting = false;
    for (int attempt = 0; attempt < 50 && !counting; ++attempt) {
        if (attempt > 0)
            QThread::msleep(10);
        IC_IWaveformGroup* group = Face().GetLiveWaveformGroup();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->AddIWaveform(Channel(1)), QString());
        IC_RequestHandle persistence = 0;
        ASSERT_EQ(group->AddPersistenceMatrixRequest(Channel(1), 0.0, 1e-9, 10, 1.0, -0.1, 10, persistence),
                  QString());
        ASSERT_EQ(group->SendAllRequests(), QString());
        counting = array->IsPersistenceOn();
        release(*group);
        EXPECT_FALSE(array->IsPersistenceOn()) << "the server still counts a released trace's persistence";
        array->StopPersistence();
    }
    EXPECT_TRUE(counting);
}

TEST_F(IC_WaveformEndToEndTest, AGroupReleasedBeforeItsPersistenceReplyWasHandledStopsTheCounting)
{
    CountThenRelease([](IC_IWaveformGroup& group) { Face().ReleaseWaveformGroup(&group); });
}

// A group's trace also goes when it is taken out of its group, and every
// trace goes when the library closes its waveform manager: both ways must
// stop a matrix the server counts before its reply was handled.
TEST_F(IC_WaveformEndToEndTest, ATraceRemovedOrClosedBeforeItsPersistenceReplyWasHandledStopsTheCounting)
{
    const std::pair<const char*, std::function<void(IC_IWaveformGroup&)>> ways[] = {
        {"removed from its group",
         [this](IC_IWaveformGroup& group) {
             ASSERT_EQ(group.RemoveIWaveform(Channel(1)), QString());
             Face().ReleaseWaveformGroup(&group);
         }},
        {"closed with the manager", [](IC_IWaveformGroup&) { IC_WaveformManager::Close(); }},
    };
    for (const auto& [way, release] : ways) {
        SCOPED_TRACE(way);
        CountThenRelease(release);
    }
}

// A group released while memory runs out, its trace's persistence counted:
// whichever allocation fails, no exception leaves the trace's end, which
// would end the program, and the server's counting stops all the same when
// the failure came after the server took the stop (the trace's own note of
// the reply).
TEST_F(IC_WaveformEndToEndTest, AGroupReleasedWhileMemoryRunsOutLetsNoExceptionOutOfItsTracesEnd)
{
    // The first release of a process makes the record of the handles a
    // closed manager leaves; every later one allocates as the next.
    CountThenRelease([](IC_IWaveformGroup& group) { Face().ReleaseWaveformGroup(&group); });
    bool reached = true;
    for (long number = 1; reached; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        CountThenRelease([&](IC_IWaveformGroup& group) {
            const failing_allocations::FailingAllocations failing(number, true);
            Face().ReleaseWaveformGroup(&group);
            reached = failing_allocations::failed;
        });
    }
}

// The in-process trace service answers every whole request once: the
// array's reply followed by the request, or a refused header with the
// request's identifier words when there is nothing to send.
TEST_F(IC_WaveformEndToEndTest, TheTraceServiceAnswersEveryRequestOnce)
{
    IS_CommunicationServer* service = IS_InstrumentServer::instance()->CommunicationServer();
    ASSERT_NE(service, nullptr);
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Metadata);
    request.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
    const QByteArray bytes = request.Bytes();
    for (bool asynchronous : {false, true}) {
        QByteArray reply;
        service->SendTraceRequest(reply, bytes, Channel(1), asynchronous);
        const MVP_TraceDataReply view(reinterpret_cast<const uint8_t*>(reply.constData()),
                                      size_t(reply.size()));
        ASSERT_TRUE(view.IsWellFormed());
        EXPECT_EQ(view.Size(), 532u);
        EXPECT_EQ(view.ReplyKind(), MVP_TraceDataReply::MetadataWithData);
        EXPECT_EQ(reply.mid(532), bytes);
    }
    QByteArray refused;
    service->SendTraceRequest(refused, bytes, QStringLiteral("CHS::%1::ch9").arg(serial), false);
    const MVP_TraceDataReply view(reinterpret_cast<const uint8_t*>(refused.constData()),
                                  size_t(refused.size()));
    ASSERT_TRUE(view.IsWellFormed());
    EXPECT_EQ(view.Size(), 52u);
    EXPECT_EQ(view.ReplyKind(), 0);
    EXPECT_EQ(view.RequestKind(), MVP_TraceDataRequest::Metadata);
    EXPECT_EQ(refused.mid(12, 32), bytes.mid(12, 32));
    EXPECT_EQ(refused.mid(52), bytes);
    QByteArray none = QByteArrayLiteral("kept");
    service->SendTraceRequest(none, bytes.left(40), Channel(1), false);
    EXPECT_TRUE(none.isEmpty());
}

// One acquisition followed through every stage on random settings: the
// samples, trigger positions, time stamps, scale and segment order that the
// driver's reads gave the server reach the live trace, its copy in memory,
// the HDF5 file saved from it (read back by the library and by h5py) and
// the text file unchanged, and the volts of every stage follow from the
// codes by the trace's own scale.
TEST_F(IC_WaveformEndToEndTest, WhatTheDriverReadReachesTheTraceItsCopiesAndItsFilesUnchanged)
{
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    instrument->Stop(0);
    ASSERT_TRUE(Rests(*instrument));
    DriverReads reads;
    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    if (python.isEmpty()) {
        EXPECT_FALSE(ToolsRequired()) << "MV_REQUIRE_TOOLS=1 and Python with h5py is missing";
    }
    std::mt19937 random(858);
    const auto pick = [&](std::initializer_list<const char*> texts) {
        return QString::fromLatin1(*(texts.begin() + random() % texts.size()));
    };
    for (int round = 0; round < 6; ++round) {
        QStringList names = {"samples", "segments", "samplingFreq", "trDelay"};
        QStringList values = {QString::number(20 + random() % 3000), QString::number(1 + random() % 8),
                              pick({"1e9", "5e8", "1e8", "1e7"}), pick({"0", "1e-7", "-1e-8"})};
        for (int channel = 1; channel <= 2; ++channel) {
            const QString prefix = QStringLiteral("<ch%1>").arg(channel);
            names << prefix + "chFullScale" << prefix + "chOffset" << prefix + "chScaleFactor"
                  << prefix + "chScaleOffset" << prefix + "chTimeOffset";
            values << pick({"0.05", "0.2", "1", "5"}) << pick({"0", "0.01", "-0.02"})
                   << pick({"1", "3", "0.25"}) << pick({"0", "1.5", "-2"}) << pick({"0", "1e-9", "-3e-8"});
        }
        ASSERT_EQ(instrument->SetAttrValues(0, names, values), QString());
        const QString settings = values.mid(0, 4).join(' ');
        reads.Clear();
        const int32_t before = kx823->AcquisitionCount();
        ASSERT_TRUE(instrument->Run(0, IS_Definitions::RunSingle).contains(QStringLiteral("Running")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kx823->AcquisitionCount() > before; }, 20000));
        for (int channel = 1; channel <= 2; ++channel) {
            SCOPED_TRACE(
                QStringLiteral("round %1 (%2) ch%3").arg(round).arg(settings).arg(channel).toStdString());
            IC_IWaveform* live = Face().GetWaveform(Channel(channel));
            ASSERT_NE(live, nullptr);
            IC_DataDescriptor d{};
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return live->Metadata(d).isEmpty() && d.lastMvNum == kx823->AcquisitionCount() &&
                           reads.Holds(channel, d.numSegments);
                },
                10000));
            EXPECT_EQ(d.numSegments, values[1].toInt());
            const DriverSegment first = reads.Segment(channel, 0);
            EXPECT_EQ(d.gain, first.gain);
            EXPECT_EQ(d.offset, -first.offset);
            EXPECT_NEAR(d.sampFreq * first.interval, 1.0, 1e-15);
            const auto expectSegments = [&](IC_IWaveform* handle, const char* stage) {
                IC_DataDescriptor e{};
                ASSERT_EQ(handle->Metadata(e), QString()) << stage;
                ExpectSameScales(e, d, stage);
                ASSERT_EQ(e.numSegments, d.numSegments) << stage;
                for (int32_t s = 0; s < e.numSegments; ++s) {
                    const DriverSegment driver = reads.Segment(channel, s);
                    const int32_t width = e.bytesPerSample;
                    ASSERT_EQ(int64_t{e.numSamples} * width, int64_t(driver.samples.size())) << stage;
                    std::vector<uint8_t> raw(driver.samples.size());
                    std::vector<double> volts(size_t(e.numSamples));
                    IC_SegmentDescriptor segment{};
                    IC_SegmentDescriptor inVolts{};
                    ASSERT_EQ(handle->GetDataRange(s, 0, e.numSamples - 1, true, raw.data(), segment),
                              QString());
                    ASSERT_EQ(handle->GetDataRange(s, 0, e.numSamples - 1, false, volts.data(), inVolts),
                              QString());
                    EXPECT_TRUE(raw == driver.samples) << stage << " segment " << s;
                    EXPECT_EQ(segment.segmentIndex, s) << stage;
                    EXPECT_EQ(segment.horPos, driver.horPos) << stage << " segment " << s;
                    EXPECT_EQ(segment.timeStampLo, driver.stampLo) << stage << " segment " << s;
                    EXPECT_EQ(segment.timeStampHi, driver.stampHi) << stage << " segment " << s;
                    EXPECT_EQ(inVolts.horPos, driver.horPos) << stage << " segment " << s;
                    EXPECT_EQ(WrongVolts(e, driver.samples, volts), 0) << stage << " volts of segment " << s;
                }
            };
            expectSegments(live, "live trace");
            const QString copy = Face().GetInstantWaveform(Channel(channel));
            IC_IWaveform* stored = Face().GetWaveform(copy);
            ASSERT_NE(stored, nullptr) << copy.toStdString();
            expectSegments(stored, "copy in memory");
            const QString hdf5 = PathOf(QStringLiteral("round%1_ch%2.h5").arg(round).arg(channel));
            const QString saved = Face().SaveInstantWaveform(copy, hdf5);
            ASSERT_TRUE(saved.startsWith(QStringLiteral("FILE::"))) << saved.toStdString();
            IC_IWaveform* loaded = Face().GetWaveform(Face().LoadInstantWaveform(hdf5, channel, false));
            ASSERT_NE(loaded, nullptr);
            expectSegments(loaded, "HDF5 file read back");
            Face().ReleaseWaveform(loaded);

            // The text file: a time stamp and a position per segment, then
            // one line of values per sample (six significant digits).
            const QString text = PathOf(QStringLiteral("round%1_ch%2.txt").arg(round).arg(channel));
            EXPECT_EQ(Face().SaveInstantWaveform(saved, text), QString());
            QFile file(text);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
            const auto fields = [&](const char* name) {
                for (const QString& line : lines)
                    if (line.startsWith(QStringLiteral("*\t%1\t").arg(QLatin1String(name))))
                        return line.split(QLatin1Char('\t')).mid(2);
                return QStringList();
            };
            const QStringList stamps = fields("Time stamp");
            const QStringList positions = fields("HorPos");
            ASSERT_EQ(stamps.size(), d.numSegments);
            ASSERT_EQ(positions.size(), d.numSegments);
            const qsizetype firstData =
                lines.indexOf(QStringLiteral("*\tHorPos\t") + positions.join('\t')) + 1;
            ASSERT_EQ(lines.size() - firstData, d.numSamples + 1);
            for (int32_t s = 0; s < d.numSegments; ++s) {
                const DriverSegment driver = reads.Segment(channel, s);
                const double stamp = double((uint64_t{driver.stampHi} << 32) | driver.stampLo) * 1e-12;
                EXPECT_NEAR(stamps[s].toDouble(), stamp, 1e-11 * stamp) << "text segment " << s;
                EXPECT_NEAR(positions[s].toDouble(), driver.horPos, 1e-5 * std::fabs(driver.horPos));
                int32_t wrong = 0;
                for (int32_t k = 0; k < d.numSamples; ++k) {
                    const double volts = VoltsOf(d, driver.samples, k);
                    const double written =
                        lines[firstData + k].split(QLatin1Char('\t')).value(1 + s).toDouble();
                    wrong += std::fabs(written - volts) > 5e-6 * std::fabs(volts) + 1e-300;
                }
                EXPECT_EQ(wrong, 0) << "text values of segment " << s;
            }

            // h5py reads the positions, stamps and codes the driver gave.
            if (!python.isEmpty()) {
                const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py
with h5py.File(sys.argv[1], "r") as f:
    group = f["Acquisition.1"]
    for s in range(int(f["Header/RunParameters"].attrs["segments"])):
        data = group["Segment.1.ch%s.%d" % (sys.argv[2], s)]
        print(int(data.attrs["segment"]), repr(float(data.attrs["t0"])), int(data.attrs["timestamp"]),
              " ".join(str(int(v)) for v in data[:, 0]))
)"),
                                                            {hdf5, QString::number(channel)});
                ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
                const QStringList read = result.output.trimmed().split(QLatin1Char('\n'));
                ASSERT_EQ(read.size(), d.numSegments) << result.output.left(200).toStdString();
                for (int32_t s = 0; s < d.numSegments; ++s) {
                    const DriverSegment driver = reads.Segment(channel, s);
                    const QStringList words = read[s].split(QLatin1Char(' '));
                    QStringList codes;
                    for (int32_t k = 0; k < d.numSamples; ++k)
                        codes << QString::number(RawSample(driver.samples, d.bytesPerSample, k));
                    EXPECT_EQ(words.value(0).toInt(), s) << "h5py";
                    EXPECT_EQ(words.value(1).toDouble(), driver.horPos) << "h5py segment " << s;
                    EXPECT_EQ(words.value(2).toULongLong(), (uint64_t{driver.stampHi} << 32) | driver.stampLo)
                        << "h5py segment " << s;
                    EXPECT_TRUE(words.mid(3) == codes) << "h5py codes of segment " << s;
                }
            }
            Face().ReleaseWaveform(stored);
            Face().ReleaseWaveform(live);
            EXPECT_EQ(Face().ReleaseInstantWaveform(saved), QString());
        }
        instrument->Stop(0);
        ASSERT_TRUE(Rests(*instrument));
    }
}

// A simulated model of a family and its number of joined modules.
struct IC_WaveformFamily
{
    const char* model;
    int32_t modules;
};

void PrintTo(const IC_WaveformFamily& family, std::ostream* out)
{
    *out << family.model << " x" << family.modules;
}

// The client library over the in-process server with one simulated
// instrument of the family given (the bit files its FPGAs take are in the
// driver's folder), acquiring without the simulated hardware's waits, and
// the server's auto-store entered.
class IC_WaveformFamilyEndToEndTest : public ServerFixture,
                                      public testing::WithParamInterface<IC_WaveformFamily>
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        IC_Library::Register();
        InstallQuickFactories();
        IS_StorageStateMachine::RegisterWithServer();
        // A simulated FPGA takes a stream that starts with four 0xFF bytes.
        QByteArray stream(1000, '\x5A');
        stream.replace(0, 4, QByteArray(4, '\xFF'));
        QStringList bitFiles;
        for (const char* suffix : {"", "_Averager", "_SSR", "_AdvTDC"})
            bitFiles << QStringLiteral("HQ896_HQ810_HQ836_HQ860%1.bit").arg(QLatin1String(suffix));
        for (const char* family : {"FRT3066_FRT1066_FRT9566", "QNT8677"})
            for (const char* fpga : {"1", "2"})
                bitFiles << QStringLiteral("%1FPGA%2.bit").arg(QLatin1String(family), QLatin1String(fpga));
        for (const QString& name : bitFiles) {
            QFile bits(PathOf(QStringLiteral("driver/firmware/") + name));
            ASSERT_TRUE(bits.open(QIODevice::WriteOnly));
            bits.write(stream);
        }
        const QString file = HomePath() + QStringLiteral("/MvServer/IS_simulation.MvConfig");
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile simulation(file);
        ASSERT_TRUE(simulation.open(QIODevice::WriteOnly));
        simulation.write(QStringLiteral("[IS_Simulation=[n=1][instr1=[model=\"%1\"][nbModules=%2]]]")
                             .arg(QLatin1String(GetParam().model))
                             .arg(GetParam().modules)
                             .toLatin1());
        simulation.close();
        home = HomePath().toLatin1();
        ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), 0);
        ASSERT_EQ(MvIC_Initialize(home.constData()), 0);
        ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=1]]"), 0);
        IC_ServerIdentity identity(nullptr);
        ASSERT_EQ(MvIC_ServerID(0, &identity), 0);
        proxy = std::make_unique<IC_IServer>(identity);
        ASSERT_EQ(proxy->Connect(), QString());
        instrument = std::make_unique<IC_IInstrument>(proxy.get());
        digitizer = IS_InstrumentServer::instance()->InstrumentAt(0);
        ASSERT_NE(digitizer, nullptr);
        serial = digitizer->Identity().SerialNumber();
    }
    void TearDown() override
    {
        if (IS_StorageStateMachine::instance()->StateValue() != IS_StorageStateMachine::Idle)
            IS_StorageStateMachine::instance()->Deactivate();
        IS_StorageStateMachine::instance()->WaitForIdle(10000);
        if (instrument)
            instrument->Stop(0);
        IC_IWaveformManager::Close();
        instrument.reset();
        proxy.reset();
        MvIC_Exit();
        ServerFixture::TearDown();
    }

    QString Channel(int channel) const { return QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel); }
    static IC_IWaveformManager& Face() { return *IC_IWaveformManager::TheWaveformMgr(); }

    QByteArray home;
    std::unique_ptr<IC_IServer> proxy;
    std::unique_ptr<IC_IInstrument> instrument;
    IS_InstrumentBase* digitizer = nullptr;
    int32_t serial = 0;
};

// On random settings (record length, segments, sampling, delay, full
// scales, offsets, scale factors, channels in use), the segments that the
// driver's reads gave the server reach the live trace, its copy in memory,
// the HDF5 file saved from it and read back by the library, and the file
// of the auto-store read back by the library and by h5py, each segment
// under its own channel and index with its samples, position and stamp,
// the scale the driver gave and the volts that follow from them; channels
// out of use are not stored.
TEST_P(IC_WaveformFamilyEndToEndTest, EveryStageCarriesWhatTheDriverReadOnRandomSettings)
{
    StampedReads reads;
    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    if (python.isEmpty()) {
        EXPECT_FALSE(ToolsRequired()) << "MV_REQUIRE_TOOLS=1 and Python with h5py is missing";
    }
    const int32_t channels = digitizer->Identity().NbrChannels();
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(GetParam().model)) +
                        static_cast<unsigned>(GetParam().modules));
    const auto pick = [&](std::initializer_list<const char*> texts) {
        return QString::fromLatin1(*(texts.begin() + random() % texts.size()));
    };
    for (int round = 0; round < 3; ++round) {
        const QString destination = PathOf(QStringLiteral("store%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(destination));
        QStringList names = {"samples",       "segments",  "samplingFreq", "trDelay",
                             "rnDestination", "rnExpName", "rnStoreFormat"};
        QStringList values = {QString::number(20 + random() % 3000),
                              QString::number(1 + random() % 8),
                              pick({"2e9", "1e9", "5e8", "1e8", "1e7"}),
                              pick({"0", "1e-7", "-1e-8"}),
                              destination,
                              QStringLiteral("exp"),
                              QStringLiteral("1 Acquisition/File")};
        for (int channel = 1; channel <= channels; ++channel) {
            const QString prefix = QStringLiteral("<ch%1>").arg(channel);
            names << prefix + "chFullScale" << prefix + "chOffset" << prefix + "chScaleFactor"
                  << prefix + "chScaleOffset" << prefix + "chTimeOffset" << prefix + "channelUse";
            values << pick({"0.05", "0.2", "0.5", "1", "5"}) << pick({"0", "0.01", "-0.02"})
                   << pick({"1", "3", "0.25"}) << pick({"0", "1.5", "-2"}) << pick({"0", "1e-9", "-3e-8"})
                   << (channel == 1 + round % channels || random() % 2 == 0 ? "on" : "off");
        }
        ASSERT_EQ(instrument->SetAttrValues(0, names, values), QString());
        const QString settings = values.mid(0, 4).join(' ');
        ASSERT_TRUE(proxy->AutoStoreSetParameters(1, IS_Definitions::StoreOnTheFly).contains("changed"));
        ASSERT_TRUE(proxy->AutoStoreActivate({QStringLiteral("0")}).contains("Running Autostore"));
        ASSERT_TRUE(instrument->Run(0, IS_Definitions::RunNormal).contains(QStringLiteral("Running")));
        QString stored;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList runs = QDir(destination).entryList({"exp_*"}, QDir::Dirs);
                const QDir run(QDir(destination).filePath(runs.value(0)));
                const QStringList files =
                    runs.isEmpty() ? QStringList() : run.entryList({"*.h5"}, QDir::Files);
                if (files.isEmpty() || !proxy->AutoStoreState().contains(QStringLiteral("Idle")))
                    return false;
                stored = run.filePath(files.first());
                return true;
            },
            20000))
            << proxy->AutoStoreState().toStdString();
        instrument->Stop(0);
        ASSERT_TRUE(Rests(*instrument));
        proxy->AutoStoreDesactivate({QStringLiteral("0")});
        const int32_t segments = digitizer->AttributeLong(Z_String("segments"), 0);

        // The auto-store's file: per channel stored its header's scale, per
        // segment its channel, index, position, stamp and codes.
        QMap<QString, QStringList> file;
        if (!python.isEmpty()) {
            const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py
with h5py.File(sys.argv[1], "r") as f:
    print("header", int(f["Header"].attrs["nChannels"]), int(f["Header/RunParameters"].attrs["segments"]))
    for name, group in f["Header/Instrument"].items():
        print(name, int(group.attrs["channelId"]), repr(float(group.attrs["gain"])),
              repr(float(group.attrs["offset"])))
    for name, data in f["Acquisition.1"].items():
        print(name, int(data.attrs["channel"]), int(data.attrs["segment"]), repr(float(data.attrs["t0"])),
              int(data.attrs["timestamp"]), " ".join(str(int(v)) for v in data[:, 0]))
)"),
                                                        {stored});
            ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
            for (const QString& line : result.output.trimmed().split(QLatin1Char('\n'))) {
                const QStringList words = line.split(QLatin1Char(' '));
                file[words.first()] = words.mid(1);
            }
        }
        int32_t used = 0;
        for (int channel = 1; channel <= channels; ++channel) {
            SCOPED_TRACE(
                QStringLiteral("round %1 (%2) ch%3").arg(round).arg(settings).arg(channel).toStdString());
            const QString group = QStringLiteral("Channel.ch%1").arg(channel);
            if (!digitizer->IsChannelValid(channel)) {
                EXPECT_FALSE(file.contains(group));
                continue;
            }
            ++used;
            IC_IWaveform* live = Face().GetWaveform(Channel(channel));
            ASSERT_NE(live, nullptr);
            IC_DataDescriptor d{};
            // A stop can end the run after an acquisition was counted and
            // before it was read: the trace keeps the last one read.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return live->Metadata(d).isEmpty() && d.lastMvNum > 0; }, 10000))
                << live->Metadata(d).toStdString();
            ASSERT_EQ(d.numSegments, segments);
            const auto expectStage = [&](IC_IWaveform* handle, const char* stage) {
                IC_DataDescriptor e{};
                ASSERT_EQ(handle->Metadata(e), QString()) << stage;
                ExpectSameScales(e, d, stage);
                EXPECT_EQ(e.bytesPerSample, d.bytesPerSample) << stage;
                EXPECT_STREQ(e.channelName, d.channelName) << stage;
                EXPECT_STREQ(e.model, d.model) << stage;
                ASSERT_EQ(e.numSegments, segments) << stage;
                for (int32_t s = 0; s < segments; ++s) {
                    std::vector<uint8_t> raw(size_t(e.numSamples) * size_t(e.bytesPerSample));
                    std::vector<double> volts(size_t(e.numSamples));
                    IC_SegmentDescriptor segment{};
                    IC_SegmentDescriptor inVolts{};
                    ASSERT_EQ(handle->GetDataRange(s, 0, e.numSamples - 1, true, raw.data(), segment),
                              QString());
                    ASSERT_EQ(handle->GetDataRange(s, 0, e.numSamples - 1, false, volts.data(), inVolts),
                              QString());
                    const auto read = reads.Find((uint64_t{segment.timeStampHi} << 32) | segment.timeStampLo);
                    ASSERT_TRUE(read.has_value()) << stage << " segment " << s << " has a stamp of no read";
                    EXPECT_EQ(read->channel, channel) << stage << " segment " << s;
                    EXPECT_EQ(read->segment, s) << stage << " segment " << s;
                    EXPECT_TRUE(raw == read->kept.samples) << stage << " segment " << s;
                    EXPECT_EQ(segment.segmentIndex, s) << stage;
                    EXPECT_EQ(segment.horPos, read->kept.horPos) << stage << " segment " << s;
                    EXPECT_EQ(inVolts.horPos, read->kept.horPos) << stage << " segment " << s;
                    EXPECT_EQ(e.gain, read->kept.gain) << stage << " segment " << s;
                    EXPECT_EQ(e.offset, -read->kept.offset) << stage << " segment " << s;
                    EXPECT_NEAR(e.sampFreq * read->kept.interval, 1.0, 1e-15) << stage << " segment " << s;
                    EXPECT_EQ(WrongVolts(e, read->kept.samples, volts), 0)
                        << stage << " volts of segment " << s;
                }
            };
            expectStage(live, "live trace");
            const QString copy = Face().GetInstantWaveform(Channel(channel));
            IC_IWaveform* inMemory = Face().GetWaveform(copy);
            ASSERT_NE(inMemory, nullptr) << copy.toStdString();
            expectStage(inMemory, "copy in memory");
            const QString hdf5 = PathOf(QStringLiteral("round%1_ch%2.h5").arg(round).arg(channel));
            const QString saved = Face().SaveInstantWaveform(copy, hdf5);
            ASSERT_TRUE(saved.startsWith(QStringLiteral("FILE::"))) << saved.toStdString();
            IC_IWaveform* loaded = Face().GetWaveform(Face().LoadInstantWaveform(hdf5, channel, false));
            ASSERT_NE(loaded, nullptr);
            expectStage(loaded, "HDF5 file read back");
            Face().ReleaseWaveform(loaded);
            const QString fromStore = Face().LoadInstantWaveform(stored, channel, false);
            IC_IWaveform* autoStored = Face().GetWaveform(fromStore);
            ASSERT_NE(autoStored, nullptr) << fromStore.toStdString();
            expectStage(autoStored, "auto-store file read back");
            Face().ReleaseWaveform(autoStored);
            EXPECT_EQ(Face().ReleaseInstantWaveform(fromStore), QString());
            Face().ReleaseWaveform(inMemory);
            Face().ReleaseWaveform(live);
            EXPECT_EQ(Face().ReleaseInstantWaveform(saved), QString());

            if (python.isEmpty())
                continue;
            ASSERT_EQ(file.value(group).value(0).toInt(), channel) << "auto-store channel header";
            for (int32_t s = 0; s < segments; ++s) {
                const QStringList words = file.value(QStringLiteral("Segment.1.ch%1.%2").arg(channel).arg(s));
                ASSERT_GE(words.size(), 4) << "auto-store segment " << s;
                EXPECT_EQ(words[0].toInt(), channel);
                EXPECT_EQ(words[1].toInt(), s);
                const auto read = reads.Find(words[3].toULongLong());
                ASSERT_TRUE(read.has_value()) << "auto-store segment " << s << " has a stamp of no read";
                EXPECT_EQ(read->channel, channel) << "auto-store segment " << s;
                EXPECT_EQ(read->segment, s) << "auto-store segment " << s;
                EXPECT_EQ(words[2].toDouble(), read->kept.horPos) << "auto-store segment " << s;
                QStringList codes;
                for (int32_t k = 0; k < int32_t(read->kept.samples.size()) / d.bytesPerSample; ++k)
                    codes << QString::number(RawSample(read->kept.samples, d.bytesPerSample, k));
                EXPECT_TRUE(words.mid(4) == codes) << "auto-store codes of segment " << s;
                EXPECT_EQ(file.value(group).value(1).toDouble(), read->kept.gain) << "auto-store gain";
                EXPECT_EQ(file.value(group).value(2).toDouble(), -read->kept.offset) << "auto-store offset";
            }
        }
        if (!python.isEmpty()) {
            EXPECT_EQ(file.value(QStringLiteral("header")),
                      (QStringList{QString::number(used), QString::number(segments)}))
                << "round " << round;
        }
        IS_StorageStateMachine::instance()->WaitForIdle(10000);
    }
}

// The Brisa digitizers stay out: the server stops their runs at the warning
// of a simulated module that never has a fresh calibration.
INSTANTIATE_TEST_SUITE_P(Families, IC_WaveformFamilyEndToEndTest,
                         testing::Values(IC_WaveformFamily{"KV3966", 1}, IC_WaveformFamily{"R3623E668", 1},
                                         IC_WaveformFamily{"FRT3066", 1}, IC_WaveformFamily{"FRT1066", 1},
                                         IC_WaveformFamily{"FRT9566", 1}, IC_WaveformFamily{"QNT8677", 1},
                                         IC_WaveformFamily{"HQ896", 1}, IC_WaveformFamily{"KX996", 1},
                                         IC_WaveformFamily{"KX858", 2}, IC_WaveformFamily{"KX823", 3}));

#include "ExternalTool.h"
#include "IC_DataDescriptor.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_IWaveform.h"
#include "IC_IWaveformGroup.h"
#include "IC_IWaveformManager.h"
#include "IC_Library.h"
#include "IC_SegmentDescriptor.h"
#include "IC_ServerIdentity.h"
#include "IC_Waveform.h"
#include "IS_CommunicationServer.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "MissingTool.h"
#include "MvISl5.h"
#include "QuickFactory.h"
#include "ServerFixture.h"
#include "WaveformTestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace {
int groupCallbacks = 0;
void CountGroupCallback()
{
    ++groupCallbacks;
}

// A live request that meets the producer overwriting the newest block finds
// no block to read and is refused; a live client asks again.
QString AskedAgainWhileRefused(const std::function<QString()>& request)
{
    const QString refused =
        QStringLiteral("[error=[status=-2146807781][msg=\"Unable to treat the request.\"]]");
    QString reply = request();
    for (int attempt = 1; attempt < 50 && reply == refused; ++attempt) {
        QThread::msleep(10);
        reply = request();
    }
    return reply;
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
        const QString file = HomePath() + QStringLiteral("/MvServer/IS_simulation.MvConfig");
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile simulation(file);
        ASSERT_TRUE(simulation.open(QIODevice::WriteOnly));
        simulation.write("[IS_Simulation=[n=1][instr1=\"KX823\"]]");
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
    static IC_IWaveformManager& Face() { return *IC_IWaveformManager::TheWaveformMgr(); }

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
    instrument->Stop(0);
    int32_t acquisitions = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int32_t before = kx823->AcquisitionCount();
            QTest::qWait(200);
            acquisitions = kx823->AcquisitionCount();
            return acquisitions == before;
        },
        10000));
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
        for (int round = 0; round < 100; ++round) {
            const bool raw = random() % 2 == 1;
            const size_t width = raw ? size_t(descriptor.bytesPerSample) : sizeof(double);
            int32_t first = int32_t(random() % uint32_t(samples));
            int32_t last = int32_t(random() % uint32_t(samples));
            if (first > last)
                std::swap(first, last);
            std::vector<uint8_t> fromLive(size_t(last - first + 1) * width);
            std::vector<uint8_t> fromCopy(fromLive.size());
            IC_SegmentDescriptor segment{};
            ASSERT_EQ(live->GetDataRange(0, first, last, raw, fromLive.data(), segment), QString());
            ASSERT_EQ(stored->GetDataRange(0, first, last, raw, fromCopy.data(), segment), QString());
            EXPECT_EQ(fromLive, fromCopy)
                << "samples " << first << " to " << last << (raw ? " raw" : " volts");

            std::vector<int32_t> boundaries(2 + random() % 5);
            for (int32_t& boundary : boundaries)
                boundary = int32_t(random() % uint32_t(samples));
            std::sort(boundaries.begin(), boundaries.end());
            const auto count = int32_t(boundaries.size());
            std::vector<uint8_t> pairsLive(size_t(2 * (count - 1)) * width);
            std::vector<uint8_t> pairsCopy(pairsLive.size());
            ASSERT_EQ(live->GetEnvelope(0, boundaries.data(), count, raw, pairsLive.data(), segment),
                      QString());
            ASSERT_EQ(stored->GetEnvelope(0, boundaries.data(), count, raw, pairsCopy.data(), segment),
                      QString());
            EXPECT_EQ(pairsLive, pairsCopy)
                << count << " boundaries from " << boundaries.front() << (raw ? " raw" : " volts");
        }
        Face().ReleaseWaveform(stored);
        Face().ReleaseWaveform(live);
    }
    EXPECT_EQ(kx823->AcquisitionCount(), acquisitions);
}

TEST_F(IC_WaveformEndToEndTest, AnInstantWaveformIsSavedAsHdf5AndText)
{
    const QString stored = Face().GetInstantWaveform(Channel(1));
    ASSERT_TRUE(stored.startsWith(QStringLiteral("MEM::%1::ch1::").arg(serial))) << stored.toStdString();
    EXPECT_EQ(Face().GetInstantWaveform(Channel(1)).left(stored.size() - 2), stored.left(stored.size() - 2));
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

    IC_RequestHandle ranges[2] = {};
    ASSERT_EQ(group->AddDataRangeRequest(Channel(1), 0, 0, 49, ranges[0], false), QString());
    ASSERT_EQ(group->AddDataRangeRequest(Channel(2), 0, 0, 49, ranges[1], true), QString());
    ASSERT_EQ(group->SendAllRequests(), QString());
    ASSERT_TRUE(QTest::qWaitFor([] { return groupCallbacks == 2; }, 5000));
    QTest::qWait(10);
    EXPECT_EQ(groupCallbacks, 2);
    std::vector<double> volts(50);
    std::vector<int16_t> raw(50);
    IC_SegmentDescriptor segment{};
    int32_t code = 0;
    QString message;
    for (int k = 0; k < 2; ++k)
        EXPECT_FALSE(group->GetReplyError(ranges[k], code, message)) << message.toStdString();
    EXPECT_EQ(group->GetDataRangeReply(ranges[0], volts.data(), segment), QString());
    EXPECT_EQ(group->GetDataRangeReply(ranges[1], raw.data(), segment), QString());
    Face().ReleaseWaveformGroup(group);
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

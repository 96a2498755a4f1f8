#include "ExternalTool.h"
#include "IC_DataDescriptor.h"
#include "IC_IWaveform.h"
#include "IC_IWaveformGroup.h"
#include "IC_IWaveformManager.h"
#include "IC_SegmentDescriptor.h"
#include "IC_Waveform.h"
#include "IS_Definitions.h"
#include "LiveRequests.h"
#include "MissingTool.h"
#include "MvISl5.h"
#include "SC_Identity.h"
#include "SharedLibraryFixture.h"
#include "TestFolder.h"
#include "Z_Property.h"

#include <QFile>
#include <QStringList>

#include <cstring>
#include <vector>

namespace {

constexpr int AcquireMs = 60000;
int batches = 0;

void CountBatch()
{
    ++batches;
}

// Prints the samples of segment 0 of a channel of acquisition 1.
const char* const ReadSamples = R"py(
import sys, h5py
with h5py.File(sys.argv[1], "r") as f:
    print(" ".join(str(int(v)) for v in f["Acquisition.1"]["Segment.1.ch%s.0" % sys.argv[2]][:, 0]))
)py";

} // namespace

// The waveform handles of libMvISl5.so on the server's simulated KX823
// acquiring live (its live machine runs in a QThread of the server, which
// fills the arrays the handles read): its channels read, copied, saved,
// loaded back and grouped.
class IC_WaveformSharedTest : public SharedLibraryFixture
{
protected:
    void SetUp() override
    {
        SharedLibraryFixture::SetUp();
        const auto identity = Z_Property::FromText(Instrument().Identity(0).toLatin1().constData());
        ASSERT_NE(identity, nullptr);
        serial = SC_Identity(*identity).SerialNumber();
        // A run that a settings change restarted after the last test's stop
        // only takes the mode: either way the machine runs in normal mode.
        const QString run = Instrument().Run(0, IS_Definitions::RunNormal);
        ASSERT_TRUE(run.contains(QStringLiteral("Running")) ||
                    run.contains(QStringLiteral("Run mode changed to (Normal Mode)")))
            << run.toStdString();
        IC_IWaveform* probe = Face().GetWaveform(Channel(1));
        ASSERT_NE(probe, nullptr);
        IC_DataDescriptor descriptor{};
        bool acquired = WaitFor([&] { return probe->Metadata(descriptor).isEmpty(); }, AcquireMs);
        // The first answer can be the block the last run left, read before
        // this run made its pool afresh (and a handle keeps metadata it once
        // had): another acquisition number is this run's own.
        const int32_t previous = descriptor.lastMvNum;
        acquired =
            acquired &&
            WaitFor([&] { return probe->Metadata(descriptor).isEmpty() && descriptor.lastMvNum != previous; },
                    AcquireMs);
        Face().ReleaseWaveform(probe);
        ASSERT_TRUE(acquired);
    }
    void TearDown() override
    {
        // The stop ends the run in the machine's own time: the next test
        // starts on an idle machine, whose run begins afresh, not on one
        // still stopping, which would only take the new mode and then stop.
        Instrument().Stop(0);
        EXPECT_TRUE(WaitFor(
            [this] { return Instrument().State(0).contains(QStringLiteral("[CurrentState=\"idle\"]")); },
            AcquireMs));
        IC_IWaveformManager::Close();
        SharedLibraryFixture::TearDown();
    }

    QString Channel(int channel) const { return QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel); }
    static IC_IWaveformManager& Face() { return *IC_IWaveformManager::TheWaveformMgr(); }

    int32_t serial = 0;
};

TEST_F(IC_WaveformSharedTest, ALiveChannelsMetadataRangesAndEnvelopes)
{
    IC_IWaveform* handle = Face().GetWaveform(Channel(1));
    ASSERT_NE(handle, nullptr);
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(AskedAgainWhileRefused([&] { return handle->Metadata(descriptor); }), QString());
    QStringList values;
    ASSERT_EQ(
        Instrument().GetAttrValues(0, {QStringLiteral("samplingFreq"), QStringLiteral("samples")}, values),
        QString());
    ASSERT_EQ(values.size(), 2);
    EXPECT_DOUBLE_EQ(descriptor.sampFreq, values[0].toDouble()) << values[0].toStdString();
    EXPECT_EQ(descriptor.numSamples, values[1].toInt()) << values[1].toStdString();
    EXPECT_STREQ(descriptor.channelName, "ch1");
    EXPECT_GT(descriptor.lastMvNum, 0);

    const int32_t count = std::min(descriptor.numSamples, 200);
    const size_t width = size_t(descriptor.bytesPerSample);
    std::vector<uint8_t> raw(size_t(count) * width);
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
    int32_t boundaries[] = {0, count / 2, count - 1};
    std::vector<double> pairs(4);
    std::vector<uint8_t> rawPairs(4 * width);
    ASSERT_EQ(AskedAgainWhileRefused(
                  [&] { return handle->GetEnvelope(0, boundaries, 3, false, pairs.data(), segment); }),
              QString());
    ASSERT_EQ(AskedAgainWhileRefused(
                  [&] { return handle->GetEnvelope(0, boundaries, 3, true, rawPairs.data(), segment); }),
              QString());
    EXPECT_LE(pairs[0], pairs[1]);
    EXPECT_LE(pairs[2], pairs[3]);
    EXPECT_EQ(handle->GetDataRange(0, 10, 9, true, raw.data(), segment),
              QStringLiteral("[error=[status=-2146807787][msg=\"Bad sample range\"]]"));
    Face().ReleaseWaveform(handle);
}

TEST_F(IC_WaveformSharedTest, AnInstantWaveformIsSavedAsHdf5AndTextAndAFileLoadsBack)
{
    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    TestFolder folder;
    const QString stored = CopiedWhileLive(Channel(1));
    ASSERT_TRUE(stored.startsWith(QStringLiteral("MEM::%1::ch1::").arg(serial))) << stored.toStdString();
    IC_IWaveform* handle = Face().GetWaveform(stored);
    ASSERT_NE(handle, nullptr);
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(handle->Metadata(descriptor), QString());
    ASSERT_EQ(descriptor.bytesPerSample, 1);
    std::vector<int8_t> raw(static_cast<size_t>(descriptor.numSamples));
    IC_SegmentDescriptor segment{};
    ASSERT_EQ(handle->GetDataRange(0, 0, descriptor.numSamples - 1, true, raw.data(), segment), QString());

    EXPECT_EQ(Face().SaveInstantWaveform(stored, folder.PathOf(QStringLiteral("trace.txt"))), QString());
    EXPECT_EQ(handle->ID(), stored);
    EXPECT_EQ(Face().SaveInstantWaveform(stored, folder.PathOf(QStringLiteral("trace.dat"))),
              QStringLiteral("[error=[status=-2146807786][msg=\"Format not supported\"]]"));
    const QString path = folder.PathOf(QStringLiteral("trace.h5"));
    const QString saved = Face().SaveInstantWaveform(stored, path);
    EXPECT_EQ(saved, QStringLiteral("FILE::%1::%2::ch1::1").arg(path).arg(serial));
    EXPECT_EQ(handle->ID(), saved);
    EXPECT_EQ(Face().ReleaseInstantWaveform(saved),
              QStringLiteral("[error=[status=-2146807798][msg=\"Waveform still in use\"]]"));
    Face().ReleaseWaveform(handle);
    EXPECT_EQ(Face().ReleaseInstantWaveform(saved), QString());
    if (python.isEmpty())
        MV_SKIP_FOR_MISSING_TOOL() << "Python with h5py is not installed";
    const auto read =
        ExternalTool::RunPython(python, QString::fromLatin1(ReadSamples), {path, QStringLiteral("1")});
    ASSERT_EQ(read.exitCode, 0) << read.output.toStdString();
    QStringList expected;
    for (int8_t sample : raw)
        expected.append(QString::number(sample));
    EXPECT_EQ(read.output.trimmed(), expected.join(QLatin1Char(' ')));

    // h5py adds a second channel to the saved file: the file loads as two
    // identifiers in channel order, whose ranges read back.
    const auto added = ExternalTool::RunPython(python, QStringLiteral(R"py(
import sys, h5py, numpy
with h5py.File(sys.argv[1], "a") as f:
    f["Header"].attrs["nChannels"] = numpy.int32(2)
    instrument = f["Header"]["Instrument"]
    second = instrument.create_group("Channel.ch2")
    for key, value in instrument["Channel.ch1"].attrs.items():
        second.attrs[key] = value
    second.attrs["channelId"] = numpy.int32(2)
    acquisition = f["Acquisition.1"]
    first = acquisition["Segment.1.ch1.0"]
    data = (numpy.arange(first.shape[0]) % 100).astype(first.dtype).reshape(first.shape)
    acquisition.create_dataset("Segment.1.ch2.0", data=data)
    for key, value in first.attrs.items():
        acquisition["Segment.1.ch2.0"].attrs[key] = value
)py"),
                                               {path});
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    const QStringList loaded = Face().LoadInstantWaveforms(path);
    ASSERT_EQ(loaded, QStringList({QStringLiteral("FILE::%1::%2::ch1").arg(path).arg(serial),
                                   QStringLiteral("FILE::%1::%2::ch2").arg(path).arg(serial)}));
    IC_IWaveform* second = Face().GetWaveform(loaded[1]);
    ASSERT_NE(second, nullptr);
    std::vector<int8_t> samples(4);
    ASSERT_EQ(second->GetDataRange(0, 98, 101, true, samples.data(), segment), QString());
    EXPECT_EQ(samples, std::vector<int8_t>({98, 99, 0, 1}));
    IC_IWaveform* first = Face().GetWaveform(loaded[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetDataRange(0, 0, 3, true, samples.data(), segment), QString());
    EXPECT_EQ(std::memcmp(samples.data(), raw.data(), 4), 0);
    EXPECT_EQ(Face().ReleaseInstantWaveform(loaded[1]),
              QStringLiteral("[error=[status=-2146807798][msg=\"Waveform still in use\"]]"));
    Face().ReleaseWaveform(second);
    Face().ReleaseWaveform(first);
    EXPECT_EQ(Face().ReleaseInstantWaveform(loaded[1]), QString());
}

TEST_F(IC_WaveformSharedTest, ALiveGroupOfTwoChannelsCompletesItsBatches)
{
    // The batches are what counts here: with the run stopped, the newest
    // blocks stay readable and no request meets the producer (see RefusedLiveRequest).
    Instrument().Stop(0);
    ASSERT_TRUE(
        WaitFor([this] { return Instrument().State(0).contains(QStringLiteral("[CurrentState=\"idle\"]")); },
                AcquireMs));
    IC_IWaveformGroup* group = Face().GetLiveWaveformGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->AddIWaveform(Channel(1)), QString());
    ASSERT_EQ(group->AddIWaveform(Channel(2)), QString());
    batches = 0;
    group->RegisterCallbackForReply(CountBatch);
    IC_RequestHandle metadata[2] = {};
    ASSERT_EQ(group->AddMetadataRequest(Channel(1), metadata[0]), QString());
    ASSERT_EQ(group->AddMetadataRequest(Channel(2), metadata[1]), QString());
    ASSERT_EQ(group->SendAllRequests(), QString());
    EXPECT_EQ(batches, 0) << "replies come from the event loop";
    ASSERT_TRUE(WaitFor([] { return batches == 1; }, 5000));
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(group->GetMetadataReply(metadata[1], descriptor), QString());
    EXPECT_STREQ(descriptor.channelName, "ch2");

    IC_RequestHandle ranges[2] = {};
    ASSERT_EQ(group->AddDataRangeRequest(Channel(1), 0, 0, 49, ranges[0], false), QString());
    ASSERT_EQ(group->AddDataRangeRequest(Channel(2), 0, 0, 49, ranges[1], true), QString());
    ASSERT_EQ(group->SendAllRequests(), QString());
    ASSERT_TRUE(WaitFor([] { return batches == 2; }, 5000));
    WaitFor([] { return false; }, 20);
    EXPECT_EQ(batches, 2);
    std::vector<double> volts(50);
    std::vector<int8_t> raw(50);
    IC_SegmentDescriptor segment{};
    int32_t code = 0;
    QString message;
    EXPECT_FALSE(group->GetReplyError(ranges[0], code, message)) << message.toStdString();
    EXPECT_EQ(group->GetDataRangeReply(ranges[0], volts.data(), segment), QString());
    EXPECT_EQ(group->GetDataRangeReply(ranges[1], raw.data(), segment), QString());
    Face().ReleaseWaveformGroup(group);
}

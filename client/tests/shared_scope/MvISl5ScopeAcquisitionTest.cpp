#include "ExternalTool.h"
#include "IC_DataDescriptor.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_IWaveform.h"
#include "IC_IWaveformGroup.h"
#include "IC_IWaveformManager.h"
#include "IC_SegmentDescriptor.h"
#include "IC_ServerIdentity.h"
#include "IS_Definitions.h"
#include "IviSimulation.h"
#include "MissingTool.h"
#include "MvISl5.h"
#include "QtTestEnvironment.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A generic and a Tektronix scope of the IVI stand-in, two channels each.
constexpr const char* Store = R"([Scope__0101]
manufacturer = Generic Scopes
model = G102
supportedModels = G102
resource = TCPIP0::127.0.0.1::INSTR
simulate = 1
channels = CH1, CH2

[Tek__0303]
manufacturer = TEKTRONIX
model = DPO7102
supportedModels = DPO7102
resource = TCPIP0::127.0.0.1::INSTR
simulate = 1
channels = CH1, CH2
commands = scpi
)";

bool Eventually(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

QString Value(const QString& tree, const char* key)
{
    const std::unique_ptr<Z_Property> parsed = Z_Property::FromText(tree.toLatin1().constData());
    if (!parsed) {
        return QStringLiteral("not parsed");
    }
    const Z_String* text = parsed->StringChild(Z_String(key), -1);
    if (text != nullptr) {
        return QString::fromLatin1(text->Data());
    }
    const int32_t* number = parsed->FindInteger(key);
    return number != nullptr ? QString::number(*number) : QStringLiteral("not found");
}

// The codes of the volts by Python's decimal: floor(x × gain + 0.5),
// clamped; one line of codes.
QString DecimalCodes(const QString& python, const std::vector<double>& volts, double gain, int bits)
{
    QStringList numbers;
    for (const double v : volts) {
        numbers << QString::number(v, 'g', 17);
    }
    const auto result = ExternalTool::RunPython(
        python, QStringLiteral(R"(
import sys
from decimal import Decimal, ROUND_FLOOR
gain, bits = Decimal(sys.argv[1]), int(sys.argv[2])
low, high = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
codes = []
for x in sys.argv[3].split(","):
    code = int((Decimal(x) * gain + Decimal("0.5")).to_integral_value(rounding=ROUND_FLOOR))
    codes.append(str(min(max(code, low), high)))
print(" ".join(codes))
)"),
        {QString::number(gain, 'g', 17), QString::number(bits), numbers.join(QLatin1Char(','))});
    return result.exitCode == 0 ? result.output.trimmed() : QStringLiteral("python failed: ") + result.output;
}

class MvISl5ScopeAcquisitionTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString home = QtTestEnvironment::Folder() + QStringLiteral("/home");
        QDir().mkpath(home);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("TEMP", QtTestEnvironment::Folder().toLocal8Bit());
        // The in-process server lives to the process's end with the scope
        // sessions it opened: the stand-in is made once, or a second run of
        // the suite (--gtest_repeat) would pull those sessions from under it.
        [[maybe_unused]] static const bool madeOnce = [] {
            IviSimulation::Reset();
            IviSimulation::SetStoreText(Store);
            return true;
        }();
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                           QStringLiteral("Morvane"));
        settings.beginGroup(QStringLiteral("MvServer/MvISl"));
        settings.setValue(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Network/Ports/TCP"), 0);
        settings.setValue(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
        settings.setValue(QStringLiteral("IviScope/LogicalNames"),
                          QStringList{QStringLiteral("Scope__0101,2"), QStringLiteral("Tek__0303,2")});
        settings.sync();
    }
    void SetUp() override
    {
        home = (QtTestEnvironment::Folder() + QStringLiteral("/home")).toLocal8Bit();
        ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), MVIC_SUCCESS);
        ASSERT_EQ(MvIC_Initialize(home.constData()), MVIC_SUCCESS);
        ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=0]]"), MVIC_SUCCESS);
        IC_ServerIdentity identity;
        ASSERT_EQ(MvIC_ServerID(0, &identity), MVIC_SUCCESS);
        server = std::make_unique<IC_IServer>(identity);
        ASSERT_EQ(server->Connect(), QString());
        instrument = std::make_unique<IC_IInstrument>(server.get());
        int32_t count = 0;
        ASSERT_EQ(server->NbrInstruments(count, IS_Definitions::IviScopeClass), QString());
        ASSERT_EQ(count, 2);
    }
    void TearDown() override
    {
        IC_IWaveformManager::Close();
        instrument.reset();
        server.reset();
        EXPECT_EQ(MvIC_Exit(), MVIC_SUCCESS);
    }

    // The instrument id of a serial number.
    int32_t Id(int32_t serial)
    {
        for (int32_t id = 0; id < 2; ++id) {
            if (instrument->Identity(id).contains(QStringLiteral("[sn=%1]").arg(serial))) {
                return id;
            }
        }
        return -1;
    }
    bool Idle(int32_t id)
    {
        const QString state = instrument->State(id);
        return Value(state, "CurrentState") == QLatin1String("idle") &&
               Value(state, "runMode") == QLatin1String("Stop");
    }
    // One single acquisition of scope 101 in the data format of that many
    // bits, waited for to its end.
    void AcquireInDataFormat(int32_t id, int bits)
    {
        ASSERT_EQ(instrument->SetAttrValues(id, {QStringLiteral("dataFormat")}, {QString::number(bits)}),
                  QString());
        const int32_t acquisitions = IviSimulation::Acquisitions("Scope__0101");
        instrument->Run(id, IS_Definitions::RunMode(1));
        ASSERT_TRUE(Eventually(
            [&] { return IviSimulation::Acquisitions("Scope__0101") > acquisitions && Idle(id); }));
    }

    QByteArray home;
    std::unique_ptr<IC_IServer> server;
    std::unique_ptr<IC_IInstrument> instrument;
};

TEST_F(MvISl5ScopeAcquisitionTest, AScopeConfiguresBackAndItsLiveTracesAreTheConvertedVolts)
{
    const int32_t id = Id(101);
    ASSERT_GE(id, 0) << instrument->Identity(0).toStdString();
    const QString configuration = instrument->Configuration(id);
    const std::unique_ptr<Z_Property> tree = Z_Property::FromText(configuration.toLatin1().constData());
    ASSERT_NE(nullptr, tree) << configuration.toStdString();
    EXPECT_EQ(3, tree->ValueAsInteger(0, "trSources", -1));
    EXPECT_EQ(2, configuration.count(QStringLiteral("[channelConfig=")));
    EXPECT_EQ(3, configuration.count(QStringLiteral("[trSourceConfig=")));
    EXPECT_LT(configuration.indexOf(QStringLiteral("[trSource=\"ext1\"]")),
              configuration.indexOf(QStringLiteral("[trSource=\"ch2\"]")));
    const QString configured = instrument->Configure(id, configuration);
    EXPECT_TRUE(configured.startsWith(QStringLiteral("[info="))) << configured.toStdString();
    EXPECT_FALSE(configured.contains(QStringLiteral("failed"))) << configured.toStdString();

    // A power-of-two full scale: the gain scales the volts exactly.
    ASSERT_EQ(instrument->SetAttrValues(id,
                                        {QStringLiteral("<ch1>chFullScale"), QStringLiteral("<ch1>chOffset")},
                                        {QStringLiteral("2"), QStringLiteral("0")}),
              QString());
    const QString python = ExternalTool::Python({QStringLiteral("decimal")});
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        ASSERT_NO_FATAL_FAILURE(AcquireInDataFormat(id, bits));
        const std::vector<double> volts = IviSimulation::LastWaveform("Scope__0101", "CH1");
        ASSERT_FALSE(volts.empty());
        IC_IWaveform* handle =
            IC_IWaveformManager::TheWaveformMgr()->GetWaveform(QStringLiteral("CHS::101::ch1"));
        ASSERT_NE(handle, nullptr);
        IC_DataDescriptor descriptor{};
        ASSERT_EQ(handle->Metadata(descriptor), QString());
        ASSERT_EQ(descriptor.numSamples, static_cast<int32_t>(volts.size()));
        ASSERT_EQ(descriptor.bytesPerSample, bits / 8);
        const int32_t count = descriptor.numSamples;
        std::vector<double> read(static_cast<size_t>(count));
        std::vector<uint8_t> raw(static_cast<size_t>(count) * static_cast<size_t>(bits / 8));
        IC_SegmentDescriptor segment{};
        ASSERT_EQ(handle->GetDataRange(0, 0, count - 1, false, read.data(), segment), QString());
        ASSERT_EQ(handle->GetDataRange(0, 0, count - 1, true, raw.data(), segment), QString());
        IC_IWaveformManager::TheWaveformMgr()->ReleaseWaveform(handle);
        const double count1 = 2.0 / std::ldexp(1.0, bits);
        std::vector<int32_t> codes;
        for (int32_t k = 0; k < count; ++k) {
            EXPECT_NEAR(volts[static_cast<size_t>(k)], read[static_cast<size_t>(k)], count1) << k;
            if (bits == 8) {
                codes.push_back(static_cast<int8_t>(raw[static_cast<size_t>(k)]));
            } else {
                int16_t word = 0;
                std::memcpy(&word, raw.data() + 2 * static_cast<size_t>(k), sizeof word);
                codes.push_back(word);
            }
        }
        if (!python.isEmpty()) {
            QStringList written;
            for (const int32_t code : codes) {
                written << QString::number(code);
            }
            EXPECT_EQ(DecimalCodes(python, volts, std::ldexp(1.0, bits) / 2.0, bits),
                      written.join(QLatin1Char(' ')));
        } else {
            EXPECT_FALSE(ToolsRequired()) << "MV_REQUIRE_TOOLS=1 and Python is missing";
        }
    }
    instrument->Run(id, IS_Definitions::RunMode(2));
    const int32_t running = IviSimulation::Acquisitions("Scope__0101");
    ASSERT_TRUE(Eventually([&] { return IviSimulation::Acquisitions("Scope__0101") > running + 1; }));
    instrument->Stop(id);
    ASSERT_TRUE(Eventually([&] { return Idle(id); }));
}

// The width a handle's caller sized its raw buffer by is the one its last
// Metadata gave; a client (this one or another) may change the scope's data
// format before the next read, whose samples then come wider. The read is
// refused rather than written past the buffer.
TEST_F(MvISl5ScopeAcquisitionTest, ARawReadWiderThanTheLastMetadataIsRefused)
{
    const int32_t id = Id(101);
    ASSERT_GE(id, 0);
    ASSERT_NO_FATAL_FAILURE(AcquireInDataFormat(id, 8));
    IC_IWaveform* handle =
        IC_IWaveformManager::TheWaveformMgr()->GetWaveform(QStringLiteral("CHS::101::ch1"));
    ASSERT_NE(handle, nullptr);
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(handle->Metadata(descriptor), QString());
    ASSERT_EQ(descriptor.bytesPerSample, 1);
    const int32_t count = descriptor.numSamples;
    ASSERT_GT(count, 0);
    ASSERT_NO_FATAL_FAILURE(AcquireInDataFormat(id, 64));
    std::vector<uint8_t> raw(static_cast<size_t>(count), 0x5A);
    IC_SegmentDescriptor segment{};
    EXPECT_EQ(handle->GetDataRange(0, 0, count - 1, true, raw.data(), segment),
              QStringLiteral("[error=[status=-2146807787][msg=\"Waveform response structure error( bad count "
                             "field)\"]]"));
    EXPECT_EQ(raw, std::vector<uint8_t>(static_cast<size_t>(count), 0x5A));
    // Told the new width, the caller reads the wider samples.
    ASSERT_EQ(handle->Metadata(descriptor), QString());
    ASSERT_EQ(descriptor.bytesPerSample, 8);
    std::vector<double> wide(static_cast<size_t>(count));
    EXPECT_EQ(handle->GetDataRange(0, 0, count - 1, true, wide.data(), segment), QString());
    IC_IWaveformManager::TheWaveformMgr()->ReleaseWaveform(handle);
}

// The same in a group: its caller sized the buffers by the metadata of an
// earlier batch, read from its reply or as the member's current metadata,
// while each reply that arrives (the data reply itself among them) moves the
// member trace's metadata on to the new width. Both a data range and an
// envelope read of samples of another width are refused: wider ones would
// not fit, narrower ones would be read as wide.
TEST_F(MvISl5ScopeAcquisitionTest, AGroupsRawReadWiderThanItsMetadataReplyIsRefused)
{
    const int32_t id = Id(101);
    ASSERT_GE(id, 0);
    const QString trace = QStringLiteral("CHS::101::ch1");
    struct Case
    {
        bool fromReply;
        int32_t told;
        int32_t read;
    };
    for (const Case& c : {Case{false, 8, 64}, Case{true, 8, 64}, Case{true, 64, 8}}) {
        SCOPED_TRACE(c.fromReply ? "metadata reply" : "current metadata");
        SCOPED_TRACE(c.read);
        ASSERT_NO_FATAL_FAILURE(AcquireInDataFormat(id, c.told));
        IC_IWaveformGroup* group = IC_IWaveformManager::TheWaveformMgr()->GetLiveWaveformGroup();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->AddIWaveform(trace), QString());
        static int batches = 0;
        batches = 0;
        group->RegisterCallbackForReply([] { ++batches; });
        IC_RequestHandle metadata = 0;
        ASSERT_EQ(group->AddMetadataRequest(trace, metadata), QString());
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(Eventually([] { return batches == 1; }));
        IC_DataDescriptor descriptor{};
        ASSERT_EQ(c.fromReply ? group->GetMetadataReply(metadata, descriptor)
                              : group->CurrentMetadata(trace, descriptor),
                  QString());
        ASSERT_EQ(descriptor.bytesPerSample, c.told / 8);
        const int32_t count = descriptor.numSamples;
        ASSERT_GT(count, 1);
        ASSERT_NO_FATAL_FAILURE(AcquireInDataFormat(id, c.read));
        IC_RequestHandle range = 0;
        IC_RequestHandle envelope = 0;
        int32_t boundaries[] = {0, count - 1};
        ASSERT_EQ(group->AddDataRangeRequest(trace, 0, 0, count - 1, range, true), QString());
        ASSERT_EQ(group->AddEnvelopeRequest(trace, 0, boundaries, 2, envelope, true), QString());
        ASSERT_EQ(group->SendAllRequests(), QString());
        ASSERT_TRUE(Eventually([] { return batches == 2; }));
        const QString refused = QStringLiteral(
            "[error=[status=-2146807787][msg=\"Waveform response structure error( bad count field)\"]]");
        const auto bytes = static_cast<size_t>(count) * static_cast<size_t>(c.told / 8);
        std::vector<uint8_t> raw(bytes, 0x5A);
        IC_SegmentDescriptor segment{};
        EXPECT_EQ(group->GetDataRangeReply(range, raw.data(), segment), refused);
        EXPECT_EQ(raw, std::vector<uint8_t>(bytes, 0x5A));
        std::vector<uint8_t> pair(2 * static_cast<size_t>(c.told / 8), 0x5A);
        EXPECT_EQ(group->GetEnvelopeReply(envelope, pair.data(), segment), refused);
        EXPECT_EQ(pair, std::vector<uint8_t>(2 * static_cast<size_t>(c.told / 8), 0x5A));
        IC_IWaveformManager::TheWaveformMgr()->ReleaseWaveformGroup(group);
    }
}

TEST_F(MvISl5ScopeAcquisitionTest, ATektronixShotKeepsBothFilesReferencesAndItsOwnFiles)
{
    const int32_t id = Id(303);
    ASSERT_GE(id, 0);
    const QString destination = QtTestEnvironment::Folder() + QStringLiteral("/data");
    QDir().mkpath(destination);
    ASSERT_EQ(instrument->SetAttrValues(id, {QStringLiteral("rnDestination"), QStringLiteral("rnExpName")},
                                        {destination, QStringLiteral("Shot1")}),
              QString());
    const QDir run(destination + QStringLiteral("/Shot1"));
    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    for (const int32_t mode : {5, 4}) {
        SCOPED_TRACE(mode);
        for (const QString& file : run.entryList({QStringLiteral("*.h5")}, QDir::Files)) {
            QFile::remove(run.filePath(file));
        }
        instrument->Run(id, IS_Definitions::RunMode(mode));
        ASSERT_TRUE(
            Eventually([&] { return Idle(id) && !run.entryList({QStringLiteral("*.h5")}).isEmpty(); }));
        // A shot stays locked until Unlock; a read takes up what the scope holds.
        EXPECT_EQ(Value(instrument->State(id), "Locked"),
                  mode == 5 ? QStringLiteral("1") : QStringLiteral("0"));
        const QStringList files = run.entryList({QStringLiteral("*.h5")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        const QString file = run.filePath(files.first());
        const QString local = QDir(QtTestEnvironment::Folder()).filePath(files.first());
        ASSERT_TRUE(QFile::exists(local));
        if (!python.isEmpty()) {
            const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py, numpy
def sets(f):
    found = {}
    f.visititems(lambda name, item: found.__setitem__(name, item[()]) if isinstance(item, h5py.Dataset) else None)
    return found
with h5py.File(sys.argv[1], "r") as a, h5py.File(sys.argv[2], "r") as b:
    left, right = sets(a), sets(b)
    print("same" if left.keys() == right.keys() and all(numpy.array_equal(left[k], right[k]) for k in left) else "differ")
    ch1 = [k for k in sorted(left) if "ch1" in k and left[k].size > 1]
    print(" ".join(repr(float(v)) for v in numpy.ravel(left[ch1[0]])[:5]) if ch1 else "no ch1")
)"),
                                                        {file, local});
            ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
            const QStringList lines = result.output.trimmed().split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), 2) << result.output.toStdString();
            EXPECT_EQ(lines[0], QStringLiteral("same"));
            const std::vector<double> volts = IviSimulation::LastWaveform("Tek__0303", "CH1");
            ASSERT_GE(volts.size(), 5u);
            const QStringList got = lines[1].split(QLatin1Char(' '));
            ASSERT_EQ(got.size(), 5) << lines[1].toStdString();
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(got[k].toDouble(), volts[static_cast<size_t>(k)]) << k;
            }
        } else {
            EXPECT_FALSE(ToolsRequired()) << "MV_REQUIRE_TOOLS=1 and Python with h5py is missing";
        }
        QFile::remove(local);
        if (mode == 5) {
            EXPECT_EQ((std::vector<int32_t>{1, 2}), IviSimulation::References("Tek__0303"));
            const std::string base = QFileInfo(file).completeBaseName().toStdString();
            const std::vector<std::string> disk = IviSimulation::Files("Tek__0303");
            EXPECT_TRUE(std::any_of(disk.begin(), disk.end(), [&](const std::string& name) {
                return name.find(base + "_CH1.wfm") != std::string::npos;
            })) << base;
        }
        EXPECT_TRUE(instrument->Unlock(id).contains(QStringLiteral("Unlocking")));
        ASSERT_TRUE(Eventually([&] { return Value(instrument->State(id), "Locked") == QLatin1String("0"); }));
    }
}

} // namespace

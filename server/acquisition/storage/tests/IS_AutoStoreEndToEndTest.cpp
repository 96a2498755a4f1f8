#include "DataRangeRequest.h"
#include "ExternalTool.h"
#include "IS_CommunicationServer.h"
#include "IS_Definitions.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MissingTool.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "IS_RightsManager.h"
#include "IS_ServerHooks.h"
#include "IS_StateMachineBase.h"
#include "IS_StorageStateMachine.h"
#include "MvDriverDouble.h"
#include "PythonServerClient.h"
#include "QuickFactory.h"
#include "ServerFixture.h"
#include "ServerTestClient.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A client of Python's standard library: stores a run of three
// acquisitions of instrument 0 in the format given, then reads the files
// of the run's folder with h5py and prints, per file, its name and per
// acquisition the distinct codes of its segments.
const char* const AutoStoreScript = R"py(
import os, sys, time
import h5py, numpy
port, destination, store_format = int(sys.argv[1]), sys.argv[2], sys.argv[3]
connect(port)
def expect(reply, text):
    if text not in reply:
        raise SystemExit('%s not in %s' % (text, reply))
command('GetID')
command('SetAttributeValue', '0', 'rnDestination', destination)
command('SetAttributeValue', '0', 'rnExpName', 'exp')
command('SetAttributeValue', '0', 'rnStoreFormat', store_format)
expect(command('AutoStoreSetParameters', '3', '1'), 'AutoStorage parameters changed.')
expect(command('AutoStoreActivate', '0'), 'Running Autostore mode.')
command('Run', '0', '2')
deadline = time.monotonic() + 20
runs = []
while time.monotonic() < deadline:
    runs = [name for name in os.listdir(destination) if name.startswith('exp_')]
    if runs and 'Idle' in command('AutoStoreState'):
        break
    time.sleep(0.01)
else:
    raise SystemExit('the store did not end: ' + command('AutoStoreState'))
command('Stop', '0')
folder = os.path.join(destination, runs[0])
for name in sorted(os.listdir(folder)):
    with h5py.File(os.path.join(folder, name), 'r') as f:
        numbers = sorted(int(group.split('.')[1]) for group in f if group.startswith('Acquisition.'))
        codes = []
        for number in numbers:
            group = f['Acquisition.%d' % number]
            values = set()
            for dataset in group:
                if dataset.startswith('Segment.'):
                    values.update(numpy.unique(group[dataset][()]).tolist())
            codes.append('%d=%s' % (number, ','.join(str(v) for v in sorted(values))))
        print(name, ' '.join(codes))
)py";

// Sends the trace request of the hex block given for the trace named and
// prints the reply's hex.
const char* const TraceScript = R"py(
import sys
connect(int(sys.argv[1]))
kind, word2, reply = frame(1, sys.argv[2].encode() + b'\0' + bytes.fromhex(sys.argv[3]), 7)
print(reply.hex())
)py";

// Sends, for the trace named, the trace request of each hex block given and
// prints each reply's hex on a line.
const char* const TraceRequestsScript = R"py(
import sys
connect(int(sys.argv[1]))
for block in sys.argv[3:]:
    kind, word2, reply = frame(1, sys.argv[2].encode() + b'\0' + bytes.fromhex(block), 7)
    print(reply.hex())
)py";

constexpr int ScriptMs = 60000;

// The trace's metadata as the block its instrument published last holds it.
void ReadPublishedMeta(const QString& serial, const QString& name, MVP_TraceDataReply::TraceMetaData& meta)
{
    const auto waveform = IS_MemoryManager::instance()->FindWaveform(name);
    ASSERT_NE(nullptr, waveform);
    const auto pool = IS_MemoryManager::instance()->FindPool(serial);
    ASSERT_NE(nullptr, pool);
    const int32_t block = pool->AcquireForRead(false);
    ASSERT_LE(0, block);
    MVP_TraceDataReply::TraceMetaData::Image image{};
    std::memcpy(image.data(), waveform->SlotDescriptor(block), image.size());
    pool->ReleaseRead(block, false);
    meta = MVP_TraceDataReply::TraceMetaData::FromImage(image);
}

} // namespace

// The server on libMvDrv4.so with one simulated KX823 whose inputs come
// from a trace file of five codes, its auto-store entered in the server
// core's table, driven by a client of Python's standard library.
class IS_AutoStoreEndToEndTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
        if (python.isEmpty()) {
            MV_SKIP_FOR_MISSING_TOOL() << "Python with h5py is not installed";
        }
        ASSERT_TRUE(destination.isValid());
        WriteTraceFile();
        IS_ServerHooks::SetFactoryMaker(IS_Definitions::D1Class, [] {
            return std::make_unique<QuickFactory<IS_InstrumentFactoryMvD1>>();
        });
        IS_StorageStateMachine::RegisterWithServer();
        ASSERT_TRUE(WriteSimulationFile("[IS_Simulation=[n=1][instr1=\"KX823\"]]"));
        StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
        port = StartServerOnLoopback();
        ASSERT_EQ(1, IS_InstrumentServer::instance()->NbrInstruments(IS_Definitions::AllClasses));
    }

    // The driver's simulated inputs read the trace file its ini file names.
    void WriteTraceFile()
    {
        const QString trace = PathOf(QStringLiteral("driver/trace.trc"));
        QFile traceFile(trace);
        ASSERT_TRUE(traceFile.open(QIODevice::WriteOnly));
        traceFile.write("$FULLSCALE 256\n10\n-20\n30\n40\n-50\n");
        traceFile.close();
        QFile ini(PathOf(QStringLiteral("driver/MvDrv4.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QStringLiteral("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                                 "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=%1\n")
                      .arg(trace)
                      .toLocal8Bit());
    }

    void TearDown() override
    {
        if (IS_StorageStateMachine::instance()->StateValue() != IS_StorageStateMachine::Idle) {
            IS_StorageStateMachine::instance()->Deactivate();
        }
        IS_StorageStateMachine::instance()->WaitForIdle(ScriptMs);
        ServerFixture::TearDown();
    }

    // Runs a client script with the server's port before its arguments,
    // serving meanwhile; its output.
    QString RunClient(const char* script, const QStringList& arguments)
    {
        const ExternalTool::Result result = ExternalTool::RunServing(
            python,
            QStringList{QStringLiteral("-c"), PythonServerClient(script), QString::number(port)} + arguments,
            ScriptMs);
        const QString output = result.output.trimmed();
        EXPECT_EQ(0, result.exitCode) << output.toStdString();
        return output;
    }

    // The script's lines: per file its name and per acquisition the codes.
    QStringList Store(const char* format)
    {
        return RunClient(AutoStoreScript, {destination.path(), QLatin1String(format)})
            .split(QLatin1Char('\n'));
    }

    // The trace file's codes as the converter gives them, in order.
    QString TraceCodes() const
    {
        IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
        const int32_t bits = kx823->AttributeLong(Z_String("NBRADCBITS"), 0);
        const int32_t shift = bits <= 8 ? 0 : 16 - 8;
        QStringList codes;
        for (const int code : {-50, -20, 10, 30, 40}) {
            codes.append(QString::number(code * (1 << shift)));
        }
        return codes.join(QLatin1Char(','));
    }

    QString FileName(int32_t stored) const
    {
        return QStringLiteral("%1_%2.h5")
            .arg(IS_InstrumentServer::instance()->GeneratedFileName(
                IS_InstrumentServer::instance()->InstrumentAt(0)->Identity()))
            .arg(stored);
    }

    QString python;
    QTemporaryDir destination;
    quint16 port = 0;
};

TEST_F(IS_AutoStoreEndToEndTest, OneAcquisitionPerFileStoresThreeFilesOfTheTracesCodes)
{
    const QStringList lines = Store("1 Acquisition/File");
    const QString codes = TraceCodes();
    EXPECT_EQ(
        (QStringList{FileName(0) + QStringLiteral(" 1=") + codes, FileName(1) + QStringLiteral(" 1=") + codes,
                     FileName(2) + QStringLiteral(" 1=") + codes}),
        lines);
}

TEST_F(IS_AutoStoreEndToEndTest, ASingleFileHoldsAcquisitionsOneToThree)
{
    const QStringList lines = Store("Single File");
    const QString codes = TraceCodes();
    EXPECT_EQ(QStringList{QStringLiteral("%1 1=%2 2=%2 3=%2").arg(FileName(0), codes)}, lines);
}

// Run modes over the network: a single run ends idle; without triggers
// auto mode forces them; a full scale set while running and an auto-setup
// leave the instrument acquiring in auto mode.
TEST_F(IS_AutoStoreEndToEndTest, RunModesOverTheNetwork)
{
    ServerTestClient client(port);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_LE(0, client.Register());
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    IS_StateMachineBase* machine = kx823->ActiveStateMachine();
    ASSERT_NE(nullptr, machine);
    const auto acquiresFrom = [&](int32_t count) {
        return QTest::qWaitFor([&] { return kx823->AcquisitionCount() >= count + 2; }, ScriptMs);
    };

    client.Command(QStringLiteral("Run"), {QStringLiteral("0"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return kx823->AcquisitionCount() == 1 &&
                   machine->CommandValue() == IS_StateMachineBase::NoCommand;
        },
        ScriptMs));
    ASSERT_TRUE(machine->WaitForRest(ScriptMs));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));

    client.Command(QStringLiteral("SetAttributeValue"),
                   {QStringLiteral("0"), QStringLiteral("simTrigRate"), QStringLiteral("0")});
    const int32_t forced = MvDriverDouble::Calls("MorvnD1_forceTrig");
    client.Command(QStringLiteral("Run"), {QStringLiteral("0"), QStringLiteral("3")});
    ASSERT_TRUE(acquiresFrom(1));
    EXPECT_LE(forced + 2, MvDriverDouble::Calls("MorvnD1_forceTrig"));

    client.Command(QStringLiteral("SetAttributeValue"),
                   {QStringLiteral("0"), QStringLiteral("<ch1>chFullScale"), QStringLiteral("2")});
    EXPECT_EQ(Z_String("2"), client
                                 .Command(QStringLiteral("GetAttributeValue"),
                                          {QStringLiteral("0"), QStringLiteral("<ch1>chFullScale")})
                                 ->ValueAsString(Z_String(), Z_String("value"), -1));
    ASSERT_TRUE(acquiresFrom(kx823->AcquisitionCount()));
    EXPECT_EQ(IS_StateMachineBase::AutoMode, machine->CommandValue());

    EXPECT_TRUE(client
                    .CommandReplyText(QStringLiteral("AutoSetupInstrument"),
                                      {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")})
                    .contains(QLatin1String("Auto Setup done")));
    ASSERT_TRUE(acquiresFrom(kx823->AcquisitionCount()));
    EXPECT_EQ(IS_StateMachineBase::AutoMode, machine->CommandValue());
    client.Command(QStringLiteral("Stop"), {QStringLiteral("0")});
    ASSERT_TRUE(machine->WaitForRest(ScriptMs));
}

// The store of one client's instrument changes it: another client, or a
// socket that never registered, may neither leave it nor set its
// parameters; before the activation and after the run nothing is held.
TEST_F(IS_AutoStoreEndToEndTest, OnlyTheMasterOfTheStoredInstrumentLeavesTheStoreOrSetsItsParameters)
{
    ServerTestClient master(port);
    ServerTestClient watcher(port);
    ServerTestClient anonymous(port);
    ASSERT_EQ(1, master.Register());
    ASSERT_EQ(2, watcher.Register());
    const QString changed = QStringLiteral("AutoStorage parameters changed.");
    const QString readOnly = QStringLiteral("Instrument is read-only, another client is the master.");
    EXPECT_TRUE(watcher
                    .CommandReplyText(QStringLiteral("AutoStoreSetParameters"),
                                      {QStringLiteral("5"), QStringLiteral("1")})
                    .contains(changed));
    master.Command(QStringLiteral("SetAttributeValue"),
                   {QStringLiteral("0"), QStringLiteral("rnDestination"), destination.path()});
    ASSERT_TRUE(master.CommandReplyText(QStringLiteral("AutoStoreActivate"), {QStringLiteral("0")})
                    .contains(QLatin1String("Running Autostore mode.")));
    IS_InstrumentServer* const server = IS_InstrumentServer::instance();
    ASSERT_EQ(QStringLiteral("3"), server->GetAttribute(0, QStringLiteral("nbBufferBlocks")));
    for (ServerTestClient* other : {&watcher, &anonymous}) {
        EXPECT_TRUE(other
                        ->CommandReplyText(QStringLiteral("AutoStoreSetParameters"),
                                           {QStringLiteral("2"), QStringLiteral("2")})
                        .contains(readOnly));
        EXPECT_TRUE(other->CommandReplyText(QStringLiteral("AutoStoreDesactivate")).contains(readOnly));
    }
    EXPECT_EQ(QStringLiteral("3"), server->GetAttribute(0, QStringLiteral("nbBufferBlocks")));
    EXPECT_TRUE(master.CommandReplyText(QStringLiteral("AutoStoreState")).contains(QLatin1String("Running")));
    EXPECT_EQ(1, server->RightsManager().MasterOf(0));
    EXPECT_TRUE(master
                    .CommandReplyText(QStringLiteral("AutoStoreSetParameters"),
                                      {QStringLiteral("3"), QStringLiteral("1")})
                    .contains(changed));
    EXPECT_TRUE(master.CommandReplyText(QStringLiteral("AutoStoreDesactivate"))
                    .contains(QLatin1String("Exiting Autostore mode")));
    ASSERT_TRUE(IS_StorageStateMachine::instance()->WaitForIdle(ScriptMs));
    EXPECT_TRUE(watcher
                    .CommandReplyText(QStringLiteral("AutoStoreSetParameters"),
                                      {QStringLiteral("5"), QStringLiteral("1")})
                    .contains(changed));
}

// A normal run read meanwhile by a trace request of the Python client: the
// samples of channel 1 are the trace file's codes, in its order.
TEST_F(IS_AutoStoreEndToEndTest, ATraceRequestDuringANormalRunGivesTheTraceFilesCodes)
{
    ServerTestClient client(port);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_LE(0, client.Register());
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    client.Command(QStringLiteral("Run"), {QStringLiteral("0"), QStringLiteral("2")});
    const QString serial = QString::number(kx823->Identity().SerialNumber());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto pool = IS_MemoryManager::instance()->FindPool(serial);
            return kx823->AcquisitionCount() >= 2 && pool && pool->IsCurrentBlockFilled();
        },
        ScriptMs));
    const QString name = QStringLiteral("CHS::%1::ch1").arg(serial);
    MVP_TraceDataReply::TraceMetaData meta{};
    ASSERT_NO_FATAL_FAILURE(ReadPublishedMeta(serial, name, meta));
    MVP_TraceDataRequestBuilder request;
    BuildDataRangeRequest(request, meta, 0, 0, 5);
    const QByteArray requestBytes(reinterpret_cast<const char*>(request.Data()),
                                  static_cast<qsizetype>(request.Size()));

    const QString output = RunClient(TraceScript, {name, QString::fromLatin1(requestBytes.toHex())});
    client.Command(QStringLiteral("Stop"), {QStringLiteral("0")});
    const QByteArray bytes = QByteArray::fromHex(output.toLatin1());
    const MVP_TraceDataReply reply(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   static_cast<size_t>(bytes.size()));
    ASSERT_EQ(MVP_TraceDataReply::MetadataWithData, reply.ReplyKind()) << output.toStdString();
    const uint8_t* samples = reply.Samples();
    ASSERT_NE(nullptr, samples);
    const int32_t size = meta.sampleSize;
    QStringList codes;
    for (int32_t index = 0; index < 5; ++index) {
        int16_t value = 0;
        if (size == 1) {
            value = static_cast<int8_t>(samples[index]);
        } else {
            std::memcpy(&value, samples + static_cast<ptrdiff_t>(index) * 2, 2);
        }
        codes.append(QString::number(value));
    }
    const int32_t scale = size == 1 ? 1 : 1 << 8;
    EXPECT_EQ(
        QStringList({QString::number(10 * scale), QString::number(-20 * scale), QString::number(30 * scale),
                     QString::number(40 * scale), QString::number(-50 * scale)}),
        codes);
}

// The trace service answers a request that comes over TCP as it answers
// the same request in process: on random acquisitions and random requests
// of several parts (ranges and envelopes of any segment), every channel's
// reply reaches the network client byte for byte.
TEST_F(IS_AutoStoreEndToEndTest, TraceRepliesOverTcpEqualTheRepliesInProcess)
{
    ServerTestClient client(port);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_LE(0, client.Register());
    IS_InstrumentBase* kx823 = IS_InstrumentServer::instance()->InstrumentAt(0);
    const QString serial = QString::number(kx823->Identity().SerialNumber());
    std::mt19937 random(823);
    for (int round = 0; round < 3; ++round) {
        client.Command(QStringLiteral("SetAttributeValue"), {QStringLiteral("0"), QStringLiteral("samples"),
                                                             QString::number(50 + random() % 5000)});
        client.Command(QStringLiteral("SetAttributeValue"),
                       {QStringLiteral("0"), QStringLiteral("segments"), QString::number(1 + random() % 6)});
        const int32_t before = kx823->AcquisitionCount();
        client.Command(QStringLiteral("Run"), {QStringLiteral("0"), QStringLiteral("2")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return kx823->AcquisitionCount() >= before + 2; }, ScriptMs));
        client.Command(QStringLiteral("Stop"), {QStringLiteral("0")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const int32_t count = kx823->AcquisitionCount();
                QTest::qWait(200);
                return count == kx823->AcquisitionCount();
            },
            ScriptMs));
        for (int channel = 1; channel <= 4; ++channel) {
            SCOPED_TRACE(QStringLiteral("round %1 ch%2").arg(round).arg(channel).toStdString());
            const QString name = QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel);
            MVP_TraceDataReply::TraceMetaData meta{};
            ASSERT_NO_FATAL_FAILURE(ReadPublishedMeta(serial, name, meta));
            QStringList requests;
            std::vector<QByteArray> inProcess;
            for (int32_t k = 0; k < 8; ++k) {
                MVP_TraceDataRequestBuilder request;
                request.Begin(MVP_TraceDataRequest::TraceData);
                request.SetHeaderParameters({1, 2, 3, 4, k, 6, 7, 8, 0, 0});
                request.AddTraceGroup(meta.nbrSegments, meta.samplingFrequency, meta.delay, meta.timeOffset,
                                      meta.time2ndOffset, meta.time3rdOffset, meta.nbrSamples);
                const uint32_t parts = 1 + random() % 4;
                for (uint32_t part = 0; part < parts; ++part) {
                    const auto segment = static_cast<int32_t>(random() % uint32_t(meta.nbrSegments));
                    if (part == 0 || random() % 2 == 0) {
                        const auto first = static_cast<int32_t>(random() % uint32_t(meta.nbrSamples));
                        const auto count =
                            static_cast<int32_t>(1 + random() % uint32_t(meta.nbrSamples - first));
                        request.AddDataRange(segment, first, count);
                    } else {
                        std::vector<int32_t> indexes(2 + random() % 6);
                        for (int32_t& index : indexes)
                            index = static_cast<int32_t>(random() % uint32_t(meta.nbrSamples));
                        std::sort(indexes.begin(), indexes.end());
                        request.AddEnvelope(segment, indexes.data(), static_cast<int32_t>(indexes.size()));
                    }
                }
                const QByteArray bytes(reinterpret_cast<const char*>(request.Data()),
                                       static_cast<qsizetype>(request.Size()));
                requests << QString::fromLatin1(bytes.toHex());
                QByteArray reply;
                IS_InstrumentServer::instance()->CommunicationServer()->SendTraceRequest(reply, bytes, name,
                                                                                         false);
                inProcess.push_back(reply);
            }
            const QStringList overTcp =
                RunClient(TraceRequestsScript, QStringList{name} + requests).split('\n');
            ASSERT_EQ(overTcp.size(), requests.size());
            for (qsizetype k = 0; k < requests.size(); ++k) {
                const QByteArray tcp = QByteArray::fromHex(overTcp[k].toLatin1());
                const MVP_TraceDataReply remote(reinterpret_cast<const uint8_t*>(tcp.constData()),
                                                static_cast<size_t>(tcp.size()));
                const QByteArray& local = inProcess[static_cast<size_t>(k)];
                const MVP_TraceDataReply here(reinterpret_cast<const uint8_t*>(local.constData()),
                                              static_cast<size_t>(local.size()));
                ASSERT_TRUE(remote.IsWellFormed() && here.IsWellFormed()) << "request " << k;
                EXPECT_EQ(here.ReplyKind(), MVP_TraceDataReply::MetadataWithData) << "request " << k;
                EXPECT_TRUE(tcp.left(remote.Size()) == local.left(here.Size())) << "request " << k;
            }
        }
    }
}

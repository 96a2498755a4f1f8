#include "DataRangeRequest.h"
#include "DiskSpaceHold.h"
#include "ExternalTool.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvT3.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "IS_ServerHooks.h"
#include "IS_StateMachineBase.h"
#include "IS_DataArray.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MissingTool.h"
#include "MvDriverDouble.h"
#include "MvDrvT3.h"
#include "MvStatusCodes.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "PythonServerClient.h"
#include "QuickFactory.h"
#include "ServerTestClient.h"
#include "SingleShotFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A client of Python's standard library: the server at the TCP port,
// instrument ids of the KX823 and the JR596, the destination folder, the
// phase. h5py reads the files back where it is installed.
const char* const clientScript = R"py(
import re, socket, struct, sys, time, os
port, kx, tdc, destination, phase = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
tcp = socket.create_connection(('127.0.0.1', port), timeout=30)
def receive(n):
    data = b''
    while len(data) < n:
        chunk = tcp.recv(n - len(data))
        if not chunk:
            raise SystemExit('connection closed')
        data += chunk
    return data
client = 0
def command(function, *params):
    body = '[request=[Function="%s"][ClientID=%d]' % (function, client)
    escaped = (p.replace('[', '\\[').replace(']', '\\]') for p in params)
    body += ''.join('[Param%d="%s"]' % (i + 1, p) for i, p in enumerate(escaped)) + ']'
    tcp.sendall(struct.pack('>iiiI', 0, 0, 0, len(body)) + body.encode())
    kind, code, word2, n = struct.unpack('>iiiI', receive(16))
    return receive(n).decode()
def value(text, key):
    found = re.search(r'\[%s="?([^"\]]*)"?\]' % re.escape(key), text)
    return found.group(1) if found else None
def state(id):
    return command('InstrumentState', id)
def finished(id):
    for _ in range(3000):
        text = state(id)
        if value(text, 'runMode') == 'Stop' and value(text, 'CurrentState') in ('idle', 'hardware failure'):
            return text
        time.sleep(0.01)
    raise SystemExit('instrument %s did not finish' % id)
def expect(condition, what):
    if not condition:
        raise SystemExit('failed: ' + what)
    print('ok', what)
client = int(value(command('GetID'), 'msg'))
def run_folder(id, name):
    command('SetAttributeValue', id, 'rnDestination', destination)
    command('SetAttributeValue', id, 'rnExpName', name)
    return os.path.join(destination, name)
def calibrate(id):
    before = value(state(id), 'lastCal')
    time.sleep(1)
    command('CalibrateInstrument', id, '0')
    for _ in range(6000):
        text = state(id)
        if value(text, 'lastCal') not in (None, '0', before) and value(text, 'runMode') == 'Stop':
            break
        time.sleep(0.01)
def equal(first, second):
    with open(first, 'rb') as a, open(second, 'rb') as b:
        return a.read() == b.read()
def h5files(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith('.h5'))
def shot(id, mode):
    reply = command('Run', id, str(mode))
    if 'error' in reply:
        raise SystemExit('Run refused: ' + reply)
    return finished(id)
try:
    import h5py
except ImportError:
    h5py = None

if phase == 'digitizer':
    folder = run_folder(kx, 'shot')
    calibrate(kx)
    text = shot(kx, 5)
    expect('ServerOnError' not in text, 'a shot')
    sn = value(command('InstrumentIdentity', kx), 'sn')
    names = os.listdir(folder)
    expect('InstrConf_%s.MvConfig' % sn in names and 'InstrRecoveryInfo_%s.txt' % sn in names, 'configuration and recovery files')
    [data] = h5files(folder)
    expect(equal(os.path.join(folder, data), os.path.join(os.environ['TEMP'], data)), 'both copies equal')
    if h5py:
        with h5py.File(os.path.join(folder, data), 'r') as f:
            segment = f['Acquisition.1'][sorted(f['Acquisition.1'].keys())[0]][()]
            expect(segment.shape[1] == 1 and len(segment) > 0, 'h5py reads the codes')
    text = shot(kx, 5)
    expect('Instrument is locked' in text, 'a second shot finds the instrument locked')
    command('UnlockInstrument', kx)
    finished(kx)
    expect(value(state(kx), 'Locked') in ('0', None), 'unlocked')
    saved = command('InstrumentSaveRecoveryInfo', kx)
    expect('delay scale' in saved, 'the recovery information saved')
    with open(os.path.join(folder, 'InstrRecoveryInfo_%s.txt' % sn)) as written:
        recovery = ' '.join(written.read().split())
    os.remove(os.path.join(folder, data))
    loaded = command('InstrumentLoadRecoveryInfo', kx, recovery)
    expect('error' not in loaded, 'the recovery information loaded')
    text = shot(kx, 4)
    expect('ServerOnError' not in text and h5files(folder) == [data], 'a recovery writes both files again')
    expect(equal(os.path.join(folder, data), os.path.join(os.environ['TEMP'], data)), 'the recovered copies equal')
    command('InstrumentLoadRecoveryInfo', kx, re.sub(r'\[delay scale=[^\]]*\]', '', recovery))
    text = shot(kx, 4)
    expect(value(text, 'status') == str(-2146817787), 'a recovery without its delay scale')
    command('UnlockInstrument', kx)
    finished(kx)
elif phase == 'nospace':
    run_folder(kx, 'full')
    calibrate(kx)
    text = shot(kx, 5)
    expect(value(text, 'status') == str(-2146817769), 'no disk space: ' + text)
    command('UnlockInstrument', kx)
    finished(kx)
elif phase == 'common start':
    command('SetActiveStateMachine', tdc, '0')
    command('Run', tdc, '2')
    for _ in range(300):
        if int(value(state(tdc), 'acq') or 0) >= 2:
            break
        time.sleep(0.01)
    command('Stop', tdc)
    finished(tdc)
    expect(int(value(state(tdc), 'acq') or 0) >= 2, 'common start acquires: ' + state(tdc))
elif phase == 'converter':
    folder = run_folder(tdc, 'tdc')
    calibrate(tdc)
    text = shot(tdc, 5)
    expect('ServerOnError' not in text, 'a converter shot')
    [data] = h5files(folder)
    expect(equal(os.path.join(folder, data), os.path.join(os.environ['TEMP'], data)), 'both converter copies equal')
    if h5py:
        with h5py.File(os.path.join(folder, data), 'r') as f:
            names = []
            f.visit(names.append)
            expect('Acquisition.1/Time.1.ch1' in f, 'a channel in %s after %s' % (names, text))
            expect(f['Acquisition.1/Time.1.ch1'][()].shape == (3, 1), 'three values of a channel')
            run = f['Header/RunParameters'].attrs
            expect(int(run['startCount']) == 3 and run['activeChannels'], 'start count and active channels')
            expect(f['Header'].attrs['dataType'] == b'DBL', 'real values')
print('done')
)py";

// Sends the trace request of each pair of arguments (the trace's name, the
// request's hex) and prints each reply's hex on a line.
const char* const traceScript = R"py(
import sys
connect(int(sys.argv[1]))
for name, request in zip(sys.argv[2::2], sys.argv[3::2]):
    kind, word2, reply = frame(1, name.encode() + b'\0' + bytes.fromhex(request), 7)
    print(reply.hex())
)py";

} // namespace

class IS_SingleShotEndToEndTest : public SingleShotFixture
{
protected:
    void SetUp() override
    {
        SingleShotFixture::SetUp();
        IS_ServerHooks::SetFactoryMaker(IS_Definitions::D1Class, [] {
            return std::make_unique<QuickFactory<IS_InstrumentFactoryMvD1>>();
        });
        IS_ServerHooks::SetFactoryMaker(IS_Definitions::T3Class, [] {
            return std::make_unique<QuickFactory<IS_InstrumentFactoryMvT3>>();
        });
        ASSERT_TRUE(WriteSimulationFile("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]"));
        StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
        port = StartServerOnLoopback();
        IS_InstrumentServer* server = IS_InstrumentServer::instance();
        for (int32_t id = 0; id < 2; ++id) {
            const QString model = QString::fromLatin1(server->InstrumentAt(id)->Identity().Model().Data());
            (model == QLatin1String("KX823") ? kx823 : jr596) = QString::number(id);
        }
        ASSERT_FALSE(kx823.isEmpty());
        ASSERT_FALSE(jr596.isEmpty());
        QDir().mkpath(PathOf(QStringLiteral("data")));
    }

    // The client's phase; its output.
    QString RunClient(const QString& python, const char* phase)
    {
        const ExternalTool::Result result = ExternalTool::RunServing(
            python,
            {QStringLiteral("-c"), QString::fromLatin1(clientScript), QString::number(port), kx823, jr596,
             PathOf(QStringLiteral("data")), QString::fromLatin1(phase)},
            120000);
        const QString& output = result.output;
        EXPECT_EQ(0, result.exitCode) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("done"))) << output.toStdString();
        return output;
    }

    quint16 port = 0;
    QString kx823;
    QString jr596;
};

TEST_F(IS_SingleShotEndToEndTest, APythonClientTakesRecoversAndComparesSingleShots)
{
    const QString python = ExternalTool::Python({QStringLiteral("socket"), QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "no Python";
    }
    RunClient(python, "digitizer");
    {
        const DiskSpaceHold hold(uint64_t{5000000});
        RunClient(python, "nospace");
    }
    RunClient(python, "common start");
    SimulateConverterLock();
    AnswerStartCount(3);
    RunClient(python, "converter");
}

// The JR596 in common start publishes one value per channel and
// acquisition: a Python client's trace requests of one value per channel
// read the values of the block the converter published last.
TEST_F(IS_SingleShotEndToEndTest, TraceRequestsReadTheCommonStartsValueOfEachChannel)
{
    const QString python = ExternalTool::Python({QStringLiteral("socket"), QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "no Python";
    }
    IS_InstrumentBase* const tdc = IS_InstrumentServer::instance()->InstrumentAt(jr596.toInt());
    ServerTestClient client(port);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_LE(0, client.Register());
    client.Command(QStringLiteral("SetActiveStateMachine"), {jr596, QStringLiteral("0")});
    client.Command(QStringLiteral("Run"), {jr596, QStringLiteral("2")});
    const QString serial = QString::number(tdc->Identity().SerialNumber());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto pool = IS_MemoryManager::instance()->FindPool(serial);
            return tdc->AcquisitionCount() >= 2 && pool && pool->IsCurrentBlockFilled();
        },
        PatienceMs));
    client.Command(QStringLiteral("Stop"), {jr596});
    IS_StateMachineBase* const machine = tdc->ActiveStateMachine();
    ASSERT_TRUE(Finished(*machine));

    const auto pool = IS_MemoryManager::instance()->FindPool(serial);
    ASSERT_NE(nullptr, pool);
    const int32_t block = pool->AcquireForRead(false);
    ASSERT_LE(0, block);
    QStringList arguments{QString::number(port)};
    std::vector<double> published;
    std::vector<int32_t> sampleSizes;
    for (int32_t channel = 1; channel <= tdc->Identity().NbrChannels(); ++channel) {
        const QString name = QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel);
        const auto waveform = IS_MemoryManager::instance()->FindDataArray(name);
        if (!tdc->IsChannelValid(channel) || waveform == nullptr) {
            continue;
        }
        MVP_TraceDataReply::TraceMetaData::Image image{};
        std::memcpy(image.data(), waveform->SlotDescriptor(block), image.size());
        const auto meta = MVP_TraceDataReply::TraceMetaData::FromImage(image);
        double value = 0.0;
        std::memcpy(&value, waveform->Data(0, block), sizeof value);
        published.push_back(value);
        sampleSizes.push_back(meta.sampleSize);
        MVP_TraceDataRequestBuilder request;
        BuildDataRangeRequest(request, meta, 0, 0, 1);
        arguments << name
                  << QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(request.Data()),
                                                    static_cast<qsizetype>(request.Size()))
                                             .toHex());
    }
    pool->ReleaseRead(block, false);
    ASSERT_EQ(static_cast<size_t>(tdc->Identity().NbrChannels()), published.size());

    const ExternalTool::Result result = ExternalTool::RunServing(
        python, QStringList{QStringLiteral("-c"), PythonServerClient(traceScript)} + arguments, 120000);
    const QString output = result.output.trimmed();
    ASSERT_EQ(0, result.exitCode) << output.toStdString();
    const QStringList replies = output.split(QLatin1Char('\n'));
    ASSERT_EQ(static_cast<qsizetype>(published.size()), replies.size()) << output.toStdString();
    for (size_t index = 0; index < published.size(); ++index) {
        SCOPED_TRACE(index + 1);
        const QByteArray bytes = QByteArray::fromHex(replies[static_cast<qsizetype>(index)].toLatin1());
        const MVP_TraceDataReply reply(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size()));
        ASSERT_EQ(MVP_TraceDataReply::MetadataWithData, reply.ReplyKind());
        ASSERT_EQ(static_cast<int32_t>(sizeof(double)), sampleSizes[index]);
        ASSERT_NE(nullptr, reply.Samples());
        double value = 0.0;
        std::memcpy(&value, reply.Samples(), sizeof value);
        // A time the converter measured, never an empty slot's zero.
        EXPECT_TRUE(std::isfinite(value) && value > 0.0) << value;
        EXPECT_EQ(published[index], value);
    }
}

// While a shot waits for its event the server refuses every service that
// would change the instrument: the settings saved with the shot's
// configuration are those its data are read with. The reads, the state and
// a stop stay served, and the stopped instrument takes changes again.
TEST_F(IS_SingleShotEndToEndTest, AnArmedShotRefusesChangesAndKeepsItsSettings)
{
    struct Case
    {
        const QString* id;
        QString attribute;
        QString value;
        QString configuration;
        QString configured;
    };
    const QString protectedError =
        QStringLiteral("[error=[status=-2146817783][msg=\"Instrument is protected.\"]]");
    // The converter's acquisition ends only when the test lets it.
    const auto holdConverter = std::make_shared<std::atomic<bool>>(true);
    using AcqDone = decltype(MorvnT3_acqDone);
    using Wait = decltype(MorvnT3_waitForEndOfAcquisition);
    MvDriverDouble::Replace<AcqDone>(
        "MorvnT3_acqDone", 0, [holdConverter](ViSession handle, ViBoolean* done) {
            const ViStatus status = MvDriverDouble::Driver<AcqDone>("MorvnT3_acqDone")(handle, done);
            if (*holdConverter) {
                *done = 0;
            }
            return status;
        });
    MvDriverDouble::Replace<Wait>(
        "MorvnT3_waitForEndOfAcquisition", 0, [holdConverter](ViSession handle, ViInt32 timeout) {
            if (*holdConverter) {
                QThread::msleep(10);
                return MORVANE_ERROR_ACQ_TIMEOUT;
            }
            return MvDriverDouble::Driver<Wait>("MorvnT3_waitForEndOfAcquisition")(handle, timeout);
        });
    SimulateConverterLock();
    IS_InstrumentServer* const server = IS_InstrumentServer::instance();
    ASSERT_TRUE(server->InstrumentAt(kx823.toInt())
                    ->ConfigureFromText(QStringLiteral("[simTrigRate=0]"))
                    .startsWith(QStringLiteral("[info=")));
    for (const Case& c : {Case{&kx823, QStringLiteral("<ch1>chFullScale"), QStringLiteral("0.2"),
                               QStringLiteral("[samplingIntv=1e-06]"), QStringLiteral("samplingIntv")},
                          Case{&jr596, QStringLiteral("<ch2>trActivated"), QStringLiteral("Disable"),
                               QStringLiteral("[rnExpName=\"other\"]"), QStringLiteral("rnExpName")}}) {
        SCOPED_TRACE(c.attribute.toStdString());
        const int32_t id = c.id->toInt();
        IS_InstrumentBase* const instrument = server->InstrumentAt(id);
        ASSERT_TRUE(Calibrate(*instrument));
        IS_StateMachineBase* const machine = Shoot(*instrument, 5);
        ASSERT_NE(nullptr, machine);
        ASSERT_TRUE(Eventually(
            [machine] { return machine->StateValue() == IS_StateMachineBase::AcquisitionRunning; }));
        ASSERT_TRUE(instrument->IsProtected());
        const QStringList names{c.attribute, c.configured};
        QStringList before;
        server->GetAttrValues(id, names, before);
        ASSERT_EQ(2, before.size());
        ASSERT_NE(c.value, before.first());

        EXPECT_EQ(protectedError, server->SetAttrValues(id, {c.attribute}, {c.value}));
        EXPECT_EQ(protectedError, server->SetAttribute(id, c.attribute, c.value));
        EXPECT_EQ(protectedError, server->Configure(id, c.configuration));
        EXPECT_EQ(protectedError, server->Calibrate(id, false));
        EXPECT_EQ(QStringLiteral("Instrument locked"), server->AutoSetup(id, 0, 0));
        EXPECT_TRUE(server->InstrumentFinder(id, 2).startsWith(QStringLiteral("[warning=[status=663555]")));
        ServerTestClient client(port);
        ASSERT_TRUE(client.IsConnected());
        ASSERT_LE(0, client.Register());
        for (const char* command : {"SetAttrValues", "SetAttributeValue"}) {
            const QString reply =
                client.CommandReplyText(QLatin1String(command), {*c.id, c.attribute, c.value});
            EXPECT_TRUE(reply.contains(QStringLiteral("Instrument is protected."))) << reply.toStdString();
        }
        QStringList values;
        server->GetAttrValues(id, names, values);
        EXPECT_EQ(before, values);
        EXPECT_EQ(IS_StateMachineBase::AcquisitionRunning, machine->StateValue());
        EXPECT_EQ(machine, instrument->ActiveStateMachine());
        EXPECT_FALSE(server->State(id).isEmpty());
        EXPECT_FALSE(server->Configuration(id).isEmpty());

        server->Stop(id);
        ASSERT_TRUE(Finished(*machine));
        EXPECT_FALSE(instrument->IsProtected());
        EXPECT_EQ(QString(), server->SetAttrValues(id, {c.attribute}, {c.value}));
        server->GetAttrValues(id, {c.attribute}, values);
        EXPECT_EQ(QStringList{c.value}, values);
        server->Unlock(id);
        ASSERT_TRUE(Finished(*machine));
    }
    *holdConverter = false;
}

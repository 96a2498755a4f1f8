#include "DescriptorTemplate.h"
#include "DriverTestFactory.h"
#include "ExternalTool.h"
#include "IS_Definitions.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_ServerHooks.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MissingTool.h"
#include "MVP_LittleEndian.h"
#include "MvDrvGeneric.h"
#include "PythonServerClient.h"
#include "ServerFixture.h"
#include "Z_Exception.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>

namespace {

// A client of the standard library alone: discovers the server by UDP,
// connects to the "TCP Port" it gives, runs four commands and a metadata
// trace request, and prints what it got, one "key value" line each.
const char* const clientScript = R"py(
import re, socket, struct, sys
udp_port, trace = int(sys.argv[1]), sys.argv[2]
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(('127.0.0.1', 0))
udp.settimeout(10)
udp.sendto(('Morvane Server5::%d::127.0.0.1' % udp.getsockname()[1]).encode(), ('127.0.0.1', udp_port))
identity = udp.recvfrom(65536)[0].decode()
tcp_port = int(re.search(r'\[TCP Port="?(\d+)"?\]', identity).group(1))
connect(tcp_port)
def message(text):
    return re.search(r'msg="([^"]*)"', text).group(1)
print('id', message(command('GetID')))
print('count', message(command('NbrInstruments', '0')))
print('serial', re.search(r'\[sn="?(\d+)"?\]', command('InstrumentIdentity', '0')).group(1))
print('stop', message(command('Stop', '0')))
print('access', message(command('GetAccessMode', '0')))
request = struct.pack('<II i 8i iiI', 56, 0x52455155, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0)
kind, word2, reply = frame(1, trace.encode() + b'\0' + request, 7)
size, tag = struct.unpack_from('<II', reply, 0)
print('trace', kind, word2, tag == 0x5245504C, size == len(reply), struct.unpack_from('<I', reply, 52 + 4)[0] > 0)
)py";

} // namespace

// The server started on libMvDrv4.so with a simulated KX823 and KX996, its
// network on loopback, and a producer thread filling the first
// instrument's channel 1 as a state machine would.
class EndToEndTest : public ServerFixture
{
protected:
    static constexpr int32_t segments = 2;
    static constexpr int32_t samples = 1000;

    void SetUp() override
    {
        ServerFixture::SetUp();
        IS_ServerHooks::SetFactoryMaker(IS_Definitions::D1Class, [] {
            return std::make_unique<DriverTestFactory>(IS_Definitions::D1Class);
        });
        ASSERT_TRUE(WriteSimulationFile(
            "[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=[model=\"KX996\"][nbModules=1]]]"));
        StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
        tcpPort = StartServerOnLoopback();
        server = IS_InstrumentServer::instance();
        ASSERT_EQ(2, server->NbrInstruments(IS_Definitions::AllClasses));
        std::array<ViChar, 256> model = {};
        ViInt32 bus = 0;
        ViInt32 slot = 0;
        ASSERT_EQ(0, Morvn_getInstrumentData(server->InstrumentAt(0)->Handle(), model.data(), &serial, &bus,
                                             &slot));
        StartProducer();
    }

    void TearDown() override
    {
        stopping = true;
        if (producer) {
            producer->wait();
            // What the producer wrote is ordered before the frees below
            // through this flag: ThreadSanitizer does not see the wait.
            while (!ended) {
                QThread::yieldCurrentThread();
            }
        }
        IS_MemoryManager::instance()->Release(TraceName());
        IS_MemoryManager::instance()->Release(QString::number(serial));
        ServerFixture::TearDown();
    }

    QString TraceName() const { return QStringLiteral("CHS::%1::ch1").arg(serial); }

    void StartProducer()
    {
        const auto image = DescriptorTemplate(2, segments, samples);
        waveform = IS_MemoryManager::instance()->WaveformArray(TraceName(), uint64_t{samples} * segments,
                                                               segments, 2, 16, image.data(), 14, 2, 0);
        ASSERT_TRUE(waveform);
        pool = IS_MemoryManager::instance()->ProducerConsumer(QString::number(serial), false, 2);
        ASSERT_TRUE(pool);
        for (int32_t block = 0; block < 2; ++block) {
            ASSERT_TRUE(waveform->Allocate(samples, 2, segments, 16, block));
        }
        producer.reset(QThread::create([this] {
            uint32_t acquisition = 0;
            while (!stopping) {
                try {
                    const int32_t block = pool->AcquireForWrite();
                    if (block >= 0) {
                        MVP_LittleEndian::PutInt32(waveform->SlotDescriptor(block), 1);
                        MVP_LittleEndian::PutUInt32(waveform->SlotDescriptor(block) + 4, ++acquisition);
                        pool->Publish(block);
                    }
                } catch (const Z_Exception&) {
                    // Both blocks taken: the reader still holds one.
                }
                QThread::yieldCurrentThread();
                produced = acquisition;
            }
            ended = true;
        }));
        producer->start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return produced > 2; }, 5000));
    }

    quint16 tcpPort = 0;
    IS_InstrumentServer* server = nullptr;
    ViInt32 serial = -1;
    std::shared_ptr<IS_Waveform> waveform;
    std::shared_ptr<IS_WaveformProducerConsumerBase> pool;
    std::unique_ptr<QThread> producer;
    std::atomic<bool> stopping = false;
    std::atomic<bool> ended = false;
    std::atomic<uint32_t> produced = 0;
};

TEST_F(EndToEndTest, APythonClientDiscoversTheServerAndRunsCommandsAndATraceRequest)
{
    const QString python = ExternalTool::Python({QStringLiteral("socket"), QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "no Python";
    }
    ExternalTool::Result result{-1, QString()};
    // The result is read once the flag says it is written.
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> client(QThread::create([&] {
        result = ExternalTool::RunPython(python, PythonServerClient(clientScript),
                                         {QString::number(UdpPort()), TraceName()});
        done = true;
    }));
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    client->wait();
    ASSERT_EQ(0, result.exitCode) << result.output.toStdString();
    const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected = {QStringLiteral("id 1"),
                                  QStringLiteral("count 2"),
                                  QStringLiteral("serial %1").arg(serial),
                                  QStringLiteral("stop Stopped"),
                                  QStringLiteral("access READ_WRITE"),
                                  QStringLiteral("trace 1 7 True True True")};
    EXPECT_EQ(expected, lines);
    // The client has gone: its mastership with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->RightsManager().MasterOf(0) == 0; }, 5000));
    EXPECT_EQ(0, server->ClientCount());
}

// A trace request for one whole segment (1 MiB and up of 16-bit samples)
// answered by the server's network side (frame reader, request manager,
// the waveform's response constructor, reply frame) in a thread of its own
// with its event loop, beside a plain loopback TCP socket that answers
// each 16-byte request with the same number of bytes, timed in the same
// iteration. The throughput counted is the reply's bytes; the ratio
// reported is the median of the iterations' throughput ratios (trace over
// loopback).
#include <benchmark/benchmark.h>

#include "IS_CommManager.h"
#include "IS_FrameHeader.h"
#include "IS_ListenerServer.h"
#include "IS_MemoryManager.h"
#include "IS_SocketServer.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_LittleEndian.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString serial = QStringLiteral("7001");
const QString traceName = QStringLiteral("CHS::7001::ch1");

bool SendAll(int socket, const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int socket, uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t received = ::recv(socket, data, length, 0);
        if (received <= 0) {
            return false;
        }
        data += received;
        length -= static_cast<size_t>(received);
    }
    return true;
}

int Connect(uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

// Sends one frame and reads the reply's body; its size, 0 on failure.
size_t Exchange(int socket, const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply)
{
    if (!SendAll(socket, frame.data(), frame.size())) {
        return 0;
    }
    IS_FrameHeader::Image image{};
    if (!ReceiveAll(socket, image.data(), image.size())) {
        return 0;
    }
    const IS_FrameHeader header = IS_FrameHeader::FromImage(image.data());
    reply.resize(header.bodyLength);
    return ReceiveAll(socket, reply.data(), reply.size()) ? reply.size() : 0;
}

std::vector<uint8_t> Frame(int32_t kind, const std::vector<uint8_t>& body)
{
    IS_FrameHeader::Image image{};
    IS_FrameHeader{kind, 0, 0, static_cast<uint32_t>(body.size())}.ToImage(image);
    std::vector<uint8_t> frame(image.size() + body.size());
    std::memcpy(frame.data(), image.data(), image.size());
    if (!body.empty()) {
        std::memcpy(frame.data() + image.size(), body.data(), body.size());
    }
    return frame;
}

// One waveform of one segment in a pool of two blocks, the latest block
// published once.
class Trace
{
public:
    explicit Trace(int32_t samples) : m_samples(samples)
    {
        MVP_TraceDataReply::TraceMetaData meta = {};
        meta.nbrSegments = 1;
        meta.nbrSamples = samples;
        meta.sampleSize = 2;
        meta.samplingFrequency = 1e9;
        meta.gain = 1.0;
        meta.attenuation = 1.0;
        meta.scaleFactor = 1.0;
        meta.scale2ndFactor = 1.0;
        MVP_TraceDataReply::TraceMetaData::Image image = {};
        meta.ToImage(image);
        IS_MemoryManager& memory = *IS_MemoryManager::instance();
        m_waveform =
            memory.WaveformArray(traceName, static_cast<uint64_t>(samples), 1, 2, 16, image.data(), 14, 2, 0);
        m_pool = memory.ProducerConsumer(serial, false, 2);
        for (int32_t block = 0; block < 2; ++block) {
            m_waveform->Allocate(samples, 2, 1, 16, block);
            std::memset(m_waveform->Data(0, block), 0x5A, static_cast<size_t>(samples) * 2);
        }
        const int32_t block = m_pool->AcquireForWrite();
        MVP_LittleEndian::PutInt32(m_waveform->SlotDescriptor(block), 1);
        MVP_LittleEndian::PutInt32(m_waveform->SlotDescriptor(block) + 4, 1);
        m_pool->Publish(block);
        std::memcpy(m_image.data(), m_waveform->SlotDescriptor(block), m_image.size());
    }

    ~Trace()
    {
        IS_MemoryManager::instance()->Release(traceName);
        IS_MemoryManager::instance()->Release(serial);
    }

    // The request frame: the trace name, a zero byte and the "REQU" block
    // asking for the whole segment.
    std::vector<uint8_t> RequestFrame() const
    {
        const auto meta = MVP_TraceDataReply::TraceMetaData::FromImage(m_image);
        MVP_TraceDataRequestBuilder request;
        request.Begin(MVP_TraceDataRequest::TraceData);
        request.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
        request.AddTraceGroup(meta.nbrSegments, meta.samplingFrequency, meta.delay, meta.timeOffset,
                              meta.time2ndOffset, meta.time3rdOffset, meta.nbrSamples);
        request.AddDataRange(0, 0, m_samples);
        const QByteArray name = traceName.toUtf8();
        std::vector<uint8_t> body(name.begin(), name.end());
        body.push_back(0);
        body.insert(body.end(), request.Data(), request.Data() + request.Size());
        return Frame(IS_FrameHeader::TraceRequestKind, body);
    }

private:
    int32_t m_samples;
    std::shared_ptr<IS_Waveform> m_waveform;
    std::shared_ptr<IS_WaveformProducerConsumerBase> m_pool;
    MVP_TraceDataReply::TraceMetaData::Image m_image{};
};

// The server's network side in a thread with its own event loop.
class NetworkThread
{
public:
    NetworkThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_manager = new IS_CommManager(&m_context);
                m_manager->SetActive(true);
                m_listener = new IS_ListenerServer(QHostAddress::LocalHost, 0, 8, &m_context,
                                                   QStringLiteral("MorvaneServer"));
                QObject::connect(m_listener, &IS_ListenerServer::sig_NewClientConnected, m_manager,
                                 [this](IS_SocketServer* socket) {
                                     QObject::connect(socket, &IS_SocketServer::sig_NewIncomingRequest,
                                                      m_manager, &IS_CommManager::slot_ProcessNewRequest);
                                 });
                m_port = m_listener->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

    ~NetworkThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { qDeleteAll(m_context.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    uint16_t Port() const { return m_port; }

private:
    QThread m_thread;
    QObject m_context;
    IS_CommManager* m_manager = nullptr;
    IS_ListenerServer* m_listener = nullptr;
    uint16_t m_port = 0;
};

// A plain loopback server: every 16-byte request gets a frame of the
// given body size.
class LoopbackServer
{
public:
    explicit LoopbackServer(size_t replyBytes) : m_reply(Frame(0, std::vector<uint8_t>(replyBytes, 0x5A)))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 1);
        m_thread = std::thread([this] { Serve(); });
    }

    ~LoopbackServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        const int socket = ::accept(m_listener, nullptr, nullptr);
        if (socket < 0) {
            return;
        }
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::array<uint8_t, IS_FrameHeader::Size> request{};
        while (ReceiveAll(socket, request.data(), request.size()) &&
               SendAll(socket, m_reply.data(), m_reply.size())) {
        }
        ::close(socket);
    }

    std::vector<uint8_t> m_reply;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

double Seconds(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void TraceTransfer(benchmark::State& state)
{
    const auto samples = static_cast<int32_t>(state.range(0) / 2);
    const Trace trace(samples);
    const NetworkThread network;
    const int traceSocket = Connect(network.Port());
    const std::vector<uint8_t> request = trace.RequestFrame();
    std::vector<uint8_t> reply;
    const size_t replyBytes = Exchange(traceSocket, request, reply);
    if (replyBytes < static_cast<size_t>(state.range(0))) {
        state.SkipWithError("the trace reply is missing its samples");
        ::close(traceSocket);
        return;
    }
    const LoopbackServer loopback(replyBytes);
    const int plainSocket = Connect(loopback.Port());
    const std::vector<uint8_t> plainRequest = Frame(0, {});
    std::vector<double> ratios;
    double traceSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Exchange(plainSocket, plainRequest, reply);
        const auto plain = std::chrono::steady_clock::now();
        Exchange(traceSocket, request, reply);
        const auto done = std::chrono::steady_clock::now();
        traceSeconds += Seconds(plain, done);
        plainSeconds += Seconds(start, plain);
        ratios.push_back(Seconds(start, plain) / Seconds(plain, done));
        state.SetIterationTime(Seconds(plain, done));
    }
    ::close(plainSocket);
    ::close(traceSocket);
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(replyBytes);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["trace_MBps"] = bytes / traceSeconds / 1e6;
    state.counters["loopback_MBps"] = bytes / plainSeconds / 1e6;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                     ratios.end());
    state.counters["ratio_to_loopback"] = ratios[ratios.size() / 2];
}

} // namespace

BENCHMARK(TraceTransfer)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(8 << 20)
    ->Arg(12 << 20)
    ->Arg(16 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // An option the program does not know would otherwise be passed over.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const QCoreApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

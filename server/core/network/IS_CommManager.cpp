#include "IS_CommManager.h"

#include "IS_Collector.h"
#include "IS_DataArray.h"
#include "IS_DataArrayRspConstructor.h"
#include "IS_FrameHeader.h"
#include "IS_MemoryManager.h"
#include "IS_ServiceReply.h"
#include "IS_SocketServer.h"
#include "IS_Status.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"
#include "MV_StatusEmitter.h"
#include "Z_Exception.h"
#include "Z_Property.h"
#include "Z_String.h"

namespace {

// The latest block of the instrument's pool.
constexpr int32_t LatestSlot = -1;

QByteArray InvalidService()
{
    return IS_ServiceReply::Error(static_cast<int32_t>(IS_Status::InvalidRequest),
                                  QStringLiteral("The service requested is invalid."))
        .toUtf8();
}

} // namespace

IS_CommManager::IS_CommManager(QObject* owner)
    : QObject(owner), emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("Communication Manager")))
{
    IS_Collector::instance()->AddSource(emitter.get(), MV_StatusCollector::Everything);
}

IS_CommManager::~IS_CommManager() = default;

void IS_CommManager::SetActive(bool on)
{
    active = on;
}

void IS_CommManager::SendTraceRequest(QByteArray& reply, const QByteArray& request, const QString& traceName,
                                      bool)
{
    reply.clear();
    const MVP_TraceDataRequest view(reinterpret_cast<const uint8_t*>(request.constData()),
                                    static_cast<size_t>(request.size()));
    if (!view.IsWellFormed()) {
        return;
    }
    MVP_TraceDataReplyBuilder builder;
    if (AnswerTrace(traceName, view, builder) == IS_DataArrayRspConstructor::NothingToSend) {
        builder.WriteHeader(0, view.Kind(), view.IdentifierWords(), 0);
    }
    reply = builder.Bytes() + request.left(static_cast<qsizetype>(view.Size()));
}

int32_t IS_CommManager::AnswerTrace(const QString& traceName, const MVP_TraceDataRequest& request,
                                    MVP_TraceDataReplyBuilder& reply)
{
    const std::shared_ptr<IS_DataArray> array = IS_MemoryManager::instance()->FindDataArray(traceName);
    if (!array) {
        return IS_DataArrayRspConstructor::NothingToSend;
    }
    return array->ResponseConstructor().BuildReply(request, reply, LatestSlot);
}

void IS_CommManager::slot_ProcessNewRequest(IS_SocketServer& socket, qint64)
{
    if (!active) {
        emitter->Warning(QStringLiteral("Refused to proceed request for client id '%1' (%2)")
                             .arg(socket.ClientId())
                             .arg(socket.localAddress().toString()));
        return;
    }
    switch (socket.Word0()) {
    case IS_FrameHeader::CommandKind:
        socket.SendReply(CommandReply(socket));
        break;
    case IS_FrameHeader::TraceRequestKind:
        socket.SendReply(TraceReply(socket.Body()));
        break;
    default:
        socket.SendReply(InvalidService());
        break;
    }
}

QByteArray IS_CommManager::CommandReply(IS_SocketServer& socket)
{
    const char* body = socket.Body().constData();
    std::unique_ptr<Z_Property> request;
    try {
        // A request cut after one of its items would otherwise be served
        // with the items before the cut: a configuration applied in part.
        request = Z_Property::FromWholeText(body);
    } catch (const Z_Exception& failure) {
        return IS_ServiceReply::Error(static_cast<int32_t>(failure.ErrorCode()),
                                      QString::fromUtf8(failure.ErrorMessage().Data()))
            .toUtf8();
    }
    if (!request) {
        return InvalidService();
    }
    Z_Property response("response");
    emit sig_ProcessControlRequest(*request, response, socket);
    const Z_Property* reply = response.Children();
    if (reply == nullptr) {
        return InvalidService();
    }
    Z_String text;
    reply->AsString(text);
    return QByteArray(text.Data());
}

QByteArray IS_CommManager::TraceReply(const QByteArray& body)
{
    const qsizetype zero = body.indexOf('\0');
    if (zero < 0) {
        return QByteArray();
    }
    const auto* block = reinterpret_cast<const uint8_t*>(body.constData() + zero + 1);
    const MVP_TraceDataRequest request(block, static_cast<size_t>(body.size() - zero - 1));
    if (!request.IsWellFormed()) {
        return QByteArray();
    }
    MVP_TraceDataReplyBuilder reply;
    const int32_t result = AnswerTrace(QString::fromUtf8(body.left(zero)), request, reply);
    return result == IS_DataArrayRspConstructor::NothingToSend ? QByteArray() : reply.Bytes();
}

void IS_CommManager::slot_ProcessStoredAsynchronousRequest() {}

void IS_CommManager::slot_CloseSocket(IS_SocketServer*) {}

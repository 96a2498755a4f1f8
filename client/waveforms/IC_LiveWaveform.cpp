#include "IC_LiveWaveform.h"

#include "IC_BlockView.h"
#include "IC_ForwardReplyEvent.h"
#include "IS_CommunicationServer.h"
#include "IS_InstrumentServer.h"
#include "MVP_TraceDataRequestBuilder.h"

#include <QCoreApplication>

IC_LiveWaveform::IC_LiveWaveform(const QString& traceID, const QString& uuidText,
                                 const QString& ownerUuidText, IC_TraceDirectory* directory,
                                 QString serverAddress, int integer)
    : IC_Waveform(traceID, QUuid::fromString(uuidText), QUuid::fromString(ownerUuidText), directory, integer),
      m_serverAddress(std::move(serverAddress))
{}

QByteArray IC_LiveWaveform::Ask(const QByteArray& request, bool asynchronous) const
{
    QByteArray reply;
    if (!IS_InstrumentServer::exists())
        return reply;
    IS_CommunicationServer* server = IS_InstrumentServer::instance()->CommunicationServer();
    if (server != nullptr)
        server->SendTraceRequest(reply, request, ID(), asynchronous);
    return reply;
}

void IC_LiveWaveform::sendRequest(const QByteArray& request, IC_RequestHandle requestId)
{
    const QByteArray reply = Ask(request, true);
    if (reply.isEmpty()) {
        ForgetRawOfRequest(requestId);
        return;
    }
    // The server counts a persistence matrix from the moment it answered:
    // the trace holds it from then on, and must release it even when it goes
    // before its event loop handled the reply.
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (view.IsWellFormed())
        NoteReplyKind(view.RequestKind());
    QCoreApplication::postEvent(this, new IC_ForwardReplyEvent(requestId, reply));
}

bool IC_LiveWaveform::sendSyncRequest(const QByteArray& request, QByteArray& reply)
{
    const QByteArray answer = Ask(request, false);
    if (answer.isEmpty()) {
        reply.clear();
        return true;
    }
    const MVP_TraceDataReply view = IC_BlockView::Reply(answer);
    if (view.IsWellFormed())
        NoteReplyKind(view.RequestKind());
    Deliver(answer, reply, Raw());
    return true;
}

void IC_LiveWaveform::releasePersistence()
{
    if (!m_persistence)
        return;
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.SetHeaderParameters(HeaderWords(0, 0));
    request.AddPersistenceMatrix(MVP_PersistencePart::Stop, 0, 0, 0, 0, 0, 0);
    sendRequest(request.Bytes(), 0);
    m_persistence = false;
}

void IC_LiveWaveform::customEvent(QEvent* event)
{
    IC_ForwardReplyEvent::Deliver(event, *this);
}

void IC_LiveWaveform::NoteReplyKind(int32_t requestKind)
{
    if (requestKind == MVP_TraceDataRequest::Persistence)
        m_persistence = true;
}

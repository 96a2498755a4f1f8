#include "IC_StaticWaveform.h"

#include "IC_ForwardReplyEvent.h"
#include "IC_StaticData.h"
#include "IC_Status.h"
#include "Z_Exception.h"

#include <QCoreApplication>

IC_StaticWaveform::IC_StaticWaveform(const QString& traceID, const QString& uuidText, const QUuid& owner,
                                     std::shared_ptr<IC_StaticData> record, IC_TraceDirectory* directory,
                                     int integer)
    : IC_Waveform(traceID, QUuid::fromString(uuidText), owner, directory, integer),
      m_record(std::move(record))
{
    if (!m_record)
        throw Z_Exception("IC_StaticWaveform allocation failed. Invalid IC_StaticData pointer",
                          IC_Status::AllocationFailed, __FILE__, __LINE__);
}

IC_StaticWaveform::~IC_StaticWaveform() = default;

QByteArray IC_StaticWaveform::Answer(const QByteArray& request)
{
    QString identifier;
    const QByteArray reply = m_record->BuildReply(request, identifier);
    if (!reply.isEmpty())
        setTraceID(identifier);
    return reply;
}

void IC_StaticWaveform::sendRequest(const QByteArray& request, IC_RequestHandle requestId)
{
    const QByteArray reply = Answer(request);
    if (reply.isEmpty()) {
        ForgetRawOfRequest(requestId);
        return;
    }
    QCoreApplication::postEvent(this, new IC_ForwardReplyEvent(requestId, reply + request));
}

bool IC_StaticWaveform::sendSyncRequest(const QByteArray& request, QByteArray& reply)
{
    reply = Answer(request);
    if (!Raw() && !reply.isEmpty()) {
        const QByteArray answered = reply + request;
        ConvertReply(reply, answered);
    }
    return true;
}

QString IC_StaticWaveform::ServerAddress() const
{
    return QStringLiteral("local");
}

void IC_StaticWaveform::customEvent(QEvent* event)
{
    IC_ForwardReplyEvent::Deliver(event, *this);
}

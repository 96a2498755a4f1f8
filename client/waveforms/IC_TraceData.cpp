#include "IC_TraceData.h"

#include "IC_Signal.h"

IC_TraceData::IC_TraceData(const QString& traceID, IC_TraceDirectory* directory, int)
    : m_signal(std::make_unique<IC_Signal>()), m_metadata(), m_traceID(traceID), m_directory(directory)
{
    m_metadata.gain = 1.0;
}

IC_TraceData::~IC_TraceData() = default;

void IC_TraceData::requestData(const QByteArray& request)
{
    sendRequest(request, 0);
}

void IC_TraceData::reRequestData(const QByteArray& request)
{
    sendRequest(request, 0);
}

bool IC_TraceData::requestSyncData(const QByteArray& request, QByteArray& reply)
{
    return sendSyncRequest(request, reply);
}

void IC_TraceData::setMetadata(const TraceMetaData& metadata)
{
    m_metadata = metadata;
    m_valid = true;
}

void IC_TraceData::forwardReply(IC_RequestHandle requestId, const QByteArray& reply,
                                const QByteArray& request)
{
    emit m_signal->signal(requestId, reply, request);
}

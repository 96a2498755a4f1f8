#include "IC_WaveformGroup.h"

#include "IC_BlockView.h"
#include "IC_ErrorText.h"
#include "IC_Signal.h"
#include "IC_Waveform.h"
#include "IC_WaveformManager.h"
#include "MVP_TraceDataReply.h"

IC_WaveformGroup::IC_WaveformGroup(const QUuid& groupId) : m_groupId(groupId)
{
    connect(this, &IC_WaveformGroup::sig_AllRepliesReceived, this, &IC_WaveformGroup::slot_AllReplyReceived);
}

IC_WaveformGroup::~IC_WaveformGroup() = default;

QString IC_WaveformGroup::AddIWaveform(const QString& traceID)
{
    if (FindWaveform(traceID) != nullptr)
        return IC_ErrorText::Waveform("Waveform already in the group");
    IC_Waveform* trace =
        IC_WaveformManager::TheWaveformMgr()->getVectorTrace(traceID, m_groupId, m_serverAddress);
    if (trace == nullptr)
        return IC_ErrorText::Waveform("Unknown trace identifier");
    // A trace the group cannot listen to (out of memory) goes back to the
    // manager: kept as a member, its replies would never reach a batch, and
    // kept by the manager alone, it would hold its record in use for good.
    // The connection is made by the signatures: Qt loses the slot object of
    // a connection to a member function whose allocation fails.
    try {
        connect(trace->changedSignalHolder(), SIGNAL(signal(IC_RequestHandle, QByteArray, QByteArray)), this,
                SLOT(slot_ReplyReceived(IC_RequestHandle, QByteArray, QByteArray)));
        m_members.append(trace);
    } catch (...) {
        IC_WaveformManager::TheWaveformMgr()->releaseTraceResources(trace);
        throw;
    }
    if (m_members.size() == 1)
        m_serverAddress = trace->ServerAddress();
    return QString();
}

QString IC_WaveformGroup::RemoveIWaveform(const QString& traceID)
{
    IC_Waveform* trace = FindWaveform(traceID);
    if (trace == nullptr)
        return IC_ErrorText::Waveform("Waveform is not in the group");
    const QUuid uuid = trace->UuidValue();
    for (auto entry = m_requestTraces.begin(); entry != m_requestTraces.end();) {
        if (entry->second.uuid != uuid) {
            ++entry;
            continue;
        }
        // The maps keep a closed batch's requests for reading its replies;
        // only an open batch has requests still to count out.
        if (m_pending > 0)
            --m_pending;
        m_requests.erase(entry->first);
        m_replies.erase(entry->first);
        entry = m_requestTraces.erase(entry);
    }
    m_members.removeOne(trace);
    IC_WaveformManager::TheWaveformMgr()->releaseTraceResources(trace);
    // The requests left may all have their replies by now: no reply is still
    // to come that would close the batch, so it closes here.
    if (m_pending > 0 && static_cast<int64_t>(m_replies.size()) == m_pending) {
        m_pending = 0;
        emit sig_AllRepliesReceived();
    }
    return QString();
}

QString IC_WaveformGroup::AddRequest(const QString& traceID, const QByteArray& request,
                                     IC_RequestHandle& handle, bool raw)
{
    // The request counts in the batch once it is stored: counted before a
    // store that ran out of memory, it would hold the batch open for a reply
    // that never comes. Its handle is spent all the same, never to be reused.
    // Its entries are made apart first, so a store that runs out of memory
    // leaves the maps as they were, a closed batch's replies readable.
    const IC_RequestHandle next = m_requestCounter = NextRequestHandle(m_requestCounter);
    const IC_Waveform* member = FindWaveform(traceID);
    std::map<IC_RequestHandle, QByteArray> requestEntry;
    requestEntry.emplace(next, request);
    std::map<IC_RequestHandle, RequestedTrace> traceEntry;
    traceEntry.emplace(next, RequestedTrace{member != nullptr ? member->UuidValue() : QUuid(), raw});
    // The replies kept of the last batch are no longer readable once its
    // handles are dropped; kept, they would count towards the new batch,
    // which a late reply of the old one would then complete.
    if (m_pending == 0) {
        m_requests.clear();
        m_requestTraces.clear();
        m_replies.clear();
    }
    m_requests.insert(requestEntry.extract(next));
    m_requestTraces.insert(traceEntry.extract(next));
    ++m_pending;
    handle = next;
    return QString();
}

IC_RequestHandle IC_WaveformGroup::NextRequestHandle(IC_RequestHandle last)
{
    const IC_RequestHandle next = last + 1;
    return next != 0 ? next : 1;
}

void IC_WaveformGroup::ClearAllRequests()
{
    m_pending = 0;
    m_requests.clear();
    m_requestTraces.clear();
    m_replies.clear();
}

IC_Waveform* IC_WaveformGroup::FindWaveform(const QString& traceID) const
{
    for (IC_Waveform* member : m_members) {
        if (member->traceID() == traceID)
            return member;
    }
    return nullptr;
}

IC_Waveform* IC_WaveformGroup::FindWaveform(const QUuid& uuid) const
{
    if (uuid.isNull())
        return nullptr;
    for (IC_Waveform* member : m_members) {
        if (member->UuidValue() == uuid)
            return member;
    }
    return nullptr;
}

IC_Waveform* IC_WaveformGroup::WaveformOfRequest(IC_RequestHandle handle) const
{
    const auto entry = m_requestTraces.find(handle);
    return entry == m_requestTraces.end() ? nullptr : FindWaveform(entry->second.uuid);
}

bool IC_WaveformGroup::RawOfRequest(IC_RequestHandle handle) const
{
    const auto entry = m_requestTraces.find(handle);
    return entry != m_requestTraces.end() && entry->second.raw;
}

QString IC_WaveformGroup::Reply(IC_RequestHandle handle, QByteArray& reply, QByteArray& request) const
{
    const auto entry = m_replies.find(handle);
    if (entry == m_replies.end())
        return IC_ErrorText::Waveform("Unknown request identifier");
    reply = entry->second.first;
    request = entry->second.second;
    return QString();
}

void IC_WaveformGroup::RegisterCallbackForReply(void (*callback)())
{
    if (callback != nullptr)
        m_callback = callback;
}

void IC_WaveformGroup::slot_ReplyReceived(IC_RequestHandle requestId, QByteArray reply, QByteArray request)
{
    if (m_pending == 0 || reply.isEmpty())
        return;
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (!view.IsWellFormed())
        return;
    const uint8_t* words = IC_BlockView::Bytes(reply);
    for (const IC_Waveform* member : m_members) {
        if (MVP_CompareUuid(member->Uuid().data(), words + 12) &&
            MVP_CompareUuid(member->OwnerUuid().data(), words + 28) && m_requestTraces.count(requestId) != 0)
            m_replies[requestId] = {reply, request};
    }
    if (static_cast<int64_t>(m_replies.size()) == m_pending) {
        m_pending = 0;
        emit sig_AllRepliesReceived();
    }
}

void IC_WaveformGroup::slot_AllReplyReceived()
{
    if (m_callback != nullptr)
        m_callback();
}

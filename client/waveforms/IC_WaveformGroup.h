#pragma once

#include "IC_RequestHandle.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <utility>

class IC_Waveform;

// Several traces whose requests are stored as one batch, each under a
// request handle (1, 2, 3 ... for the group's life); the replies the member
// traces forward are stored under their handles, and when every pending
// request has its reply the group signals once, which also calls the
// client's callback. Members belong to the waveform manager. The live and
// static groups differ only in sending.
class IC_WaveformGroup : public QObject
{
    Q_OBJECT

public:
    explicit IC_WaveformGroup(const QUuid& groupId);
    ~IC_WaveformGroup() override;

    QString AddIWaveform(const QString& traceID);
    QString RemoveIWaveform(const QString& traceID);
    // raw: whether a data reply to the request is delivered as raw samples.
    QString AddRequest(const QString& traceID, const QByteArray& request, IC_RequestHandle& handle, bool raw);
    void ClearAllRequests();
    IC_Waveform* FindWaveform(const QString& traceID) const;
    IC_Waveform* FindWaveform(const QUuid& uuid) const;
    IC_Waveform* WaveformOfRequest(IC_RequestHandle handle) const;
    // The raw choice the request of the handle was stored with.
    bool RawOfRequest(IC_RequestHandle handle) const;
    QString Reply(IC_RequestHandle handle, QByteArray& reply, QByteArray& request) const;
    void RegisterCallbackForReply(void (*callback)());
    virtual QString SendAllRequests() = 0;

    // The handle stored after the one given: 0 stands for a request sent
    // without a handle, so past the top of their 32 bits the handles go on
    // from 1.
    static IC_RequestHandle NextRequestHandle(IC_RequestHandle last);

    const QUuid& GroupId() const { return m_groupId; }
    const QString& ServerAddress() const { return m_serverAddress; }
    int32_t PendingCount() const { return m_pending; }

signals:
    void sig_AllRepliesReceived();

public slots:
    void slot_ReplyReceived(IC_RequestHandle requestId, QByteArray reply, QByteArray request);
    void slot_AllReplyReceived();

protected:
    const std::map<IC_RequestHandle, QByteArray>& Requests() const { return m_requests; }
    void ClearReplies() { m_replies.clear(); }

private:
    QString m_serverAddress;
    QUuid m_groupId;
    void (*m_callback)() = nullptr;
    IC_RequestHandle m_requestCounter = 0;
    int32_t m_pending = 0;
    QList<IC_Waveform*> m_members;
    // The member each request is for, by its waveform identifier (a saved
    // member takes its file's trace identifier while its requests wait),
    // and the raw choice of the request.
    struct RequestedTrace
    {
        QUuid uuid;
        bool raw = false;
    };
    std::map<IC_RequestHandle, RequestedTrace> m_requestTraces;
    std::map<IC_RequestHandle, QByteArray> m_requests;
    std::map<IC_RequestHandle, std::pair<QByteArray, QByteArray>> m_replies;
};

#pragma once

#include "IC_Waveform.h"

#include <QObject>

// A live channel's trace: its requests go to the in-process server's trace
// service, which answers from the channel's data array. An asynchronous
// request's answer is posted to the waveform itself and handled when its
// thread's event loop runs.
class IC_LiveWaveform : public QObject, public IC_Waveform
{
    Q_OBJECT

public:
    IC_LiveWaveform(const QString& traceID, const QString& uuidText, const QString& ownerUuidText,
                    IC_TraceDirectory* directory, QString serverAddress, int integer);

    void sendRequest(const QByteArray& request, IC_RequestHandle requestId) override;
    bool sendSyncRequest(const QByteArray& request, QByteArray& reply) override;
    QString ServerAddress() const override { return m_serverAddress; }
    void releasePersistence() override;
    bool HoldsPersistence() const { return m_persistence; }

protected:
    void customEvent(QEvent* event) override;
    void NoteReplyKind(int32_t requestKind) override;

private:
    // The server's answer, followed by the request; empty without server.
    QByteArray Ask(const QByteArray& request, bool asynchronous) const;

    QString m_serverAddress;
    bool m_persistence = false;
};

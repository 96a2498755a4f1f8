#pragma once

#include "IC_Waveform.h"

#include <QObject>

#include <memory>

class IC_StaticData;

// A stored trace: its record answers its requests, so that a stored trace
// is read through the same request and reply blocks as a live one. The
// record is shared with the manager and lives until its last waveform goes.
// Asynchronous replies are posted to the waveform itself.
class IC_StaticWaveform : public QObject, public IC_Waveform
{
    Q_OBJECT

public:
    // Throws Z_Exception (0x800A1001) without a record.
    IC_StaticWaveform(const QString& traceID, const QString& uuidText, const QUuid& owner,
                      std::shared_ptr<IC_StaticData> record, IC_TraceDirectory* directory, int integer);
    ~IC_StaticWaveform() override;

    void sendRequest(const QByteArray& request, IC_RequestHandle requestId) override;
    bool sendSyncRequest(const QByteArray& request, QByteArray& reply) override;
    QString ServerAddress() const override;

protected:
    void customEvent(QEvent* event) override;

private:
    // The record's reply; the trace takes the record's identifier.
    QByteArray Answer(const QByteArray& request);

    std::shared_ptr<IC_StaticData> m_record;
};

#pragma once

#include "IC_RequestHandle.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"
#include "MvExport.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>

class IC_Signal;
class IC_TraceDirectory;

// What the client knows of one trace: its identifier, the metadata the
// replies describe it with and whether they are valid, the directory that
// made it, and the reply signal through which its replies reach the
// waveform groups. Traces are neither copied nor assigned.
class MV_EXPORT IC_TraceData
{
public:
    using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

    // The integer is accepted and not used.
    IC_TraceData(const QString& traceID, IC_TraceDirectory* directory, int);
    virtual ~IC_TraceData();
    IC_TraceData(const IC_TraceData&) = delete;
    IC_TraceData& operator=(const IC_TraceData&) = delete;

    virtual MVP_UuidType Uuid() const = 0;
    virtual QUuid UuidValue() const = 0;
    virtual MVP_UuidType OwnerUuid() const = 0;
    virtual QUuid OwnerUuidValue() const = 0;
    virtual QString Info() const = 0;
    virtual QString SegmentInfo(int32_t segment) const = 0;
    virtual QString RequestMetadata() = 0;
    // Asynchronous, with request handle 0.
    virtual void requestData(const QByteArray& request);
    virtual void reRequestData(const QByteArray& request);
    virtual bool requestSyncData(const QByteArray& request, QByteArray& reply);
    virtual void sendRequest(const QByteArray& request, IC_RequestHandle requestId) = 0;
    virtual bool sendSyncRequest(const QByteArray& request, QByteArray& reply) = 0;

    const QString& traceID() const { return m_traceID; }
    bool hasValidMetaData() const { return m_valid; }
    int32_t lastMvNum() const { return m_metadata.acquisitionNumber; }
    int32_t numSegments() const { return m_metadata.nbrSegments; }
    int32_t numSamples() const { return m_metadata.nbrSamples; }
    double sampFreq() const { return m_metadata.samplingFrequency; }
    double TriggerDelay() const { return m_metadata.delay; }
    double TimeOffset() const { return m_metadata.timeOffset; }
    double Time2ndOffset() const { return m_metadata.time2ndOffset; }
    double Time3rdOffset() const { return m_metadata.time3rdOffset; }
    const TraceMetaData& getMetadata() const { return m_metadata; }
    void setMetadata(const TraceMetaData& metadata);
    const IC_Signal* changedSignalHolder() const { return m_signal.get(); }
    IC_TraceDirectory* Directory() const { return m_directory; }

protected:
    virtual void forwardReply(IC_RequestHandle requestId, const QByteArray& reply, const QByteArray& request);
    void SetTraceIdentifier(const QString& traceID) { m_traceID = traceID; }

private:
    std::unique_ptr<IC_Signal> m_signal;
    TraceMetaData m_metadata;
    bool m_valid = false;
    QString m_traceID;
    IC_TraceDirectory* m_directory;
};

#pragma once

#include "IC_FreeSeconds.h"
#include "IC_TraceDirectory.h"
#include "MVP_TraceDataRequest.h"
#include "MvExport.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>

class IC_IWaveform;
class IC_IWaveformGroup;
class IC_StaticData;
class IC_WaveformGroup;

// The client library's register of traces by identifier: it checks
// identifiers, makes live traces and groups with their handles, keeps the
// memory records of stored traces (copied from live ones or loaded from
// waveform files), saves them to files and frees them. It owns every handle
// and record registered; records are shared with the static waveforms made
// on them, so a replaced record lives until its last waveform goes.
// Closing deletes the records, the traces and the groups still registered;
// a handle the client was given stays, emptied, until the client gives it
// back (also from an exit handler), so that giving it back after the close
// destroys it once.
class MV_EXPORT IC_WaveformManager : public IC_TraceDirectory
{
public:
    static IC_WaveformManager* TheWaveformMgr();
    static void Close();
    // A handle that a close emptied while its client held it: destroyed and
    // forgotten, true; false for any other handle.
    static bool GiveBackClosed(const IC_IWaveform* handle);
    static bool GiveBackClosed(const IC_IWaveformGroup* handle);
    static bool checkVectorTraceID(const QString& identifier);

    // A live channel gets a new live trace owned by owner; a stored trace
    // (memory or file identifier) a new static trace; null otherwise.
    IC_Waveform* getVectorTrace(const QString& identifier, const QUuid& owner,
                                const QString& serverAddress) override;
    IC_Waveform* getPersistenceTrace(const QString& identifier) override;
    bool checkTraceError(const QString& identifier, QString& error) override;
    void releaseTraceResources(IC_Waveform* trace) override;
    // A first sample past the trace or a last below the first is refused.
    QString StoreDataToRAM(const QString& identifier, int32_t first, int32_t last) override;
    QString StoreDataToRAM(const QString& identifier) override;
    QString StoreRAMToROM(const QString& identifier, const QString& path) override;
    QString LoadFromROM(const QString& path, int32_t channel, bool byIndex, int32_t acquisition) override;
    QStringList LoadWaveformsFromROM(const QString& path, int32_t acquisition) override;
    QString ReleaseRAMTrace(const QString& identifier) override;

    virtual IC_WaveformGroup* GetVectorTraceGroup(bool live);
    virtual void ReleaseVectorTraceGroup(IC_WaveformGroup* group);

    IC_Waveform* Waveform(const MVP_UuidType& uuid) const;
    IC_IWaveform* IWaveform(const IC_Waveform* trace) const;
    IC_IWaveformGroup* IWaveformGroup(const IC_WaveformGroup* group) const;
    IC_WaveformGroup* WaveformGroup(const IC_IWaveformGroup* handle) const;
    IC_WaveformGroup* WaveformGroup(const QUuid& groupId) const;
    std::shared_ptr<IC_StaticData> StaticData(const QString& identifier) const;

    static IC_WaveformManager* m_theWfMgrP;

protected:
    IC_WaveformManager();
    ~IC_WaveformManager() override;
    static bool checkTraceID(const QString& identifier);

private:
    IC_Waveform* GetStaticVectorTrace(const QString& identifier, const QUuid& owner);
    // The new handle, now in the table. The table of an empty manager
    // allocates on its first insert: a handle it could not take goes again.
    template <typename Handle>
    static Handle* Listed(QHash<QUuid, Handle*>& table, const QUuid& uuid, Handle* handle);
    // The trace's copy into a new record: its identifier or an error text.
    QString CopyToRecord(IC_Waveform& trace, const QString& identifier, int32_t first, int32_t last);
    // The handle's client still holds it: it is emptied and kept for the
    // client to give back.
    static void KeepForClient(IC_IWaveform* handle);
    static void KeepForClient(IC_IWaveformGroup* handle);
    static void DestroyWaveformHandle(IC_IWaveform* handle);
    static void DestroyGroupHandle(IC_IWaveformGroup* handle);

    QHash<QUuid, IC_IWaveform*> m_traces;
    QHash<QUuid, IC_IWaveformGroup*> m_groups;
    QHash<QString, std::shared_ptr<IC_StaticData>> m_records;
    IC_FreeSeconds m_freeSeconds;
};

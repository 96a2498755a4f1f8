#pragma once

#include "IS_IdentityBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentList.h"
#include "IS_RightsManager.h"

#include <mutex>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class IS_InstrumentBase;
class IS_InstrumentFactoryBase;
class MV_StatusEmitter;
class QThread;

// The in-process instrument server, one per process: it finds the
// instruments at start (the detection factories of each class, then the
// simulated ones of the simulation file), announces them, keeps the rights
// of the network clients and takes the auto-store thread. It lives in the
// thread of the host's event loop; the state machines and the auto-store
// thread call CheckDiskSpace, ClearReservedBytes, GeneratedFileName and
// InstrumentAt from theirs, which is why the reservations, the list and the
// file name format are guarded.
class IS_InstrumentServer : public QObject
{
    Q_OBJECT

public:
    static IS_InstrumentServer* instance();
    ~IS_InstrumentServer() override;

    bool IsStarted() const { return m_started; }
    void Start(bool restart);
    void DetectInstruments();
    void ClearInstruments();
    void AppendInstrument(std::unique_ptr<IS_InstrumentBase> instrument);
    IS_InstrumentBase* InstrumentAt(int32_t id) const;
    IS_InstrumentList& Instruments() { return m_instruments; }
    // Class 6 counts every instrument.
    int32_t NbrInstruments(int32_t instrumentClass) const;
    // The instrument one of whose channels has the data-array name
    // "CHS::<serial number>::ch<channel>", and that channel; null if none.
    IS_InstrumentBase* FindDataSource(const QString& name, int32_t& channel) const;

    int32_t NewClient(const QString& address);
    void ClientDisconnected(int32_t client);
    // The network side is not there yet: no client is connected.
    int32_t ClientCount() const;
    bool HasMaster(int32_t id) const;
    // "Unknown" while the master's socket cannot be asked; empty without a
    // master.
    QString MasterClientName(int32_t id) const;
    IS_RightsManager& RightsManager() { return m_rights; }

    bool IsInstrumentBusy(int32_t id) const;
    QString CommandNameOf(int32_t id) const;

    // Adds the bytes to the folder's reservation and gives the free bytes
    // minus the whole reservation; an unreadable free space counts as 0.
    int64_t CheckDiskSpace(const QString& folder, uint64_t bytes);
    // A read or single-shot run starts afresh.
    void ClearReservedBytes();
    QString GeneratedFileName(const IS_IdentityBase& identity) const;

    QString DriverVersion() const;
    QString IODriverVersion() const;
    const QString& HostName() const { return m_hostName; }
    const QString& HostAddress() const { return m_hostAddress; }

signals:
    void sig_started();
    void sig_AddInstrument(IS_IdentityBase identity);
    void sig_SetInstrumentCalibState(IS_IdentityBase identity, QString text, bool notCalibrated);
    void sig_SetInstrumentMaster(IS_IdentityBase identity, int32_t client, bool master);
    void sig_AddSlaveInstrument(IS_IdentityBase slave, IS_IdentityBase master);
    void sig_ClientDisconnected(int32_t client);
    void sig_NewClientConnected(int32_t client, QString address);
    void sig_ServerTask(QString task);
    void sig_ArrangeInstrumentInCrates(bool arrange);
    void sig_ClearInstruments();

public slots:
    void slot_AddSimulatedInstrument(IS_InstrumentDefinition definition);

private:
    IS_InstrumentServer();
    void Announce(const IS_InstrumentBase& instrument);
    // The first instrument on the driver library (classes 1, 3, 4).
    const IS_InstrumentBase* FirstDriverInstrument() const;

    bool m_started = false;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
    IS_InstrumentList m_instruments;
    mutable std::mutex m_sharedMutex;
    std::map<QString, uint64_t> m_reservedBytes;
    IS_RightsManager m_rights;
    QThread* m_autoStoreThread = nullptr;
    QString m_hostName;
    QString m_hostAddress;
};

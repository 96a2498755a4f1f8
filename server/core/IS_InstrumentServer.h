#pragma once

#include "IS_IdentityBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentUsers.h"
#include "IS_RightsManager.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class IS_CommunicationServer;
class IS_InstrumentBase;
class IS_InstrumentFactoryBase;
class MV_StatusEmitter;
class QThread;
class Z_Property;

// The in-process instrument server, one per process: it finds the
// instruments at start (the detection factories of each class, then the
// simulated ones of the simulation file), announces them, keeps the rights
// of the network clients and takes the auto-store thread. It lives in the
// thread of the host's event loop; the state machines and the auto-store
// thread call CheckDiskSpace, ClearReservedBytes, GeneratedFileName and
// InstrumentAt from theirs, which is why the reservations, the list and the
// file name format are guarded. The auto-store thread also calls
// GetAttribute, SetAttribute and Stop: a call from any thread but the
// server's is the in-process caller (client 0), which changes no right; a
// host may ask an instrument's state from a thread of its own, which reads
// whether the instrument has a master and where that master is, so the
// rights map and the clients' addresses are guarded.
//
// The services answer a reply text: empty, a property text, a value or one
// of the reply forms of IS_ServiceReply. The caller is the client of the
// command being dispatched, 0 outside a dispatch.
class IS_InstrumentServer : public QObject
{
    Q_OBJECT

public:
    static IS_InstrumentServer* instance();
    // Whether the server exists, without making it.
    static bool exists();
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
    // The bookkeeping of ClientDisconnected without its announcement.
    void ForgetClient(int32_t client);
    int32_t ClientCount() const;
    bool HasMaster(int32_t id) const;
    // The master's address, "Unknown" when its socket is gone; empty
    // without a master. Another thread, which must not look at the network
    // side, is given the address the master registered from, "Unknown"
    // once it left.
    QString MasterClientName(int32_t id) const;
    // Null before the start and when the network side could not start.
    IS_CommunicationServer* CommunicationServer() const { return m_communicationServer.get(); }
    // The client of the command being dispatched; 0 outside a dispatch and
    // for every call from another thread.
    int32_t CallingClient() const;

    // Services.
    QString Identity(int32_t id);
    QString Configuration(int32_t id);
    QString Configure(int32_t id, const QString& configuration);
    QString SystemConfiguration();
    // 0, or 0x800A2201 without such an instrument.
    int32_t AttributesList(int32_t id, QStringList& names);
    QString GetAttrRanges(int32_t id, const QStringList& names, QStringList& ranges);
    QString GetAttrValues(int32_t id, const QStringList& names, QStringList& values);
    // Fewer values than names writes nothing and answers the invalid
    // request error.
    QString SetAttrValues(int32_t id, const QStringList& names, const QStringList& values);
    QString GetAttribute(int32_t id, const QString& name);
    QString SetAttribute(int32_t id, const QString& name, const QString& value);
    QString StoredAttributeValue(int32_t id, const QString& name);
    QString SetActiveStateMachine(int32_t id, int32_t kind);
    QString Run(int32_t id, int32_t mode);
    QString Stop(int32_t id);
    QString Continue(int32_t id);
    QString InstrumentFinder(int32_t id, int32_t value);
    QString Unlock(int32_t id);
    QString LockFrontPanel(int32_t id, bool lock);
    QString AutoSetup(int32_t id, int32_t mode, int32_t channel);
    QString Calibrate(int32_t id, bool fast);
    QString State(int32_t id);
    QString InstrumentsState(int32_t client, const QStringList& ids, Z_Property& property);
    QString GetRecoveryInfo(int32_t id);
    QString SetRecoveryInfo(int32_t id, const QString& text);
    QString SetAccessMode(int32_t client, int32_t id, int32_t mode, bool force);
    QString GetAccessMode(int32_t client, int32_t id);
    // Without the auto-store thread's operations these answer that the
    // storage state machine is not ready.
    QString AutoStoreActivate(const QStringList& ids);
    QString AutoStoreDesactivate();
    QString AutoStoreState();
    QString AutoStoreSetParameters(int32_t blocks, int32_t mode);
    void FillInstrumentState(IS_InstrumentBase& instrument, int32_t client, Z_Property& property);

    // Calibration on start: every instrument is asked to calibrate once,
    // "StartUp/CalOnStartDelay" minutes (3 s when not above 0) after the
    // start.
    void ScheduleCalibrationOnStart();
    int32_t PendingCalibrations() const { return static_cast<int32_t>(m_calibrationQueue.size()); }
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

private slots:
    void slot_CalibrationProcessingTimer();
    void slot_delayedCalibrationOnStart();

private:
    struct CalibrationRequest
    {
        int32_t id;
        int32_t expectedMs;
        QDateTime lastCalibration;
        bool fast;
        QString previousCommand;
        // False once a client ran or stopped the instrument after asking:
        // its command then stands when the calibration ends.
        bool resume = true;
    };

    IS_InstrumentServer();
    // The lookup: the instrument, or null and the error reply.
    IS_InstrumentBase* CheckInstrument(int32_t id, QString& reply) const;
    // The id check alone.
    IS_InstrumentBase* CheckId(int32_t id, QString& reply) const;
    // Makes the caller the master when it may change the instrument.
    bool WriteCheck(int32_t id);
    // The write check on every instrument given, none when another client
    // masters one of them.
    bool WriteCheckAll(const QList<int32_t>& ids);
    // The write check on each instrument the auto-store holds: a stop or
    // new parameters change them all. True when it holds none.
    bool MayChangeAutoStoredInstruments();
    // The lookup (or the id check alone), then the operation.
    enum class Check
    {
        Lookup,
        IdOnly
    };
    QString ReadInstrument(int32_t id, const std::function<QString(IS_InstrumentBase&)>& operation,
                           Check check = Check::Lookup);
    // The same and the write check, then the operation.
    QString ChangeInstrument(int32_t id, const std::function<QString(IS_InstrumentBase&)>& operation,
                             Check check = Check::Lookup);
    // The same for a change its own checks may still refuse: the caller's
    // right is judged first (refused with the read-only reply), then the
    // refusal of the instrument (empty when the change goes on); only a
    // change that goes on makes its caller the master.
    QString ChangeInstrumentUnless(int32_t id, const QString& readOnly,
                                   const std::function<QString(IS_InstrumentBase&)>& refusal,
                                   const std::function<QString(IS_InstrumentBase&)>& operation,
                                   Check check = Check::Lookup);
    // Stops the instrument and waits until its machine reads "Stop", at
    // most 2000 ms plus "Performance/IRQTimeout" and, when
    // "Performance/EnableSleep" is set, "Performance/SleepValue" (negative
    // ones add nothing); false when it did not.
    bool StopAndWait(IS_InstrumentBase& instrument);
    // Waits, as long as StopAndWait at most, until the instrument's machine
    // reads "idle" (or "hardware failure", where it rests).
    void WaitForIdle(IS_InstrumentBase& instrument);
    // A configuration that a running acquisition refused, given again with
    // the run stopped, which then goes on; else the first reply.
    QString ConfigureStopped(IS_InstrumentBase& instrument, const QString& configuration,
                             const QString& reply);
    void CancelCalibrationOnStart();
    // The queue's part of a calibration request: behind the request, with
    // the processing timer started.
    void QueueCalibration(CalibrationRequest request);
    // Runs the step at once in the server's thread; a call from another
    // thread (a host's own) hands it to the server's event loop.
    void OnServerThread(std::function<void()> step);
    void StartCalibrationTimer(int milliseconds);
    void EndCalibration(IS_InstrumentBase& instrument, const CalibrationRequest& request);
    // The shot of slot_CalibrationProcessingTimer, which keeps its
    // exceptions from the event loop.
    void CalibrationShot();
    // "Server ready on <host> (<address>)" with the address the network
    // side listens and answers discovery on.
    QString ReadyLine() const;
    // A client's run or stop of the instrument: its pending calibrations
    // no longer resume the run mode they found.
    void KeepClientCommand(int32_t id);
    // Announces the instruments of the list from that place on.
    void AnnounceFrom(int32_t first);
    // The add of slot_AddSimulatedInstrument, which keeps its exceptions
    // from the event loop.
    void AddSimulatedInstrument(const IS_InstrumentDefinition& definition);
    // False when a receiver cleared the instruments meanwhile (a detection
    // again, a restart): the instrument has gone with them.
    bool Announce(const IS_InstrumentBase& instrument);
    // The first instrument on the driver library (classes 1, 3, 4).
    const IS_InstrumentBase* FirstDriverInstrument() const;
    // The users a call counts among while it holds an instrument: none in
    // the server's thread, which alone deletes them.
    IS_InstrumentUsers* OtherThreadUsers() const;

    // Set by each start, in the server's thread, and read by the proxies of
    // a host's own threads (a connection, the auto-store services).
    std::atomic<bool> m_started = false;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
    IS_InstrumentList m_instruments;
    mutable IS_InstrumentUsers m_instrumentUsers;
    // Counts the clearings of the list, so that an announcement sees one
    // that its receivers made.
    std::atomic<uint64_t> m_clearings = 0;
    mutable std::mutex m_sharedMutex;
    std::map<QString, uint64_t> m_reservedBytes;
    // The address each registered network client came from.
    std::map<int32_t, QString> m_clientAddresses;
    IS_RightsManager m_rights;
    std::unique_ptr<IS_CommunicationServer> m_communicationServer;
    // The networks a restart retired while they served a command or a
    // client's leave, oldest first; each goes once it has served it.
    std::vector<QPointer<IS_CommunicationServer>> m_retiredNetworks;
    // Taken again by each start while a host's thread may ask the auto-store.
    std::atomic<QThread*> m_autoStoreThread = nullptr;
    std::deque<CalibrationRequest> m_calibrationQueue;
    QTimer m_calibrationTimer;
    QTimer* m_calibrationOnStartTimer = nullptr;
    bool m_calibrationRunning = false;
    // Within the detection of a start, which tells the ready line itself.
    bool m_starting = false;
    bool m_inCalibrationShot = false;
    // In 64 bits: it counts down a second at a time from a calibration time
    // the driver may answer anywhere in 32.
    int64_t m_calibrationRemainingMs = 0;
    QString m_hostName;
    QString m_hostAddress;
};

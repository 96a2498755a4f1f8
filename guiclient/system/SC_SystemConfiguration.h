#pragma once

#include "IC_ServerIdentity.h"
#include "MvExport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IC_ServerList;
class MVP_AttributeRange;
class MV_StatusEmitter;
class QWidget;
class SC_Attribute;
class SC_LoadConfigurationList;
class QErrorMessage;
class QTimer;
class SC_IInstrument;
class SC_IServer;
class SC_InstrumentConfiguration;
class SC_InstrumentSetup;
class SC_ReadOnlyCuids;
class SC_SetupA;
class SC_SetupManager;
class Z_Property;

// The model behind every window of the GUI client library, one per
// process: the connected servers, one instrument configuration per
// instrument found on them, the resources that may not be edited and the
// link to the setup manager. It keeps itself in step with the servers by a
// poll every second and tells the windows of each change by signals. The
// selection of resources lives in the option store.
class MV_EXPORT SC_SystemConfiguration : public QObject
{
    Q_OBJECT

public:
    // Throws Z_Exception when the singleton cannot be made; a second call
    // keeps the first object.
    static void Create(QObject* parent);
    // Throws Z_Exception (0x800A3004) before Create and after Destroy.
    static SC_SystemConfiguration* instance();
    static bool Exists();
    static void Destroy();

    void SetServerList(IC_ServerList* list);
    MV_StatusEmitter* StatusEmitter() const { return m_emitter.get(); }
    bool IsPollingStarted() const { return m_pollingStarted; }
    // Runs the first poll at once (which re-arms itself), once per object.
    void StartPolling();

    int32_t InstrumentCount() const { return static_cast<int32_t>(m_configurations.size()); }
    SC_InstrumentConfiguration* InstrumentConfiguration(const QString& resource) const;
    // With a server, only its instruments: every server numbers its own
    // instruments from 0.
    SC_InstrumentConfiguration* InstrumentById(int32_t id, const SC_IServer* server = nullptr) const;
    bool HasInstrumentOfClass(int32_t instrumentClass) const;
    // On an empty configuration also forgets the held selection list.
    QStringList InstrumentNames(const SC_IServer* server = nullptr) const;
    QStringList ChannelNames(const QString& instrument, bool channels, bool externals,
                             bool onlyEnabled) const;
    QStringList ResourceNames(bool channels, bool externals, bool onlyEnabled) const;
    QStringList DisabledChannelNames() const;
    QStringList DisplayNames(const QStringList& resources, bool withResource) const;
    QStringList ServerNames() const;
    QStringList ResourceNamesOfServer(const SC_IServer* server) const;
    QStringList ReadOnlyCuids() const;
    const QList<SC_IServer*>& Servers() const { return m_servers; }

    // The server and state polling.
    void UpdateServers();
    bool HasServer(const IC_ServerIdentity& identity) const;
    // An empty text when a listener of the request's busy mark ended the
    // library.
    QString RequestConfiguration(SC_IServer* server, SC_IInstrument* probe);
    // Both tell the host of their progress; they end where a listener ended
    // the library there: the instantiation answers that it made none, the
    // removal false.
    int32_t InstantiateConfigurations(SC_IInstrument* probe, const Z_Property& tree);
    bool RemoveInstrumentsOfServer(const SC_IServer* server);
    void UpdateInstrumentStates();

    // Setups.
    QString SetupOwner(const QString& className, const QString& name) const;
    QString InstrumentUsingSetup(const QString& name) const;
    void RemoveUnusedSetups(const QString& className, bool keepMarked);
    void ForAllSetupClasses(bool keepMarked);

    // Applies a named setup of a class to instruments (instrument, timebase
    // and trigger setups) or resources (channel and trigger source setups);
    // an unknown class or name does nothing.
    void SetSetup(const QString& className, const QString& name, const QStringList& names);
    void ApplyInstrumentSetup(const QString& name, const QStringList& instruments);
    void ApplyChannelSetup(const QString& name, const QStringList& resources);
    void ApplyTimebaseSetup(const QString& name, const QStringList& instruments);
    void ApplyTriggerSetup(const QString& name, const QStringList& instruments);
    void ApplyTriggerSourceSetup(const QString& name, const QStringList& resources);

    // Commands over instruments; true when every request succeeded.
    bool Calibrate(const QStringList& resources, bool fast);
    bool InstrumentFinder(const QString& resource);
    bool VerticalAutoSetup(const QStringList& resources);
    bool LockFrontPanel(const QString& instrument, bool lock);

    // Attributes. A resource's own attributes carry its sub-resource part
    // ("<ch1>") in front of the name.
    bool AttributeValue(const QString& resource, const QString& attribute, QString& value);
    bool AttributeValues(const QString& resource, const QStringList& attributes, QStringList& values);
    bool SetAttributeValues(const QStringList& resources, const QString& attribute, const QString& value);
    bool SetAttributeValue(const SC_Attribute& attribute);
    bool AttributeRange(const QStringList& resources, const QString& attribute, MVP_AttributeRange& range);
    bool RefreshAttributeRange(SC_Attribute& attribute);
    bool RefreshAttributeValue(SC_Attribute& attribute);
    void RefreshAttribute(SC_Attribute& attribute);
    // The union of the attribute lists of all instruments; always true.
    bool CurrentAttributeList(QStringList& names) const;
    // A tab-separated table of the selected resources' values; all
    // attributes of all instruments for an empty list.
    bool Snapshot(const QString& path, QStringList attributes);

    // Configuration files (".MvConfig"). The load-configuration dialog
    // answers 0 (cancelled), 1 (apply) or another value (apply nothing);
    // it installs itself as a hook that outlives each system
    // configuration. Without a hook a load runs as with the dialog off.
    using LoadDialogHook =
        std::function<int(SC_LoadConfigurationList& couples, const QString& path, QWidget* parent)>;
    static void SetLoadDialogHook(LoadDialogHook hook);
    int32_t SaveConfiguration(const QString& path);
    int32_t LoadConfiguration(const QString& path, QStringList* names);
    int32_t SendConfigurations(const QStringList& names, bool refreshStates);

signals:
    void sig_repaint();
    void sig_initWidgets();
    void sig_F5();
    void sig_resourceFormatChanged();
    void sig_inputAttributeValueChanged();
    void sig_updateInstruments(const QStringList& instruments);
    void sig_enableConfigurables(const QStringList& resources, bool enable);
    void sig_currentAttributeList(const QStringList& attributes);
    void sig_addedInstruments(const QStringList& instruments);
    void sig_removedInstruments(const QStringList& instruments);
    void sig_instrumentsConfigured();
    void sig_channelUnitsChanged(const QStringList& resources, const QString& unit);
    void sig_cuidsResynchronize(const QStringList& resources);
    void sig_cuidSelected(const QString& resource);
    void sig_uidsChecked(const QStringList& resources);
    void sig_uidsUnchecked(const QStringList& resources);
    void sig_instrumentsState(const Z_Property* states);
    void sig_instrumentsState();
    void sig_ServerConnectionWarning(const IC_ServerIdentity& identity);
    void sig_ServerConnectionError(const IC_ServerIdentity& identity);
    void sig_resetFromFactory();

public slots:
    void slot_uidsChecked(const QStringList& resources);
    void slot_uidsUnchecked(const QStringList& resources);
    void slot_status(int mask);
    void slot_emitCurrentAttributeList();
    void slot_serverListChanged();
    void slot_instrumentsStateUpdate();
    void slot_ServerConnectionWarning(const IC_ServerIdentity& identity);
    void slot_ServerConnectionError(const IC_ServerIdentity& identity);

private:
    explicit SC_SystemConfiguration(QObject* parent);
    ~SC_SystemConfiguration() override;

    void ConnectServer(const IC_ServerIdentity& identity);
    void DropServer(SC_IServer* server, QStringList& disconnected);
    void DeselectCalibrating();
    void StoreServerNames();
    void UpdateStatesOf(SC_IServer* server, QStringList& updated);
    // Notes the server for building again when one of its instruments is no
    // longer at its place, or one more came: serials holds the serial
    // number the server's states gave for each place, in order.
    void NoteDetectedAgain(SC_IServer* server, const QStringList& serials);
    void EndCalibration(SC_InstrumentConfiguration& configuration);
    void ReportException(const char* what, uint32_t code);
    // Whether the connection is told later, a request announcing itself.
    bool ConnectionToldLater(const IC_ServerIdentity& identity, bool error);
    bool CollectAttributeRange(const QStringList& resources, const QString& attribute,
                               MVP_AttributeRange& range);
    // Takes the first pending resource and the other pending resources of
    // its instrument that name a sub-resource; gives their sub-resource
    // parts (empty for the instrument itself).
    static QStringList TakeInstrumentGroup(QStringList& pending, const QString& instrument);
    // The copy step of the part setups: the instrument's setup copied, the
    // part put in by the action, the manager's equal setup set. False when
    // a listener of its reports ended the library.
    template <typename PutPart>
    bool ApplyPartCopy(SC_InstrumentConfiguration& configuration, const char* successLine,
                       const QString& partName, PutPart putPart);
    // A timebase or trigger setup put into the instruments' setups.
    template <typename Part>
    void ApplyPartToInstruments(const char* className, const QString& name, const QStringList& instruments,
                                const char* progressText, const char* successLine,
                                void (SC_InstrumentSetup::*put)(Part*));
    bool BeginSetupWalk(int32_t count, const char* text);
    void EndSetupWalk(const QStringList& handled);
    // Keeps the setups a walk applies from the removal of the unused setups
    // until the guard it gives ends: a host that loads a configuration in
    // the walk's progress may end that load unapplied.
    auto HoldForWalk(std::vector<const SC_SetupA*> setups);
    // Watches the instrument a setup walk is at until the guard it gives
    // ends: a listener of the walk's reports may run the event loop, whose
    // poll can drop the instrument's server; the pointer is null then.
    auto WatchForWalk(SC_InstrumentConfiguration*& configuration);
    // Announces a walk's steps and tells the host of each; false when a
    // listener ended the library there (a host that shows the progress in a
    // modal dialog runs the event loop as it opens it and at each step),
    // and with it this object, the instruments and the setups the walk
    // would go on with.
    bool AnnounceSteps(int32_t count, const QString& text);
    bool TellStep(int step);
    // Ends the progress shown; false when a listener ended the library
    // there (a host's modal progress dialog closes and runs the event loop
    // as it goes).
    bool ResetProgress();
    int32_t FailLoad(const QString& path, uint32_t code);

    std::unique_ptr<MV_StatusEmitter> m_emitter;
    std::unique_ptr<QObject> m_runControl;
    SC_SetupManager* m_setupManager = nullptr;
    // The client library owns the list: a host that ends that library (one
    // MvIC_Exit more than its starts) deletes it while this object lives on.
    QPointer<IC_ServerList> m_serverList;
    QList<SC_IServer*> m_servers;
    // One per connected server. Two servers of one host share a name (they
    // differ by their ports), so a probe belongs to its server, not to a name.
    std::vector<std::unique_ptr<SC_IInstrument>> m_probes;
    // In the order the servers reported the instruments; a name given twice
    // keeps both, a look-up finds the last.
    std::vector<std::pair<QString, std::unique_ptr<SC_InstrumentConfiguration>>> m_configurations;
    bool m_serversChanged = false;
    // Servers that detected their instruments again since they were built:
    // the next server update builds them anew.
    QList<const SC_IServer*> m_detectedAgain;
    // The servers being connected: a listener of a connection's progress or
    // reports may run the event loop, whose poll must not connect them once
    // more.
    QList<IC_ServerIdentity> m_connecting;
    // How many times each server's states were taken: a listener of their
    // telling may run the event loop, whose poll gives out newer ones.
    QHash<const SC_IServer*, uint64_t> m_statesTaken;
    bool m_pollingStarted = false;
    // The poll's single-shot timer is this object's own: a timer made for
    // each poll would outlive a configuration deleted before it fired, one
    // per start and end of the library in a host that runs no event loop.
    QTimer* m_pollTimer = nullptr;
    // The news of a written input come from a timer of this object's own
    // too; a write while it is armed moves it, so one piece of news follows
    // the last write.
    QTimer* m_inputTimer = nullptr;
    std::unique_ptr<QErrorMessage> m_modelCheckBox;
    SC_ReadOnlyCuids* m_readOnly = nullptr;
    // The couples of the loads in progress: their dialog runs the event
    // loop, whose polls may drop the instruments they are aimed at, and
    // where another load that ends unapplied must leave their setups.
    std::vector<SC_LoadConfigurationList*> m_loads;
    // The setups the setup walks under way apply.
    std::vector<const SC_SetupA*> m_walkSetups;
    // The instruments the setup walks under way are at.
    std::vector<SC_InstrumentConfiguration**> m_walkTargets;
};

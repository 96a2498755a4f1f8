#pragma once

#include "IS_CommManager.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class IS_ListenerServer;
class IS_SearchListener;
class IS_ServerIdentity;
class IS_SocketServer;
class MV_StatusEmitter;
class Z_Property;

// The network front end of the instrument server: the UDP discovery
// listener, the TCP listener with the client sockets it accepted, the
// request manager and the dispatch of the 34 commands to the server's
// services. A client holds two sockets, its synchronous socket (the one
// that asked "GetID") and its asynchronous one ("RegisterSocket"). The
// caller of a command is the id of the socket it came on when that is its
// client's synchronous socket, else -1, which may read but change nothing.
// A socket whose peer goes is removed; losing a synchronous socket closes
// its client's sockets and unregisters the client.
class IS_CommunicationServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int CommandCount = 34;
    // The caller of a command that did not come on a client's synchronous
    // socket.
    static constexpr int32_t UnknownCaller = -1;

    // The name of a command by its index in the dispatch table.
    static const char* CommandName(int index);

    IS_CommunicationServer(const QString& driverVersion, const QString& ioDriverVersion);
    ~IS_CommunicationServer() override;

    // Empty on success, else "Unable to start the TCP Server".
    QString Start();
    const IS_ServerIdentity& Identity() const { return *identity; }
    int ClientCount() const { return SocketCount() / 2; }
    int SocketCount() const { return static_cast<int>(sockets.size()); }
    // The caller of the command being served; UnknownCaller once its client
    // has gone during the command (a host's box ran the event loop), whose
    // id may already name a client that came after it.
    int32_t CurrentClientId() const;
    IS_SocketServer* SocketOfClient(int32_t id) const;
    QString ClientAddress(int32_t id) const;
    void CloseClientSockets(int32_t id);
    void RemoveSocket(IS_SocketServer* socket);
    void LogConnections();
    // The in-process trace service: reply receives the reply block followed
    // by a copy of the request (see IS_CommManager::SendTraceRequest).
    void SendTraceRequest(QByteArray& reply, const QByteArray& request, const QString& traceName,
                          bool asynchronous);
    IS_CommManager& Manager() { return manager; }
    // The port the TCP listener listens on, 0 when it does not.
    quint16 ListeningPort() const;
    // Whether a command or a client's leave is being served: its handler is
    // on the stack.
    bool IsServing() const { return serving > 0; }
    // Ends the network at once and deletes this server once no command or
    // client's leave is served any more: a restart asked while one runs (by
    // a host told of it) must not delete what it goes on with.
    void Retire();

private slots:
    void slot_NewClientConnected(IS_SocketServer* socket);
    void slot_AnalyseMessage(Z_Property& prop, Z_Property& response, IS_SocketServer& socket);
    void slot_SocketLost(IS_SocketServer* socket);

private:
    using Handler = void (IS_CommunicationServer::*)(const Z_Property& request, Z_Property& reply);

    void Stop();
    int32_t CallerOf(const IS_SocketServer& socket) const;
    // After a leave that ran out of memory: the lost socket, or every socket
    // of the whole client given, out of the list and closed, and the
    // client's registration gone, as after a leave that ended.
    void ForgetLostSockets(int32_t wholeClient, IS_SocketServer* socket);
    IS_SocketServer* SynchronousSocketOf(int32_t id) const;
    bool HasAsynchronousSocket(int32_t id) const;

    void GetID(const Z_Property& request, Z_Property& reply);
    void SetAccessMode(const Z_Property& request, Z_Property& reply);
    void SystemConfiguration(const Z_Property& request, Z_Property& reply);
    void GetAccessMode(const Z_Property& request, Z_Property& reply);
    void NbrInstruments(const Z_Property& request, Z_Property& reply);
    void AttributesList(const Z_Property& request, Z_Property& reply);
    void GetAttrRanges(const Z_Property& request, Z_Property& reply);
    void GetAttributeValue(const Z_Property& request, Z_Property& reply);
    void SetAttributeValue(const Z_Property& request, Z_Property& reply);
    void Configure(const Z_Property& request, Z_Property& reply);
    void InstrumentConfiguration(const Z_Property& request, Z_Property& reply);
    void GetAttrValues(const Z_Property& request, Z_Property& reply);
    void SetAttrValues(const Z_Property& request, Z_Property& reply);
    void Run(const Z_Property& request, Z_Property& reply);
    void StopInstrument(const Z_Property& request, Z_Property& reply);
    void DataSourceExists(const Z_Property& request, Z_Property& reply);
    void CalibrateInstrument(const Z_Property& request, Z_Property& reply);
    void InstrumentFinder(const Z_Property& request, Z_Property& reply);
    void InstrumentState(const Z_Property& request, Z_Property& reply);
    void InstrumentIdentity(const Z_Property& request, Z_Property& reply);
    void RegisterSocket(const Z_Property& request, Z_Property& reply);
    void UnlockInstrument(const Z_Property& request, Z_Property& reply);
    void AutoStoreActivate(const Z_Property& request, Z_Property& reply);
    void AutoStoreDesactivate(const Z_Property& request, Z_Property& reply);
    void AutoStoreSetParameters(const Z_Property& request, Z_Property& reply);
    void AutoStoreState(const Z_Property& request, Z_Property& reply);
    void InstrumentsState(const Z_Property& request, Z_Property& reply);
    void AutoSetupInstrument(const Z_Property& request, Z_Property& reply);
    void SaveRecoveryInfo(const Z_Property& request, Z_Property& reply);
    void LoadRecoveryInfo(const Z_Property& request, Z_Property& reply);
    void SetActiveStateMachine(const Z_Property& request, Z_Property& reply);
    void Continue(const Z_Property& request, Z_Property& reply);
    void SetOption(const Z_Property& request, Z_Property& reply);
    void LockFrontPanel(const Z_Property& request, Z_Property& reply);

    std::unique_ptr<IS_ServerIdentity> identity;
    std::unique_ptr<MV_StatusEmitter> emitter;
    IS_ListenerServer* listener = nullptr;
    std::unique_ptr<IS_SearchListener> searchListener;
    IS_CommManager manager;
    std::vector<IS_SocketServer*> sockets;
    // The synchronous sockets whose client's leave the host is being told:
    // no client's synchronous socket any more.
    std::vector<const IS_SocketServer*> leavesTold;
    int32_t currentClientId = 0;
    IS_SocketServer* currentSocket = nullptr;
    int32_t serving = 0;
    bool retired = false;
    QHash<QString, int> commandIndex;
    std::array<Handler, CommandCount> handlers{};
};

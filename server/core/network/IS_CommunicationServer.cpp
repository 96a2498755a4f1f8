#include "IS_CommunicationServer.h"

#include "IS_Collector.h"
#include "IS_Definitions.h"
#include "IS_InstrumentServer.h"
#include "IS_ListenerServer.h"
#include "IS_Options.h"
#include "IS_SearchListener.h"
#include "IS_ServerIdentity.h"
#include "IS_ServiceReply.h"
#include "IS_SocketServer.h"
#include "IS_SplitText.h"
#include "IS_Status.h"
#include "MV_StatusEmitter.h"
#include "Z_Exception.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QHostAddress>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

// The command names in dispatch order.
constexpr std::array<const char*, IS_CommunicationServer::CommandCount> commandNames = {
    "GetID",
    "SetAccessMode",
    "SystemConfiguration",
    "GetAccessMode",
    "NbrInstruments",
    "AttributesList",
    "GetAttrRanges",
    "GetAttributeValue",
    "SetAttributeValue",
    "Configure",
    "InstrumentConfiguration",
    "GetAttrValues",
    "SetAttrValues",
    "Run",
    "Stop",
    "DataSourceExists",
    "CalibrateInstrument",
    "InstrumentFinder",
    "InstrumentState",
    "InstrumentIdentity",
    "RegisterSocket",
    "UnlockInstrument",
    "AutoStoreActivate",
    "AutoStoreDesactivate",
    "AutoStoreSetParameters",
    "AutoStoreState",
    "InstrumentsState",
    "AutoSetupInstrument",
    "InstrumentSaveRecoveryInfo",
    "InstrumentLoadRecoveryInfo",
    "SetActiveStateMachine",
    "Continue",
    "SetOption",
    "LockFrontPanel",
};

constexpr int32_t searchDepth = 2;

IS_InstrumentServer& Server()
{
    return *IS_InstrumentServer::instance();
}

Z_String ZText(const QString& text)
{
    return Z_String(text.toUtf8().constData());
}

// A parameter's text; a number written without quotes counts as its text.
std::optional<QString> Param(const Z_Property& request, const char* name)
{
    const Z_Property* child = request.Property(name, searchDepth);
    if (child == nullptr) {
        return std::nullopt;
    }
    if (const Z_String* text = child->StringValue()) {
        return QString::fromUtf8(text->Data());
    }
    if (const int32_t* number = child->IntegerValue()) {
        return QString::number(*number);
    }
    return std::nullopt;
}

// The text read with base detection in 64 bits; no number, or one beyond
// 32 bits, names nothing (-1), never 0.
int32_t Integer(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) {
        return -1;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(bytes.constData(), &end, 0);
    if (end == bytes.constData() || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return static_cast<int32_t>(value);
}

// A flag is set by a number other than 0 (decimal, "0x" hexadecimal or
// octal); a text that is no number leaves it clear, so that a word such as
// "false" never locks, forces a take-over or asks for a fast calibration.
bool Flag(const QString& text)
{
    return Z_String(text.toUtf8().constData()).AsInteger() != 0;
}

QStringList List(const QString& text)
{
    return IS_SplitText(text, QStringLiteral("@@"), 0);
}

// Adds the properties the text gives (a copy takes a node's following
// siblings with it); false when it gives none. A malformed text throws the
// parser's exception.
bool AddProperty(Z_Property& reply, const QString& text)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromCStringPrivate(text.toUtf8().constData(), nullptr);
    if (!tree) {
        return false;
    }
    reply.AddProperty(*tree);
    return true;
}

void AddText(Z_Property& reply, const QString& text)
{
    AddProperty(reply, text);
}

void ValueReply(Z_Property& reply, const QString& text)
{
    AddText(reply, IS_ServiceReply::Value(text));
}

void ErrorReply(Z_Property& reply, uint32_t status, const QString& text)
{
    AddText(reply, IS_ServiceReply::Error(static_cast<int32_t>(status), text));
}

void Invalid(Z_Property& reply, const QString& name)
{
    ErrorReply(reply, IS_Status::InvalidRequest, QStringLiteral("The request '%1' is invalid.").arg(name));
}

void PV(Z_Property& reply, const QString& text)
{
    if (!AddProperty(reply, text)) {
        ValueReply(reply, text);
    }
}

void PE(Z_Property& reply, const QString& text)
{
    if (!AddProperty(reply, text)) {
        ErrorReply(reply, IS_Status::InvalidReplyText, text);
    }
}

void NV(Z_Property& reply, const QString& text)
{
    if (!text.isEmpty()) {
        PV(reply, text);
    }
}

void P(Z_Property& reply, const QString& text)
{
    AddProperty(reply, text);
}

void StringValue(Z_Property& reply, const QString& text)
{
    reply.AddProperty("value", ZText(text));
}

// The texts of Param1 .. Param<count>; none, and the invalid-request reply
// naming the command, when one is absent.
std::optional<std::vector<QString>> Params(const Z_Property& request, Z_Property& reply,
                                           const QString& command, int count)
{
    static constexpr std::array<const char*, 3> names = {"Param1", "Param2", "Param3"};
    std::vector<QString> params;
    for (int index = 0; index < count; ++index) {
        const std::optional<QString> text = Param(request, names[static_cast<size_t>(index)]);
        if (!text) {
            Invalid(reply, command);
            return std::nullopt;
        }
        params.push_back(*text);
    }
    return params;
}

// The emitter reads a reply's own texts as Latin-1, the GUI client's form,
// where the server's replies are UTF-8: the message is handed over read as
// UTF-8, whatever its letters.
void LogReply(MV_StatusEmitter& emitter, const Z_Property& reply)
{
    if (const Z_String* message = reply.FindString("msg"); message != nullptr) {
        emitter.Message(reply, QString::fromUtf8(message->Data()));
    }
}

} // namespace

const char* IS_CommunicationServer::CommandName(int index)
{
    return index >= 0 && index < CommandCount ? commandNames[static_cast<size_t>(index)] : nullptr;
}

IS_CommunicationServer::IS_CommunicationServer(const QString& driverVersion, const QString& ioDriverVersion)
    : identity(std::make_unique<IS_ServerIdentity>(driverVersion, ioDriverVersion)),
      emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("Communication server"))), manager(this)
{
    IS_Collector::instance()->AddSource(emitter.get(), MV_StatusCollector::Everything);
    connect(&manager, &IS_CommManager::sig_ProcessControlRequest, this,
            &IS_CommunicationServer::slot_AnalyseMessage);
    handlers = {&IS_CommunicationServer::GetID,
                &IS_CommunicationServer::SetAccessMode,
                &IS_CommunicationServer::SystemConfiguration,
                &IS_CommunicationServer::GetAccessMode,
                &IS_CommunicationServer::NbrInstruments,
                &IS_CommunicationServer::AttributesList,
                &IS_CommunicationServer::GetAttrRanges,
                &IS_CommunicationServer::GetAttributeValue,
                &IS_CommunicationServer::SetAttributeValue,
                &IS_CommunicationServer::Configure,
                &IS_CommunicationServer::InstrumentConfiguration,
                &IS_CommunicationServer::GetAttrValues,
                &IS_CommunicationServer::SetAttrValues,
                &IS_CommunicationServer::Run,
                &IS_CommunicationServer::StopInstrument,
                &IS_CommunicationServer::DataSourceExists,
                &IS_CommunicationServer::CalibrateInstrument,
                &IS_CommunicationServer::InstrumentFinder,
                &IS_CommunicationServer::InstrumentState,
                &IS_CommunicationServer::InstrumentIdentity,
                &IS_CommunicationServer::RegisterSocket,
                &IS_CommunicationServer::UnlockInstrument,
                &IS_CommunicationServer::AutoStoreActivate,
                &IS_CommunicationServer::AutoStoreDesactivate,
                &IS_CommunicationServer::AutoStoreSetParameters,
                &IS_CommunicationServer::AutoStoreState,
                &IS_CommunicationServer::InstrumentsState,
                &IS_CommunicationServer::AutoSetupInstrument,
                &IS_CommunicationServer::SaveRecoveryInfo,
                &IS_CommunicationServer::LoadRecoveryInfo,
                &IS_CommunicationServer::SetActiveStateMachine,
                &IS_CommunicationServer::Continue,
                &IS_CommunicationServer::SetOption,
                &IS_CommunicationServer::LockFrontPanel};
    for (int index = 0; index < CommandCount; ++index) {
        commandIndex.insert(QString::fromLatin1(commandNames[static_cast<size_t>(index)]), index);
    }
}

IS_CommunicationServer::~IS_CommunicationServer()
{
    Stop();
}

QString IS_CommunicationServer::Start()
{
    // A port option that names no port starts no listener: cut to its low
    // 16 bits it would listen where the clients it tells of are not sent.
    const std::optional<quint16> port = IS_ServerIdentity::PortNumber(identity->TcpPort());
    if (port) {
        listener =
            new IS_ListenerServer(identity->ListenAddress(), *port, 1, this, QStringLiteral("MorvaneServer"));
    }
    if (listener == nullptr || !listener->isListening()) {
        emitter->Error(QStringLiteral("TCP Server cannot be started on %1 (IP:%2) (Port: %3)")
                           .arg(identity->HostName(), identity->Address(), identity->TcpPort()));
        return QStringLiteral("Unable to start the TCP Server");
    }
    // A port option of 0 leaves the port to the system: the clients are
    // told, and the log names, the port it chose.
    if (*port == 0) {
        identity->SetTcpPort(listener->serverPort());
    }
    connect(listener, &IS_ListenerServer::sig_NewClientConnected, this,
            &IS_CommunicationServer::slot_NewClientConnected);
    emitter->Info(QStringLiteral("TCP Server started on %1 (IP:%2) (Port: %3)")
                      .arg(identity->HostName(), identity->Address(), identity->TcpPort()));
    searchListener = std::make_unique<IS_SearchListener>(*identity, [this] { return ClientCount(); });
    if (searchListener->IsBound()) {
        if (IS_ServerIdentity::PortNumber(identity->UdpPort()) == quint16{0}) {
            identity->SetUdpPort(searchListener->Port());
        }
        emitter->Info(QStringLiteral("UDP server started on %1 (IP:%2) Port: %3")
                          .arg(identity->HostName(), identity->Address(), identity->UdpPort()));
    }
    manager.SetActive(true);
    return QString();
}

void IS_CommunicationServer::Stop()
{
    if (listener != nullptr) {
        listener->StopAccepting();
    }
    // The network also stops as it goes (a restart, the server's end),
    // where an exception let out ends the program: a listening socket whose
    // close runs out of memory closes again as it is deleted below, and a
    // close of the clients that runs out still takes every socket out and
    // forgets their clients, only untold.
    try {
        if (searchListener) {
            searchListener->Close();
        }
        if (listener != nullptr) {
            listener->close();
        }
    } catch (const std::exception&) {
    }
    manager.SetActive(false);
    try {
        std::vector<int32_t> ids;
        for (const IS_SocketServer* socket : sockets) {
            if (std::find(ids.begin(), ids.end(), socket->ClientId()) == ids.end()) {
                ids.push_back(socket->ClientId());
            }
        }
        for (const int32_t id : ids) {
            CloseClientSockets(id);
        }
        LogConnections();
    } catch (const std::exception&) {
        while (!sockets.empty()) {
            IS_SocketServer* const socket = sockets.front();
            ForgetLostSockets(socket->ClientId(), socket);
        }
    }
    delete listener;
    listener = nullptr;
    searchListener.reset();
}

void IS_CommunicationServer::Retire()
{
    // The command or the leave under way goes on with its sockets: they go
    // with their deferred deletions, not at once with the listener that
    // made them.
    if (serving > 0) {
        for (IS_SocketServer* socket : sockets) {
            socket->setParent(nullptr);
        }
    }
    Stop();
    retired = true;
    if (serving == 0) {
        deleteLater();
    }
}

quint16 IS_CommunicationServer::ListeningPort() const
{
    return listener != nullptr && listener->isListening() ? listener->serverPort() : 0;
}

int32_t IS_CommunicationServer::CurrentClientId() const
{
    if (currentClientId > 0 && SynchronousSocketOf(currentClientId) != currentSocket) {
        return UnknownCaller;
    }
    return currentClientId;
}

IS_SocketServer* IS_CommunicationServer::SocketOfClient(int32_t id) const
{
    const auto found = std::find_if(sockets.begin(), sockets.end(),
                                    [id](const IS_SocketServer* socket) { return socket->ClientId() == id; });
    return found != sockets.end() ? *found : nullptr;
}

IS_SocketServer* IS_CommunicationServer::SynchronousSocketOf(int32_t id) const
{
    const auto found = std::find_if(sockets.begin(), sockets.end(), [&](const IS_SocketServer* socket) {
        return socket->ClientId() == id && !socket->IsAsynchronous() &&
               std::find(leavesTold.begin(), leavesTold.end(), socket) == leavesTold.end();
    });
    return found != sockets.end() ? *found : nullptr;
}

bool IS_CommunicationServer::HasAsynchronousSocket(int32_t id) const
{
    return std::any_of(sockets.begin(), sockets.end(), [id](const IS_SocketServer* socket) {
        return socket->ClientId() == id && socket->IsAsynchronous();
    });
}

QString IS_CommunicationServer::ClientAddress(int32_t id) const
{
    const IS_SocketServer* socket = SocketOfClient(id);
    return socket != nullptr ? socket->peerAddress().toString() : QStringLiteral("Unknown");
}

void IS_CommunicationServer::CloseClientSockets(int32_t id)
{
    std::vector<IS_SocketServer*> collected;
    for (IS_SocketServer* socket : sockets) {
        if (socket->ClientId() != id) {
            continue;
        }
        if (socket->IsAsynchronous()) {
            collected.insert(collected.begin(), socket);
        } else {
            collected.push_back(socket);
        }
    }
    for (IS_SocketServer* socket : collected) {
        // Its close announcement must not come back here as a lost socket.
        socket->disconnect(this);
        manager.slot_CloseSocket(socket);
        socket->CloseSocket();
        RemoveSocket(socket);
    }
}

void IS_CommunicationServer::RemoveSocket(IS_SocketServer* socket)
{
    const int32_t id = socket->ClientId();
    const bool synchronous = !socket->IsAsynchronous();
    const QString kind = synchronous ? QStringLiteral("synchronous") : QStringLiteral("asynchronous");
    if (id != 0) {
        const QString address = ClientAddress(id);
        // While the host is told of the leave, whose listeners may run an
        // event loop, the socket is still listed but no longer its client's:
        // a restart's end of the network closes it without telling the
        // leave again, and a newcomer given the freed id is a client of its
        // own, whose leave is told.
        if (synchronous && SynchronousSocketOf(id) == socket) {
            leavesTold.push_back(socket);
            const auto told = qScopeGuard(
                [&] { leavesTold.erase(std::find(leavesTold.begin(), leavesTold.end(), socket)); });
            Server().ClientDisconnected(id);
        }
        // A listener of the leave may run an event loop (a message box) in
        // which other sockets come and go: the socket is looked for in the
        // list as it is now, or another client's entry would be taken out
        // and this socket, deleted, stay listed.
        const auto listed = std::find(sockets.begin(), sockets.end(), socket);
        if (listed != sockets.end()) {
            sockets.erase(listed);
            socket->disconnect(this);
            socket->abort();
            socket->Discard();
        }
        emitter->Info(QStringLiteral("The %1 socket of client id '%2' (%3) has been removed")
                          .arg(kind)
                          .arg(id)
                          .arg(address));
        return;
    }
    if (const auto listed = std::find(sockets.begin(), sockets.end(), socket); listed != sockets.end()) {
        sockets.erase(listed);
        socket->disconnect(this);
        socket->abort();
        socket->Discard();
        emitter->Warning(QStringLiteral("The %1 socket of an unknown client has been removed").arg(kind));
    }
}

void IS_CommunicationServer::LogConnections()
{
    QString line = QStringLiteral("%1 client(s), %2 socket(s)").arg(ClientCount()).arg(SocketCount());
    if (currentClientId > 0) {
        line += QStringLiteral(", current client id = %1 address = %2")
                    .arg(currentClientId)
                    .arg(ClientAddress(currentClientId));
    }
    emitter->Info(line);
}

void IS_CommunicationServer::SendTraceRequest(QByteArray& reply, const QByteArray& request,
                                              const QString& traceName, bool asynchronous)
{
    manager.SendTraceRequest(reply, request, traceName, asynchronous);
}

void IS_CommunicationServer::slot_NewClientConnected(IS_SocketServer* socket)
{
    connect(socket, &IS_SocketServer::sig_ConnectionClosed, &manager, &IS_CommManager::slot_CloseSocket);
    connect(socket, &IS_SocketServer::sig_NewIncomingRequest, &manager,
            &IS_CommManager::slot_ProcessNewRequest);
    connect(socket, &IS_SocketServer::sig_ConnectionClosed, this, &IS_CommunicationServer::slot_SocketLost);
    connect(socket, &IS_SocketServer::sig_CloseSocket, this, &IS_CommunicationServer::slot_SocketLost);
    sockets.push_back(socket);
}

void IS_CommunicationServer::slot_SocketLost(IS_SocketServer* socket)
{
    if (std::find(sockets.begin(), sockets.end(), socket) == sockets.end()) {
        return;
    }
    // The host told of the leave may restart the server there: this
    // network, still taking the client's sockets out, is retired and goes
    // once the leave is over, as it does after a command.
    ++serving;
    const int32_t id = socket->ClientId();
    const bool wholeClient = id != 0 && SynchronousSocketOf(id) == socket;
    // The leave comes from the host's event loop, where an exception let out
    // ends the program: one that runs out of memory still takes the
    // client's sockets out and frees its instruments, only untold.
    try {
        if (wholeClient) {
            CloseClientSockets(id);
        } else {
            RemoveSocket(socket);
        }
    } catch (const std::exception&) {
        ForgetLostSockets(wholeClient ? id : 0, socket);
    }
    --serving;
    if (retired && serving == 0) {
        deleteLater();
    }
}

void IS_CommunicationServer::ForgetLostSockets(int32_t wholeClient, IS_SocketServer* socket)
{
    for (auto listed = sockets.begin(); listed != sockets.end();) {
        IS_SocketServer* lost = *listed;
        if (wholeClient != 0 ? lost->ClientId() != wholeClient : lost != socket) {
            ++listed;
            continue;
        }
        listed = sockets.erase(listed);
        lost->disconnect(this);
        lost->abort();
        try {
            lost->Discard();
        } catch (const std::exception&) {
        }
    }
    if (wholeClient != 0) {
        try {
            Server().ForgetClient(wholeClient);
        } catch (const std::exception&) {
        }
    }
}

int32_t IS_CommunicationServer::CallerOf(const IS_SocketServer& socket) const
{
    const int32_t id = socket.ClientId();
    return id > 0 && !socket.IsAsynchronous() ? id : UnknownCaller;
}

void IS_CommunicationServer::slot_AnalyseMessage(Z_Property& prop, Z_Property& response,
                                                 IS_SocketServer& socket)
{
    const std::optional<QString> function = Param(prop, "Function");
    Z_Property& reply = *response.AddProperty("Param1");
    const auto found = function ? commandIndex.constFind(*function) : commandIndex.constEnd();
    if (found == commandIndex.constEnd()) {
        ErrorReply(reply, IS_Status::InvalidRequest, QStringLiteral("The service requested is invalid."));
    } else {
        // A listener of a service's announcement may run an event loop (a
        // box greeting a new client) in which another client's command is
        // dispatched: that dispatch gives the caller back to this one, not
        // to nobody, or the rest of this command would run as the
        // in-process caller on no socket.
        const int32_t outerClientId = currentClientId;
        IS_SocketServer* const outerSocket = currentSocket;
        currentClientId = CallerOf(socket);
        currentSocket = &socket;
        ++serving;
        // Given back however the command ends, also by a failure whose
        // reply runs out of memory: kept, every later in-process call would
        // be this client's, with its rights.
        const auto restore = qScopeGuard([&] {
            currentClientId = outerClientId;
            currentSocket = outerSocket;
            --serving;
        });
        try {
            (this->*handlers[static_cast<size_t>(found.value())])(prop, reply);
        } catch (const Z_Exception& failure) {
            reply.DeleteValue();
            ErrorReply(reply, failure.ErrorCode(), QString::fromUtf8(failure.ErrorMessage().Data()));
        } catch (const std::exception& failure) {
            reply.DeleteValue();
            ErrorReply(reply, IS_Status::InvalidReplyText, QString::fromUtf8(failure.what()));
        }
    }
    LogReply(*emitter, reply);
    if (retired && serving == 0) {
        deleteLater();
    }
}

void IS_CommunicationServer::GetID(const Z_Property&, Z_Property& reply)
{
    // A socket that has an id keeps it: asking again registers nothing.
    if (currentSocket->ClientId() == 0) {
        IS_SocketServer* const socket = currentSocket;
        const int32_t id = Server().NewClient(socket->peerAddress().toString());
        socket->SetClientId(id);
        socket->SetSynchronous();
        // The host told of the client may run an event loop in which the
        // client goes: its socket, taken out without an id, left the leave
        // untold and the client registered for good.
        if (std::find(sockets.begin(), sockets.end(), socket) == sockets.end()) {
            Server().ClientDisconnected(id);
        }
    }
    ValueReply(reply, QString::number(currentSocket->ClientId()));
}

void IS_CommunicationServer::SetAccessMode(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("SetAccessMode"), 3);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& mode = (*params)[1];
    const QString& force = (*params)[2];
    P(reply, Server().SetAccessMode(currentClientId, Integer(id), Integer(mode), Flag(force)));
}

void IS_CommunicationServer::SystemConfiguration(const Z_Property&, Z_Property& reply)
{
    NV(reply, Server().SystemConfiguration());
}

void IS_CommunicationServer::GetAccessMode(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("GetAccessMode"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    NV(reply, Server().GetAccessMode(currentClientId, Integer(id)));
}

void IS_CommunicationServer::NbrInstruments(const Z_Property& request, Z_Property& reply)
{
    if (!Param(request, "Param1")) {
        return Invalid(reply, QStringLiteral("NbrInstruments"));
    }
    ValueReply(reply, QString::number(Server().NbrInstruments(IS_Definitions::AllClasses)));
}

void IS_CommunicationServer::AttributesList(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("AttributesList "), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    QStringList names;
    Server().AttributesList(Integer(id), names);
    const QString joined = names.join(QStringLiteral("@@"));
    if (joined.isEmpty()) {
        return Invalid(reply, QStringLiteral("AttributesList"));
    }
    StringValue(reply, joined);
}

void IS_CommunicationServer::GetAttrRanges(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("GetAttrRanges"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& names = (*params)[1];
    QStringList ranges;
    Server().GetAttrRanges(Integer(id), List(names), ranges);
    Z_Property* list = reply.AddProperty("List");
    // A request may name hundreds of thousands of attributes: each entry goes
    // behind the last one.
    Z_Property* last = list->AddProperty("listCount", static_cast<int32_t>(ranges.size()));
    bool failed = false;
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        Z_Property entry(ZText(QString::number(index)));
        if (AddProperty(entry, ranges[index])) {
            last = list->AddPropertyAfter(last, entry);
        } else {
            failed = true;
        }
    }
    if (failed) {
        Invalid(reply, QStringLiteral("GetAttrRanges"));
    }
}

void IS_CommunicationServer::GetAttributeValue(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("GetAttributeValue"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& name = (*params)[1];
    StringValue(reply, Server().GetAttribute(Integer(id), name));
}

void IS_CommunicationServer::SetAttributeValue(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("SetAttributeValue"), 3);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& name = (*params)[1];
    const QString& value = (*params)[2];
    P(reply, Server().SetAttribute(Integer(id), name, value));
}

void IS_CommunicationServer::Configure(const Z_Property& request, Z_Property& reply)
{
    const auto id = Param(request, "Param1");
    const Z_Property* configuration = request.MetaProperty("Param2", searchDepth);
    if (!id || configuration == nullptr) {
        return Invalid(reply, QStringLiteral("Configure"));
    }
    Z_String text;
    configuration->AsString(text);
    PV(reply, Server().Configure(Integer(*id), QString::fromUtf8(text.Data())));
}

void IS_CommunicationServer::InstrumentConfiguration(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("InstrumentConfiguration"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    PV(reply, Server().Configuration(Integer(id)));
}

void IS_CommunicationServer::GetAttrValues(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("GetAttrValues"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& names = (*params)[1];
    QStringList values;
    const QString text = Server().GetAttrValues(Integer(id), List(names), values);
    if (!text.isEmpty()) {
        return P(reply, text);
    }
    // No names read nothing; one attribute whose text is empty reads as
    // that empty text, which is no invalid request.
    if (values.isEmpty()) {
        return Invalid(reply, QStringLiteral("GetAttrValues"));
    }
    StringValue(reply, values.join(QStringLiteral("@@")));
}

void IS_CommunicationServer::SetAttrValues(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("SetAttrValues"), 3);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& names = (*params)[1];
    const QString& values = (*params)[2];
    P(reply, Server().SetAttrValues(Integer(id), List(names), List(values)));
}

void IS_CommunicationServer::Run(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("Run"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& mode = (*params)[1];
    PE(reply, Server().Run(Integer(id), Integer(mode)));
}

void IS_CommunicationServer::StopInstrument(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("Stop"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    PV(reply, Server().Stop(Integer(id)));
}

void IS_CommunicationServer::DataSourceExists(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("Waveform "), 1);
    if (!params) {
        return;
    }
    const QString& name = (*params)[0];
    int32_t channel = 0;
    ValueReply(reply,
               Server().FindDataSource(name, channel) != nullptr ? QStringLiteral("1") : QStringLiteral("0"));
}

void IS_CommunicationServer::CalibrateInstrument(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("CalibrateInstrument"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& fast = (*params)[1];
    PV(reply, Server().Calibrate(Integer(id), Flag(fast)));
}

void IS_CommunicationServer::InstrumentFinder(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("InstrumentFinder"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& value = (*params)[1];
    PV(reply, Server().InstrumentFinder(Integer(id), Integer(value)));
}

void IS_CommunicationServer::InstrumentState(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("InstrumentState"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    PV(reply, Server().State(Integer(id)));
}

void IS_CommunicationServer::InstrumentIdentity(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("InstrumentIdentity"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    PV(reply, Server().Identity(Integer(id)));
}

void IS_CommunicationServer::RegisterSocket(const Z_Property& request, Z_Property&)
{
    const auto text = Param(request, "Param1");
    if (!text || currentSocket->ClientId() != 0) {
        return;
    }
    // Only a registered client's second socket, from the same address as
    // its synchronous one, may take its id.
    const int32_t id = Integer(*text);
    const IS_SocketServer* synchronous = id > 0 ? SynchronousSocketOf(id) : nullptr;
    if (synchronous == nullptr || HasAsynchronousSocket(id) ||
        synchronous->peerAddress() != currentSocket->peerAddress()) {
        return;
    }
    currentSocket->SetClientId(id);
}

void IS_CommunicationServer::UnlockInstrument(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("UnlockInstrument"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    PV(reply, Server().Unlock(Integer(id)));
}

void IS_CommunicationServer::AutoStoreActivate(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("AutoStoreActivate"), 1);
    if (!params) {
        return;
    }
    const QString& ids = (*params)[0];
    PV(reply, Server().AutoStoreActivate(List(ids)));
}

void IS_CommunicationServer::AutoStoreDesactivate(const Z_Property&, Z_Property& reply)
{
    PV(reply, Server().AutoStoreDesactivate());
}

void IS_CommunicationServer::AutoStoreSetParameters(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("AutoStoreSetParameters"), 2);
    if (!params) {
        return;
    }
    const QString& blocks = (*params)[0];
    const QString& mode = (*params)[1];
    PV(reply, Server().AutoStoreSetParameters(Integer(blocks), Integer(mode)));
}

void IS_CommunicationServer::AutoStoreState(const Z_Property&, Z_Property& reply)
{
    P(reply, Server().AutoStoreState());
}

void IS_CommunicationServer::InstrumentsState(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("InstrumentsState"), 1);
    if (!params) {
        return;
    }
    const QString& ids = (*params)[0];
    Server().InstrumentsState(currentClientId, List(ids), reply);
}

void IS_CommunicationServer::AutoSetupInstrument(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("AutoSetup"), 3);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& mode = (*params)[1];
    const QString& channel = (*params)[2];
    PV(reply, Server().AutoSetup(Integer(id), Integer(mode), Integer(channel)));
}

void IS_CommunicationServer::SaveRecoveryInfo(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("InstrumentSaveRecoveryInfo"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    PV(reply, Server().GetRecoveryInfo(Integer(id)));
}

void IS_CommunicationServer::LoadRecoveryInfo(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("InstrumentLoadRecoveryInfo"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& text = (*params)[1];
    PV(reply, Server().SetRecoveryInfo(Integer(id), text));
}

void IS_CommunicationServer::SetActiveStateMachine(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("SetActiveStateMachine"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& kind = (*params)[1];
    PE(reply, Server().SetActiveStateMachine(Integer(id), Integer(kind)));
}

void IS_CommunicationServer::Continue(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("Continue"), 1);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    PV(reply, Server().Continue(Integer(id)));
}

void IS_CommunicationServer::SetOption(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("SetOption"), 2);
    if (!params) {
        return;
    }
    const QString& name = (*params)[0];
    const QString& value = (*params)[1];
    // Only a decimal integer is a value of the option: a word or a real
    // ("true", "1.0") read as 0 would switch the check off.
    bool decimal = false;
    const int32_t number = value.toInt(&decimal, 10);
    if (name == QLatin1String("hasFreshCalibTempCheck") && decimal) {
        IS_Options::instance()->SetValue(name, number);
    }
}

void IS_CommunicationServer::LockFrontPanel(const Z_Property& request, Z_Property& reply)
{
    const auto params = Params(request, reply, QStringLiteral("LockFrontPanel"), 2);
    if (!params) {
        return;
    }
    const QString& id = (*params)[0];
    const QString& lock = (*params)[1];
    PV(reply, Server().LockFrontPanel(Integer(id), Flag(lock)));
}

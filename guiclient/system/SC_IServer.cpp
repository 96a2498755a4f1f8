#include "SC_IServer.h"

#include "IC_Status.h"
#include "MV_StatusEmitter.h"
#include "SC_Collector.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QMetaType>
#include <QPointer>

namespace {

// The outer node of a state reply cut off: the text from its second "["
// on, without the outer node's closing "]".
QString InnerNodes(const QString& reply)
{
    const qsizetype first = reply.indexOf(QLatin1Char('['));
    const qsizetype second = first < 0 ? -1 : reply.indexOf(QLatin1Char('['), first + 1);
    if (second < 0) {
        return QString();
    }
    return reply.mid(second).chopped(1);
}

// A report is a node named "error" or "warning" that holds a bare value or
// a list with a status or a message. Texts of data pass here too, and a
// list a user named so (a setup in a configuration) holds neither: it is
// no report.
bool IsReport(const Z_Property& node)
{
    if (node.Type() != Z_Property::Z_PropertyType::Meta) {
        return true;
    }
    const Z_Property* content = node.Children();
    return content != nullptr &&
           (content->Property("status", -1) != nullptr || content->Property("msg", -1) != nullptr);
}

// The first report of that name, in the order of the trees' own look-ups: a
// chain before the lists of its nodes.
const Z_Property* FindReport(const Z_Property* chain, const Z_String& name)
{
    for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
        if (node->Name() == name && IsReport(*node)) {
            return node;
        }
    }
    for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
        if (node->Type() == Z_Property::Z_PropertyType::Meta) {
            if (const Z_Property* found = FindReport(node->Children(), name); found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

SC_IServer::SC_IServer(const IC_ServerIdentity& identity, QObject* owner)
    : QObject(owner), IC_IServer(identity),
      m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("SC_IServer")))
{
    qRegisterMetaType<IC_ServerIdentity>("IC_ServerIdentity");
    SC_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::CollectLog);
    // The owner hears of the connection once the request whose reply told
    // of it is over: the owner relays it to the host, whose listener may end
    // the library or drop this server (a poll in its message box), deleting
    // this wrapper, the probe and the instruments the request goes on with.
    if (owner != nullptr) {
        connect(this, SIGNAL(sig_ServerConnectionError(IC_ServerIdentity)), owner,
                SLOT(slot_ServerConnectionError(IC_ServerIdentity)), Qt::QueuedConnection);
        connect(this, SIGNAL(sig_ServerConnectionWarning(IC_ServerIdentity)), owner,
                SLOT(slot_ServerConnectionWarning(IC_ServerIdentity)), Qt::QueuedConnection);
    }
}

SC_IServer::~SC_IServer() = default;

int32_t SC_IServer::s_announcing = 0;

bool SC_IServer::Announce(MV_StatusEmitter& emitter, int busy, const QString& status)
{
    struct Counted
    {
        Counted() { ++s_announcing; }
        ~Counted() { --s_announcing; }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
    } const counted;
    const QPointer<MV_StatusEmitter> alive(&emitter);
    emit emitter.sig_animate(busy);
    if (!alive.isNull() && !status.isEmpty()) {
        emit emitter.sig_status(status);
    }
    return !alive.isNull();
}

bool SC_IServer::BeginRequest(const QString& status)
{
    return Announce(*m_emitter, 1, status);
}

bool SC_IServer::Ended(int32_t status)
{
    return status == static_cast<int32_t>(SC_Status::NotInitialised);
}

int32_t SC_IServer::ParseReply(const QString& reply, const QString& source, bool)
{
    if (!Announce(*m_emitter, 0, QString())) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    if (reply.isEmpty()) {
        return SC_Status::Success;
    }
    std::unique_ptr<Z_Property> tree = SC_TreeOrNull(reply);
    // A reply without a property ("Instrument locked", a bad bracket text)
    // is no success either. A listener of the reply's log line may end the
    // library or drop the server, which deletes this wrapper.
    const QPointer<SC_IServer> alive(this);
    if (tree == nullptr) {
        m_emitter->Error(QStringLiteral("Invalid property: %1").arg(reply));
        return static_cast<int32_t>(alive.isNull() ? SC_Status::NotInitialised : SC_Status::NotPropertyText);
    }
    const QString prefix = source.isEmpty() ? QStringLiteral("%1: ").arg(identity().Name()) : source;
    // An "error" or "warning" report decides: one that holds a bare value
    // ("[error=\"Instrument busy\"]") has no status, and is no success
    // either.
    const Z_Property* error = FindReport(tree.get(), Z_String("error"));
    const Z_Property* warning = error == nullptr ? FindReport(tree.get(), Z_String("warning")) : nullptr;
    const Z_Property* decisive = error != nullptr ? error : warning;
    if (decisive == nullptr) {
        return SC_Status::Success;
    }
    const Z_Property* content =
        decisive->Type() == Z_Property::Z_PropertyType::Meta ? decisive->Children() : nullptr;
    const int32_t* code = content != nullptr ? content->FindInteger("status") : nullptr;
    const int32_t status = code != nullptr ? *code : static_cast<int32_t>(SC_Status::InvalidProperty);
    const Z_String* text = content != nullptr ? content->FindString("msg") : nullptr;
    // The source goes before the report's own message, wherever an earlier
    // message of the reply (an "info" beside it) stands.
    QString shown = text != nullptr ? prefix + SC_QText(*text) : prefix;
    if (decisive->Type() != Z_Property::Z_PropertyType::Meta) {
        shown = prefix + SC_QText(decisive->ValueAsString());
    }
    // One substitution: a "%" in the server's message is text.
    const QString message =
        QStringLiteral("%1: code=%2").arg(shown, QString::asprintf("0x%08X", static_cast<uint32_t>(status)));
    // The connection signal goes with a wrapper its log line deleted.
    if (error != nullptr) {
        m_emitter->Error(message);
    } else {
        m_emitter->Warning(message);
    }
    if (alive.isNull()) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    if (error != nullptr && status == static_cast<int32_t>(IC_Status::ServerCommunicationError)) {
        emit sig_ServerConnectionError(identity());
    } else if (warning != nullptr && status == static_cast<int32_t>(IC_Status::ServerConnectionWarning)) {
        emit sig_ServerConnectionWarning(identity());
    }
    return status;
}

int32_t SC_IServer::Finish(const QString& reply)
{
    return ParseReply(reply, QString(), true);
}

int32_t SC_IServer::ConnectServer()
{
    return Requested(QString(), [&] { return Finish(IC_IServer::Connect()); });
}

int32_t SC_IServer::SystemConfiguration(QString& reply)
{
    return Requested(QString(), [&] {
        reply = IC_IServer::SystemConfiguration();
        return Finish(reply);
    });
}

int32_t SC_IServer::InstrumentsState(const QStringList& ids, Z_Property** states)
{
    if (!BeginRequest(QString())) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    const QString reply = IC_IServer::InstrumentsState(ids);
    const int32_t status = Finish(reply);
    if (status != SC_Status::Success) {
        return status;
    }
    const QString inner = InnerNodes(reply);
    std::unique_ptr<Z_Property> tree;
    try {
        tree = inner.isEmpty() ? nullptr : Z_Property::FromText(SC_TreeBytes(inner).constData());
    } catch (const Z_Exception&) {
        m_emitter->Error(QStringLiteral("Invalid property: %1").arg(inner));
        return static_cast<int32_t>(SC_Status::NotPropertyText);
    }
    *states = tree.release();
    return SC_Status::Success;
}

int32_t SC_IServer::AutoStoreActivate(const QStringList& ids)
{
    return Requested(QString(), [&] { return Finish(IC_IServer::AutoStoreActivate(ids)); });
}

int32_t SC_IServer::AutoStoreSetParameters(int32_t blocks, IS_Definitions::StorageMode mode)
{
    return Requested(QString(), [&] { return Finish(IC_IServer::AutoStoreSetParameters(blocks, mode)); });
}

int32_t SC_IServer::AutoStoreState(QString& reply)
{
    return Requested(QString(), [&] {
        reply = IC_IServer::AutoStoreState();
        return Finish(reply);
    });
}

int32_t SC_IServer::AutoStoreDesactivate(const QStringList& ids)
{
    return Requested(QString(), [&] { return Finish(IC_IServer::AutoStoreDesactivate(ids)); });
}

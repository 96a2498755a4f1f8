#pragma once

#include "IC_IServer.h"
#include "IC_ServerIdentity.h"
#include "MvExport.h"
#include "SC_Status.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class MV_StatusEmitter;
class Z_Property;

// The GUI client's wrapper of a server proxy: each request is announced
// to the status collector, each reply turned into log messages and a
// status, and a reply that tells of a failed server communication raises
// a signal the owner (the system configuration) answers.
class MV_EXPORT SC_IServer : public QObject, public IC_IServer
{
    Q_OBJECT

public:
    // The owner must have the slots slot_ServerConnectionError and
    // slot_ServerConnectionWarning taking an IC_ServerIdentity; they run
    // from the event loop after the request.
    SC_IServer(const IC_ServerIdentity& identity, QObject* owner);
    ~SC_IServer() override;

    // False when a listener of the announcement deleted this wrapper.
    bool BeginRequest(const QString& status);
    // Signals a request's busy mark (and a status, unless empty). A host's
    // listener may run the event loop inside, whose poll must then leave
    // the servers and instruments in place: the request that announced
    // itself goes on with them once the listener returns. A listener may
    // also end the library or drop the server itself, which deletes the
    // wrapper that owns the emitter: false then, and the request answers
    // NotInitialised without touching the wrapper, as a library that is
    // not started does.
    static bool Announce(MV_StatusEmitter& emitter, int busy, const QString& status);
    // Whether a request's status tells that a listener of its busy mark
    // deleted the wrapper that made it, and with it the instrument
    // configurations of its server: the caller goes on with none of them.
    static bool Ended(int32_t status);
    static bool Announcing() { return s_announcing > 0; }
    // 0 for an empty reply or one without error or warning; the reply's
    // status otherwise, NotInitialised when a listener of the end of the
    // busy mark or of the reply's log line deleted this wrapper. The source
    // is put before the reply's message; an empty source names the server.
    int32_t ParseReply(const QString& reply, const QString& source, bool information);

    // Named apart from the proxy's virtual Connect, which answers the reply.
    int32_t ConnectServer();
    int32_t SystemConfiguration(QString& reply);
    // On success the caller owns the tree of the instrument states (null
    // for an empty reply).
    int32_t InstrumentsState(const QStringList& ids, Z_Property** states);
    int32_t AutoStoreActivate(const QStringList& ids);
    int32_t AutoStoreSetParameters(int32_t blocks, IS_Definitions::StorageMode mode);
    int32_t AutoStoreState(QString& reply);
    int32_t AutoStoreDesactivate(const QStringList& ids);

    MV_StatusEmitter* StatusEmitter() const { return m_emitter.get(); }

signals:
    void sig_ServerConnectionError(const IC_ServerIdentity& identity);
    void sig_ServerConnectionWarning(const IC_ServerIdentity& identity);

private:
    // Announces the request, then makes it unless a listener of the
    // announcement deleted this wrapper (NotInitialised then).
    template <typename Call> int32_t Requested(const QString& status, Call&& call)
    {
        return BeginRequest(status) ? call() : static_cast<int32_t>(SC_Status::NotInitialised);
    }
    int32_t Finish(const QString& reply);

    std::unique_ptr<MV_StatusEmitter> m_emitter;
    static int32_t s_announcing;
};

#pragma once

#include "IC_IInstrument.h"
#include "SC_Status.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class MV_StatusEmitter;
class SC_IServer;

// The GUI client's wrapper of the instrument proxy of one server, shared by
// the instrument configurations of that server: each request carries the
// instrument's index, is announced as busy, and its reply becomes a status
// and collector messages named after the server and the instrument. It
// holds the proxy rather than deriving from it: its requests answer a
// status where the proxy's virtual operations of the same arguments answer
// the reply text.
class SC_IInstrument
{
public:
    explicit SC_IInstrument(SC_IServer* server);
    SC_IInstrument(const SC_IInstrument&) = delete;
    SC_IInstrument& operator=(const SC_IInstrument&) = delete;
    ~SC_IInstrument();

    SC_IServer* Server() const { return m_server; }

    int32_t Configuration(int32_t index, const QString& name, QString& configuration);
    int32_t Configure(int32_t index, const QString& name, const QString& configuration);
    int32_t AttributesList(int32_t index, QStringList& names);
    int32_t GetAttrRanges(int32_t index, const QStringList& names, QStringList& ranges);
    int32_t GetAttrValues(int32_t index, const QStringList& names, QStringList& values);
    int32_t SetAttrValues(int32_t index, const QStringList& names, const QStringList& values);
    int32_t SetActiveStateMachine(int32_t index, IS_Definitions::StateMachine machine);
    int32_t Run(int32_t index, IS_Definitions::RunMode mode);
    int32_t Stop(int32_t index);
    int32_t Continue(int32_t index);
    int32_t State(int32_t index, QString& state);
    int32_t GetRecoveryInfo(int32_t index, QString& information);
    int32_t SetRecoveryInfo(int32_t index, const QString& information);
    int32_t AutoSetup(int32_t index, int32_t channel);
    int32_t Calibrate(int32_t index, bool fast);
    int32_t InstrumentFinder(int32_t index, int32_t value);
    int32_t Unlock(int32_t index);
    int32_t LockFrontPanel(int32_t index, bool lock);

    // False when a listener of the busy mark ended the library or dropped
    // the server, which deletes this wrapper: the request then answers
    // NotInitialised (SC_IServer::Ended) and touches nothing of it.
    bool BeginRequest(const QString& status);
    // Throws Z_Exception (0x800A3004) without a system configuration.
    int32_t ReportReply(int32_t index, const QString& reply, bool information);

private:
    // Announces the request, then makes it unless a listener of the
    // announcement deleted this wrapper or its server (NotInitialised
    // then): the probe of a server being connected outlives the server
    // when the library ends during the instruments' first requests.
    template <typename Call> int32_t Requested(const QString& status, Call&& call)
    {
        return BeginRequest(status) && (m_server == nullptr || !m_serverAlive.isNull())
                   ? call()
                   : static_cast<int32_t>(SC_Status::NotInitialised);
    }
    int32_t Request(int32_t index, const QString& reply) { return ReportReply(index, reply, true); }
    // A reply that carries data: it becomes the out text only on success.
    int32_t TextRequest(int32_t index, const QString& reply, QString& out);

    SC_IServer* m_server;
    QPointer<SC_IServer> m_serverAlive;
    IC_IInstrument m_proxy;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
};

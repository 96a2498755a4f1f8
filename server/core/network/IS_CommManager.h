#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

class IS_SocketServer;
class MVP_TraceDataReplyBuilder;
class MVP_TraceDataRequest;
class MV_StatusEmitter;
class Z_Property;

// Serves the requests the sockets announce, one whole frame each: a
// command (kind 0, its body the text of a property with "Function",
// "ClientID" and "Param1"-"Param3") goes to the dispatcher and its reply's
// "Param1" goes back as text; a command text that ends before its brackets
// are closed gets the parser's error and reaches no dispatcher. A trace
// request (kind 1, its body a trace name, a zero byte and a "REQU" block) is
// answered by the data array's response constructor with a "REPL" block, or
// with no body when there is nothing to send. Other kinds get the
// invalid-service error. Inactive, it refuses every request with a warning.
// Nothing is stored for the asynchronous path, so no timer polls it.
class IS_CommManager : public QObject
{
    Q_OBJECT

public:
    explicit IS_CommManager(QObject* owner);
    ~IS_CommManager() override;

    bool IsActive() const { return active; }
    void SetActive(bool on);
    // The in-process trace service of the client's live waveforms, whatever
    // the flag: the data array of the trace name answers the request from
    // the latest block, and reply receives that reply block followed by a
    // copy of the request. Nothing to send gives a refused reply header
    // (reply kind 0) with the request's identifier words, so that every
    // request gets one reply; a request that is not whole gets none.
    void SendTraceRequest(QByteArray& reply, const QByteArray& request, const QString& traceName,
                          bool asynchronous);

signals:
    void sig_ProcessControlRequest(Z_Property& prop, Z_Property& response, IS_SocketServer& socket);

public slots:
    void slot_ProcessNewRequest(IS_SocketServer& socket, qint64 length);
    void slot_ProcessStoredAsynchronousRequest();
    void slot_CloseSocket(IS_SocketServer* socket);

private:
    QByteArray CommandReply(IS_SocketServer& socket);
    static QByteArray TraceReply(const QByteArray& body);
    // The answer of the trace name's array: a result of the response
    // constructor, NothingToSend without array.
    static int32_t AnswerTrace(const QString& traceName, const MVP_TraceDataRequest& request,
                               MVP_TraceDataReplyBuilder& reply);

    bool active = false;
    std::unique_ptr<MV_StatusEmitter> emitter;
};

#pragma once

#include "IS_FrameHeader.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Z_Property;

// A network client of the instrument server for tests in the server's own
// thread: it writes frames and waits for replies while the event loop
// runs, so the server serves it meanwhile. A command is a property
// "[request=[Function=..][ClientID=0][Param1=..]...]"; its reply is the
// server's "Param1" property.
class ServerTestClient
{
public:
    using Frame = std::pair<IS_FrameHeader, QByteArray>;
    static constexpr int WaitMs = 5000;

    explicit ServerTestClient(quint16 port);

    QTcpSocket& Socket() { return m_socket; }
    bool IsConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // The request text of a command; a parameter left empty (nullopt) is
    // not sent.
    static QByteArray CommandText(const QString& function, const std::vector<std::optional<QString>>& params);
    void SendFrame(int32_t kind, int32_t packetCode, int32_t word2, const QByteArray& body);
    // The next whole reply frame, none when none came in time.
    std::optional<Frame> NextReply(int timeoutMs = WaitMs);
    // Sends the command and parses its reply; null when no reply came.
    std::unique_ptr<Z_Property> Command(const QString& function,
                                        const std::vector<std::optional<QString>>& params = {});
    // The reply's text form, empty when none came.
    QString CommandReplyText(const QString& function, const std::vector<std::optional<QString>>& params = {});
    // Registers as a client with "GetID"; the id, -1 when it failed.
    int32_t Register();
    // A trace request frame: the name, a zero byte and the block.
    std::optional<Frame> TraceRequest(const QString& name, const QByteArray& block);

private:
    QTcpSocket m_socket;
    QByteArray m_pending;
};

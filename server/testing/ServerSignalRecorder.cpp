#include "ServerSignalRecorder.h"

#include "IS_InstrumentServer.h"

namespace {
QString Serial(const IS_IdentityBase& identity)
{
    return QString::number(identity.SerialNumber());
}
} // namespace

ServerSignalRecorder::ServerSignalRecorder(IS_InstrumentServer& server)
{
    using S = IS_InstrumentServer;
    auto add = [this](const QString& text) { m_seen.append(text); };
    m_connections = {
        QObject::connect(&server, &S::sig_started, [add] { add(QStringLiteral("sig_started()")); }),
        QObject::connect(
            &server, &S::sig_AddInstrument,
            [add](const IS_IdentityBase& i) { add(QStringLiteral("sig_AddInstrument(%1)").arg(Serial(i))); }),
        QObject::connect(
            &server, &S::sig_SetInstrumentCalibState,
            [add](const IS_IdentityBase& i, const QString& text, bool flag) {
                add(QStringLiteral("sig_SetInstrumentCalibState(%1,%2,%3)").arg(Serial(i), text).arg(flag));
            }),
        QObject::connect(&server, &S::sig_SetInstrumentMaster,
                         [add](const IS_IdentityBase& i, int32_t client, bool master) {
                             add(QStringLiteral("sig_SetInstrumentMaster(%1,%2,%3)")
                                     .arg(Serial(i))
                                     .arg(client)
                                     .arg(master));
                         }),
        QObject::connect(
            &server, &S::sig_AddSlaveInstrument,
            [add](const IS_IdentityBase& slave, const IS_IdentityBase& master) {
                add(QStringLiteral("sig_AddSlaveInstrument(%1,%2)").arg(Serial(slave), Serial(master)));
            }),
        QObject::connect(
            &server, &S::sig_ClientDisconnected,
            [add](int32_t client) { add(QStringLiteral("sig_ClientDisconnected(%1)").arg(client)); }),
        QObject::connect(&server, &S::sig_NewClientConnected,
                         [add](int32_t client, const QString& address) {
                             add(QStringLiteral("sig_NewClientConnected(%1,%2)").arg(client).arg(address));
                         }),
        QObject::connect(&server, &S::sig_ServerTask,
                         [add](const QString& task) { add(QStringLiteral("sig_ServerTask(%1)").arg(task)); }),
        QObject::connect(
            &server, &S::sig_ArrangeInstrumentInCrates,
            [add](bool arrange) { add(QStringLiteral("sig_ArrangeInstrumentInCrates(%1)").arg(arrange)); }),
    };
}

ServerSignalRecorder::~ServerSignalRecorder()
{
    for (const QMetaObject::Connection& connection : m_connections) {
        QObject::disconnect(connection);
    }
}

QStringList ServerSignalRecorder::Take()
{
    return std::exchange(m_seen, {});
}

#pragma once

#include "HostLookupHold.h"
#include "QtPrinters.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// What a server test runs in: host names on a hold ("bench-host" at
// 10.1.2.3 and loopback), a fresh home folder (where the simulation file
// goes by default), a driver folder named by MorvaneDxDir with the
// "MvDrv4.ini" (simulated channels synthesising their waves) and bit files
// that a simulated KX996 needs, an empty settings store (but for the network
// options: loopback, ports the system picks), empty server tables and no
// server, option store or open driver instrument left from another test.
class ServerFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString HomePath() const { return m_folder.filePath(QStringLiteral("home")); }
    QString PathOf(const QString& name) const { return m_folder.filePath(name); }
    QString Path() const { return m_folder.path(); }
    // Writes a value into the settings store where the server's options
    // read it, before the option store is made; an invalid value removes
    // the key, so that its default holds.
    static void StoreOption(const QString& key, const QVariant& value);
    // Writes the list of simulated instruments the server reads at its
    // start from the home folder ("MvServer/IS_simulation.MvConfig");
    // false when the file could not be written.
    bool WriteSimulationFile(const QByteArray& text) const;
    // Starts the server with both listeners on 127.0.0.1 at free ports
    // (never the defaults) and gives the TCP port; the UDP port is kept in
    // UdpPort.
    quint16 StartServerOnLoopback();
    quint16 UdpPort() const { return m_udpPort; }

    // The collector's lines since the test began (or the last call): the
    // message and the emitter's name of each, "message\temitter".
    static QStringList TakeLines();
    // The messages of the collector's entries of one severity ('E', 'W',
    // 'I') since the test began (or the last take); the others are dropped.
    static QStringList TakeMessagesOf(QChar severity);
    // The messages of the lines that contain the text.
    static QStringList Messages(const QStringList& lines, const QString& containing);

private:
    // The collector's entries since the last take, split into their fields:
    // severity, time, message, emitter.
    static QList<QStringList> TakeEntries();

    HostLookupHold m_hosts{"bench-host", {{"bench-host", {"10.1.2.3", "127.0.0.1"}}}};
    QTemporaryDir m_folder;
    std::optional<QByteArray> m_keptHome;
    std::optional<QByteArray> m_keptDriverFolder;
    quint16 m_udpPort = 0;
};

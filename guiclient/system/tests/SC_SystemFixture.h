#pragma once

#include "ScriptedInstrument.h"
#include "ServerFixture.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <optional>

class SC_SystemConfiguration;

// The GUI client's model over the in-process server with a simulated
// KX823 and JR596 (no waits), on free ports of 127.0.0.1: the option
// store and its log in a fresh base folder, the system configuration on
// the client library's server list. The local server is listed but not yet
// polled.
class SC_SystemFixture : public ServerFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The server's list of simulated instruments.
    virtual QByteArray SimulationText() const;
    // Whether the server also finds the IVI stand-in's bench scopes of
    // serial numbers 101 (generic), 202 (the maker's) and 303 (Tektronix),
    // four channels and an external input each, and the delay generator
    // stand-in's GFT1208 of serial number 5150.
    virtual bool WithScopesAndDelayGenerator() const { return false; }

    static SC_SystemConfiguration& System();
    // Lists the local server and runs the poll that connects it.
    void StartLocal();
    // A scripted "KX996" of two channels on the server, known to the system
    // at the next server update; -1 leaves its position in the crate unset.
    // With settings, the services' operations are the instrument base's own.
    static ScriptedInstrument& AddScripted(int32_t serial, int32_t positionInCrate = -1,
                                           ScriptedInstrument::SettingsMaker settings = nullptr);
    // Marks the servers changed and polls: a server update.
    static void UpdateServers();
    // The collector's pending messages since the last call.
    static QStringList CollectedLines();
    // What a host's listener may do while it runs the event loop: the local
    // server leaves the list and a poll comes inside the loop.
    static void DropTheLocalServerInANestedPoll();
    // A host's listener that runs the event loop, where a poll comes.
    static void PollInANestedLoop();
    // A host's modal box over the system configuration's log: at the first
    // line that holds the text it ends the library, or it lets a nested
    // poll drop the local server; shown counts those lines.
    static QMetaObject::Connection OnFirstLogLine(const QString& text, bool endsLibrary, int& shown);
    // A host's box that shows each request's busy mark: it runs the event
    // loop inside the request, where what was posted before is served.
    static QMetaObject::Connection RunTheLoopAtEachBusyMark();

private:
    void LoadScopesAndDelayGenerator();

    QByteArray m_home;
    std::optional<QByteArray> m_keptTemp;
    std::optional<HostLookupHold> m_scopeHosts;
};

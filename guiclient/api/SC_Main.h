#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>

class MV_ModulesVersionsDialog;
class MV_ModulesVersionsWidget;

// The module state of the exported functions: plain process-wide data, set
// up when the library is loaded. The base folder and the application name
// are those of the option store (SC_Options::s_baseFolder, s_appName).
namespace SC_Main {

struct State
{
    bool initialised = false;
    // Whether the client library was started by MvSC_Initialize and not yet
    // ended by MvSC_Exit.
    bool clientLibraryStarted = false;
    bool hostOwnsApplication = true;
    // Whether a start of the in-process server was asked for: the server,
    // once made, lives to the process's end with its sockets and timers on
    // the application object's event loop, so that object must stay too.
    bool localServerStarted = false;
    QString configurationsFolder = QStringLiteral(".");
    QString snapshotsFolder = QStringLiteral(".");
    bool restoreLastConfiguration = true;
    // Whether an exit is saving the last configuration: an exit asked for
    // from inside that save (a listener of its progress) leaves the end to
    // the exit under way.
    bool savingAtExit = false;
    // Whether an exit left the deletion of the application object it made
    // to the call whose event loop (a modal dialog's, a box's) served that
    // exit, or to the next start when the loop was the host's.
    bool applicationEndPending = false;
    bool modalWindow = false;
    // The windows the library makes once and keeps; each guard turns null
    // when its window is deleted by anyone.
    QPointer<MV_ModulesVersionsWidget> modulesVersionsWidget;
    QPointer<MV_ModulesVersionsDialog> modulesVersionsDialog;
};

State& TheState();

inline constexpr const char* LastConfigurationFileName = "last.MvConfig";

// "%1/%2": the base folder and the last-configuration file name.
QString LastConfigurationPath();

// The option store's translation context of the exported functions.
QString Tr(const char* text);

// Deletes the kept windows in their order (the exit's step).
void DeleteKeptWindows(State& state);

// Deletes the application object the library made, unless something still
// runs on it; under a running event loop the deletion waits for
// EndPendingApplication, which the outermost call of the library runs as it
// ends.
void EndLibraryApplication(State& state);

// For a call that ran an event loop: ends the application object once the
// library was ended in that loop and no loop runs any more.
void EndPendingApplication(State& state);

// After a successful server start: the first poll, once, and the last
// configuration loaded again once per start of the library when the
// option asks for it; the load's status, 0 otherwise.
int32_t AfterServerStart(bool restore);

} // namespace SC_Main

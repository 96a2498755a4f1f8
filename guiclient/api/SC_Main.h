#pragma once

#include <QString>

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
    QString configurationsFolder = QStringLiteral(".");
    QString snapshotsFolder = QStringLiteral(".");
    bool restoreLastConfiguration = true;
    bool modalWindow = false;
};

State& TheState();

inline constexpr const char* LastConfigurationFileName = "last.MvConfig";

} // namespace SC_Main

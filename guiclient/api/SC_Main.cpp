#include "SC_Main.h"

#include "MvISl5.h"
#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_CallsUnderWay.h"
#include "SC_Collector.h"
#include "SC_Options.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"
#include "IC_IServer.h"
#include "IC_Options.h"
#include "IC_ServerList.h"
#include "MV_LibraryApplication.h"
#include "MV_ModulesVersionsDialog.h"
#include "MV_ModulesVersionsWidget.h"
#include "Z_Exception.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QScopedValueRollback>
#include <QThread>

#include <hdf5.h>

namespace {

// The arguments of the application object the library makes; Qt keeps
// references to them for the object's lifetime.
int applicationArgumentCount = 1;
char applicationName[] = "Qt_client";
char* applicationArguments[] = {applicationName, nullptr};

QApplication* libraryApplication = nullptr;

void MakeApplicationWhenMissing(SC_Main::State& state)
{
    if (QCoreApplication::instance() == nullptr) {
        state.hostOwnsApplication = false;
        libraryApplication = MV_LibraryApplication::Make(applicationArgumentCount, applicationArguments);
    }
    if (QCoreApplication::instance() == nullptr) {
        throw Z_Exception(
            QCoreApplication::translate("SC_Main", "GUI environment not initialized.").toLatin1().constData(),
            SC_Status::GuiNotInitialised);
    }
}

void OpenHdf5()
{
    H5open();
    unsigned major = 0;
    unsigned minor = 0;
    unsigned release = 0;
    H5get_libversion(&major, &minor, &release);
}

// The application object stays while the client library still runs for a
// host that started it on its own too (its options live until its last
// end): that library's page, which the host may show, cannot be destroyed
// once the application is gone. It stays as well under an in-process server,
// also one the host made through the client library: the server's timers
// and sockets never fire again once their application is gone.
void DeleteLibraryApplication(SC_Main::State& state)
{
    if (!state.hostOwnsApplication && libraryApplication != nullptr && !state.localServerStarted &&
        !IC_IServer::LocalServerExists() && !IC_Options::exists()) {
        delete libraryApplication;
        libraryApplication = nullptr;
        state.hostOwnsApplication = true;
    }
}

} // namespace

SC_Main::State& SC_Main::TheState()
{
    // Never destroyed: a host's thread may be inside a call (a save that
    // keeps the folder it chose) while another thread ends the process, and
    // exit must not free the texts under it. The library is never unloaded
    // (it stays loaded for its application object), so nothing is lost.
    static State* const state = new State;
    return *state;
}

QString SC_Main::LastConfigurationPath()
{
    return QStringLiteral("%1/%2").arg(SC_Options::s_baseFolder, QLatin1String(LastConfigurationFileName));
}

QString SC_Main::Tr(const char* text)
{
    return QCoreApplication::translate("SC_Main", text);
}

void SC_Main::DeleteKeptWindows(State& state)
{
    // The order of the exit; the windows of the other kinds join it where
    // they are made.
    delete state.modulesVersionsWidget.data();
    delete state.modulesVersionsDialog.data();
}

void SC_Main::EndLibraryApplication(State& state)
{
    // An event loop that served the exit (a modal dialog's or a box's, whose
    // loop runs the host's timers) goes on with the application's event
    // dispatcher once the exit is over: deleted now, the application would
    // take the dispatcher away under it. The outermost call of the library
    // around the loop deletes the object as it ends; a loop of the host's
    // own leaves the object to the library, for its next start.
    if (QThread::currentThread()->loopLevel() > 0) {
        state.applicationEndPending = true;
        if (SC_CallsUnderWay::Nested()) {
            SC_CallsUnderWay::AfterOutermostCall([] { EndPendingApplication(TheState()); });
        }
        return;
    }
    state.applicationEndPending = false;
    DeleteLibraryApplication(state);
}

void SC_Main::EndPendingApplication(State& state)
{
    if (state.applicationEndPending && !state.initialised) {
        EndLibraryApplication(state);
    }
}

int32_t SC_Main::AfterServerStart(bool restore)
{
    SC_SystemConfiguration::instance()->StartPolling();
    State& state = TheState();
    // A listener of the first poll may have ended the library: an option
    // read would make the store again, which writes the ended run's log
    // anew.
    if (!state.initialised) {
        return SC_Status::Success;
    }
    if (!restore || !state.restoreLastConfiguration ||
        SC_Options::instance()
                ->Value(QStringLiteral("General/SystemConfiguration/UseLastConfiguration"))
                .toInt() == 0) {
        return SC_Status::Success;
    }
    state.restoreLastConfiguration = false;
    const QByteArray path = LastConfigurationPath().toLocal8Bit();
    return MvSC_LoadAndSetConfigurationFromFile(path.constData(), nullptr, 0);
}

MV_EXTERN_C ViStatus MvSC_Initialize(const ViChar* baseFolder)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [baseFolder]() -> ViStatus {
        SC_Main::State& state = SC_Main::TheState();
        if (state.initialised) {
            return SC_Status::AlreadyInitialised;
        }
        MakeApplicationWhenMissing(state);
        OpenHdf5();
        if (baseFolder != nullptr && *baseFolder != '\0') {
            // A folder named as the file system spells its names, like every
            // other file name the host hands over. An empty text names none:
            // taken as one, the log, the icon and the last configuration
            // would go into the root folder.
            SC_Options::s_baseFolder = QFile::decodeName(baseFolder);
        }
        SC_Options* options = SC_Options::instance();
        const QByteArray applicationName = QFile::encodeName(SC_Options::s_appName);
        MvIC_SetStringOptions(0, applicationName.constData());
        const ViStatus clientStatus = MvIC_Initialize(baseFolder);
        if (clientStatus != SC_Status::Success) {
            return clientStatus;
        }
        state.clientLibraryStarted = true;
        try {
            SC_SystemConfiguration::Create(QCoreApplication::instance());
            SC_SystemConfiguration::instance()->SetServerList(IC_ServerList::TheServerList());
            state.snapshotsFolder =
                options->Value(QStringLiteral("InstrumentSettings/Directories/DefaultSnapshots")).toString();
            state.configurationsFolder =
                options->Value(QStringLiteral("General/Directories/DefaultConfigurations")).toString();
        } catch (...) {
            // A start that fails from here ends the client library it
            // started: a retry starts it once more, and the host's one exit
            // would end only that start, leaving the library running for a
            // host that never started it. The system configuration goes
            // with it, as it holds the client library's server list.
            SC_SystemConfiguration::Destroy();
            state.clientLibraryStarted = false;
            MvIC_Exit();
            throw;
        }
        state.initialised = true;
        return SC_Status::Success;
    });
}

MV_EXTERN_C ViStatus MvSC_Exit(void)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, []() -> ViStatus {
        SC_Main::State& state = SC_Main::TheState();
        // A host that shows the save's progress in a modal dialog may be
        // asked to end there once more: the exit under way ends the library
        // once its save is over, and puts the prompt option back.
        if (state.savingAtExit) {
            return SC_Status::Success;
        }
        // Nothing may read an option unless the library is started: a store
        // made here would truncate the log of the last run.
        if (state.initialised) {
            SC_Options* options = SC_Options::instance();
            const QString useLast = QStringLiteral("General/SystemConfiguration/UseLastConfiguration");
            if (options->Value(useLast).toInt() != 0) {
                // Saved without a question: the prompt is off for the save.
                const QString prompt = QStringLiteral("SetupManager/Directories/Prompt");
                const QVariant kept = options->Value(prompt);
                options->SetValue(prompt, 0);
                const QByteArray path = SC_Main::LastConfigurationPath().toLocal8Bit();
                {
                    const QScopedValueRollback<bool> saving(state.savingAtExit, true);
                    MvSC_SaveConfigurationToFile(path.constData());
                }
                options->SetValue(prompt, kept);
            }
            SC_Main::DeleteKeptWindows(state);
            SC_Options::Destroy();
            SC_SystemConfiguration::Destroy();
        } else {
            // A store the option functions made meanwhile keeps what the host
            // set only until it is deleted, and writes its log through the
            // collector that goes below: saved and deleted here, it loses no
            // value, and the next start makes its own, logging in its own
            // base folder.
            SC_Options::Destroy();
        }
        // The client library ends once for each start it had from here: an
        // exit without a start would end it for a host that started it too.
        // It ends before the application object goes: its options page, a
        // widget the host may have shown, cannot be destroyed without it.
        if (state.clientLibraryStarted) {
            state.clientLibraryStarted = false;
            MvIC_Exit();
        }
        if (state.initialised) {
            SC_Main::EndLibraryApplication(state);
        }
        state.initialised = false;
        state.restoreLastConfiguration = true;
        // HDF5 is left to the client library, which closes it unless its
        // in-process server lives on: closing it here would close the files
        // the server's auto-store still writes.
        SC_Collector::Destroy();
        return SC_Status::Success;
    });
}

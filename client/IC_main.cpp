#include "MvISl5.h"

#include "IC_Collector.h"
#include "IC_NetworkOptionsWidget.h"
#include "IC_Options.h"
#include "IC_ProcessEnd.h"
#include "IC_ServerList.h"
#include "IC_Status.h"
#include "IC_WaveformManager.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "MV_LibraryApplication.h"
#include "UTlPipeSignalHeld.h"
#include "Z_Exception.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <cxxabi.h>
#include <hdf5.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {
int32_t initCount = 0;
bool hostOwnsApplication = true;
int applicationArgc = 1;
char applicationName[] = "Qt_client";
char* applicationArgv[] = {applicationName, nullptr};
char lastError[256] = {};
QPointer<QWidget> optionsPage;
// The calls of the library under way on the host's thread, and whether the
// outermost of them deletes the application object when it ends: an exit
// served by an event loop inside a call (a box's) could not.
int32_t callDepth = 0;
bool endApplicationAfterTheCalls = false;

bool HasGuiApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Without a GUI application a box cannot be shown: its text goes to
// standard error.
void CriticalBox(const QString& title, const QString& text)
{
    if (HasGuiApplication()) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

const QString unexpectedTitle = QStringLiteral("Unexpected exception in MvIC_");

void ZExceptionBox(const Z_Exception& exception, int line)
{
    CriticalBox(QStringLiteral("MvIC_ Exception"),
                QStringLiteral("%1\n%2\nERR_ID = 0x%3\n%4")
                    .arg(QString::fromLatin1(__FILE__), QString::number(line))
                    .arg(exception.ErrorCode(), 8, 16, QLatin1Char(' '))
                    .arg(QString::fromLatin1(exception.ErrorMessage().Data())));
}

void StandardBox(const std::exception& exception, int line)
{
    CriticalBox(unexpectedTitle, QStringLiteral("%1\n%2\n%3")
                                     .arg(QString::fromLatin1(__FILE__), QString::number(line),
                                          QString::fromLocal8Bit(exception.what())));
}

void OtherBox(int line)
{
    CriticalBox(unexpectedTitle,
                QStringLiteral("%1\n%2").arg(QString::fromLatin1(__FILE__), QString::number(line)));
}

// The application object the library made goes with its last exit, but not
// while an event loop runs on the thread (a box's, whose loop ran a timer
// of the host that ended the library): that loop goes on with the object's
// event dispatcher once the exit returns. The outermost call of the library
// around such a loop deletes it once the loop is left; a loop of the host's
// own leaves it to the library, for its next start.
void EndLibraryApplication()
{
    if (hostOwnsApplication || QCoreApplication::instance() == nullptr)
        return;
    if (QThread::currentThread()->loopLevel() > 0) {
        endApplicationAfterTheCalls = callDepth > 1;
        return;
    }
    delete QCoreApplication::instance();
    hostOwnsApplication = true;
}

class CallUnderWay
{
public:
    CallUnderWay() { ++callDepth; }
    ~CallUnderWay()
    {
        if (--callDepth == 0 && endApplicationAfterTheCalls) {
            endApplicationAfterTheCalls = false;
            if (initCount == 0)
                EndLibraryApplication();
        }
    }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;
};

// Runs the body; an exception becomes a box and the handler's result. The
// end of the host's thread inside the body (a cancellation served at one of
// its reads or writes, pthread_exit) is no failure: it goes on to the
// thread's start, and kept it would abort the host.
template <typename Result, typename Body, typename OnZException>
Result Guarded(Body body, OnZException onZException, Result onOther)
{
    // Qt's default message handler and the boxes of a host without a GUI
    // application write to standard error, which a host may have left as a
    // pipe nobody reads any more: the text is lost, the host lives on.
    const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stderr));
    const CallUnderWay call;
    // Entered in the host's run, the handler tells the finalisers that keep
    // what this call may use whether the process ends or the library goes.
    IC_ProcessEnd::Watch();
    try {
        return body();
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (const Z_Exception& exception) {
        ZExceptionBox(exception, __LINE__);
        return onZException(exception);
    } catch (const std::exception& exception) {
        StandardBox(exception, __LINE__);
        return onOther;
    } catch (...) {
        OtherBox(__LINE__);
        return onOther;
    }
}

template <typename Body> ViInt32 GuardedStatus(Body body)
{
    return Guarded<ViInt32>(
        body, [](const Z_Exception& exception) { return static_cast<ViInt32>(exception.ErrorCode()); }, -1);
}

template <typename Pointer, typename Body> Pointer* GuardedPointer(Body body)
{
    return Guarded<Pointer*>(
        body, [](const Z_Exception&) { return nullptr; }, nullptr);
}

void TearDown()
{
    // The in-process server, once made, lives on with its auto-store,
    // machines, sockets and timers: its options, HDF5 and the application
    // object stay for it and for a later initialisation.
    const bool serverLives = IS_InstrumentServer::exists();
    IC_ServerList::Delete();
    if (serverLives)
        IS_Options::instance()->Save();
    else
        IS_Options::destroy();
    IC_WaveformManager::Close();
    delete optionsPage.data();
    if (!serverLives) {
        EndLibraryApplication();
        H5close();
    }
    IC_Options::destroy();
    IC_Collector::destroy();
}
} // namespace

ViStatus MvIC_Initialize(const ViChar* homeDir)
{
    lastError[0] = '\0';
    return GuardedStatus([&]() -> ViStatus {
        if (initCount > 0) {
            ++initCount;
            return 0;
        }
        if (QCoreApplication::instance() == nullptr) {
            // The library's own once it is made: one it could not make (out
            // of memory) leaves the host to make its own, which the exit
            // must not delete.
            MV_LibraryApplication::Make(applicationArgc, applicationArgv);
            hostOwnsApplication = false;
        }
        // A folder named as the file system spells its names. An empty
        // text names none: taken as one, it would put the log in the root.
        if (homeDir != nullptr && *homeDir != '\0')
            IC_Options::s_homeDir = QFile::decodeName(homeDir);
        IC_Collector::instance()->Info(QStringLiteral("Initialization of the module"));
        IC_Options::instance();
        H5open();
        unsigned major = 0;
        unsigned minor = 0;
        unsigned release = 0;
        H5get_libversion(&major, &minor, &release);
        IS_Options::s_appName = IC_Options::s_appName;
        ++initCount;
        return 0;
    });
}

ViStatus MvIC_Exit(void)
{
    return GuardedStatus([]() -> ViStatus {
        if (initCount == 0)
            return 0;
        if (--initCount == 0)
            TearDown();
        return 0;
    });
}

ViStatus MvIC_StartLocalServer(const ViChar* serverOptions)
{
    return GuardedStatus([&]() -> ViStatus {
        const IC_ServerIdentity local;
        IC_ServerList* list = IC_ServerList::TheServerList();
        IC_ServerList::SetServerOptions(serverOptions);
        list->Add(local);
        list->Update();
        return 0;
    });
}

ViStatus MvIC_AddServer(const ViChar*, ViInt32)
{
    return static_cast<ViStatus>(IC_Status::NotAvailable);
}

ViInt32 MvIC_GetLastError(ViChar* buffer, ViUInt32 size)
{
    const size_t length = std::strlen(lastError);
    if (size < length)
        return static_cast<ViInt32>(length);
    if (buffer != nullptr)
        std::memcpy(buffer, lastError, length + 1);
    return 0;
}

ViInt32 MvIC_NumServers(void)
{
    return GuardedStatus([] { return IC_ServerList::TheServerList()->NbrServer(); });
}

ViInt32 MvIC_ServerListChangeCounter(void)
{
    return GuardedStatus([] { return IC_ServerList::TheServerList()->ChangeCounter(); });
}

ViStatus MvIC_ServerID(ViInt32 index, MvIC_Identity* identity)
{
    return GuardedStatus([&]() -> ViStatus {
        if (identity == nullptr)
            return static_cast<ViStatus>(IC_Status::NullText);
        const QList<IC_ServerIdentity> servers = IC_ServerList::TheServerList()->List();
        if (index < 0 || index >= servers.size())
            return static_cast<ViStatus>(IC_Status::ServerIndexOutOfRange);
        *identity = servers.at(index);
        return 0;
    });
}

ViStatus MvIC_SetStringOptions(ViInt32 index, const ViChar* text)
{
    return GuardedStatus([&]() -> ViStatus {
        if (text == nullptr)
            return static_cast<ViStatus>(IC_Status::NullText);
        // The name is a folder of the home folder too (the simulation
        // file's), spelt as the file system spells its names.
        if (index == 0)
            IC_Options::s_appName = QFile::decodeName(text);
        return 0;
    });
}

MvIC_Widget* MvIC_InstantiateOptionsWidget(MvIC_Widget* parent, ViInt32 index)
{
    return GuardedPointer<QWidget>([&]() -> QWidget* {
        // The page edits the client options, which live while the library
        // is started: made outside that time, it would make a store of its
        // own, which truncates the log of the session that ended and is
        // never saved or destroyed.
        if (index != 0 || initCount == 0 || !HasGuiApplication())
            return nullptr;
        if (optionsPage.isNull())
            optionsPage = new IC_NetworkOptionsWidget(parent);
        return optionsPage.data();
    });
}

MvIC_Collector* MvIC_StatusCollector(void)
{
    return GuardedPointer<IC_Collector>([] { return IC_Collector::instance(); });
}

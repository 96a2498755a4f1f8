#include "MvDrvLibrary.h"

#include "AWgFamily.h"
#include "GEnFamily.h"
#include "DDrIOInterface.h"
#include "DDrServiceHooks.h"
#include "DTmFamily.h"
#include "MvDrvFamilyHooks.h"
#include "MvDrvInitLock.h"
#include "TRcBoardModel.h"
#include "TRcDigitizerModel.h"
#include "TRcFamilyQuad.h"
#include "TRcFamilySb1.h"
#include "TRcFamilySb2.h"
#include "TRcInstrHQxxx.h"
#include "TRcInstrKX823.h"
#include "TRcInstrKX858.h"
#include "UTlKeptTable.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <unistd.h>

namespace {

const MvDrvCounterHooks CounterKX823{&TRcInstrKX823::IsInstrKX823, &TRcInstrKX823::HasCounter,
                                     &TRcInstrKX823::ReadCounter};
const MvDrvAveragerHooks AveragerHQxxx{&TRcInstrHQxxx::IsInstrHQxxx,    &TRcInstrHQxxx::HasAveragerSetup,
                                       &TRcInstrHQxxx::StartProcessing, &TRcInstrHQxxx::IsProcessing,
                                       &TRcInstrHQxxx::StopProcessing,  &TRcInstrHQxxx::WaitForProcessing};
const MvDrvLookUpTableHooks LookUpTableKX858{&TRcInstrKX858::IsInstrKX858,
                                             &TRcInstrKX858::WriteLookUpTableOf};

} // namespace

void MvDrvLibrary::Register()
{
    TRcDigitizerModel::Register();
    TRcBoardModel::Register();
    TRcFamilySb1::Register();
    TRcFamilySb2::Register();
    TRcFamilySb2::RegisterReaders();
    DTmFamily::Register();
    TRcFamilyQuad::Register();
    AWgFamily::Register();
    GEnFamily::Register();
    DDrServiceHooks::Install();
    MvDrvFamilyHooks::SetCounter(&CounterKX823);
    MvDrvFamilyHooks::SetAverager(&AveragerHQxxx);
    MvDrvFamilyHooks::SetLookUpTable(&LookUpTableKX858);
}

namespace {

// The end of the driver's life, when the library is unloaded or the process
// ends, closes what the caller left open and saves the driver log, whose
// lines are otherwise only kept in memory (a caller that closes its
// instruments one by one never deletes the device layer). The two ends
// differ in what is still there: an unload (dlclose) runs the library's
// finaliser before any of its static objects is destroyed, the process's
// end destroys them first. So the exit handler, entered when the first
// device layer is built and run before the objects built until then go,
// saves the log only and leaves the tables the library keeps to the
// process's end to the calls still under way (a library the host was linked
// with has its objects destroyed with the finalisers, the tables' deleter
// among them); the finaliser closes and deletes everything, unless that
// handler has run. A child made by fork inherits the parent's lines and
// handlers: it writes no log of the parent's.
const pid_t LoadingProcess = ::getpid();
std::atomic<bool> g_processEnded{false};

void AtProcessEnd()
{
    g_processEnded.store(true);
    UTlKeptTable::ProcessEnds();
    if (::getpid() == LoadingProcess) {
        // The C library calls the handler, which no exception may leave: a
        // save that finds no memory leaves the log unsaved and the process
        // ends as its program asked.
        try {
            DDrIOInterface::SaveLog();
        } catch (const std::bad_alloc&) {
        }
    }
}

void EnterProcessEnd()
{
    [[maybe_unused]] static const bool entered = std::atexit(&AtProcessEnd) == 0;
}

__attribute__((destructor)) void AtUnload()
{
    // Without a device layer the handler was never entered, and at the
    // process's end the manager's statics may already be gone.
    if (g_processEnded.load() || ::getpid() != LoadingProcess ||
        DDrIOInterface::GetButDontAllocate() == nullptr) {
        return;
    }
    // The loader calls the finaliser, which no exception may leave: what an
    // unload that finds no memory leaves open stays unclosed as the library
    // goes.
    try {
        DDrManager::TakeOverPowerDown();
        {
            const MvDrvInitLock lock;
            if (lock.Owns() && DDrMgrExist()) {
                DDrManager* const manager = DDrMgr();
                manager->CloseAll(DDrInstrList::InterfaceGeneric);
                if (manager->GetNbrUsedDevices() == 0) {
                    DDrMgrDelete();
                }
            }
        }
        DDrIOInterface::Delete(true);
    } catch (const std::bad_alloc&) {
    }
}

// Every registration fills a table that is ready before any constructor runs
// (function-local statics, constant-initialised atomics), so the order of
// static initialisation does not matter here.
[[maybe_unused]] const bool RegisteredAtLoad =
    (MvDrvLibrary::Register(), DDrIOInterface::InstallBuiltHook(&EnterProcessEnd), true);

} // namespace

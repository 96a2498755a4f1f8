#include "DDrManager.h"
#include "UTlKeptTable.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DDrDesc.h"
#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrInstrOptions.h"
#include "DDrLog.h"
#include "DDrLogFile.h"
#include "DDrLookUpGate.h"
#include "DDrModelList.h"
#include "DDrResourceName.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"
#include "UTlMutexLocker.h"
#include "Z_CLocaleScope.h"

namespace {

// The init mutex exists before and after any manager, and is never
// destroyed by exit (an unload deletes it): a thread that opens an
// instrument while the program ends takes it after exit has run the
// destructors of statics.
UTlMutex& InitMutex()
{
    static UTlMutex& mutex = UTlKeptTable::Make<UTlMutex>();
    return mutex;
}

// Power state of the whole system as the init mutex's gate sees it: while it
// is off, only the thread that holds the power-down enters. The guard and
// its condition are never destroyed by exit, as the init mutex is not: a
// thread that closes all while the program ends opens the gate after exit
// has run the destructors of statics.
struct PowerGate
{
    std::mutex guard;
    std::condition_variable changed;
};

PowerGate& Gate()
{
    static PowerGate& gate = UTlKeptTable::Make<PowerGate>();
    return gate;
}

// Changed under the guard, for the condition; read alone on the fast path.
std::atomic<bool> s_poweredOff{false};
// Each power-off starts a generation; the thread that holds the power-down
// of the current one passes the gate. A generation, not a thread identifier:
// a thread that ends may hand its identifier on to a new thread.
int64_t s_powerGeneration = 0;
thread_local int64_t t_powerGeneration = -1;

// How deep this thread holds the init mutex, and which instruments it holds
// the API lock of (with how many holds): a thread already inside the library
// is never held back by the gate, and never waits for the init mutex after
// an API lock. Plain arrays, so a look-up reads them without a guard.
// No thread can hold more instruments than a manager makes.
constexpr int32_t MaxHeldInstruments = DDrManager::MaxBoards;
thread_local int32_t t_initDepth = 0;
thread_local DDrInstr* t_heldInstruments[MaxHeldInstruments];
thread_local int32_t t_heldHolds[MaxHeldInstruments];
thread_local int32_t t_heldCount = 0;

std::atomic<DDrManager*> s_manager{nullptr};
std::mutex s_managerCreation;
// Holds of the manager by C calls that use it outside the init mutex, in all
// threads and in this one; close-all never deletes a manager that another
// thread holds.
std::atomic<int32_t> s_managerHolds{0};
thread_local int32_t t_managerHolds = 0;

struct Hooks
{
    std::vector<DDrManager::StartupHook> startup;
    DDrManager::GetMasterHook getMaster[4] = {};
    DDrManager::GetConnectedHook getConnected[4] = {};
};

// Never destroyed by exit (an unload deletes it): a thread that opens an instrument while the program ends
// makes a manager after exit has run the destructors of statics.
Hooks& ManagerHooks()
{
    static Hooks& hooks = UTlKeptTable::Make<Hooks>();
    return hooks;
}

bool GateClosedForThisThread()
{
    if (!s_poweredOff.load()) {
        return false;
    }
    std::lock_guard const lock(Gate().guard);
    return s_poweredOff && t_powerGeneration != s_powerGeneration;
}

void OpenPowerGate()
{
    {
        std::lock_guard const gate(Gate().guard);
        s_poweredOff = false;
    }
    Gate().changed.notify_all();
}

void WaitForPowerOn()
{
    std::unique_lock lock(Gate().guard);
    Gate().changed.wait(lock, [] { return !s_poweredOff || t_powerGeneration == s_powerGeneration; });
}

// Threads waiting to enter the init mutex, so that a test can see a look-up
// blocked behind another.
std::atomic<int32_t> s_initWaiters{0};

std::atomic<DDrManager::LookUpStepHook> s_lookUpStep{nullptr};

void RunLookUpStep()
{
    if (const DDrManager::LookUpStepHook hook = s_lookUpStep.load(std::memory_order_relaxed);
        hook != nullptr) {
        hook();
    }
}

class InitWaiter
{
public:
    InitWaiter() { s_initWaiters.fetch_add(1); }
    ~InitWaiter() { s_initWaiters.fetch_sub(1); }
    InitWaiter(const InitWaiter&) = delete;
    InitWaiter& operator=(const InitWaiter&) = delete;
};

// The init mutex for one scope. A thread that holds an API lock only tries
// it (see DDrManager::Lock): the scope then owns nothing and the operation
// answers that an instrument is in use.
class InitLocker
{
public:
    InitLocker() : m_owns(DDrManager::Lock() == 0) {}
    ~InitLocker()
    {
        if (m_owns) {
            DDrManager::Unlock();
        }
    }
    InitLocker(const InitLocker&) = delete;
    InitLocker& operator=(const InitLocker&) = delete;

    bool Owns() const { return m_owns; }

private:
    bool m_owns;
};

// A thread inside an instrument, or inside a client's callback on a line of
// the log, only tries the init mutex and other instruments' API locks: their
// holders may be waiting for that instrument or for the log, so waiting here
// could deadlock.
bool OnlyTries()
{
    return t_heldCount > 0 || UTlLogFile::IsDeliveringOnThisThread();
}

int32_t FindHeld(const DDrInstr* instrument)
{
    for (int32_t index = t_heldCount - 1; index >= 0; --index) {
        if (t_heldInstruments[index] == instrument) {
            return index;
        }
    }
    return -1;
}

void RecordHeld(DDrInstr* instrument)
{
    const int32_t index = FindHeld(instrument);
    if (index >= 0) {
        ++t_heldHolds[index];
    } else if (t_heldCount < MaxHeldInstruments) {
        t_heldInstruments[t_heldCount] = instrument;
        t_heldHolds[t_heldCount] = 1;
        ++t_heldCount;
    }
}

// The instrument of the handle when this thread is inside it.
DDrInstr* FindHeldByHandle(int32_t handle)
{
    for (int32_t index = 0; index < t_heldCount; ++index) {
        if (t_heldInstruments[index]->GetId().GetId() == handle) {
            return t_heldInstruments[index];
        }
    }
    return nullptr;
}

void LockInstrument(DDrInstr* instrument)
{
    instrument->GetMutex().LockAPI();
    RecordHeld(instrument);
}

// The instrument's lock where waiting for it could deadlock (see OnlyTries):
// false when another thread holds it.
bool TryLockInstrument(DDrInstr* instrument)
{
    if (!instrument->GetMutex().TryLockAPI()) {
        return false;
    }
    RecordHeld(instrument);
    return true;
}

void UnlockInstrument(DDrInstr* instrument)
{
    const int32_t index = FindHeld(instrument);
    if (index >= 0 && --t_heldHolds[index] == 0) {
        const int32_t last = --t_heldCount;
        if (index != last) {
            t_heldInstruments[index] = t_heldInstruments[last];
            t_heldHolds[index] = t_heldHolds[last];
        }
    }
    instrument->GetMutex().ReleaseAPI();
}

bool LookedUpWithoutInit(DDrManager* manager, int32_t handle, bool onlyUnused, DDrInstr*& found,
                         DDrManager*& seen)
{
    found = nullptr;
    const DDrLookUpGate::Pass pass;
    if (!pass.IsOpen() || s_poweredOff.load()) {
        return false;
    }
    seen = manager != nullptr ? manager : s_manager.load(std::memory_order_acquire);
    if (seen == nullptr) {
        return false;
    }
    DDrInstr* const instrument = seen->GetInstrList().FindIndexed(handle);
    if (instrument == nullptr) {
        return true;
    }
    DDrInstrMutex& mutex = instrument->GetMutex();
    if (onlyUnused && mutex.CheckLocks(DDrInstrMutex::AnyUser)) {
        return true;
    }
    if (!mutex.TryLockAPI()) {
        return onlyUnused;
    }
    if (!instrument->IsReady()) {
        mutex.ReleaseAPI();
        return true;
    }
    RecordHeld(instrument);
    found = instrument;
    return true;
}

// An instrument's API lock for one scope: an operation that runs out of
// memory gives it back as one that ends does, or no call could enter the
// instrument again.
class InstrumentLock
{
public:
    explicit InstrumentLock(DDrInstr* instrument) : m_instrument(instrument) { LockInstrument(instrument); }
    // For a lock this thread has just taken.
    struct Taken
    {
    };
    InstrumentLock(DDrInstr* instrument, Taken) : m_instrument(instrument) {}
    ~InstrumentLock() { UnlockInstrument(m_instrument); }
    InstrumentLock(const InstrumentLock&) = delete;
    InstrumentLock& operator=(const InstrumentLock&) = delete;

private:
    DDrInstr* m_instrument;
};

// Whether the instrument holds a locked acquisition, asked under its API
// lock as every other operation is.
bool LockedAcquisition(DDrInstr* instrument)
{
    const InstrumentLock locked(instrument);
    return instrument->AcqIsLocked();
}

// Runs one operation of an instrument under its API lock; an instrument
// another thread uses is reported, never entered.
template <typename Operation> DDrStatus WithInstrumentLocked(DDrInstr* instrument, Operation operation)
{
    bool inUse = instrument->GetMutex().IsAPIInUse(0, DDrInstrMutex::AnyUser);
    if (!inUse && OnlyTries()) {
        // A look-up without the init mutex that found the instrument before
        // this thread took the mutex may lock it after the test, and its
        // thread may then wait to log or for what this one holds.
        RunLookUpStep();
        inUse = !TryLockInstrument(instrument);
    } else if (!inUse) {
        LockInstrument(instrument);
    }
    if (inUse) {
        DDrLogDDrManager("Instrument with Id: 0x%x is used by another thread, skipped\n",
                         static_cast<uint32_t>(instrument->GetId().GetId()));
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    const InstrumentLock locked(instrument, InstrumentLock::Taken{});
    return operation();
}

// Notes the interface a close-all destroys for its scope, which an exception
// (out of memory) ends as well.
class ClosingAll
{
public:
    ClosingAll(const DDrInstrList::InterfaceType*& closing, const DDrInstrList::InterfaceType& type)
        : m_closing(closing), m_previous(closing)
    {
        m_closing = &type;
    }
    ~ClosingAll() { m_closing = m_previous; }
    ClosingAll(const ClosingAll&) = delete;
    ClosingAll& operator=(const ClosingAll&) = delete;

private:
    const DDrInstrList::InterfaceType*& m_closing;
    const DDrInstrList::InterfaceType* m_previous;
};

// Counts a close under way for its scope, which an exception (out of
// memory) ends as well.
class Releasing
{
public:
    explicit Releasing(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~Releasing() { --m_depth; }
    Releasing(const Releasing&) = delete;
    Releasing& operator=(const Releasing&) = delete;

private:
    int32_t& m_depth;
};

void Raise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status.Set(code, status.GetCriticalRequest());
    }
}

bool IsCritical(const DDrStatus& status)
{
    return status.GetSeverity() == 3;
}

// A module an instrument still holds is not free, whatever its status says
// while another thread resets that instrument: an instrument made on it
// there would share it with the one being made again.
bool IsFree(const DDrBoard* board)
{
    return !board->IsHeldByInstr() &&
           (board->GetStatus() == DDrBoard::NotCreated || board->GetStatus() == DDrBoard::Created);
}

// What the device layer needs of the manager when its singleton is deleted.
bool LockForDeviceLayer()
{
    return DDrManager::Lock() == 0;
}

void UnlockForDeviceLayer()
{
    DDrManager::Unlock();
}

bool CloseAllForDeviceLayer(DDrStatus& status)
{
    if (!DDrMgrExist()) {
        return false;
    }
    if (DDrMgrBusyOnThisThread()) {
        status.KeepWorse(MORVANE_WARN_INSTRUMENT_IN_USE);
        return true;
    }
    DDrManager* const manager = DDrMgr();
    status.KeepWorse(manager->CloseAll(InterfaceGeneric));
    if (manager->GetNbrUsedDevices() != 0) {
        return true;
    }
    // The modules found go with the devices: a manager that kept its search
    // would never look for them in the device layer made next, and a module
    // present all along would not open again until a close-all.
    manager->ForgetPhysical();
    return false;
}

const DDrIOInterface::InstrumentHooks DeviceLayerHooks{&LockForDeviceLayer, &UnlockForDeviceLayer,
                                                       &CloseAllForDeviceLayer};

bool InstallDeviceLayerHooks()
{
    DDrIOInterface::InstallInstrumentHooks(&DeviceLayerHooks);
    return true;
}

[[maybe_unused]] const bool DeviceLayerHooksInstalled = InstallDeviceLayerHooks();

} // namespace

void DDrManager::AddStartupHook(StartupHook hook)
{
    ManagerHooks().startup.push_back(hook);
}

void DDrManager::RemoveStartupHook(StartupHook hook)
{
    auto& startup = ManagerHooks().startup;
    startup.erase(std::remove(startup.begin(), startup.end(), hook), startup.end());
}

void DDrManager::SetZkbusHooks(int32_t busType, GetMasterHook getMaster, GetConnectedHook getConnected)
{
    if (busType >= 1 && busType <= 3) {
        ManagerHooks().getMaster[busType] = getMaster;
        ManagerHooks().getConnected[busType] = getConnected;
    }
}

void DDrManager::GetZkbusHooks(int32_t busType, GetMasterHook* getMaster, GetConnectedHook* getConnected)
{
    const bool known = busType >= 1 && busType <= 3;
    if (getMaster != nullptr) {
        *getMaster = known ? ManagerHooks().getMaster[busType] : nullptr;
    }
    if (getConnected != nullptr) {
        *getConnected = known ? ManagerHooks().getConnected[busType] : nullptr;
    }
}

DDrManager::DDrManager() : m_iniFile("MvDrv4.ini", "MorvaneDxDir"), m_geoMap(m_iniFile)
{
    for (StartupHook hook : ManagerHooks().startup) {
        hook();
    }
}

DDrManager::~DDrManager()
{
    m_instrList.DestroyAll();
    m_boardList.DestroyAll();
}

int32_t DDrManager::GetInitWaiters()
{
    return s_initWaiters.load();
}

void DDrManager::SetLookUpStepHook(LookUpStepHook hook)
{
    s_lookUpStep.store(hook);
}

void DDrManager::TakeOverPowerDown()
{
    std::lock_guard const gate(Gate().guard);
    t_powerGeneration = s_powerGeneration;
}

// A thread that holds an API lock, or runs a client's log callback, and not
// yet the init mutex only tries it: waiting could deadlock with a look-up
// that holds the init mutex and waits for that API lock, or with a holder
// that waits for the log.
int DDrManager::Lock()
{
    if (t_initDepth == 0 && OnlyTries()) {
        if (!InitMutex().tryLock()) {
            return MORVANE_WARN_INSTRUMENT_IN_USE;
        }
        if (GateClosedForThisThread()) {
            InitMutex().unlock();
            return MORVANE_WARN_INSTRUMENT_IN_USE;
        }
    } else if (t_initDepth == 0) {
        const InitWaiter waiter;
        for (;;) {
            InitMutex().lock();
            if (!GateClosedForThisThread()) {
                break;
            }
            InitMutex().unlock();
            WaitForPowerOn();
        }
    } else {
        InitMutex().lock();
    }
    ++t_initDepth;
    DDrLookUpGate::EnterInit();
    return 0;
}

int DDrManager::Unlock()
{
    DDrLookUpGate::LeaveInit();
    --t_initDepth;
    return InitMutex().unlock();
}

DDrManager* DDrMgr()
{
    DDrManager* manager = s_manager.load(std::memory_order_acquire);
    if (manager != nullptr) {
        return manager;
    }
    // The device layer is complete before the manager's guard is taken, so
    // creating one singleton never waits on the other's guard.
    DDrIOInterface::Get();
    std::lock_guard const lock(s_managerCreation);
    manager = s_manager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        manager = new DDrManager();
        s_manager.store(manager, std::memory_order_release);
    }
    return manager;
}

bool DDrMgrExist()
{
    return s_manager.load(std::memory_order_acquire) != nullptr;
}

// The hold is counted before the pointer is read, and the deletion clears the
// pointer before it reads the count (both sequentially consistent): either
// the deletion sees the hold and keeps the manager, or the holder reads no
// manager and makes a new one. A hold whose making of the manager runs out
// of memory is given back: its holder's destructor never runs.
DDrManager* DDrMgrHold()
{
    s_managerHolds.fetch_add(1);
    ++t_managerHolds;
    DDrManager* const manager = s_manager.load();
    if (manager != nullptr) {
        return manager;
    }
    try {
        return DDrMgr();
    } catch (...) {
        DDrMgrRelease();
        throw;
    }
}

// The init mutex is taken before the manager is read, so a close-all, which
// deletes under it, is either over or not begun. A thread already inside one
// of its instruments neither needs it (the manager outlives that instrument)
// nor may take it after the API lock.
DDrInstr* DDrMgrGetDDrP(int32_t handle, DDrManager*& manager)
{
    if (t_heldCount == 0 && t_initDepth == 0) {
        DDrInstr* found = nullptr;
        if (LookedUpWithoutInit(nullptr, handle, false, found, manager)) {
            return found;
        }
    }
    if (OnlyTries()) {
        manager = DDrMgr();
        return manager->GetDDrP(handle);
    }
    const InitLocker lock;
    manager = DDrMgr();
    return manager->GetDDrP(handle);
}

void DDrMgrRelease()
{
    --t_managerHolds;
    s_managerHolds.fetch_sub(1);
}

bool DDrMgrBusyOnThisThread()
{
    return t_managerHolds > 0 || t_initDepth > 1;
}

// A manager whose instruments are still used by other threads stays, and so
// do its boards and the device layer under them; so does a manager that
// another thread holds between DDrMgrHold and its look-up.
DDrStatus DDrMgrDelete()
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    DDrManager* const manager = s_manager.load(std::memory_order_acquire);
    if (manager != nullptr) {
        manager->GetInstrList().DestroyAll();
        if (manager->GetNbrUsedDevices() != 0) {
            return MORVANE_WARN_INSTRUMENT_IN_USE;
        }
        std::lock_guard const creation(s_managerCreation);
        s_manager.store(nullptr);
        if (s_managerHolds.load() != t_managerHolds) {
            s_manager.store(manager);
            return MORVANE_WARN_INSTRUMENT_IN_USE;
        }
        DDrLookUpGate::WaitForReaders();
        delete manager;
        // The power state goes with the manager and the next one starts on; a
        // gate left closed would hold the other threads for ever.
        OpenPowerGate();
    }
    return DDrIOInterface::Delete(false);
}

int32_t DDrManager::GetNbrUsedDevices() const
{
    return m_instrList.GetSize(DDrInstrList::InterfaceGeneric);
}

DDrStatus DDrManager::FindPhysical()
{
    DDrStatus result;
    if (m_nbrPhysical >= 0) {
        return result;
    }
    int32_t noVisa = 0;
    m_iniFile.GetValueAsLong("DDRMANAGER_NO_VISA=", noVisa);
    m_searchMode = noVisa == 1 ? 1 : 0;
    DDrIOInterface& io = *DDrIOInterface::Get();
    DDrStatus search =
        io.FindDevices(m_searchMode == 1 ? DDrIOInterface::FindPciOnly : DDrIOInterface::FindAll);
    // The device layer searches once and keeps what it found: a layer that
    // the service functions or an earlier manager searched lists its devices
    // already.
    if (search.GetCode() == MORVANE_ERROR_ALREADY_OPEN) {
        search = DDrStatus();
    }
    m_searchStatus = search.GetCode();
    Raise(result, search.GetCode());
    m_nbrPhysical = UTlFunc::Clip_u32Tos32(io.GetNbrOfDevices());
    for (const auto& [deviceNb, device] : io.GetDevicesMap()) {
        if (device == nullptr) {
            continue;
        }
        // A device this process holds open already (the service functions
        // open every device they find) has read its descriptor at that open:
        // opened again it would answer that another process holds it, and
        // its module would be lost to every count and open. It is taken as
        // it is and left open for its holder.
        const bool heldHere = device->IsOpen();
        try {
            const DDrStatus opened = heldHere ? DDrStatus() : device->Open();
            if (opened.GetCode() != MORVANE_ERROR_DEVICE_ALREADY_OPEN) {
                result.KeepWorse(opened);
            }
            // An open that fails after the node was opened (the resources or the
            // EEPROM not read) leaves the device open: skipped but kept, it would
            // stay this process's, and every other program would be told that
            // another process holds the module. A device that did not open is
            // another holder's, and is left alone.
            if (IsCritical(opened)) {
                if (!heldHere && device->IsOpen()) {
                    device->Close();
                }
                continue;
            }
            const auto closeOwn = [&] { return heldHere ? DDrStatus() : device->Close(); };
            const DDrDesc* const desc = device->GetDesc();
            if (device->GetInitState() < DDrDevice::DescriptorRead || desc == nullptr || !desc->IsValid()) {
                closeOwn();
                continue;
            }
            if (!desc->IsCrcOk()) {
                Raise(result, MORVANE_ERROR_EEPROM_CRC_FAILED);
            }
            if (!desc->IsSupported()) {
                Raise(result, MORVANE_ERROR_UNSUPPORTED_DEVICE);
                closeOwn();
                continue;
            }
            DDrInstrId fresh;
            DDrBoard* board = nullptr;
            result.KeepWorse(m_boardList.Create(*device, fresh, m_iniFile, m_geoMap, board));
            result.KeepWorse(closeOwn());
            if (m_boardList.GetSize() >= MaxBoards) {
                return MORVANE_ERROR_TOO_MANY_DEVICES;
            }
        } catch (...) {
            // A search cut short by memory (the device's open or its board)
            // is not the search done: the device it opened is closed, and the
            // next search looks for the module again.
            if (!heldHere && device->IsOpen()) {
                device->Close();
            }
            ForgetPhysical();
            throw;
        }
    }
    return result;
}

void DDrManager::ForgetPhysical()
{
    m_nbrPhysical = -1;
    m_searchStatus = 0;
}

DDrStatus DDrManager::SingleInstrAutoDefine(const InterfaceType& type)
{
    DDrStatus status;
    // Asked for inside a close (a client's callback on its log lines), a
    // definition would make an instrument on a module the close has just
    // freed from its instrument and is about to free itself.
    if (m_releasing > 0) {
        return status;
    }
    for (const auto& [deviceNb, board] : m_boardList.GetBoards()) {
        if (IsFree(board) && m_instrList.IsAccepted(board->GetDesc().GetDeviceType(), type)) {
            DDrInstr* instrument = nullptr;
            DDrInstrId identifier;
            status.KeepWorse(m_instrList.CreateInstrSingle(board, false, instrument, &identifier));
        }
    }
    return status;
}

DDrStatus DDrManager::InitDDr(const InterfaceType& type, const char* resource, uint16_t reset,
                              const char* options, uint32_t* identifier)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    DDrStatus status;
    if (identifier == nullptr) {
        Raise(status, VI_ERROR_PARAMETER5);
        return status;
    }
    if (resource == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    DDrInstrOptions decoded;
    decoded.DecodeInitWithOptionsString(options, reset == 1);
    DDrIOInterface::Get()->GetLogFile().SetFromOptionString(options);
    status.KeepWorse(FindPhysical());
    DDrInstrId found;
    if (decoded.m_simulate) {
        Raise(status, CreateSimulatedInstrument(resource, decoded, &found));
    } else {
        status.KeepWorse(SingleInstrAutoDefine(type));
        status.KeepWorse(IdentifyDDr(type, resource, &found));
        if (IsCritical(status)) {
            return status;
        }
        status.KeepWorse(OpenIdentified(found, decoded));
    }
    if (IsCritical(status)) {
        return status;
    }
    if (found.GetId() != -1 || found.GetSubId() != -1) {
        ReleaseDDrP(GetDDrP(found.GetId()));
    }
    *identifier = static_cast<uint32_t>(found.GetId());
    return status;
}

// Steps of an open that follow the identification of a physical module.
DDrStatus DDrManager::OpenIdentified(const DDrInstrId& identifier, const DDrInstrOptions& options)
{
    DDrStatus status;
    DDrInstr* const instrument = m_instrList.GetInstr(identifier.GetId());
    if (instrument == nullptr) {
        return status;
    }
    // A look-up without the init mutex that has found the instrument but not
    // yet locked it counts as a user only once it has: the in-use test waits
    // for those under way, or it would initialise the instrument again under
    // a caller about to work inside it.
    DDrLookUpGate::WaitForReaders();
    if (instrument->GetMutex().IsAPIInUse(0, DDrInstrMutex::AnyUser)) {
        Raise(status, MORVANE_ERROR_INSTRUMENT_IN_USE);
        return status;
    }
    if (options.m_reset && instrument->IsReady()) {
        {
            const InstrumentLock locked(instrument);
            status.KeepWorse(instrument->ResetAndReinit(false));
        }
        if (status.GetCode() == MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED) {
            status.Set(MORVANE_WARN_RESET_IGNORED, status.GetCriticalRequest());
        }
    } else if (instrument->IsReady() && LockedAcquisition(instrument)) {
        // Initialising the instrument again, or calibrating it, would end a
        // locked acquisition and drop its data under the program that holds
        // it: the open that asks for no reset leaves it as it is.
    } else {
        {
            // The initialisation runs under the instrument's lock, as a
            // reset does: a client's callback told of its lines may close
            // the instrument, which is then in use instead of freed under
            // the initialisation. The open's lock option rules the lock
            // before it is taken: switched by the initialisation under it,
            // the lock would stay held for good (switched off) or be given
            // back without having been taken (switched on).
            instrument->GetMutex().SetEnabled(options.m_apiLockEnabled);
            const InstrumentLock locked(instrument);
            status.KeepWorse(instrument->Init(options, options.m_reset));
        }
        if (!IsCritical(status) && options.m_calibrateAtOpen) {
            // Other threads reach other instruments, and the calibration-cancel
            // function this one, while the calibration runs. The instrument is
            // locked before the init mutex goes: a close that took the mutex
            // in between would find it unused and free it under this open.
            // A caller already inside another instrument keeps the mutex: it
            // may only try to take it back, and another thread may hold it by
            // then.
            const bool givesUpInit = t_heldCount == 0;
            LockInstrument(instrument);
            if (givesUpInit) {
                Unlock();
            }
            // A module that cannot calibrate is still opened and working.
            DDrStatus calibration;
            try {
                calibration = instrument->MvDrv_calibrate(0, 0, 0);
            } catch (...) {
                // A calibration ended by an exception (out of memory) gives
                // the instrument back and takes the init mutex again, which
                // the open's scope gives back: kept, the lock would refuse
                // every later open and close of the instrument as in use.
                UnlockInstrument(instrument);
                if (givesUpInit) {
                    Lock();
                }
                throw;
            }
            if (calibration.GetCode() == MORVANE_ERROR_NOT_SUPPORTED) {
                calibration = DDrStatus();
            }
            status.KeepWorse(calibration);
            UnlockInstrument(instrument);
            if (givesUpInit) {
                Lock();
                // Between the two locks another thread may have closed the
                // instrument: the open then ends as if the close came after it.
                if (m_instrList.GetInstr(identifier.GetId()) != instrument) {
                    return status;
                }
            }
        }
    }
    if (!instrument->IsKernelCompatible(!options.m_dmaOff)) {
        Raise(status, MORVANE_ERROR_KERNEL_VERSION);
    }
    return status;
}

DDrStatus DDrManager::Close(int32_t handle)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    DDrInstr* const instrument = m_instrList.GetInstr(handle);
    if (instrument == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    // A call in progress may close and open the instrument's devices (a reset
    // makes its modules again): whether it is suspended is read only once
    // nobody is inside it, and nobody enters while the init mutex is held.
    // An instrument in use goes on to the destruction, which refuses it. One
    // that is not ready (cleaned by a reset that ran out of memory, its
    // devices closed with it) has nothing to resume and is closed.
    DDrLookUpGate::WaitForReaders();
    const bool inUse = instrument->GetMutex().IsAPIInUse(0, DDrInstrMutex::AnyUser);
    if (!inUse && instrument->IsReady() && instrument->IsSuspended()) {
        return MORVANE_ERROR_INVALID_HANDLE;
    }
    // A close from inside a close-all (a client's callback on its log lines)
    // would free an instrument and its module that the close-all has still
    // to destroy: the close-all closes it. An instrument of an interface the
    // close-all leaves is closed here.
    if (m_closingAll != nullptr && m_instrList.GetMap(*m_closingAll).count(instrument->GetId()) != 0) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    const ClosingInstr closing = NoteClosing(*instrument);
    const Releasing releasing(m_releasing);
    DDrStatus status;
    // A destruction that runs out of memory may have freed the instrument:
    // its module goes with it all the same.
    try {
        status = m_instrList.DestroyInstr(instrument);
    } catch (...) {
        ReleaseClosedModule(closing);
        throw;
    }
    ReleaseClosedModule(closing);
    return status;
}

DDrManager::ClosingInstr DDrManager::NoteClosing(const DDrInstr& instrument)
{
    return {instrument.GetId(), instrument.GetMasterP(), instrument.GetNbrHeldModules() == 1};
}

void DDrManager::ReleaseClosedModule(const ClosingInstr& closing)
{
    const bool destroyed = m_instrList.GetMap(DDrInstrList::InterfaceGeneric).count(closing.identifier) == 0;
    if (destroyed && closing.single && closing.master != nullptr && closing.master->GetIsSimulated()) {
        DDrDevice* const device = &closing.master->GetDevice();
        m_boardList.Destroy(closing.master);
        DDrIOInterface::Get()->delete_DDrDevice(device);
    }
}

// Each closed instrument releases its module as a close does, whether or not
// an instrument in use stays: otherwise every simulated module opened while
// one stays would hold a board until the board list is full.
DDrStatus DDrManager::CloseAll(const InterfaceType& type)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    std::vector<ClosingInstr> closing;
    for (const auto& [identifier, instrument] : m_instrList.GetMap(type)) {
        closing.push_back(NoteClosing(*instrument));
    }
    DDrStatus status;
    const Releasing releasing(m_releasing);
    {
        const ClosingAll during(m_closingAll, type);
        const auto releaseClosed = [&] {
            for (const ClosingInstr& instrument : closing) {
                ReleaseClosedModule(instrument);
            }
        };
        // The instruments freed before one that ran out of memory, and that
        // one, release their modules all the same.
        try {
            status = m_instrList.DestroyAll(type);
        } catch (...) {
            releaseClosed();
            throw;
        }
        releaseClosed();
    }
    if (m_instrList.GetSize(DDrInstrList::InterfaceGeneric) == 0) {
        m_boardList.DestroyAll();
        // The modules found go with their boards: a manager that a hold keeps
        // through the close-all would otherwise never look for them again.
        ForgetPhysical();
    }
    return status;
}

DDrStatus DDrManager::GetNbrOf(const InterfaceType& type, int32_t* count)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    DDrStatus status = FindPhysical();
    status.KeepWorse(SingleInstrAutoDefine(type));
    if (count != nullptr) {
        *count = m_instrList.GetSize(type);
    }
    return status;
}

int32_t DDrManager::MultiInstrumentDefine(const DDrBoards& chain, DDrBoard* master, DDrInstrId* identifier,
                                          bool placementAccepted, bool zkbus2Allowed, bool idFromDevice)
{
    const InitLocker lock;
    if (!lock.Owns() || m_releasing > 0) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    if (chain.size() < 2) {
        return MORVANE_ERROR_NOT_ENOUGH_DEVICES;
    }
    for (std::size_t index = 0; index < chain.size(); ++index) {
        const DDrBoard* const board = chain[index];
        if (std::cmp_less(board->GetMaxNbrZkbusModules(), chain.size())) {
            return MORVANE_ERROR_TOO_MANY_DEVICES;
        }
        if (board->GetStatus() > DDrBoard::InUse) {
            return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
        }
        if (board->GetZKBusType() == 0) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        if (board->GetZKBusType() == 2 && !zkbus2Allowed) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        if (std::find(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(index), board) !=
            chain.begin() + static_cast<std::ptrdiff_t>(index)) {
            return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
        }
    }
    // A simulated module calibrates only when its open asked for it and
    // waits its settling times unless told not to: joined from the defaults,
    // a calibration of the new instrument would answer success and calibrate
    // nothing. It keeps what its master was opened with, taken before the
    // master's own instrument makes way; a real module starts from the
    // defaults.
    DDrInstrOptions options =
        master != nullptr && master->GetIsSimulated() ? master->GetOptions() : DDrInstrOptions();
    DDrInstr* instrument = nullptr;
    DDrInstrId created;
    const DDrStatus status =
        m_instrList.CreateInstr(chain, master, placementAccepted, idFromDevice, instrument, &created);
    if (IsCritical(status) || instrument == nullptr) {
        DDrLogDDrManager("ZKBUS FAILED to build a new MultiInstrument with %d participants, Error: 0x%x\n",
                         UTlFunc::Clip_size_tTos32(chain.size()), static_cast<uint32_t>(status.GetCode()));
        return status.GetCode();
    }
    try {
        DDrLogDDrManager("ZKBUS Successfully built a new MultiInstrument with id:0x%x with %d participants\n",
                         static_cast<uint32_t>(created.GetId()), UTlFunc::Clip_size_tTos32(chain.size()));
        options.m_calibrateAtOpen = false;
        options.m_dmaOff = options.m_dmaOff || !placementAccepted;
        options.m_reset = true;
        // Under the instrument's lock, as the open of a module: a client's
        // callback told of the initialisation's lines may close the
        // instrument just defined, which is then in use instead of freed
        // under it.
        const InstrumentLock locked(instrument);
        instrument->Init(options, true);
    } catch (...) {
        // The caller gets no identifier of an instrument whose definition ran
        // out of memory: it goes, and its modules are free again.
        m_instrList.Withdraw(instrument);
        throw;
    }
    if (identifier != nullptr) {
        *identifier = created;
    }
    return status.GetCode();
}

int32_t DDrManager::MultiInstrumentUndefineAll(const InterfaceType& type)
{
    const InitLocker lock;
    if (!lock.Owns() || m_releasing > 0) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    m_instrList.DestroyAllMultiInstr(type);
    return 0;
}

void DDrManager::MultiInstrumentReorder(DDrBoards& chain)
{
    std::stable_sort(chain.begin(), chain.end(), [](const DDrBoard* a, const DDrBoard* b) {
        return a->GetPosInCrate() < b->GetPosInCrate();
    });
}

DDrStatus DDrManager::DefineZkbus1Group(DDrBoards& group)
{
    DDrStatus result;
    DDrManager::GetMasterHook const getMaster = ManagerHooks().getMaster[1];
    for (DDrBoard* board : group) {
        if (!IsFree(board)) {
            continue;
        }
        DDrBoards chain{board};
        for (DDrBoard* other : group) {
            if (other == board || !IsFree(other) || !board->ZKBUSConnectionExistWith(other, m_simOptions)) {
                continue;
            }
            DDrLogDDrManager("ZKBUS Autodetect found sn%s and sn%s connected together\n",
                             board->GetSerial().c_str(), other->GetSerial().c_str());
            if (chain.size() < MultiModuleGroupSize) {
                chain.push_back(other);
            }
        }
        if (chain.size() >= 2 && getMaster != nullptr) {
            MultiInstrumentReorder(chain);
            DDrInstrId identifier;
            Raise(result, MultiInstrumentDefine(chain, getMaster(chain), &identifier, false, true, false));
        }
    }
    return result;
}

DDrStatus DDrManager::DefineConnectedGroup(int32_t busType, DDrBoards& group, bool& stop)
{
    DDrStatus result;
    const GetMasterHook getMaster = ManagerHooks().getMaster[busType];
    const GetConnectedHook getConnected = ManagerHooks().getConnected[busType];
    if (getMaster == nullptr || getConnected == nullptr) {
        return result;
    }
    MultiInstrumentReorder(group);
    if (group.size() <= 1) {
        return result;
    }
    while (!group.empty()) {
        std::size_t const before = group.size();
        DDrBoards chain;
        // Only a search that failed ends the definition: a chain refused
        // before it leaves the boards after it to the next searches.
        const DDrStatus searched = getConnected(m_simOptions, group, chain);
        result.KeepWorse(searched);
        if (searched.GetSeverity() >= 2) {
            stop = true;
            return result;
        }
        // Boards that went missing or were added on the way make a chain that
        // is not to be trusted as one instrument.
        const bool addsUp = chain.size() + group.size() == before;
        if (!addsUp) {
            Raise(result, MORVANE_ERROR_INTERNAL_DEVICENO_INVALID);
        }
        if (chain.empty()) {
            break;
        }
        if (addsUp && chain.size() >= 2) {
            DDrInstrId identifier;
            Raise(result, MultiInstrumentDefine(chain, getMaster(chain), &identifier, false, true, false));
        }
    }
    return result;
}

DDrStatus DDrManager::MultiInstrumentAutoDefine(const InterfaceType& type, const char* /*unused*/,
                                                int32_t* count)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    if (count == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (m_releasing > 0) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    DDrStatus result = FindPhysical();
    MultiInstrumentUndefineAll(type);
    std::map<int32_t, DDrBoards> groups[4];
    for (const auto& [deviceNb, board] : m_boardList.GetBoards()) {
        const int32_t busType = board->GetZKBusType();
        if (!IsFree(board) || busType < 1 || busType > 3 || board->IsDeviceOpen()) {
            continue;
        }
        int32_t crate = board->GetCrateNbr();
        while (groups[busType][crate].size() >= MultiModuleGroupSize) {
            crate += 1000;
        }
        groups[busType][crate].push_back(board);
    }
    for (auto& [crate, group] : groups[1]) {
        result.KeepWorse(DefineZkbus1Group(group));
    }
    for (int32_t busType = 2; busType <= 3; ++busType) {
        for (auto& [crate, group] : groups[busType]) {
            bool stop = false;
            const DDrStatus defined = DefineConnectedGroup(busType, group, stop);
            result.KeepWorse(defined);
            if (stop) {
                return result;
            }
        }
    }
    result.KeepWorse(SingleInstrAutoDefine(type));
    *count = m_instrList.GetSize(type);
    for (const auto& [identifier, instrument] : m_instrList.GetMap(type)) {
        DDrInstr* const target = instrument;
        result.KeepWorse(WithInstrumentLocked(target, [target] {
            // One whose reset ran out of memory before it was made again
            // has no setups to reset: its next initialisation makes it first.
            if (!target->IsRemakePending()) {
                target->Reset();
            }
            return DDrStatus();
        }));
    }
    return result;
}

DDrInstr* DDrManager::GetDDrP(int32_t handle) const
{
    DDrManager* const self = const_cast<DDrManager*>(this);
    DDrManager* seen = nullptr;
    DDrInstr* found = nullptr;
    if (OnlyTries()) {
        // Already inside an instrument (or a log callback): its own handle is
        // taken again at once; another one only while nobody holds the init
        // mutex or that instrument, for waiting for the init mutex after an
        // API lock could deadlock a waiting look-up.
        if (DDrInstr* const held = FindHeldByHandle(handle); held != nullptr) {
            // One this thread is building or resetting (a client's callback
            // on the lines of its open or its reset) has no setups until its
            // initialisation is over: it is not entered, as it is not from
            // another thread.
            if (!held->IsReady()) {
                return nullptr;
            }
            LockInstrument(held);
            return held;
        }
        if (LookedUpWithoutInit(self, handle, true, found, seen)) {
            return found;
        }
        const InitLocker lock;
        if (!lock.Owns()) {
            return nullptr;
        }
        DDrInstr* const instrument = m_instrList.GetInstr(handle);
        if (instrument == nullptr || !instrument->IsReady() ||
            instrument->GetMutex().IsAPIInUse(0, DDrInstrMutex::AnyUser)) {
            return nullptr;
        }
        // A look-up without the init mutex that found the instrument before
        // this thread took the mutex may lock it after the test, and its
        // thread may then wait to log or for what this one holds: the lock
        // is only tried, as every other lock of this branch.
        RunLookUpStep();
        return TryLockInstrument(instrument) ? instrument : nullptr;
    }
    if (t_initDepth == 0) {
        if (LookedUpWithoutInit(self, handle, false, found, seen)) {
            return found;
        }
    }
    // A look-up that waits for a busy instrument holds the init mutex while
    // it waits, so every other look-up waits behind it.
    const InitLocker lock;
    DDrInstr* const instrument = m_instrList.GetInstr(handle);
    if (instrument == nullptr || !instrument->IsReady()) {
        return nullptr;
    }
    LockInstrument(instrument);
    return instrument;
}

void DDrManager::ReleaseDDrP(DDrInstr* instrument) const
{
    if (instrument != nullptr) {
        UnlockInstrument(instrument);
    }
}

DDrInstr* DDrManager::GetUnlockedDDrP(int32_t handle) const
{
    DDrInstr* const instrument = m_instrList.GetInstr(handle);
    return instrument != nullptr && instrument->IsReady() ? instrument : nullptr;
}

DDrInstr* DDrManager::GetDDrPAtPos(int32_t position) const
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return nullptr;
    }
    DDrInstr* const instrument = m_instrList.GetInstrAtPos(DDrInstrList::InterfaceGeneric, position);
    if (instrument == nullptr) {
        return nullptr;
    }
    // An instrument another thread uses is not waited for where waiting
    // could deadlock (see OnlyTries).
    if (OnlyTries() && FindHeld(instrument) < 0) {
        return TryLockInstrument(instrument) ? instrument : nullptr;
    }
    LockInstrument(instrument);
    return instrument;
}

int32_t DDrManager::GetModule(int32_t handle, uint16_t* subIdentifier) const
{
    const InitLocker lock;
    if (!lock.Owns()) {
        // The module-selection functions ask from inside the handle's
        // instrument, where the init mutex may only be tried (another call on
        // the instrument may hold it while it waits for this one). The
        // instrument held was found under the handle's active module, and the
        // module changes only under that instrument's lock: its own
        // identifier answers.
        if (const DDrInstr* const held = FindHeldByHandle(handle); held != nullptr) {
            if (subIdentifier != nullptr) {
                *subIdentifier = static_cast<uint16_t>(held->GetId().GetSubId());
            }
            return 0;
        }
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    const int32_t active = m_instrList.GetActiveSubId(handle);
    if (active == -1) {
        return MORVANE_ERROR_INSTRUMENT_NOT_FOUND;
    }
    if (subIdentifier != nullptr) {
        *subIdentifier = static_cast<uint16_t>(active);
    }
    return 0;
}

DDrStatus DDrManager::SetModule(int32_t handle, uint16_t subIdentifier)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    if (m_instrList.GetActiveSubId(handle) == -1) {
        return MORVANE_ERROR_INSTRUMENT_NOT_FOUND;
    }
    // A module without an instrument would leave the handle addressing
    // nothing for good.
    if (m_instrList.GetMap(DDrInstrList::InterfaceGeneric).count(DDrInstrId(handle, subIdentifier)) == 0) {
        return VI_ERROR_PARAMETER2;
    }
    m_instrList.SetActiveSubId(handle, subIdentifier);
    return DDrStatus();
}

// An open copies the options into the simulated module it makes while it
// holds the init mutex: they are rewritten only under the same mutex.
DDrStatus DDrManager::SetSimulationOptionString(const char* text)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    return m_simOptions.DecodeSimulatedOptionsString(text);
}

DDrStatus DDrManager::PowerDevice(DDrInstr* instrument, bool on)
{
    return instrument->PowerDevice(on, m_iniFile, m_geoMap);
}

DDrStatus DDrManager::MvDrv_PowerSystem(int32_t state, int32_t /*reserved*/)
{
    const UTlMutexLocker lock(&m_powerMutex);
    if (state == m_powerState) {
        return DDrStatus();
    }
    return state == 0 ? PowerOff() : PowerOn();
}

// The init mutex is not held across calls: a gate on it keeps every thread
// but this one out until power-on, which any thread may request.
DDrStatus DDrManager::PowerOff()
{
    // Taken before the gate closes: a caller inside an instrument may fail to
    // take it, and must then leave the system as it was.
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    {
        std::lock_guard const gate(Gate().guard);
        s_poweredOff = true;
        t_powerGeneration = ++s_powerGeneration;
    }
    m_powerState = 0;
    // A look-up that found an instrument before the gate closed may not have
    // locked it yet: once it is gone it either holds the instrument, which is
    // then skipped as used, or waits at the gate; it never enters an
    // instrument suspended meanwhile.
    DDrLookUpGate::WaitForReaders();
    DDrStatus status;
    DDrInstrList::InstrMap const instruments = m_instrList.GetMap(DDrInstrList::InterfaceGeneric);
    // The cancel needs no API lock (the calibration's progress has its own
    // mutex), and must not take it: a calibrating instrument holds its lock
    // for the whole calibration.
    for (const auto& [identifier, instrument] : instruments) {
        if (!instrument->IsSuspended()) {
            status.KeepWorse(instrument->MvDrv_calibrateCancel());
        }
    }
    DDrIOInterface::SleepAWhile(50000);
    for (const auto& [identifier, instrument] : instruments) {
        DDrInstr* const target = instrument;
        if (!target->IsSuspended()) {
            status.KeepWorse(
                WithInstrumentLocked(target, [target] { return target->MvDrv_suspendControl(true); }));
        }
    }
    return status;
}

DDrStatus DDrManager::PowerOn()
{
    {
        std::lock_guard const gate(Gate().guard);
        t_powerGeneration = s_powerGeneration;
    }
    DDrStatus status;
    {
        const InitLocker lock;
        if (!lock.Owns()) {
            return MORVANE_WARN_INSTRUMENT_IN_USE;
        }
        for (const auto& [identifier, instrument] : m_instrList.GetMap(DDrInstrList::InterfaceGeneric)) {
            DDrInstr* const target = instrument;
            if (target->IsHibernating()) {
                status.KeepWorse(
                    WithInstrumentLocked(target, [target] { return target->MvDrv_resumeControl(); }));
            }
        }
    }
    m_powerState = 1;
    OpenPowerGate();
    return status;
}

// The search's results and the boards change under the init mutex while an
// open searches: they are read under it too.
int32_t DDrManager::GetInfo(const char* query, void* destination) const
{
    if (destination == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper = query != nullptr ? std::string(query).substr(0, 255) : std::string();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.compare(0, 12, "#STARTUPINFO") != 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    std::string text = "Startup Information:\n";
    text += m_searchMode == 0 ? "Searched for instruments on PCI/compactPCI,PXI(VISA),VXI(VISA)\n"
                              : "Searched for instruments on PCI/compactPCI\n";
    char line[128];
    if (m_searchStatus != 0) {
        std::snprintf(line, sizeof line, "with error # %8x\n\n", static_cast<uint32_t>(m_searchStatus));
        text += line;
    } else {
        text += "with no reported errors\n\n";
    }
    std::snprintf(line, sizeof line, "Found %d physical instrument(s)\n", m_nbrPhysical);
    text += line;
    std::snprintf(line, sizeof line, "of which  %d is (are) supported by this driver\n",
                  m_boardList.GetSize());
    text += line;
    return UTlFunc::ClipStringIntoChar(static_cast<char*>(destination), 256, text);
}

DDrStatus DDrManager::IdentifyDDr(const InterfaceType& type, const char* resource, DDrInstrId* identifier)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    return DDrResourceName(m_instrList, m_boardList).Identify(type, resource, identifier);
}

int32_t DDrManager::CreateSimulatedInstrument(const char* resource, const DDrInstrOptions& options,
                                              DDrInstrId* identifier)
{
    const InitLocker lock;
    if (!lock.Owns()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    if (m_boardList.GetSize() >= MaxBoards) {
        return MORVANE_ERROR_TOO_MANY_DEVICES;
    }
    const DDrResourceName::Simulated name = DDrResourceName::ParseSimulated(resource);
    if (!name.valid) {
        return MORVANE_ERROR_INIT_STRING_INVALID;
    }
    const DDrModel model = DDrModelList::GetModelFromName(name.modelName);
    if (model.modelId == 0) {
        return MORVANE_ERROR_INIT_STRING_INVALID;
    }
    DDrDevice* device = nullptr;
    DDrStatus status = DDrIOInterface::Get()->new_DDrDeviceSim(model, m_simOptions, m_iniFile, device);
    if (IsCritical(status) || device == nullptr) {
        return status.GetCode();
    }
    DDrInstrId fresh;
    DDrBoard* board = nullptr;
    try {
        status.KeepWorse(m_boardList.Create(*device, fresh, m_iniFile, m_geoMap, board));
    } catch (...) {
        DDrIOInterface::Get()->delete_DDrDevice(device);
        throw;
    }
    if (IsCritical(status) || board == nullptr) {
        // Nothing else refers to a simulated device that has no board.
        if (board == nullptr) {
            DDrIOInterface::Get()->delete_DDrDevice(device);
        }
        return status.GetCode();
    }
    if (name.physicalOnly) {
        *identifier = DDrInstrId(-1, -1);
        return status.GetCode();
    }
    DDrInstr* instrument = nullptr;
    DDrInstrId created;
    try {
        status.KeepWorse(m_instrList.CreateInstrSingle(board, false, instrument, &created));
    } catch (...) {
        m_boardList.Destroy(board);
        DDrIOInterface::Get()->delete_DDrDevice(device);
        throw;
    }
    if (instrument == nullptr) {
        // No close can reach a module that gave no instrument, and every
        // later count would try it again and fail: it goes with the open.
        m_boardList.Destroy(board);
        DDrIOInterface::Get()->delete_DDrDevice(device);
        return status.GetCode();
    }
    try {
        // Under the instrument's lock, as the open of a found module: a
        // client's callback told of the initialisation's lines may close the
        // instrument, which is then in use instead of freed under it. As
        // there, the open's lock option rules the lock before it is taken.
        instrument->GetMutex().SetEnabled(options.m_apiLockEnabled);
        const InstrumentLock locked(instrument);
        status.KeepWorse(instrument->Init(options, false));
    } catch (...) {
        // The caller gets no handle to close an instrument whose open ran out
        // of memory: it goes with its module.
        m_instrList.Withdraw(instrument);
        m_boardList.Destroy(board);
        DDrIOInterface::Get()->delete_DDrDevice(device);
        throw;
    }
    *identifier = created;
    return status.GetCode();
}

#include "DDrIOInterface.h"

#include <ctime>
#include <cstdarg>
#include <iterator>
#include <mutex>
#include <shared_mutex>

#include "DDrAttrIviInherent.h"
#include "DDrDevice.h"
#include "DDrDevicePci.h"
#include "DDrDevicePcie.h"
#include "DDrDeviceSim.h"
#include "DDrDeviceVme.h"
#include "DDrAlmaNode.h"
#include "DDrIOAlmaDevice.h"
#include "DDrIOAlmaLibrary.h"
#include "DDrIOCctDriver.h"
#include "DDrIOCtl.h"
#include "DDrIOSbsDevice.h"
#include "DDrIOSbsLibrary.h"
#include "DDrIOUniDevice.h"
#include "DDrIOUniLibrary.h"
#include "DDrIOVmeDriverT.h"
#include "DDrVDID.h"
#include "DDrVISA.h"
#include "DDrVisaClient.h"
#include "DDrIOKMoDriverT.h"
#include "DDrIOKMoLinuxLibrary.h"
#include "DDrInterfaceType.h"
#include "DDrLog.h"
#include "DDrLogFile.h"
#include "DDrLogRoute.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlKeptTable.h"
#include "UTlMutex.h"
#include "UTlLogFile.h"
#include "UTlMutexLocker.h"

std::atomic<DDrIOInterface*> DDrIOInterface::s_ddrIOP{nullptr};

namespace {

std::atomic<const DDrIOInterface::InstrumentHooks*> g_instrumentHooks{nullptr};
std::atomic<DDrIOInterface::BuiltHook> g_builtHook{nullptr};

// Holds the manager's init mutex, when there are hooks, for the deletion.
class InstrumentLayerLock
{
public:
    explicit InstrumentLayerLock(const DDrIOInterface::InstrumentHooks* hooks)
        : m_hooks(hooks != nullptr && hooks->lock() ? hooks : nullptr),
          m_refused(hooks != nullptr && m_hooks == nullptr)
    {}
    ~InstrumentLayerLock()
    {
        if (m_hooks != nullptr) {
            m_hooks->unlock();
        }
    }
    bool Refused() const { return m_refused; }
    InstrumentLayerLock(const InstrumentLayerLock&) = delete;
    InstrumentLayerLock& operator=(const InstrumentLayerLock&) = delete;

private:
    const DDrIOInterface::InstrumentHooks* m_hooks;
    bool m_refused;
};

// Guards the creation and the deletion of the singleton, never its use.
// Never destroyed by exit (an unload deletes it), as the next one: a C program's exit handler, entered
// before its first call, may still close the driver after exit() destroyed
// the statics built by that call.
UTlMutex& SingletonGuard()
{
    static UTlMutex& guard = UTlKeptTable::Make<UTlMutex>();
    return guard;
}

// Held shared by the singleton's holds, and exclusively while it is deleted.
std::shared_mutex& Lifetime()
{
    static std::shared_mutex& lifetime = UTlKeptTable::Make<std::shared_mutex>();
    return lifetime;
}

// A thread's holds: only its first one takes the lifetime guard, so a line
// written inside another (the calibration echo) does not lock again.
thread_local int32_t t_holds = 0;

// The devices a thread deleted inside its hold (a client's callback of a
// line that closed a simulated instrument): the line may come from one of
// them at work in a service call, so they are freed once the thread's last
// hold ends, while the singleton and its log are still held. A plain
// pointer: a thread-local object with a destructor would tie every thread
// to the library, which may be unloaded while a thread outlives it.
thread_local DDrDevice* t_retiredDevices = nullptr;

// Counted once the guard is taken: a first hold that finds no memory for the
// guard leaves the thread holding nothing.
void TakeHold()
{
    if (t_holds == 0) {
        Lifetime().lock_shared();
    }
    ++t_holds;
}

void DropHold()
{
    if (t_holds == 1) {
        DDrDevice::FreeRetired(t_retiredDevices);
    }
    if (--t_holds == 0) {
        Lifetime().unlock_shared();
    }
}

// The deleting thread waits for the holds in flight, and counts as holding
// the singleton so that the lines it writes while the layer comes down reach
// its log.
class Retirement
{
public:
    Retirement()
    {
        Lifetime().lock();
        ++t_holds;
    }
    ~Retirement()
    {
        --t_holds;
        Lifetime().unlock();
    }
    Retirement(const Retirement&) = delete;
    Retirement& operator=(const Retirement&) = delete;
};

int64_t MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// An absolute deadline: a signal that interrupts the sleep does not stretch
// the wait, and the caller sleeps again for what is left.
void MonotonicSleepUntil(int64_t deadline)
{
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline / 1000000000);
    until.tv_nsec = static_cast<long>(deadline % 1000000000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

const DDrIOInterface::WaitClock MonotonicClock{&MonotonicNow, &MonotonicSleepUntil};
std::atomic<const DDrIOInterface::WaitClock*> g_waitClock{&MonotonicClock};

void ApiLine(int32_t number, const char* format, va_list arguments)
{
    const DDrIOInterface::Hold layer;
    DDrLogFile& log = layer->GetLogFile();
    if (log.IsApiCallLogEnabled()) {
        log.AddAPI(number, format, arguments);
    }
}

void ManagerLine(const char* format, va_list arguments)
{
    const DDrIOInterface::Hold layer;
    DDrLogFile& log = layer->GetLogFile();
    if (log.IsDDrManagerLogEnabled()) {
        log.AddDDrManager(format, arguments);
    }
}

void CalibrationEchoLine(const char* line)
{
    DDrLogCal(nullptr, "%s", line);
}

DDrLogRoute::Writers const FoundationLogWriters{&DDrLog::IsApiCallLogEnabled, &ApiLine, &ManagerLine};

// Installed when the library loads, not when the singleton is built: a
// foundation line that comes first builds the singleton as the category
// functions do, instead of being lost.
bool InstallFoundationRoutes()
{
    DDrLogRoute::Install(&FoundationLogWriters);
    UTlLogFile::SetCalibrationEcho(&CalibrationEchoLine);
    return true;
}

[[maybe_unused]] const bool FoundationRoutesInstalled = InstallFoundationRoutes();

} // namespace

DDrIOInterface* DDrIOInterface::Get()
{
    DDrIOInterface* instance = s_ddrIOP.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    const UTlMutexLocker lock(&SingletonGuard());
    instance = s_ddrIOP.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = new DDrIOInterface();
        s_ddrIOP.store(instance, std::memory_order_release);
        const BuiltHook built = g_builtHook.load(std::memory_order_acquire);
        if (built != nullptr) {
            built();
        }
    }
    return instance;
}

DDrIOInterface* DDrIOInterface::GetButDontAllocate()
{
    return s_ddrIOP.load(std::memory_order_acquire);
}

void DDrIOInterface::InstallInstrumentHooks(const InstrumentHooks* hooks)
{
    g_instrumentHooks.store(hooks, std::memory_order_release);
}

void DDrIOInterface::InstallBuiltHook(BuiltHook hook)
{
    g_builtHook.store(hook, std::memory_order_release);
}

// The singleton's guard keeps a deletion from freeing the log under the save.
DDrStatus DDrIOInterface::SaveLog()
{
    const UTlMutexLocker lock(&SingletonGuard());
    DDrIOInterface* const instance = s_ddrIOP.load(std::memory_order_acquire);
    return instance != nullptr ? instance->GetLogFile().Save() : DDrStatus();
}

// The manager's init mutex comes before the singleton's guard, as on every
// path that reaches both. Devices stay while an instrument on them is still
// used by another thread. A thread that holds the singleton itself (a
// client's callback of a log line) would wait for its own hold and free the
// log that is delivering to it: it leaves the layer as it is.
DDrStatus DDrIOInterface::Delete(bool notifyLost)
{
    if (t_holds > 0) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    if (notifyLost) {
        DDrVisaClient::NotifyDllLost();
    }
    const InstrumentHooks* const hooks = g_instrumentHooks.load(std::memory_order_acquire);
    const InstrumentLayerLock instrumentLock(hooks);
    if (instrumentLock.Refused()) {
        return MORVANE_WARN_INSTRUMENT_IN_USE;
    }
    const UTlMutexLocker lock(&SingletonGuard());
    DDrStatus status;
    DDrIOInterface* instance = s_ddrIOP.load(std::memory_order_acquire);
    if (instance == nullptr) {
        return status;
    }
    if (hooks != nullptr && hooks->closeAll(status)) {
        return status;
    }
    status.KeepWorse(instance->CloseAllDevices());
    status.KeepWorse(instance->GetLogFile().Save());
    const Retirement retirement;
    delete instance;
    s_ddrIOP.store(nullptr, std::memory_order_release);
    return status;
}

DDrIOInterface::Hold::Hold()
{
    for (;;) {
        TakeHold();
        m_instance = s_ddrIOP.load(std::memory_order_acquire);
        if (m_instance != nullptr) {
            return;
        }
        // Built outside the hold: the deletion holds the singleton's guard
        // while it waits for the holds.
        DropHold();
        Get();
    }
}

DDrIOInterface::Hold::~Hold()
{
    DropHold();
}

DDrIOInterface::DDrIOInterface()
    : UTlAttrList(0), m_logFile(std::make_unique<DDrLogFile>(*this)), m_versionDll("4, 17, 5, 251"),
      m_versionUserDriver(this, &DDrIOInterface::GetVersionDll, nullptr, "m_versionUserDriver",
                          MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic, 0,
                          "VERSIONUSERDRIVER"),
      m_versionSvn(this, &DDrIOInterface::GetVersionSvn, nullptr, "m_versionSvn", MvAttrAccessReadOnly,
                   MvAttrCategoryInternal, MvAttrVisibilityPublic, 0, "VERSIONSVN")
{
    DDrStatus::InitStatics();
    m_kmoDriver = std::make_unique<KMoDriver>(this);
    // The VISA search gets no ini file: building the device layer never
    // reaches the manager.
    m_visa = std::make_unique<DDrVISA>();
    DDrIOPort& bridgePort = DDrAlmaNode::ProcessPort();
    m_sbsDriver = std::make_unique<SbsDriver>(bridgePort);
    m_almaDriver = std::make_unique<AlmaDriver>(bridgePort);
    m_cctDriver = std::make_unique<DDrIOCctDriver>();
    m_uniDriver = std::make_unique<UniDriver>(bridgePort);
    m_attrIviInherent = std::make_unique<DDrAttrIviInherent>(*this, InterfaceGeneratorG4);
    m_attrIviInherent->AddToList(this);
    AddAttribute(&m_versionUserDriver);
    AddAttribute(&m_versionSvn);
    Lock();
}

DDrIOInterface::~DDrIOInterface()
{
    Unlock();
    m_attrIviInherent.reset();
    m_visa.reset();
    m_sbsDriver.reset();
    m_almaDriver.reset();
    m_cctDriver.reset();
    m_uniDriver.reset();
    m_kmoDriver.reset();
    RemoveAttribute(&m_versionUserDriver);
    RemoveAttribute(&m_versionSvn);
    m_logFile.reset();
}

DDrStatus DDrIOInterface::FindDevices(int32_t what)
{
    if (m_discoveryDone) {
        return MORVANE_ERROR_ALREADY_OPEN;
    }
    const int32_t lastListed = m_devicesMap.empty() ? -1 : m_devicesMap.rbegin()->first;
    m_discoveryDone = true;
    try {
        return SearchDevices(what);
    } catch (...) {
        // A search cut short by memory is not the search done: the devices
        // it listed go (numbers only grow), and the next search looks again.
        for (auto entry = m_devicesMap.upper_bound(lastListed); entry != m_devicesMap.end();) {
            delete entry->second;
            entry = m_devicesMap.erase(entry);
        }
        m_discoveryDone = false;
        throw;
    }
}

DDrStatus DDrIOInterface::SearchDevices(int32_t what)
{
    if (what == FindPciOnly) {
        return m_kmoDriver->FindDevices(what, *this);
    }
    if (what == FindVisaOnly) {
        return m_visa->FindDevices(what, *this);
    }
    // Each back end searches whatever the others found or failed.
    DDrStatus status = m_visa->FindDevices(what, *this);
    const DDrVDID maker{DDrIOCtl::VendorId, DDrVDID::AnyDevice};
    status.KeepWorse(m_sbsDriver->FindDevices(1, &maker, *this));
    status.KeepWorse(m_almaDriver->FindDevices(1, &maker, *this));
    status.KeepWorse(m_uniDriver->FindDevices(1, &maker, *this));
    status.KeepWorse(m_kmoDriver->FindDevices(what, *this));
    return status;
}

DDrStatus DDrIOInterface::AddFoundDevice(DDrIODriver& driver, int32_t index, const std::string& name,
                                         int32_t busType)
{
    std::unique_ptr<DDrDevice> device;
    if (busType == BusVME) {
        device = std::make_unique<DDrDeviceVme>(&driver, *m_logFile, static_cast<uint32_t>(index));
    } else if (busType == BusPCIe) {
        device = std::make_unique<DDrDevicePcie>(&driver, index, name, *m_logFile);
    } else {
        device = std::make_unique<DDrDevicePci>(&driver, index, name, *m_logFile);
    }
    const DDrStatus status = AddNewDevice(device.get());
    if (status.GetSeverity() <= 1) {
        device.release();
    }
    return status;
}

bool DDrIOInterface::IsIOCtrlLogEnabled() const
{
    return m_logFile->IsIOCtrlLogEnabled();
}

void DDrIOInterface::SetKernelModulePort(DDrIOPort& port)
{
    if (!m_discoveryDone) {
        m_kmoDriver = std::make_unique<KMoDriver>(port, this);
    }
}

void DDrIOInterface::SetVmeBridgePort(DDrIOPort& port)
{
    if (!m_discoveryDone) {
        DDrAlmaNode::SetProcessPort(&port);
        m_almaDriver.reset();
        m_almaDriver = std::make_unique<AlmaDriver>(port);
    }
}

DDrStatus DDrIOInterface::new_DDrDeviceSim(const DDrModel& model, const DDrSimOptions& options,
                                           const UTlIniFile& iniFile, DDrDevice*& device)
{
    device = nullptr;
    if (m_devicesMap.size() >= MaxDevices) {
        return MORVANE_ERROR_TOO_MANY_DEVICES;
    }
    std::unique_ptr<DDrDeviceSim> board = DDrDeviceSim::NewSimBoard(*m_logFile, model, options, iniFile);
    if (board == nullptr) {
        // No family simulates the model's descriptor.
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    DDrStatus status = board->Open();
    status.KeepWorse(board->Close());
    const DDrStatus added = AddNewDevice(board.get());
    status.KeepWorse(added);
    if (added.GetSeverity() <= 1) {
        device = board.release();
    }
    return status;
}

DDrStatus DDrIOInterface::AddNewDevice(DDrDevice* device)
{
    if (device == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    const auto entry = m_devicesMap.find(device->GetDeviceNb());
    if (entry == m_devicesMap.end()) {
        if (m_devicesMap.size() >= MaxDevices) {
            return MORVANE_ERROR_TOO_MANY_DEVICES;
        }
        m_devicesMap.emplace(device->GetDeviceNb(), device);
    } else if (entry->second != device) {
        // The map owns what it holds: a device replaced under its number would
        // otherwise be lost.
        delete entry->second;
        entry->second = device;
    }
    return DDrStatus();
}

void DDrIOInterface::delete_DDrDevice(DDrDevice* device)
{
    if (device == nullptr) {
        return;
    }
    const int32_t number = device->GetDeviceNb();
    DDrLogDDrManagerDestroyed("Destroyed Device with deviceId: 0x%x \n", static_cast<uint32_t>(number));
    const auto entry = m_devicesMap.find(number);
    if (entry == m_devicesMap.end()) {
        return;
    }
    // Out of the map at once, so that no search or count finds it again.
    DDrDevice* const gone = entry->second;
    m_devicesMap.erase(entry);
    if (t_holds > 0) {
        gone->Retire(t_retiredDevices);
    } else {
        delete gone;
    }
}

DDrStatus DDrIOInterface::CloseAllDevices()
{
    DDrStatus status;
    while (!m_devicesMap.empty()) {
        DDrDevice* const device = m_devicesMap.begin()->second;
        if (device == nullptr) {
            m_devicesMap.erase(m_devicesMap.begin());
            continue;
        }
        status.KeepWorse(device->Close());
        delete_DDrDevice(device);
    }
    m_visa->CleanUp();
    m_discoveryDone = false;
    status.KeepWorse(DDrDevice::CloseAll());
    return status;
}

DDrDevice* DDrIOInterface::GetDevice(int32_t index, bool openOnly) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_devicesMap.size()) {
        return nullptr;
    }
    DDrDevice* const device = std::next(m_devicesMap.begin(), index)->second;
    if (device == nullptr || (openOnly && !device->IsOpen())) {
        return nullptr;
    }
    return device;
}

DDrStatus DDrIOInterface::GetModelList(MvDevType devType, char* buffer, int32_t size) const
{
    return DDrModelList::GetModelList(devType, buffer, size);
}

DDrStatus DDrIOInterface::GetModelOptions(uint32_t modelId, std::string& text) const
{
    return DDrModelList::GetModelOptions(modelId, text);
}

DDrStatus DDrIOInterface::GetModelOptions(const char* name, char* buffer, int32_t size) const
{
    return DDrModelList::GetModelOptions(name, buffer, size);
}

const MvModelOption& DDrIOInterface::GetOption(const uint32_t& optionId) const
{
    return DDrModelList::GetOption(optionId);
}

const MvModelOption& DDrIOInterface::GetOption(const char* name) const
{
    return DDrModelList::GetOption(name);
}

void DDrIOInterface::SetWaitClock(const WaitClock* clock)
{
    g_waitClock.store(clock != nullptr ? clock : &MonotonicClock, std::memory_order_release);
}

int64_t DDrIOInterface::WaitClockNow()
{
    return g_waitClock.load(std::memory_order_acquire)->now();
}

void DDrIOInterface::SleepAWhile(int32_t microseconds)
{
    if (microseconds <= 0) {
        return;
    }
    const WaitClock& clock = *g_waitClock.load(std::memory_order_acquire);
    const int64_t deadline = clock.now() + int64_t{microseconds} * 1000;
    while (clock.now() < deadline) {
        clock.sleepUntil(deadline);
    }
}

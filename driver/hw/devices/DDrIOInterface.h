#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "DDrIODeviceSink.h"
#include "DDrIOLogSink.h"
#include "DDrModelList.h"
#include "MvDevType.h"
#include "UTlAttrList.h"
#include "UTlAttrStringFunction.h"

class DDrAttrIviInherent;
class DDrIOAlmaDevice;
class DDrIOAlmaLibrary;
class DDrIOCctDriver;
class DDrIOSbsDevice;
class DDrIOSbsLibrary;
class DDrIOUniDevice;
class DDrIOUniLibrary;
class DDrVISA;
template <class Library, class Device> class DDrIOVmeDriverT;
class DDrDevice;
class DDrIOKMoLinuxLibrary;
class DDrIOPort;
class DDrSimOptions;
class UTlIniFile;
struct DDrModel;
template <class Library> class DDrIOKMoDriverT;
class DDrLogFile;
class DDrStatus;
struct MvModelOption;

// The device layer singleton: the one owner of every bus device, and the
// driver-wide attribute list that carries the driver log's switches, the
// library's version texts and the IVI inherent attributes.
//
// Creation order between the singletons: this one is always complete before
// the manager's; its construction never reaches the manager, and the manager
// obtains it before taking its own guard. So creating one never waits on the
// other's guard, and the manager may log while it is being built.
class DDrIOInterface : public UTlAttrList, public DDrIODeviceSink, public DDrIOLogSink
{
public:
    using DevicesMap = std::map<int32_t, DDrDevice*>;
    using KMoDriver = DDrIOKMoDriverT<DDrIOKMoLinuxLibrary>;
    using SbsDriver = DDrIOVmeDriverT<DDrIOSbsLibrary, DDrIOSbsDevice>;
    using AlmaDriver = DDrIOVmeDriverT<DDrIOAlmaLibrary, DDrIOAlmaDevice>;
    using UniDriver = DDrIOVmeDriverT<DDrIOUniLibrary, DDrIOUniDevice>;

    // The search kinds of FindDevices; any other value searches everything.
    enum FindWhat : int32_t
    {
        FindAll = 0,
        FindPciOnly = 1,
        FindVisaOnly = 2
    };

    static constexpr size_t MaxDevices = 256;

    // What the layer above (the manager) lends the device layer so that
    // deleting the singleton can close every instrument first: its init
    // mutex, and a close-all that says whether devices stay in use. The core
    // installs them when the library loads; without them there is no
    // manager and nothing to close.
    struct InstrumentHooks
    {
        // False when the init mutex could not be taken (the caller is inside
        // an instrument and another thread holds it): nothing is deleted.
        bool (*lock)();
        void (*unlock)();
        // Closes every instrument that is not in use; returns true when an
        // instrument still uses a device, which must then stay.
        bool (*closeAll)(DDrStatus& status);
    };
    // The hooks must outlive every later call; null removes them.
    static void InstallInstrumentHooks(const InstrumentHooks* hooks);

    // Run by the thread that has just built a singleton, still inside its
    // creation; the shared library enters the save of the log at the
    // process's end there. Null removes it.
    using BuiltHook = void (*)();
    static void InstallBuiltHook(BuiltHook hook);

    static DDrIOInterface* Get();
    static DDrIOInterface* GetButDontAllocate();
    static DDrStatus Delete(bool notifyLost);
    // Saves the singleton's log (DDrLogFile::Save) when there is a
    // singleton; builds none and deletes nothing.
    static DDrStatus SaveLog();

    DDrStatus FindDevices(int32_t what);
    DDrStatus AddNewDevice(DDrDevice* device);
    DDrStatus new_DDrDeviceSim(const DDrModel& model, const DDrSimOptions& options, const UTlIniFile& iniFile,
                               DDrDevice*& device);

    // The kernel-module driver's side of a search.
    DDrStatus AddFoundDevice(DDrIODriver& driver, int32_t index, const std::string& name,
                             int32_t busType) override;
    bool IsIOCtrlLogEnabled() const override;
    // Puts the kernel-module driver on another port (a stand-in of the
    // kernel module); only while no search has run.
    void SetKernelModulePort(DDrIOPort& port);
    // Puts the Alma VME driver on another port (the bridge node's stand-in);
    // only while no search has run. The port becomes the process's bridge
    // port, which the exported bridge functions use too.
    void SetVmeBridgePort(DDrIOPort& port);
    void delete_DDrDevice(DDrDevice* device);
    DDrStatus CloseAllDevices();
    DDrDevice* GetDevice(int32_t index, bool openOnly) const;
    uint32_t GetNbrOfDevices() const { return static_cast<uint32_t>(m_devicesMap.size()); }
    const DevicesMap& GetDevicesMap() const { return m_devicesMap; }

    DDrStatus GetModelList(MvDevType devType, char* buffer, int32_t size) const;
    DDrStatus GetModelOptions(uint32_t modelId, std::string& text) const;
    DDrStatus GetModelOptions(const char* name, char* buffer, int32_t size) const;
    const MvModelOption& GetOption(const uint32_t& optionId) const;
    const MvModelOption& GetOption(const char* name) const;

    // Waits on the monotonic clock: a step of the time of day neither hangs
    // the caller nor cuts a settling wait short. Every wait sleeps until its
    // deadline (Linux wakes within tens of microseconds), and never ends
    // before it: a wake-up that comes early sleeps again.
    static void SleepAWhile(int32_t microseconds);

    // The clock the waits read and sleep on, in nanoseconds; tests put one
    // of their own. Null restores the monotonic clock.
    struct WaitClock
    {
        int64_t (*now)();
        void (*sleepUntil)(int64_t deadline);
    };
    static void SetWaitClock(const WaitClock* clock);
    // Nanoseconds on the clock the waits use.
    static int64_t WaitClockNow();

    void ToggleSafetyLock() { m_safetyLock = !m_safetyLock; }
    bool IsSafetyLockOn() const { return m_safetyLock; }

    const char* GetVersionDll() const { return m_versionDll.c_str(); }
    const char* GetVersionSvn() const { return "38684"; }

    DDrLogFile& GetLogFile() { return *m_logFile; }

    // The singleton for a short use from any thread that holds no lock that
    // orders it (a log line, a driver-wide attribute): built when needed, it
    // stays alive while the hold lasts, since its deletion waits until no
    // hold is left. A thread may hold it again inside a hold, and the
    // deleting thread holds it through the deletion.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        DDrIOInterface& operator*() const { return *m_instance; }
        DDrIOInterface* operator->() const { return m_instance; }

    private:
        DDrIOInterface* m_instance = nullptr;
    };

private:
    DDrIOInterface();
    ~DDrIOInterface() override;

    // The search of every back end the kind of search names.
    DDrStatus SearchDevices(int32_t what);

    static std::atomic<DDrIOInterface*> s_ddrIOP;

    DDrModelList m_modelList;
    std::unique_ptr<DDrLogFile> m_logFile;
    std::string m_versionDll;
    UTlAttrStringFunction<DDrIOInterface> m_versionUserDriver;
    UTlAttrStringFunction<DDrIOInterface> m_versionSvn;
    DevicesMap m_devicesMap;
    std::unique_ptr<KMoDriver> m_kmoDriver;
    std::unique_ptr<DDrVISA> m_visa;
    std::unique_ptr<SbsDriver> m_sbsDriver;
    std::unique_ptr<AlmaDriver> m_almaDriver;
    std::unique_ptr<DDrIOCctDriver> m_cctDriver;
    std::unique_ptr<UniDriver> m_uniDriver;
    std::unique_ptr<DDrAttrIviInherent> m_attrIviInherent;
    bool m_discoveryDone = false;
    bool m_safetyLock = true;
};

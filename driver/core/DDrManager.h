#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "DDrBoard.h"
#include "DDrBoardList.h"
#include "DDrGeoMap.h"
#include "DDrInstrList.h"
#include "DDrSimOptions.h"
#include "UTlIniFile.h"
#include "UTlMutex.h"

class DDrInstr;
class DDrInstrId;
class DDrInstrOptions;
class DDrStatus;

// The process-wide object of the driver library: discovery, the boards, the
// instrument registry, and the operations that concern more than one
// instrument. Lock order: power-state mutex, init mutex, an instrument's API
// lock.
class DDrManager
{
public:
    using InterfaceType = DDrInstrList::InterfaceType;

    // Family code the manager reaches without knowing the families: the static
    // tables built when a manager is made, and the sync-bus chain rules.
    using StartupHook = void (*)();
    using GetMasterHook = DDrBoard* (*)(DDrBoards& chain);
    using GetConnectedHook = DDrStatus (*)(const DDrSimOptions& options, DDrBoards& group, DDrBoards& chain);
    static void AddStartupHook(StartupHook hook);
    static void RemoveStartupHook(StartupHook hook);
    // Sync-bus types 1 to 3; the connection rule is not used for type 1, whose
    // chains are built pair by pair.
    static void SetZkbusHooks(int32_t busType, GetMasterHook getMaster, GetConnectedHook getConnected);
    // The hooks in force, for whoever puts them back later.
    static void GetZkbusHooks(int32_t busType, GetMasterHook* getMaster, GetConnectedHook* getConnected);

    static constexpr int32_t MaxBoards = 128;
    static constexpr int32_t MultiModuleGroupSize = 20;

    DDrManager();
    DDrManager(const DDrManager&) = delete;
    DDrManager& operator=(const DDrManager&) = delete;
    ~DDrManager();

    // The init mutex, for C functions that hold it across several calls. A
    // thread other than the one that powered the system off waits here until
    // power-on.
    static int Lock();
    static int Unlock();
    // How many threads are in Lock() and have not entered yet (they wait for
    // the init mutex or for power-on).
    static int32_t GetInitWaiters();
    // The library is being unloaded, so no other thread calls it again: the
    // calling thread holds a power-down that another thread began and passes
    // its gate, or the unload would wait for a power-on nobody is left to
    // ask for.
    static void TakeOverPowerDown();
    // Run, when set, by a caller that may only try locks (a look-up, the
    // resets of an automatic definition) once it has found an instrument
    // unused under the init mutex and before it takes that instrument's
    // lock: a test lets another thread in there. None unless a test sets
    // one; null removes it.
    using LookUpStepHook = void (*)();
    static void SetLookUpStepHook(LookUpStepHook hook);

    // Opens an instrument (the InitWithOptions functions). The discovery's
    // status is part of the result, also for a simulated open: on a machine
    // without the kernel module the first open answers 0xBFFA4808 (no access)
    // and still writes a live handle, since only the search failed; the
    // "#STARTUPINFO" query tells what the search found.
    DDrStatus InitDDr(const InterfaceType& type, const char* resource, uint16_t reset, const char* options,
                      uint32_t* identifier);
    DDrStatus Close(int32_t handle);
    DDrStatus CloseAll(const InterfaceType& type);
    DDrStatus GetNbrOf(const InterfaceType& type, int32_t* count);
    int32_t GetNbrUsedDevices() const;
    DDrStatus MultiInstrumentAutoDefine(const InterfaceType& type, const char* unused, int32_t* count);
    int32_t MultiInstrumentDefine(const DDrBoards& chain, DDrBoard* master, DDrInstrId* identifier,
                                  bool placementAccepted, bool zkbus2Allowed, bool idFromDevice);
    int32_t MultiInstrumentUndefineAll(const InterfaceType& type);
    static void MultiInstrumentReorder(DDrBoards& chain);
    DDrStatus SingleInstrAutoDefine(const InterfaceType& type);
    DDrStatus IdentifyDDr(const InterfaceType& type, const char* resource, DDrInstrId* identifier);
    int32_t CreateSimulatedInstrument(const char* resource, const DDrInstrOptions& options,
                                      DDrInstrId* identifier);
    DDrStatus FindPhysical();
    // The device layer the search ran in is being deleted: the next open,
    // count or definition searches the layer made after it.
    void ForgetPhysical();

    DDrInstr* GetDDrP(int32_t handle) const;
    void ReleaseDDrP(DDrInstr* instrument) const;
    DDrInstr* GetUnlockedDDrP(int32_t handle) const;
    DDrInstr* GetDDrPAtPos(int32_t position) const;

    int32_t GetModule(int32_t handle, uint16_t* subIdentifier) const;
    DDrStatus SetModule(int32_t handle, uint16_t subIdentifier);
    DDrStatus SetSimulationOptionString(const char* text);
    DDrStatus PowerDevice(DDrInstr* instrument, bool on);
    DDrStatus MvDrv_PowerSystem(int32_t state, int32_t reserved);
    int32_t GetInfo(const char* query, void* destination) const;

    DDrBoardList& GetBoardList() { return m_boardList; }
    DDrInstrList& GetInstrList() { return m_instrList; }
    const UTlIniFile& GetIniFile() const { return m_iniFile; }
    const DDrGeoMap& GetGeoMap() const { return m_geoMap; }
    const DDrSimOptions& GetSimOptions() const { return m_simOptions; }
    int32_t GetPowerState() const { return m_powerState.load(); }

private:
    // What a close keeps of an instrument to release its module afterwards.
    struct ClosingInstr
    {
        DDrInstrId identifier;
        DDrBoard* master;
        bool single;
    };

    static ClosingInstr NoteClosing(const DDrInstr& instrument);
    // Once the instrument is gone, a single simulated module goes with it:
    // its board and its device, which no discovery finds again.
    void ReleaseClosedModule(const ClosingInstr& closing);
    DDrStatus OpenIdentified(const DDrInstrId& identifier, const DDrInstrOptions& options);
    DDrStatus DefineZkbus1Group(DDrBoards& group);
    DDrStatus DefineConnectedGroup(int32_t busType, DDrBoards& group, bool& stop);
    DDrStatus PowerOff();
    DDrStatus PowerOn();

    DDrBoardList m_boardList;
    DDrInstrList m_instrList;
    UTlIniFile m_iniFile;
    DDrGeoMap m_geoMap;
    DDrSimOptions m_simOptions;
    int32_t m_searchMode = 0;
    int32_t m_nbrPhysical = -1;
    int32_t m_searchStatus = 0;
    // The interface of the close-all under way, on the thread that holds the
    // init mutex; none outside a close-all.
    const InterfaceType* m_closingAll = nullptr;
    // Closes and close-alls under way on the thread that holds the init
    // mutex: the modules they give back are about to go, and a close-all
    // has still to destroy the instruments it listed. Asked for inside one
    // (a client's callback on its log lines), the automatic single
    // definition defines nothing, and the joined modules' definitions and
    // their undefinition answer that the instruments are in use.
    int32_t m_releasing = 0;
    std::atomic<int32_t> m_powerState{1};
    UTlMutex m_powerMutex{"DDrManager global state mutex"};
};

// The manager, made on first use. Close-all deletes it under the init mutex,
// so its pointer stays valid only while the caller holds the init mutex, the
// API lock of one of its instruments, or a hold (DDrMgrHold, released by
// DDrMgrRelease; DDrManagerHolder is the scope form for C calls that cannot
// hold the init mutex across their call). A held manager is not deleted.
DDrManager* DDrMgr();
bool DDrMgrExist();
DDrStatus DDrMgrDelete();
DDrManager* DDrMgrHold();
void DDrMgrRelease();
// Whether the calling thread, which has taken the init mutex once, is inside
// another manager call: one that holds the manager (an open, a close, a
// count) or the init mutex (a close-all). A client's callback of a line that
// call logs runs there.
bool DDrMgrBusyOnThisThread();
// The look-up of the C frame: the manager and GetDDrP of the handle, safe
// against a close-all in another thread.
DDrInstr* DDrMgrGetDDrP(int32_t handle, DDrManager*& manager);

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
    using GetConnectedHook = DDrStatus (*)(DDrSimOptions const& options, DDrBoards& group, DDrBoards& chain);
    static void AddStartupHook(StartupHook hook);
    static void RemoveStartupHook(StartupHook hook);
    // Sync-bus types 1 to 3; the connection rule is not used for type 1, whose
    // chains are built pair by pair.
    static void SetZkbusHooks(int32_t busType, GetMasterHook getMaster, GetConnectedHook getConnected);

    static constexpr int32_t MaxBoards = 128;
    static constexpr int32_t MultiModuleGroupSize = 20;

    DDrManager();
    DDrManager(DDrManager const&) = delete;
    DDrManager& operator=(DDrManager const&) = delete;
    ~DDrManager();

    // The init mutex, for C functions that hold it across several calls. A
    // thread other than the one that powered the system off waits here until
    // power-on.
    static int Lock();
    static int Unlock();

    DDrStatus InitDDr(InterfaceType const& type, char const* resource, uint16_t reset, char const* options,
                      uint32_t* identifier);
    DDrStatus Close(int32_t handle);
    DDrStatus CloseAll(InterfaceType const& type);
    DDrStatus GetNbrOf(InterfaceType const& type, int32_t* count);
    int32_t GetNbrUsedDevices() const;
    DDrStatus MultiInstrumentAutoDefine(InterfaceType const& type, char const* unused, int32_t* count);
    int32_t MultiInstrumentDefine(DDrBoards const& chain, DDrBoard* master, DDrInstrId* identifier,
                                  bool placementAccepted, bool zkbus2Allowed, bool idFromDevice);
    int32_t MultiInstrumentUndefineAll(InterfaceType const& type);
    static void MultiInstrumentReorder(DDrBoards& chain);
    DDrStatus SingleInstrAutoDefine(InterfaceType const& type);
    DDrStatus IdentifyDDr(InterfaceType const& type, char const* resource, DDrInstrId* identifier);
    int32_t CreateSimulatedInstrument(char const* resource, DDrInstrOptions const& options,
                                      DDrInstrId* identifier);
    DDrStatus FindPhysical();

    DDrInstr* GetDDrP(int32_t handle) const;
    void ReleaseDDrP(DDrInstr* instrument) const;
    DDrInstr* GetUnlockedDDrP(int32_t handle) const;
    DDrInstr* GetDDrPAtPos(int32_t position) const;

    int32_t GetModule(int32_t handle, uint16_t* subIdentifier) const;
    DDrStatus SetModule(int32_t handle, uint16_t subIdentifier);
    DDrStatus SetSimulationOptionString(char const* text);
    DDrStatus PowerDevice(DDrInstr* instrument, bool on);
    DDrStatus MvDrv_PowerSystem(int32_t state, int32_t reserved);
    int32_t GetInfo(char const* query, void* destination) const;

    DDrBoardList& GetBoardList() { return m_boardList; }
    DDrInstrList& GetInstrList() { return m_instrList; }
    UTlIniFile const& GetIniFile() const { return m_iniFile; }
    DDrGeoMap const& GetGeoMap() const { return m_geoMap; }
    DDrSimOptions const& GetSimOptions() const { return m_simOptions; }
    int32_t GetPowerState() const { return m_powerState.load(); }

private:
    DDrStatus IdentifyDDrByBusSlot(InterfaceType const& type, int32_t bus, int32_t slot,
                                   DDrInstrId* identifier);
    DDrStatus IdentifyDDrByCratePos(InterfaceType const& type, int32_t crate, int32_t slot,
                                    DDrInstrId* identifier);
    DDrStatus IdentifyPxi(InterfaceType const& type, char const* resource, DDrInstrId* identifier);
    DDrStatus IdentifySerial(char const* text, DDrInstrId* identifier);
    DDrStatus IdentifyByResourceName(char const* resource, DDrInstrId* identifier);
    DDrStatus OpenIdentified(DDrInstrId const& identifier, DDrInstrOptions const& options);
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
// The look-up of the C frame: the manager and GetDDrP of the handle, safe
// against a close-all in another thread.
DDrInstr* DDrMgrGetDDrP(int32_t handle, DDrManager*& manager);

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "DDrBoard.h"
#include "DDrCalProgress.h"
#include "DDrInstrId.h"
#include "DDrInstrMutex.h"
#include "DDrInstrOptions.h"
#include "UTlAttrList.h"
#include "UTlAttrString.h"
#include "UTlAttrStringFunction.h"
#include "UTlLogFile.h"
#include "UTlSetupBase.h"

class DDrCalFlags;
class DDrGeoMap;
class DDrStatus;
class HW_Control;
class UTlIniFile;
class UTlTimer;

// The base of every instrument. The order of the virtual operations is the
// contract the C interface calls through; the steps every family shares
// (creation on its boards, initialisation, cleaning, power cycling) live here.
class DDrInstr : public UTlSetupBase
{
public:
    explicit DDrInstr(const DDrInstrId& identifier);
    DDrInstr(const DDrInstr&) = delete;
    DDrInstr& operator=(const DDrInstr&) = delete;
    ~DDrInstr() override;

    virtual DDrStatus MvDrv_calibrate(int32_t type, int32_t modifier, int32_t flags) = 0;
    virtual DDrStatus MvDrv_calibrateCancel();
    virtual DDrStatus MvDrv_calLoad(const char* path, int32_t flags) const;
    virtual DDrStatus MvDrv_calRequired(int32_t channel, uint16_t* required) const;
    virtual DDrStatus MvDrv_calSave(const char* path, int32_t flags) const;
    virtual DDrStatus MvDrv_configLogicDevice(char* device, char* file, int32_t flags) = 0;
    virtual DDrStatus MvDrv_getChanDevType(int32_t channel, int32_t* devType) = 0;
    virtual DDrStatus MvDrv_getInstrumentData(char* name, int32_t* serial, int32_t* bus,
                                              int32_t* slot) const = 0;
    virtual DDrStatus MvDrv_getInstrumentDataEx(char* name, uint32_t nameSize, char* serial,
                                                uint32_t serialSize, uint32_t* bus, uint32_t* slot,
                                                uint32_t* crate, uint32_t* posInCrate) const = 0;
    virtual DDrStatus MvDrv_getInstrumentInfo(const char* query, void* result) = 0;
    virtual int32_t MvDrv_getNumberOfChannels() const = 0;
    virtual DDrStatus MvDrv_getVersion(int32_t item, int32_t* version) const = 0;
    virtual DDrStatus MvDrv_getState(int32_t* state, uint16_t* locked, int32_t* third) = 0;
    virtual DDrStatus MvDrv_hardwareRegister(int32_t index, int32_t function, void* pointer) = 0;
    virtual DDrStatus MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                          int32_t readWrite, int32_t modifier, bool internal) = 0;
    virtual DDrStatus MvDrv_logicDeviceIoReal32(char* device, int32_t registerId, int32_t count,
                                                float* values, int32_t readWrite, int32_t modifier,
                                                int32_t flags, bool internal);
    virtual DDrStatus MvDrv_resetMemory();
    virtual DDrStatus MvDrv_resumeControl() = 0;
    virtual DDrStatus MvDrv_setLEDColor(int32_t colour) = 0;
    virtual DDrStatus MvDrv_suspendControl(bool suspend) = 0;
    virtual DDrStatus MvDrv_GetRegister(int32_t boardId, const char* name, int32_t unused, uint32_t* value,
                                        uint16_t* locked) = 0;
    virtual DDrStatus MvDrv_SetRegister(int32_t boardId, const char* name, uint32_t unused, uint32_t value,
                                        uint16_t lock) = 0;
    virtual DDrStatus MvDrv_GetRegisterByAddr(int32_t boardId, uint32_t zone, uint32_t address, uint32_t size,
                                              uint32_t* value, uint16_t* flags) = 0;
    virtual DDrStatus MvDrv_GetRegisterByAddrMulti(int32_t boardId, uint32_t zone, uint32_t address,
                                                   uint32_t size, uint32_t count, uint32_t* values,
                                                   uint16_t* flags) = 0;
    virtual DDrStatus MvDrv_SetRegisterByAddr(int32_t boardId, uint32_t zone, uint32_t address, uint32_t size,
                                              uint32_t value, uint16_t flags) = 0;
    virtual DDrStatus Clean_Child() = 0;
    virtual DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master,
                                   const DDrBoard::Visibility& visibility, bool placementAccepted) = 0;
    virtual DDrBoard* GetMasterP() const = 0;
    virtual DDrStatus GetInstrumentGeoPos(int32_t* crate, int32_t* slot) const = 0;
    virtual HW_Control* GetHW_Control() = 0;
    virtual DDrStatus Init_Child(const DDrInstrOptions& options, bool reset) = 0;
    virtual bool IsSingleInstrument() const = 0;
    virtual bool IsKernelCompatible(bool dmaWanted) const = 0;
    virtual bool IsSuspended() const = 0;
    virtual bool IsHibernating() const;
    // Whether an ended acquisition is held for its program (the lock flag of
    // a start), asked by the manager before it initialises an open instrument
    // again. The digitizers answer it; the base answers false, which the
    // time-to-digital converters leave as it is: their own initialisation
    // keeps their lock.
    virtual bool AcqIsLocked();
    virtual DDrStatus Reset() = 0;
    virtual DDrStatus ResetAndReinit(bool flag) = 0;
    virtual DDrStatus PowerDevice_Child(bool on, const UTlIniFile& iniFile, const DDrGeoMap& geoMap) = 0;
    virtual DDrStatus Init(const DDrInstrOptions& options, bool reset);
    virtual DDrStatus PowerDevice(bool on, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    virtual std::string MakeCalLogHeader(const char* fileName, const DDrCalFlags& flags);

    DDrStatus Create(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                     bool placementAccepted);
    DDrStatus Clean();
    // A reset's clean, resets of its modules and creation on them again,
    // noted before it runs them: an exception that ends them before the
    // creation is over (an allocation that fails), or a creation refused,
    // leaves the instrument cleaned and the remake noted, and the next
    // initialisation runs it first, as the reset would have done. A reset
    // ended before its clean left the instrument whole and ready, and runs
    // nothing again.
    DDrStatus Remake(std::function<DDrStatus()> remake);
    // A remake is noted that has not made the instrument yet: it has no
    // setups to initialise.
    bool IsRemakePending() const { return static_cast<bool>(m_remake); }
    // The modules of an instrument the registry files are held from then on,
    // until the registry deletes it: a reset, which cleans the instrument
    // and makes it again, keeps them.
    void HoldModules(const DDrBoards& boards, DDrBoard* master);
    void GiveBackModules();
    // One for an instrument made on a single module, also when an option has
    // it act as a chain of modules.
    std::size_t GetNbrHeldModules() const { return m_heldBoards.size(); }
    DDrStatus AddFooterAndSave(const char* fileName, const DDrStatus& status, int32_t loops,
                               const UTlTimer& timer);
    std::string MakeCalLogFooter(const DDrStatus& status, int32_t loops, const UTlTimer& timer) const;

    DDrInstrMutex& GetMutex() { return m_mutex; }
    const DDrInstrOptions& GetOptions() const { return m_options; }
    UTlAttrList& GetAttrList() { return m_attrList; }
    UTlLogFile& GetCalLogFile() { return m_calLogFile; }
    DDrCalProgress& GetCalProgress() { return m_calProgress; }
    bool IsReady() const { return m_ready; }
    const DDrInstrId& GetId() const { return m_identifier; }
    const std::string& GetName() const { return m_name; }
    // The folder of the calibration files and logs. An empty "CALPATH"
    // names no folder: joined to a file name it would be the root folder,
    // so it stands for the current folder, as it does unset.
    std::string GetCalPath() const;
    // The text of "VERSIONUSERDRIVER": comma-separated fields.
    std::string GetVersionUserDriver() const { return GetVersionDll(); }
    std::string GetVersionKernelDriver() const { return m_versionKernelDriver.Get(); }
    // After an interrupted calibration the cleaning saves no file
    // automatically, until a calibration ends uninterrupted. A calibration
    // that ended gives the instrument values of its own again.
    void SetCalInterrupted(bool interrupted)
    {
        m_calInterrupted = interrupted;
        m_calFileUnread = false;
    }

private:
    const char* GetVersionDll() const;
    // The folder of the automatic calibration file: "Data" inside "CALPATH",
    // a relative one taken below the working folder of the open, so a host
    // that changes its working folder later has its reset read and its
    // close write the file of the open's folder. A "CALPATH" set anew is
    // taken at its first use.
    std::string AutomaticCalibrationFolder();

    DDrInstrMutex m_mutex;
    DDrInstrOptions m_options;
    UTlAttrList m_attrList;
    UTlLogFile m_calLogFile;
    DDrCalProgress m_calProgress;
    UTlAttrStringFunction<DDrInstr> m_versionUserDriver;
    UTlAttrString m_versionKernelDriver;
    UTlAttrString m_calPath;
    // Read by look-ups that do not hold the init mutex.
    std::atomic<bool> m_ready{false};
    bool m_calInterrupted = false;
    // The automatic load found a file it could not read (no descriptor left,
    // a read error): the cleaning does not write over what it holds.
    bool m_calFileUnread = false;
    std::string m_automaticCalPath;
    std::string m_automaticFolder;
    DDrInstrId m_identifier;
    std::string m_name;
    // The modules held for the registry.
    DDrBoards m_heldBoards;
    // The remake of a reset, until its creation is over.
    std::function<DDrStatus()> m_remake;
    // Made by a creation that was not refused, until the next clean.
    bool m_made = false;
    DDrStatus RunRemake();
    // The initialisation of an instrument made on its modules.
    DDrStatus InitMade(const DDrInstrOptions& options, bool reset);
};

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DDrBoardId.h"
#include "DDrInstrOptions.h"
#include "DDrPartList.h"
#include "UTlAttrLong.h"
#include "UTlAttrLongFunction.h"
#include "UTlAttrString.h"

class DDrCalProgress;
class DDrDesc;
class DDrDevice;
class DDrGeoMap;
class DDrSimOptions;
class DDrStatus;
class HW_Control;
class UTlAttrList;
class UTlIniFile;
class UTlLogFile;

// The base of every board class: one physical module, its identity
// attributes, its place in an instrument and its life cycle. Families do their
// own work in the *_Child operations.
class DDrBoard
{
public:
    enum BoardStatus : int32_t
    {
        NotCreated = 0,
        Created = 1,
        InUse = 2,
        InUseCombined = 3,
        HibernatingInUse = 4,
        HibernatingCombined = 5,
    };
    enum BoardRole : int32_t
    {
        RoleNone = 0,
        RoleSingleMaster = 2,
        RoleMaster = 3,
        RoleSlave = 4,
    };
    struct Visibility
    {
        int32_t m_flag = 0;
    };
    enum CloseDeviceType : int32_t
    {
        ClosePlain = 0,
        CloseHibernate = 1
    };

    // The map places the module in its crate once, here.
    DDrBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    DDrBoard(const DDrBoard&) = delete;
    DDrBoard& operator=(const DDrBoard&) = delete;
    virtual ~DDrBoard();

    virtual bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) = 0;
    virtual DDrStatus Clean_Child() = 0;
    virtual DDrStatus CloseDevice(const CloseDeviceType& type);
    virtual DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                   const Visibility& visibility, int32_t value1, int32_t value2) = 0;
    virtual int32_t GetZKBusType() const = 0;
    virtual int32_t GetMaxNbrZkbusModules() const = 0;
    virtual DDrStatus Init(const DDrInstrOptions& options, bool flag);
    virtual DDrStatus Init_Child(bool flag) = 0;
    virtual bool IsKernelCompatible(bool dmaWanted) const;
    virtual bool IsDeviceOpen();
    virtual DDrStatus OpenDevice();
    virtual DDrStatus PowerDevice(bool on);

    DDrStatus Create(UTlAttrList& list, UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                     uint32_t boardId, const Visibility& visibility, int32_t value1, int32_t value2);
    DDrStatus Clean();
    DDrStatus ResetAndReinit(bool rereadDescriptor);

    bool IsHibernating() const;
    BoardStatus GetStatus() const { return m_status; }
    void SetStatus(const BoardStatus& status) { m_status = status; }
    // Whether an instrument of the registry has the module among its own,
    // from the registry's filing of the instrument to its deletion. A
    // reset of the instrument cleans the module and makes it again under
    // the instrument's lock alone, so its status reads "not in use" for a
    // while: the manager, looking for free modules under its own mutex in
    // another thread, asks this instead.
    void SetHeldByInstr(bool held) { m_heldByInstr.store(held); }
    bool IsHeldByInstr() const { return m_heldByInstr.load(); }
    BoardRole GetRole() const { return m_role; }
    DDrDevice& GetDevice() const { return m_device; }
    DDrDesc& GetDesc() const;
    const DDrBoardId& GetBoardId() const { return m_boardId; }
    DDrPartList& GetParts() { return m_parts; }
    // None outside creation.
    HW_Control* GetHW_Control() const { return m_hwControl.get(); }
    const DDrInstrOptions& GetOptions() const { return m_options; }
    const UTlIniFile& GetIniFile() const { return m_iniFile; }
    // The instrument's attribute list the board was created on; null before.
    UTlAttrList* GetAttrList() const { return m_attrList; }
    bool GetSameVersion() const { return m_sameVersion; }

    bool GetIsSimulated() const;
    int32_t GetSerialNbr() const { return m_serialNbr.Get(); }
    int32_t GetBusNbr() const { return m_busNumber.Get(); }
    int32_t GetSlotNbr() const { return m_slotNumber.Get(); }
    int32_t GetCrateNbr() const { return m_crateNbr.Get(); }
    int32_t GetPosInCrate() const { return m_posInCrate.Get(); }
    std::string GetSerial() const { return m_serialNbrStr.Get(); }
    std::string GetName() const;
    int32_t GetHasOption(const char* name, int32_t* present) const;
    int32_t GetEnabledOptionsInfo(char* destination) const;

private:
    int32_t GetIsSimulatedValue() const { return GetIsSimulated() ? 1 : 0; }
    void SetIdentityPrefix(bool add);
    // Takes the identity attributes out of the instrument's list.
    void WithdrawIdentity();
    void RefreshIdentity();

    DDrDevice& m_device;
    DDrBoardId m_boardId;
    DDrPartList m_parts;
    std::unique_ptr<HW_Control> m_hwControl;
    const UTlIniFile& m_iniFile;
    UTlAttrList* m_attrList = nullptr;
    UTlAttrLong m_isZKBUSMaster;
    UTlAttrLong m_serialNbr;
    UTlAttrString m_serialNbrStr;
    UTlAttrLong m_busNumber;
    std::unique_ptr<UTlAttrString> m_busString;
    UTlAttrLong m_slotNumber;
    UTlAttrLong m_crateNbr;
    UTlAttrLong m_posInCrate;
    UTlAttrLongFunction<DDrBoard> m_isSimulated;
    bool m_sameVersion = false;
    DDrInstrOptions m_options;
    UTlLogFile* m_logFile = nullptr;
    DDrCalProgress* m_progress = nullptr;
    BoardRole m_role = RoleNone;
    // The system's power-on asks whether the board hibernates without the
    // instrument's lock, which a reset on another thread holds while it
    // makes the board again.
    std::atomic<BoardStatus> m_status{NotCreated};
    std::atomic<bool> m_heldByInstr{false};
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    Visibility m_visibility;
};

// A chain of boards: the modules of one instrument, master first or in the
// order the caller gives.
using DDrBoards = std::vector<DDrBoard*>;

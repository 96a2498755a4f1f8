#include "DDrBoard.h"

#include "DDrDesc.h"
#include "DDrDescManager.h"
#include "DDrDevice.h"
#include "DDrGeoMap.h"
#include "DDrModelList.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

namespace {

constexpr MvAttrAccess IdentityAccess = MvAttrAccessReadOnly;
constexpr MvAttrCategory IdentityCategory = MvAttrCategoryInstrument;
constexpr MvAttrVisibility IdentityVisibility = MvAttrVisibilityPublic;

bool Worse(const DDrStatus& status, int32_t severity)
{
    return status.GetSeverity() > severity;
}

} // namespace

DDrBoard::DDrBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : m_device(device), m_iniFile(iniFile),
      m_isZKBUSMaster("m_isZKBUSMaster", IdentityAccess, IdentityCategory, IdentityVisibility, 0, "ISMASTER"),
      m_serialNbr("m_serialNbr", IdentityAccess, IdentityCategory, IdentityVisibility, 0, "SERIALNB"),
      m_serialNbrStr("m_serialNbrStr", IdentityAccess, IdentityCategory, IdentityVisibility, 0,
                     "SERIALNBSTR"),
      m_busNumber("m_busNumber", IdentityAccess, IdentityCategory, IdentityVisibility, 0, "BUSNB"),
      m_slotNumber("m_slotNumber", IdentityAccess, IdentityCategory, IdentityVisibility, 0, "SLOTNB"),
      m_crateNbr("m_crateNbr", IdentityAccess, IdentityCategory, IdentityVisibility, 0, "CRATENB"),
      m_posInCrate("m_posInCrate", IdentityAccess, IdentityCategory, IdentityVisibility, 0, "POSINCRATE"),
      m_isSimulated(this, &DDrBoard::GetIsSimulatedValue, nullptr, "m_isSimulated", IdentityAccess,
                    IdentityCategory, IdentityVisibility, 0, "ISSIMULATED")
{
    int32_t position = 0;
    int32_t crate = 0;
    geoMap.GetGeoPosInfos(device.GetBusNb(), device.GetSlotNb(), position, crate);
    m_posInCrate.Set(position, UTlAttrA::Consistency::SetOnly);
    m_crateNbr.Set(crate, UTlAttrA::Consistency::SetOnly);
    RefreshIdentity();
}

// A board destroyed without a clean leaves no attribute of its own in the
// list it was created on, which outlives it.
DDrBoard::~DDrBoard()
{
    if (m_status > NotCreated) {
        WithdrawIdentity();
    }
}

void DDrBoard::RefreshIdentity()
{
    const DDrDesc& desc = GetDesc();
    m_serialNbr.Set(desc.GetSerialEnd(), UTlAttrA::Consistency::SetOnly);
    m_serialNbrStr.Set(desc.GetSerial().c_str(), UTlAttrA::Consistency::SetOnly);
    m_busNumber.Set(m_device.GetBusNb(), UTlAttrA::Consistency::SetOnly);
    m_slotNumber.Set(m_device.GetSlotNb(), UTlAttrA::Consistency::SetOnly);
}

DDrDesc& DDrBoard::GetDesc() const
{
    return *m_device.GetDesc();
}

bool DDrBoard::GetIsSimulated() const
{
    return m_device.IsSimulated();
}

std::string DDrBoard::GetName() const
{
    return GetDesc().GetIdentifier();
}

bool DDrBoard::IsHibernating() const
{
    return m_status == HibernatingInUse || m_status == HibernatingCombined;
}

void DDrBoard::SetIdentityPrefix(bool add)
{
    UTlAttrA* const prefixed[] = {&m_serialNbrStr, &m_serialNbr, &m_busNumber,    &m_slotNumber,
                                  &m_posInCrate,   &m_crateNbr,  &m_isZKBUSMaster};
    for (UTlAttrA* attribute : prefixed) {
        if (add) {
            attribute->AddZkbusPrefix(static_cast<int32_t>(m_boardId.GetValue()), m_role == RoleSlave);
        } else {
            attribute->RemoveZkbusPrefix();
        }
    }
}

DDrStatus DDrBoard::Create(UTlAttrList& list, UTlLogFile& logFile, DDrCalProgress& progress,
                           const BoardRole& role, uint32_t boardId, const Visibility& visibility,
                           int32_t value1, int32_t value2)
{
    if (m_status > NotCreated) {
        return DDrStatus();
    }
    DDrDesc& desc = GetDesc();
    if (!desc.IsValid()) {
        return MORVANE_ERROR_EEPROM_DATA_INVALID;
    }
    if (!desc.IsSupported()) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    // A device this process holds open already (for the service functions)
    // is the module's one open: opened again it would answer that another
    // process holds it.
    DDrStatus status = m_device.IsOpen() ? DDrStatus() : m_device.Open();
    if (Worse(status, 1)) {
        return status;
    }
    desc.Lock();
    m_logFile = &logFile;
    m_progress = &progress;
    m_role = role;
    m_value1 = value1;
    m_value2 = value2;
    m_visibility = visibility;
    m_attrList = &list;
    m_boardId = DDrBoardId(boardId);
    // A creation that runs out of memory gives back what it has listed: the
    // list is the instrument's, and the board outlives it.
    try {
        const DDrModel model = DDrModelList::GetModelFromName(desc.GetIdentifier());
        const std::unique_ptr<DDrDesc> reference =
            DDrDescManager::new_DDrDesc("CH000", 0, 0, model, nullptr, nullptr);
        m_sameVersion = reference != nullptr && desc.IsSameVersion(*reference);
        m_isZKBUSMaster.Set(role == RoleSlave ? 0 : 1, UTlAttrA::Consistency::SetOnly);
        const bool combined = role == RoleSingleMaster || role == RoleMaster || role == RoleSlave;
        if (combined) {
            SetIdentityPrefix(true);
            list.AddAttribute(&m_isZKBUSMaster);
        }
        m_busString = std::make_unique<UTlAttrString>(
            "m_busString", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
            static_cast<int32_t>(m_boardId.GetValue() << 24), "BUSTYPE");
        m_busString->Set(m_device.GetBusString().c_str(), UTlAttrA::Consistency::SetOnly);
        for (UTlAttrA* attribute :
             {static_cast<UTlAttrA*>(&m_serialNbrStr), static_cast<UTlAttrA*>(&m_serialNbr),
              static_cast<UTlAttrA*>(&m_busNumber), static_cast<UTlAttrA*>(m_busString.get()),
              static_cast<UTlAttrA*>(&m_slotNumber), static_cast<UTlAttrA*>(&m_posInCrate),
              static_cast<UTlAttrA*>(&m_crateNbr)}) {
            list.AddAttribute(attribute);
        }
        if (role != RoleSlave) {
            list.AddAttribute(&m_isSimulated);
        }
        m_hwControl =
            std::make_unique<HW_Control>(m_device, static_cast<int32_t>(m_boardId.GetValue()), &list);
        status.KeepWorse(Create_Child(logFile, progress, role, visibility, value1, value2));
    } catch (...) {
        m_status = Created;
        Clean();
        throw;
    }
    m_status = Created;
    if (status.GetSeverity() == 3) {
        // A refused board is not made: cleaned whole, as one that ran out of
        // memory is, it reads as never created. Left created without its
        // register set, the next creation would answer success over no
        // parts, and the caller's clean would clean the family's part again.
        status.KeepWorse(Clean());
    }
    return status;
}

void DDrBoard::WithdrawIdentity()
{
    if (m_attrList != nullptr) {
        for (UTlAttrA* attribute :
             {static_cast<UTlAttrA*>(&m_serialNbr), static_cast<UTlAttrA*>(&m_serialNbrStr),
              static_cast<UTlAttrA*>(&m_busNumber), static_cast<UTlAttrA*>(m_busString.get()),
              static_cast<UTlAttrA*>(&m_slotNumber), static_cast<UTlAttrA*>(&m_posInCrate),
              static_cast<UTlAttrA*>(&m_crateNbr)}) {
            m_attrList->RemoveAttribute(attribute);
        }
    }
    m_busString.reset();
    if (m_role == RoleSingleMaster || m_role == RoleMaster || m_role == RoleSlave) {
        if (m_attrList != nullptr) {
            m_attrList->RemoveAttribute(&m_isZKBUSMaster);
        }
        SetIdentityPrefix(false);
    }
    if (m_role != RoleSlave && m_attrList != nullptr) {
        m_attrList->RemoveAttribute(&m_isSimulated);
    }
}

DDrStatus DDrBoard::Clean()
{
    DDrStatus status;
    if (m_status < Created) {
        return status;
    }
    if (!m_device.IsOpen()) {
        status.KeepWorse(m_device.Open());
    }
    WithdrawIdentity();
    status.KeepWorse(Clean_Child());
    // The family made its parts when it created its children and gave them
    // back in Clean_Child: a list that kept them would point at freed parts
    // and grow with every reset that makes the board again.
    m_parts.clear();
    m_hwControl.reset();
    m_status = NotCreated;
    GetDesc().Unlock();
    // The service functions keep every device their search found open until
    // they close them all: closed here, the device would be lost to them.
    if (!m_device.IsHeldForService()) {
        status.KeepWorse(m_device.Close());
    }
    return status;
}

DDrStatus DDrBoard::Init(const DDrInstrOptions& options, bool flag)
{
    DDrStatus status;
    if (!m_device.IsOpen()) {
        status.KeepWorse(m_device.Open());
        if (Worse(status, 1)) {
            return status;
        }
    }
    m_options = options;
    m_device.SetNoSleep(options.m_noSleep);
    status.KeepWorse(Init_Child(flag));
    return status;
}

DDrStatus DDrBoard::ResetAndReinit(bool rereadDescriptor)
{
    UTlAttrList* const list = m_attrList;
    const BoardRole role = m_role;
    DDrStatus status = Clean();
    if (rereadDescriptor) {
        GetDesc().DecodeFromRaw(m_device.GetEepromImage());
    }
    if (list != nullptr && m_logFile != nullptr && m_progress != nullptr) {
        status.KeepWorse(Create(*list, *m_logFile, *m_progress, role, m_boardId.GetValue(), m_visibility,
                                m_value1, m_value2));
        // Refused, the board is not made: initialised, it would hold its
        // device open with nothing to clean that closes it.
        if (m_status == NotCreated) {
            return status;
        }
    }
    status.KeepWorse(Init(m_options, true));
    return status;
}

DDrStatus DDrBoard::OpenDevice()
{
    const DDrStatus status = m_device.Open();
    if (m_status == HibernatingInUse) {
        m_status = InUse;
    } else if (m_status == HibernatingCombined) {
        m_status = InUseCombined;
    }
    return status;
}

DDrStatus DDrBoard::CloseDevice(const CloseDeviceType& type)
{
    const DDrStatus status = m_device.Close();
    if (type == CloseHibernate) {
        if (m_status == InUse) {
            m_status = HibernatingInUse;
        } else if (m_status == InUseCombined) {
            m_status = HibernatingCombined;
        }
    }
    return status;
}

bool DDrBoard::IsDeviceOpen()
{
    return m_device.IsOpen();
}

bool DDrBoard::IsKernelCompatible(bool /*dmaWanted*/) const
{
    uint32_t version = UINT32_MAX;
    m_device.GetVersion(&version);
    return true;
}

DDrStatus DDrBoard::PowerDevice(bool on)
{
    DDrStatus status = m_device.PowerDevice(on);
    if (!on) {
        return status;
    }
    m_device.SleepAWhile(10000);
    if (status.GetCode() != MORVANE_ERROR_NO_ACCESS) {
        const DDrStatus reread = m_device.ReadResourcesAndEEPROM(true, true);
        if (static_cast<uint32_t>(reread.GetCode()) > static_cast<uint32_t>(status.GetCode())) {
            status = reread;
        }
        RefreshIdentity();
        if (m_busString != nullptr) {
            m_busString->Set(m_device.GetBusString().c_str(), UTlAttrA::Consistency::SetOnly);
        }
    }
    return status;
}

int32_t DDrBoard::GetHasOption(const char* name, int32_t* present) const
{
    const MvModelOption& option = DDrModelList::GetOption(name);
    if (option.id == 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (present != nullptr) {
        *present = GetDesc().IsOptionPresent(option) ? 1 : 0;
    }
    return 0;
}

int32_t DDrBoard::GetEnabledOptionsInfo(char* destination) const
{
    std::string text;
    GetDesc().GetEnabledOptions(static_cast<uint32_t>(GetDesc().GetModelId()), text);
    return UTlFunc::ClipStringIntoChar(destination, 256, text);
}

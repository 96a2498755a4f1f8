#include "TRcBoardZkbus3.h"

#include "DDrDevice.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcDescBoardA.h"
#include "TRcZkbusDetection.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr size_t Zkbus3QueryBytes = 256;
// Kernel drivers before this major version cannot serve the boards.
constexpr uint32_t Zkbus3FirstKernelMajor = 2;

std::atomic<TRcBoardZkbus3::BoardConfHook>& Zkbus3ConfHook()
{
    static std::atomic<TRcBoardZkbus3::BoardConfHook> hook{nullptr};
    return hook;
}

void Zkbus3Raise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

bool Zkbus3Member(const DDrBoard* board)
{
    return dynamic_cast<const TRcBoardZkbus3*>(board) != nullptr;
}

TRcBoardConfA* Zkbus3Conf(const TRcBoard& first, UTlAttrList& list)
{
    const TRcBoardZkbus3::BoardConfHook hook = Zkbus3ConfHook();
    return hook != nullptr ? hook(first.GetBoardDesc(), first.GetIniFile(), list) : nullptr;
}

// The boards keep the default instrument options for the detection.
const TRcZkbusDetection::Bus& Zkbus3Bus()
{
    static const TRcZkbusDetection::Bus bus{3, "TRcBoardZkbus3", 0, &Zkbus3Member, &Zkbus3Conf, false};
    return bus;
}

void Zkbus3WriteWord(void* out, uint32_t value)
{
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

} // namespace

TRcBoardZkbus3::TRcBoardZkbus3(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoard(device, iniFile, geoMap)
{}

TRcBoardZkbus3::~TRcBoardZkbus3() = default;

void TRcBoardZkbus3::SetBoardConfHook(BoardConfHook hook)
{
    Zkbus3ConfHook() = hook;
}

TRcBoardZkbus3::BoardConfHook TRcBoardZkbus3::GetBoardConfHook()
{
    return Zkbus3ConfHook();
}

DDrStatus TRcBoardZkbus3::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                       const Visibility& visibility, int32_t value1, int32_t value2)
{
    const DDrStatus status = TRcBoard::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() < 2) {
        m_versionReg =
            std::make_unique<HW_Reg32BitRO>(GetHW_Control(), "Main Ctrl Version Number", VersionAddress);
        m_acqLockReg = std::make_unique<HW_Reg32Bit>(GetHW_Control(), "AcqLock", AcqLockAddress);
    }
    return status;
}

DDrStatus TRcBoardZkbus3::Clean_Child()
{
    m_acqLockReg.reset();
    m_versionReg.reset();
    return TRcBoard::Clean_Child();
}

DDrStatus TRcBoardZkbus3::Init_Child(const TRcInstrSetup& setup, bool flag)
{
    return TRcBoard::Init_Child(setup, flag);
}

int32_t TRcBoardZkbus3::GetZKBusType() const
{
    return GetBoardDesc().GetAutoSyncBus() ? 3 : 0;
}

int32_t TRcBoardZkbus3::GetMaxNbrZkbusModules() const
{
    return 1;
}

bool TRcBoardZkbus3::IsZKBUSCompatibleWith(const TRcBoard* other) const
{
    return other != nullptr && TRcBoard::IsZKBUSCompatibleWith(other) &&
           GetBoardDesc().GetChanCombination() == other->GetBoardDesc().GetChanCombination();
}

bool TRcBoardZkbus3::IsKernelCompatible(bool flag) const
{
    if (!TRcBoard::IsKernelCompatible(flag)) {
        return false;
    }
    int32_t version = 0;
    const_cast<TRcBoardZkbus3*>(this)->GetVersion(1, &version);
    return (static_cast<uint32_t>(version) >> 16) >= Zkbus3FirstKernelMajor;
}

DDrStatus TRcBoardZkbus3::WriteLock(uint32_t value, uint32_t unread, const char* writeComment,
                                    const char* readComment, bool locking)
{
    if (m_acqLockReg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status;
    uint32_t readBack = unread;
    HW_ListExec list("TRcBoardZkbus3::AcqLock");
    Write(list, *m_acqLockReg, value, writeComment);
    Read(list, *m_acqLockReg, &readBack, readComment);
    status.KeepWorse(list.Execute(GetDevice()));
    const bool confirmed = readBack == value || GetIsSimulated();
    m_locked = confirmed == locking;
    if (!confirmed) {
        Zkbus3Raise(status, MORVANE_ERROR_IO_WRITE);
    }
    return status;
}

DDrStatus TRcBoardZkbus3::AcqLock()
{
    return WriteLock(AcqLockPattern, 0, " -> Lock the acquisitions",
                     " -> Verify the lock, expect the same value as written before", true);
}

DDrStatus TRcBoardZkbus3::AcqUnlock()
{
    return WriteLock(0, 0xFFFFFFFF, " -> Unlock the acquisitions",
                     " -> Verify the unlock, expect the same value as written before", false);
}

bool TRcBoardZkbus3::AcqIsLocked()
{
    return m_locked;
}

DDrStatus TRcBoardZkbus3::GetFullCPLDVersionInfo(uint32_t* value) const
{
    uint32_t word = NoVersion;
    DDrStatus status(MORVANE_ERROR_NOT_SUPPORTED);
    if (m_versionReg != nullptr) {
        HW_ListExec list("CPLDVersion");
        Read(list, *m_versionReg, &word);
        status = list.Execute(GetDevice());
    }
    if (value != nullptr) {
        *value = word;
    }
    return status;
}

DDrStatus TRcBoardZkbus3::GetCPLDFunction(uint32_t* value) const
{
    uint32_t word = NoVersion;
    const DDrStatus status = GetFullCPLDVersionInfo(&word);
    if (value != nullptr) {
        *value = (word >> 8) & 0x1F;
    }
    return status;
}

DDrStatus TRcBoardZkbus3::GetCPLDVersion(int32_t* version)
{
    if (version == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    uint32_t word = NoVersion;
    const DDrStatus status = GetFullCPLDVersionInfo(&word);
    *version = static_cast<int32_t>(word >> 16);
    return status;
}

int32_t TRcBoardZkbus3::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                          const char* query, void* out)
{
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(query != nullptr ? query : "");
    upper.resize(std::min(upper.size(), Zkbus3QueryBytes));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    Zkbus3WriteWord(out, 0);
    const std::string_view text(upper);
    uint32_t value = 0;
    DDrStatus status;
    if (text.starts_with("MAINFIRMWAREFUNCTION")) {
        status = GetCPLDFunction(&value);
    } else if (text.starts_with("MAINFIRMWAREFULLVERSION")) {
        status = GetFullCPLDVersionInfo(&value);
    } else {
        return TRcBoard::GetInstrumentInfo(setup, channel, query, out);
    }
    // A read the module refused brought no word: the answer stays 0, as
    // every key's does under an error, rather than the unread word's all
    // ones or its function field (31).
    if (status.GetSeverity() <= 1) {
        Zkbus3WriteWord(out, value);
    }
    return status.GetCode();
}

bool TRcBoardZkbus3::ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options)
{
    return TRcZkbusDetection::ConnectionExists(Zkbus3Bus(), *this, other, options);
}

DDrStatus TRcBoardZkbus3::GetZKBUS3Connected(const DDrSimOptions& options, DDrBoards& candidates,
                                             DDrBoards& connected)
{
    return TRcZkbusDetection::Connected(Zkbus3Bus(), options, candidates, connected);
}

DDrStatus TRcBoardZkbus3::IsZKBUS3TrigConnected(TRcBoardZkbus3* source, TRcBoardZkbus3* watcher,
                                                bool* connected)
{
    if (source == nullptr || watcher == nullptr || connected == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    return TRcZkbusDetection::TrigConnected(*source, *watcher, connected);
}

DDrBoard* TRcBoardZkbus3::GetMaster(DDrBoards& modules)
{
    return dynamic_cast<TRcBoardZkbus3*>(TRcZkbusDetection::Master(modules));
}

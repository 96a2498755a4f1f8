#include "DDrInstr.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "DDrCalFlags.h"
#include "DDrDevice.h"
#include "DDrDeviceOpenForCall.h"
#include "DDrIOInterface.h"
#include "DDrLogFile.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"
#include "UTlTimer.h"

namespace {

std::string CalibrationFolder(const std::string& calPath)
{
    return calPath + "/" + "Data";
}

// A relative folder taken below the working folder of now; left as it is
// when the working folder has no path (deleted).
std::string FromWorkingFolder(const std::string& path)
{
    if (std::filesystem::path(path).is_absolute()) {
        return path;
    }
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (error || working.empty()) {
        return path;
    }
    return path == "." ? working.string() : (working / path).string();
}

} // namespace

DDrInstr::DDrInstr(const DDrInstrId& identifier)
    : m_attrList(identifier.GetId()),
      m_calLogFile("m_calLogFile", "logCalEvents",
                   DDrLogFile::GetFlagsAppend() | UTlLogFile::OptionEchoToCalibration, 0,
                   "MvDrv4CalLog.tmp.txt"),
      m_versionUserDriver(this, &DDrInstr::GetVersionDll, nullptr, "m_versionUserDriver",
                          MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic, 0,
                          "VERSIONUSERDRIVER"),
      m_versionKernelDriver("m_versionKernelDriver", MvAttrAccessReadOnly, MvAttrCategoryInternal,
                            MvAttrVisibilityPublic, 0, "VERSIONKERNELDRIVER"),
      m_calPath("m_calPath", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                "CALPATH"),
      m_identifier(identifier)
{
    m_calPath.Set(".", UTlAttrA::Consistency::SetOnly);
}

DDrInstr::~DDrInstr() = default;

std::string DDrInstr::GetCalPath() const
{
    std::string path = m_calPath.Get();
    return path.empty() ? std::string(".") : path;
}

std::string DDrInstr::AutomaticCalibrationFolder()
{
    const std::string calPath = GetCalPath();
    if (m_automaticFolder.empty() || calPath != m_automaticCalPath) {
        m_automaticCalPath = calPath;
        m_automaticFolder = CalibrationFolder(FromWorkingFolder(calPath));
    }
    return m_automaticFolder;
}

void DDrInstr::HoldModules(const DDrBoards& boards, DDrBoard* master)
{
    std::vector<DDrBoard*> held(boards.begin(), boards.end());
    held.push_back(master);
    for (DDrBoard* board : held) {
        if (board != nullptr &&
            std::find(m_heldBoards.begin(), m_heldBoards.end(), board) == m_heldBoards.end()) {
            m_heldBoards.push_back(board);
            board->SetHeldByInstr(true);
        }
    }
}

void DDrInstr::GiveBackModules()
{
    for (DDrBoard* board : m_heldBoards) {
        board->SetHeldByInstr(false);
    }
    m_heldBoards.clear();
}

const char* DDrInstr::GetVersionDll() const
{
    const DDrIOInterface* const io = DDrIOInterface::GetButDontAllocate();
    return io != nullptr ? io->GetVersionDll() : "";
}

DDrStatus DDrInstr::Create(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool placementAccepted)
{
    std::string const masterName = master != nullptr ? master->GetName() : "";
    char name[32];
    if (boards.size() <= 1) {
        std::snprintf(name, sizeof name, "%s", masterName.c_str());
    } else {
        std::snprintf(name, sizeof name, "%s x%d", masterName.c_str(),
                      UTlFunc::Clip_size_tTos32(boards.size()));
    }
    m_name = name;
    if (visibility.m_flag == 1) {
        m_attrList.SetEnabled(false);
    }
    const DDrStatus status = Create_Child(boards, master, visibility, placementAccepted);
    if (status.GetSeverity() == 3) {
        return status;
    }
    uint32_t version = UINT32_MAX;
    if (master != nullptr) {
        DDrDevice& device = master->GetDevice();
        const DDrDeviceOpenForCall opened(device);
        device.GetVersion(&version);
    }
    if (version == UINT32_MAX) {
        m_versionKernelDriver.Set("Unknown", UTlAttrA::Consistency::SetOnly);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%u, %u", (version >> 8) & 0xFFu, version & 0xFFu);
        m_versionKernelDriver.Set(text, UTlAttrA::Consistency::SetOnly);
    }
    if (master != nullptr) {
        std::string const calPath = master->GetIniFile().GetValue("CALPATH=");
        if (!calPath.empty()) {
            m_calPath.Set(calPath.c_str(), UTlAttrA::Consistency::SetOnly);
        }
        m_attrList.SetMasterBoardId(static_cast<int32_t>(master->GetBoardId().GetValue()));
    }
    std::vector<DDrBoard*> marked(boards.begin(), boards.end());
    marked.push_back(master);
    for (DDrBoard* board : marked) {
        if (board != nullptr && board->GetStatus() != DDrBoard::InUseCombined) {
            board->SetStatus(DDrBoard::InUse);
        }
    }
    m_attrList.AddAttribute(&m_versionKernelDriver);
    m_attrList.AddAttribute(&m_versionUserDriver);
    m_attrList.AddAttribute(&m_calPath);
    m_calProgress.AddAttribute(m_attrList);
    m_attrList.InstallCoertionSetup(this);
    m_attrList.Lock();
    m_made = true;
    return status;
}

DDrStatus DDrInstr::Remake(std::function<DDrStatus()> remake)
{
    m_remake = std::move(remake);
    return RunRemake();
}

DDrStatus DDrInstr::RunRemake()
{
    const DDrStatus status = m_remake();
    if (m_made) {
        m_remake = nullptr;
    }
    return status;
}

DDrStatus DDrInstr::Init(const DDrInstrOptions& options, bool reset)
{
    // Initialised without its setups, the instrument would read through
    // null ones.
    DDrStatus status;
    if (m_remake && !m_ready) {
        status = RunRemake();
        if (status.GetSeverity() > 2) {
            return status;
        }
    }
    status.KeepWorse(InitMade(options, reset));
    return status;
}

DDrStatus DDrInstr::InitMade(const DDrInstrOptions& options, bool reset)
{
    // A reset initialises the instrument again with its own options, under
    // its lock alone, while a close or an open on another thread reads them
    // under the registry's: they are not written over with themselves.
    if (&options != &m_options) {
        m_options = options;
    }
    m_mutex.SetEnabled(options.m_apiLockEnabled);
    // Not ready before: opened, or cleaned by a reset that makes it anew, so
    // it holds no calibration but what this initialisation reads.
    const bool heldNone = !m_ready;
    DDrStatus status = Init_Child(options, reset);
    m_ready = true;
    if (!m_options.m_calFileAuto) {
        return status;
    }
    // Unread until the load answers: an exception that ends the load part
    // way (an allocation that fails) leaves the instrument ready with the
    // file's values part read, which the cleaning must not write over it.
    const bool unreadBefore = m_calFileUnread;
    m_calFileUnread = true;
    // Taken now also when nothing is read: a calibration made after a
    // failed open is saved there at the close.
    const std::string folder = AutomaticCalibrationFolder();
    if (status.GetSeverity() < 2) {
        // Only the load's own failure is forgiven, not a warning the
        // initialisation gave before it.
        DDrStatus load = MvDrv_calLoad(folder.c_str(), 1);
        if (load.GetCode() == MORVANE_ERROR_FILE_NOT_FOUND || load.GetCode() == MORVANE_ERROR_NOT_SUPPORTED) {
            load.Set(0, load.GetCriticalRequest());
        }
        status.KeepWorse(load);
        m_calFileUnread = status.GetSeverity() >= 2;
    } else {
        // A failed initialisation reads no file: the instrument holds no
        // calibration of the file's, and the cleaning must not write the
        // values it holds over the file.
        m_calFileUnread = unreadBefore || heldNone;
    }
    return status;
}

DDrStatus DDrInstr::Clean()
{
    DDrStatus status;
    // Only a ready instrument holds the values to keep. One that is not was
    // cleaned already, its values saved then and its modules' values gone
    // with its clean (a reset that ran out of memory part way, whose
    // instrument is made again or closed), or its initialisation never
    // ended: saved, its values would be written over the file.
    if (m_ready && m_options.m_calFileAuto && !m_calInterrupted && !m_calFileUnread) {
        std::string const folder = AutomaticCalibrationFolder();
        UTlFile::mkdir(folder.c_str());
        status.KeepWorse(MvDrv_calSave(folder.c_str(), 1));
        if (status.GetCode() == MORVANE_ERROR_NOT_SUPPORTED) {
            status.Set(0, status.GetCriticalRequest());
        }
    }
    m_ready = false;
    m_made = false;
    m_attrList.Unlock();
    m_calProgress.RemoveAttribute(m_attrList);
    m_attrList.RemoveAttribute(&m_versionKernelDriver);
    m_attrList.RemoveAttribute(&m_versionUserDriver);
    m_attrList.RemoveAttribute(&m_calPath);
    status.KeepWorse(Clean_Child());
    return status;
}

DDrStatus DDrInstr::PowerDevice(bool on, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    // Switching on initialises the instrument again, which must not happen
    // under another call inside it (a wait for the end of an acquisition
    // that gave the API lock up): refused as a reset is, switching nothing.
    if (on && GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    DDrStatus status = PowerDevice_Child(on, iniFile, geoMap);
    if (!on) {
        return status;
    }
    switch (status.GetCode()) {
    case 0:
        status.KeepWorse(Init(m_options, true));
        break;
    case MORVANE_WARN_SETUP_ADAPTED:
        status.KeepWorse(ResetAndReinit(true));
        break;
    case MORVANE_ERROR_NO_ACCESS: {
        const DDrInstrOptions options = m_options;
        Init(options, true);
        break;
    }
    default:
        break;
    }
    return status;
}

DDrStatus DDrInstr::MvDrv_calibrateCancel()
{
    m_calProgress.Cancel();
    return DDrStatus();
}

DDrStatus DDrInstr::MvDrv_calLoad(const char* /*path*/, int32_t /*flags*/) const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DDrInstr::MvDrv_calRequired(int32_t /*channel*/, uint16_t* /*required*/) const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DDrInstr::MvDrv_calSave(const char* /*path*/, int32_t /*flags*/) const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DDrInstr::MvDrv_resetMemory()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DDrInstr::MvDrv_logicDeviceIoReal32(char* /*device*/, int32_t /*registerId*/, int32_t /*count*/,
                                              float* /*values*/, int32_t /*readWrite*/, int32_t /*modifier*/,
                                              int32_t /*flags*/, bool /*internal*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

bool DDrInstr::AcqIsLocked()
{
    return false;
}

bool DDrInstr::IsHibernating() const
{
    const DDrBoard* const master = GetMasterP();
    return master != nullptr && master->IsHibernating();
}

std::string DDrInstr::MakeCalLogHeader(const char* fileName, const DDrCalFlags& flags)
{
    uint32_t version = UINT32_MAX;
    std::string busText;
    DDrBoard* const master = GetMasterP();
    if (master != nullptr) {
        master->GetDevice().GetVersion(&version);
        busText = master->GetDevice().GetBusString();
    }
    std::string const iniInfo = master != nullptr ? master->GetIniFile().GetInfo() : std::string();
    std::vector<char> buffer(iniInfo.size() + 1000);
    std::snprintf(
        buffer.data(), buffer.size(),
        "Calibrating\n   File: '%s'\n   Current date/time: %s   Driver Version: %s\n   Kernel Version: %d, "
        "%d (via '%s')\n   IniFile: %s\n   Compiler: %s\n",
        fileName != nullptr ? fileName : "", UTlFunc::GetCurrentTime().c_str(), m_versionUserDriver.Get(),
        static_cast<int32_t>(version / 256), static_cast<int32_t>(version & 0xFF), busText.c_str(),
        iniInfo.c_str(), UTlFunc::GetCompilerInfo().c_str());
    return std::string(buffer.data()) + flags.getInfo() + "\n";
}

std::string DDrInstr::MakeCalLogFooter(const DDrStatus& status, int32_t loops, const UTlTimer& timer) const
{
    char message[256];
    DDrStatus::GetStatusDescription(status.GetCode(), message, sizeof message);
    char footer[500];
    std::snprintf(footer, sizeof footer, "Final calibration status: '%s', Loops: %d, Total time: %s", message,
                  loops, timer.GetTotalTimeString(UTlTimer::HideName));
    return footer;
}

DDrStatus DDrInstr::AddFooterAndSave(const char* fileName, const DDrStatus& status, int32_t loops,
                                     const UTlTimer& timer)
{
    DDrStatus result = status;
    result.KeepWorse(m_calLogFile.Append(MakeCalLogFooter(status, loops, timer).c_str()));
    // Built whole: a long folder must not cut the name into another file.
    const std::string path = GetCalPath() + "/" + (fileName != nullptr ? fileName : "");
    result.KeepWorse(m_calLogFile.Save(path.c_str(), true));
    return result;
}

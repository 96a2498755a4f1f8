#include "DDrLogFile.h"

#include "DDrStatus.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"
#include "UTlMutexLocker.h"
#include "UTlPipeSignalHeld.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

namespace {

// Room for the longest path, as the environment switches were always read.
constexpr unsigned EnvironmentValueSize = 260;
constexpr unsigned LogLineBufferSize = 8192;

const char* const DumpRegistersOn[] = {"DUMPREGISTERS=1", "DUMPREGISTERS=TRUE", "DUMPREGISTERS=VI_TRUE"};
const char* const DumpRegistersOff[] = {"DUMPREGISTERS=0", "DUMPREGISTERS=FALSE", "DUMPREGISTERS=VI_FALSE"};

bool IsEnvironmentSwitchOn(const char* variable)
{
    char value[EnvironmentValueSize] = "";
    if (UTlCrt::getenv(value, sizeof value, variable) != 0) {
        return false;
    }
    if (std::strcmp(value, "1") == 0) {
        return true;
    }
    for (const char* word : {"true", "yes", "y"}) {
        if (::strcasecmp(value, word) == 0) {
            return true;
        }
    }
    return false;
}

int32_t ReadEnvironmentOptions()
{
    int32_t options = 0;
    if (IsEnvironmentSwitchOn("MVDRV_LOGAPPEND")) {
        options |= UTlLogFile::OptionAppend;
    }
    if (IsEnvironmentSwitchOn("MVDRV_LOGAUTOWRITE")) {
        options |= UTlLogFile::OptionAutoWrite;
    }
    if (IsEnvironmentSwitchOn("MVDRV_LOGAUTOFLUSH")) {
        options |= UTlLogFile::OptionAutoWrite | UTlLogFile::OptionFlushEachLine;
    }
    return options;
}

template <size_t Count> bool ContainsAny(const std::string& text, const char* const (&words)[Count])
{
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* word) { return text.find(word) != std::string::npos; });
}

} // namespace

std::array<std::atomic<int32_t>, static_cast<size_t>(DDrLogFile::Category::Count)> DDrLogFile::s_logsOn{};

DDrLogFile::DDrLogFile(UTlAttrList& list)
    : m_list(list), m_logFile("m_logFile", "logMvDrv4File", GetFlagsAppend() | UTlLogFile::OptionTimeStamp, 0,
                              UTlLogFile::DefaultFileName, &m_mutex),
      m_isFileEnabled("m_isFileEnabled", "logMvDrv4FileEnabled"),
      m_isStdOutEnabled("m_isStdOutEnabled", "logMvDrv4StdOutEnabled"),
      m_isCallBackEnabled("m_isCallBackEnabled", "logMvDrv4CallBackEnabled"),
      m_isIOCtrlLog("m_isIOCtrlLog", "logIOControlEnabled", OnCount(Category::IOCtrl)),
      m_isRegistersLog("m_isRegistersLog", "logRegistersEnabled", OnCount(Category::Registers)),
      m_isApiCallLog("m_isApiCallLog", "logApiEnabled", OnCount(Category::ApiCall)),
      m_isCalibrationLog("m_isCalibrationLog", "logCalibrationEnabled", OnCount(Category::Calibration)),
      m_isTorCallLog("m_isTorCallLog", "logTOR866Enabled", OnCount(Category::Tor)),
      m_isErrCallLog("m_isErrCallLog", "logErrorsEnabled", OnCount(Category::Err)),
      m_isInstrLog("m_isInstrLog", "logTRcInstrEnabled", OnCount(Category::Instr)),
      m_isDDrManagerLogEnabled("m_isDDrManagerLogEnabled", "logTRcManagerEnabled",
                               OnCount(Category::Manager)),
      m_isVmeLogEnabled("m_isVmeLogEnabled", "logVmeEnabled", OnCount(Category::Vme)),
      m_isUserLogEnabled("m_isUserLogEnabled", "logUserEnabled", OnCount(Category::User))
{
    // In auto-write mode the file takes each line as it comes and Save
    // writes nothing: lines held for it would only grow with the run.
    m_logFile.SetHoldsLinesForSave((GetFlagsAppend() & UTlLogFile::OptionAutoWrite) == 0);
    ReadEnvironmentSwitches();
    Register();
}

DDrLogFile::~DDrLogFile()
{
    for (UTlAttrA* attribute : Attributes()) {
        m_list.RemoveAttribute(attribute);
    }
}

std::array<UTlAttrA*, DDrLogFile::AttributeCount> DDrLogFile::Attributes()
{
    return {&m_logFile,          &m_isRegistersLog,   &m_isDDrManagerLogEnabled, &m_isApiCallLog,
            &m_isCalibrationLog, &m_isIOCtrlLog,      &m_isTorCallLog,           &m_isErrCallLog,
            &m_isInstrLog,       &m_isVmeLogEnabled,  &m_isUserLogEnabled,       &m_isFileEnabled,
            &m_isStdOutEnabled,  &m_isCallBackEnabled};
}

void DDrLogFile::ReadEnvironmentSwitches()
{
    // Unlike the option word, the switches are read anew for every log, so
    // a log built later follows the environment of its time.
    const struct
    {
        DDrLogSwitch& attribute;
        const char* variable;
    } switches[] = {
        {m_isStdOutEnabled, "MVDRV_SPYERR"},        {m_isFileEnabled, "MVDRV_SPYFILE"},
        {m_isCallBackEnabled, "MVDRV_SPYCBK"},      {m_isIOCtrlLog, "MVDRV_DDRSPY"},
        {m_isRegistersLog, "MVDRV_REGSPY"},         {m_isApiCallLog, "MVDRV_APISPY"},
        {m_isCalibrationLog, "MVDRV_CALSPY"},       {m_isTorCallLog, "MVDRV_TORSPY"},
        {m_isErrCallLog, "MVDRV_ERRSPY"},           {m_isInstrLog, "MVDRV_INSTSPY"},
        {m_isDDrManagerLogEnabled, "MVDRV_MGRSPY"}, {m_isVmeLogEnabled, "MVDRV_VMESPY"},
        {m_isUserLogEnabled, "MVDRV_USERSPY"},
    };
    for (const auto& entry : switches) {
        SetSwitch(entry.attribute, IsEnvironmentSwitchOn(entry.variable));
    }
    if (IsEnvironmentSwitchOn("MVDRV_DEBUG")) {
        SetSwitch(m_isFileEnabled, true);
        SetSwitch(m_isDDrManagerLogEnabled, true);
        SetSwitch(m_isApiCallLog, true);
    }
}

void DDrLogFile::Register()
{
    for (UTlAttrA* attribute : Attributes()) {
        m_list.AddAttribute(attribute);
    }
}

void DDrLogFile::SetSwitch(DDrLogSwitch& attribute, bool on)
{
    attribute.Set(on ? 1 : 0, UTlAttrA::Consistency::SetOnly);
}

void DDrLogFile::SetIsRegLogEnabled(bool enabled)
{
    SetSwitch(m_isRegistersLog, enabled);
}

int32_t DDrLogFile::GetFlagsAppend()
{
    static const int32_t options = ReadEnvironmentOptions();
    return options;
}

const char* DDrLogFile::GetPrefix(int32_t kind, int32_t deviceNumber)
{
    switch (kind) {
    case Formating::Registers:
        return "DevNbr";
    case Formating::Calibration:
        return deviceNumber == NoDevice ? "Cal" : "CalDevNbr";
    case Formating::Api:
        return "API";
    case Formating::Manager:
        return "DDrManager";
    case Formating::Error:
        return "ErrDevNbr";
    case Formating::Instrument:
        return "TRcInstr device:";
    case Formating::Vme:
        return "VME bus:";
    case Formating::User:
        return "User message";
    default:
        return "Unknown";
    }
}

void DDrLogFile::Add(const Formating& formating, int32_t deviceNumber, const char* format, va_list arguments)
{
    if (format == nullptr) {
        return;
    }
    const UTlMutexLocker lock(&m_mutex);
    if (IsOn(m_isStdOutEnabled)) {
        // The same text as the file and the callbacks get, whatever locale
        // the program chose.
        const Z_CLocaleScope cLocale;
        // A standard error whose reader has gone loses the text; it must not
        // end the host with SIGPIPE.
        const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stderr));
        va_list copy;
        va_copy(copy, arguments);
        std::vfprintf(stderr, format, copy);
        va_end(copy);
        std::fflush(stderr);
    }
    const bool callBack = IsOn(m_isCallBackEnabled);
    m_logFile.SetCallUserCallBack(callBack);
    if (!IsOn(m_isFileEnabled) && !callBack) {
        return;
    }
    char text[LogLineBufferSize];
    UTlLogFile::FormatLine(text, sizeof text, format, arguments);
    // Neither a failing client callback nor a file the line could not go to
    // may fail the operation that logs.
    m_logFile.Append(GetPrefix(formating.kind, deviceNumber), deviceNumber, text);
}

void DDrLogFile::AddReg(int32_t deviceNumber, const char* format, va_list arguments)
{
    Add({Formating::Registers}, deviceNumber, format, arguments);
}

void DDrLogFile::AddIOCtrl(int32_t number, const char* format, va_list arguments)
{
    Add({Formating::Registers}, number, format, arguments);
}

void DDrLogFile::AddTOR(int32_t deviceNumber, const char* format, va_list arguments)
{
    Add({Formating::Registers}, deviceNumber, format, arguments);
}

void DDrLogFile::AddCal(int32_t deviceNumber, const char* format, va_list arguments)
{
    Add({Formating::Calibration}, deviceNumber, format, arguments);
}

void DDrLogFile::AddAPI(int32_t number, const char* format, va_list arguments)
{
    Add({Formating::Api}, number, format, arguments);
}

void DDrLogFile::AddDDrManager(const char* format, va_list arguments)
{
    Add({Formating::Manager}, NoDevice, format, arguments);
}

void DDrLogFile::AddErr(int32_t deviceNumber, const char* format, va_list arguments)
{
    Add({Formating::Error}, deviceNumber, format, arguments);
}

void DDrLogFile::AddTRcInstr(int32_t deviceNumber, const char* format, va_list arguments)
{
    Add({Formating::Instrument}, deviceNumber, format, arguments);
}

void DDrLogFile::AddVme(const char* format, va_list arguments)
{
    Add({Formating::Vme}, NoDevice, format, arguments);
}

void DDrLogFile::AddUser(const char* format, va_list arguments)
{
    Add({Formating::User}, NoDevice, format, arguments);
}

int32_t DDrLogFile::SetFromOptionString(const char* options)
{
    if (options == nullptr) {
        return 0;
    }
    // The words match in any case as in the C locale: a Turkish one keeps
    // the 'i' of "DumpRegisters" in lower case.
    const Z_CLocaleScope cLocale;
    std::string upper(options);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char character) { return static_cast<char>(std::toupper(character)); });
    const bool dump = ContainsAny(upper, DumpRegistersOn);
    if (dump) {
        SetDumpCategories(true);
    }
    if (ContainsAny(upper, DumpRegistersOff)) {
        SetDumpCategories(false);
    }
    // A dump once asked for keeps its file, even when switched off again.
    if (dump) {
        SetSwitch(m_isFileEnabled, true);
    }
    return 0;
}

void DDrLogFile::SetDumpCategories(bool on)
{
    SetSwitch(m_isRegistersLog, on);
    SetSwitch(m_isApiCallLog, on);
    SetSwitch(m_isCalibrationLog, on);
}

DDrStatus DDrLogFile::Save()
{
    const UTlMutexLocker lock(&m_mutex);
    if (!IsOn(m_isFileEnabled) || (GetFlagsAppend() & UTlLogFile::OptionAutoWrite) != 0) {
        return DDrStatus();
    }
    return m_logFile.Save(SaveFileName, true);
}

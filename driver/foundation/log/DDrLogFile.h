#pragma once

#include "DDrLogSwitch.h"
#include "UTlLogFile.h"
#include "UTlMutex.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

class DDrStatus;
class UTlAttrList;

// The driver log: three output channels (standard error, the log file,
// callbacks on the attribute "logMvDrv4File") and ten categories of lines,
// each switched by a long attribute of the driver-wide list, by the MVDRV_
// environment switches and by the "DUMPREGISTERS=" open option. A switch is
// on only at the value 1. The category functions of the device layer check
// a category's query before they format anything, then hand their format
// and arguments to the matching writer. With the file channel on, lines are
// kept in memory and saved as "MvDrv4.log" at the end of the driver's life,
// or go to "MvDrv4.tmp.log" as they come in auto-write mode.
//
// Clients reach the log's attributes through the driver-wide list from any
// thread. The switches are atomic and read without a lock; the file log
// attribute takes the log's mutex for every operation, so the list's reads
// and callback registrations and the writer never overlap.
class DDrLogFile
{
public:
    // The kind of a line, which selects its prefix.
    struct Formating
    {
        enum Kind : int32_t
        {
            Registers = 0,
            Calibration = 1,
            Api = 2,
            Manager = 3,
            Error = 4,
            Instrument = 5,
            Vme = 6,
            User = 7
        };
        int32_t kind;
    };

    static constexpr const char* SaveFileName = "MvDrv4.log";
    // Device number of a line that belongs to no device.
    static constexpr int32_t NoDevice = UTlLogFile::NoDevice;

    explicit DDrLogFile(UTlAttrList& list);
    DDrLogFile(const DDrLogFile&) = delete;
    DDrLogFile& operator=(const DDrLogFile&) = delete;
    ~DDrLogFile();

    int32_t Create() { return 0; }

    // The one writer. Texts longer than 8191 characters are cut in the file
    // and callback channels.
    void Add(const Formating& formating, int32_t deviceNumber, const char* format, va_list arguments)
        __attribute__((format(printf, 4, 0)));

    // The typed writers; a device number of NoDevice marks a line without
    // device.
    void AddReg(int32_t deviceNumber, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    void AddIOCtrl(int32_t number, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    void AddTOR(int32_t deviceNumber, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    void AddCal(int32_t deviceNumber, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    void AddAPI(int32_t number, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));
    void AddDDrManager(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    void AddErr(int32_t deviceNumber, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    void AddTRcInstr(int32_t deviceNumber, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    void AddVme(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    void AddUser(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    static const char* GetPrefix(int32_t kind, int32_t deviceNumber);

    // Reads the "DUMPREGISTERS=" word of an open's option string.
    int32_t SetFromOptionString(const char* options);
    DDrStatus Save();
    // The option word from the environment, read once per process: append
    // 8, auto write 2, auto flush 6.
    static int32_t GetFlagsAppend();

    // The categories of lines, each counted process-wide over the live logs
    // that have it on.
    enum class Category : size_t
    {
        ApiCall,
        IOCtrl,
        Registers,
        Calibration,
        Tor,
        Err,
        Instr,
        Manager,
        Vme,
        User,
        Count
    };
    // Whether any log alive in the process has the category on: while none
    // has, a line of it need not reach a log.
    static bool IsAnyOn(Category category)
    {
        return s_logsOn[static_cast<size_t>(category)].load(std::memory_order_relaxed) > 0;
    }

    bool IsApiCallLogEnabled() const { return IsOn(m_isApiCallLog); }
    bool IsIOCtrlLogEnabled() const { return IsOn(m_isIOCtrlLog); }
    bool IsRegistersLogEnabled() const { return IsOn(m_isRegistersLog); }
    bool IsCalibrationLogEnabled() const { return IsOn(m_isCalibrationLog); }
    bool IsTorLogEnabled() const { return IsOn(m_isTorCallLog); }
    bool IsErrLogEnabled() const { return IsOn(m_isErrCallLog); }
    bool IsTRcInstrLogEnabled() const { return IsOn(m_isInstrLog); }
    bool IsDDrManagerLogEnabled() const { return IsOn(m_isDDrManagerLogEnabled); }
    bool IsVmeLogEnabled() const { return IsOn(m_isVmeLogEnabled); }
    bool IsUserLogEnabled() const { return IsOn(m_isUserLogEnabled); }
    void SetIsRegLogEnabled(bool enabled);

private:
    static bool IsOn(const DDrLogSwitch& attribute) { return attribute.Get() == 1; }
    static void SetSwitch(DDrLogSwitch& attribute, bool on);
    void SetDumpCategories(bool on);
    void ReadEnvironmentSwitches();
    void Register();
    // The log's attributes in the order of their registration.
    static constexpr size_t AttributeCount = 14;
    std::array<UTlAttrA*, AttributeCount> Attributes();

    static std::array<std::atomic<int32_t>, static_cast<size_t>(Category::Count)> s_logsOn;
    static std::atomic<int32_t>* OnCount(Category category)
    {
        return &s_logsOn[static_cast<size_t>(category)];
    }

    UTlAttrList& m_list;
    // Built before the file log, which takes it as its guard.
    UTlMutex m_mutex;
    UTlLogFile m_logFile;
    DDrLogSwitch m_isFileEnabled;
    DDrLogSwitch m_isStdOutEnabled;
    DDrLogSwitch m_isCallBackEnabled;
    DDrLogSwitch m_isIOCtrlLog;
    DDrLogSwitch m_isRegistersLog;
    DDrLogSwitch m_isApiCallLog;
    DDrLogSwitch m_isCalibrationLog;
    DDrLogSwitch m_isTorCallLog;
    DDrLogSwitch m_isErrCallLog;
    DDrLogSwitch m_isInstrLog;
    DDrLogSwitch m_isDDrManagerLogEnabled;
    DDrLogSwitch m_isVmeLogEnabled;
    DDrLogSwitch m_isUserLogEnabled;
};

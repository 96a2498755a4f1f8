#include "IS_InstrumentBase.h"

#include "IS_AttributeBase.h"
#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_Collector.h"
#include "IS_IdentityBase.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentStateBase.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_RoundToDigits.h"
#include "IS_ServiceReply.h"
#include "IS_StateMachineBase.h"
#include "IS_Stopwatch.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "MVP_HomeFolder.h"
#include "MV_StatusCollector.h"
#include "MV_StatusEmitter.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"
#include "Z_Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// The counters run for months at kilohertz rates: past the top of their
// 32 bits they go on from the bottom, as their readers expect.
int32_t WrappingIncrement(int32_t count)
{
    return static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
}

constexpr int32_t FreshSeconds = 86400;
constexpr int32_t TemperatureTolerance = 3;
constexpr int IdleQuestions = 9;
constexpr unsigned long IdleWaitMs = 40;
// The switch waits in the caller's thread, the server's own for a client:
// options of weeks (the largest the options hold, which an infinity in the
// host's options text becomes) would hold it, and every client, for good.
constexpr double LongestIdleWaitSeconds = 2000.0;

// How many times a switch asks the stopped machine whether it rests. A
// machine inside the driver's interrupt wait, or in the sleep it takes
// before a wait when sleeping is enabled, sees the stop only when they end:
// the questions cover the interrupt time-out and the sleep on top of the
// usual 360 ms. A negative time-out is waited as 0 ms by the driver, and a
// negative sleep as none, and add nothing.
int64_t IdleQuestionsForStop()
{
    IS_Options* const options = IS_Options::instance();
    const int64_t irqTimeoutMs =
        std::max<int64_t>(0, options->Value(QStringLiteral("Performance/IRQTimeout")).toInt());
    const int64_t sleepMs =
        options->Value(QStringLiteral("Performance/EnableSleep")).toInt() != 0
            ? std::max<int64_t>(0, options->Value(QStringLiteral("Performance/SleepValue")).toInt())
            : 0;
    const auto waitMs = static_cast<int64_t>(IdleWaitMs);
    return IdleQuestions + (irqTimeoutMs + sleepMs + waitMs - 1) / waitMs;
}

// The value the text reads start from: a read that leaves it gave no number.
// The settings round what they read, so the preset may come back rounded.
constexpr double ReadPreset = -DBL_MAX;

bool IsReadPreset(double value)
{
    return value == ReadPreset || value == IS_RoundToDigits(ReadPreset, IS_ReportedDigits);
}

// Texts cross to the services in UTF-8, which the driver's ASCII names and
// values are.
QString ToQString(const Z_String& text)
{
    return QString::fromUtf8(text.Data());
}

Z_String ToZString(const QString& text)
{
    return Z_String(text.toUtf8().constData());
}

bool IsOn(const Z_String& text)
{
    Z_String lower = text;
    lower.ToLower();
    return lower == Z_String("on") || lower == Z_String("1");
}

// The instrument's own texts, under the lock that guards them: the
// auto-store's and the machines' threads read them while a client writes.
int32_t Store(std::mutex& guard, Z_String& member, const Z_String& value)
{
    const std::lock_guard lock(guard);
    member = value;
    return 0;
}

int32_t Give(std::mutex& guard, const Z_String& member, Z_String* text)
{
    const std::lock_guard lock(guard);
    *text = member;
    return 0;
}

int32_t Give(const Z_String& member, Z_String* text)
{
    *text = member;
    return 0;
}

Z_String CommentOrDash(const Z_String& text)
{
    return text.IsEmpty() ? Z_String("-") : text;
}

// Puts a member back however the scope ends.
template <typename Value> struct Restored
{
    Value& member;
    Value kept;
    ~Restored() { member = kept; }
};

} // namespace

QString IS_InstrumentBase::SafeFolderName(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (safe == QLatin1String(".") || safe == QLatin1String("..")) {
        return QStringLiteral("_");
    }
    return safe;
}

IS_InstrumentBase::IS_InstrumentBase(std::unique_ptr<IS_IdentityBase> identity)
    : m_identity(std::move(identity))
{
    if (!m_identity) {
        const QString text = QObject::tr("No identity for the instrument");
        IS_Collector::instance()->Error(text);
        throw Z_Exception(text.toLatin1().constData(), IS_Status::MissingIdentity, __FILE__, __LINE__);
    }
    m_handle = m_identity->DriverHandle();
    // One substitution: a model text holding "%1" would take the serial
    // number in a second one.
    m_emitter = std::make_unique<MV_StatusEmitter>(QStringLiteral("%1 %2").arg(
        ToQString(m_identity->Model()), QString::number(m_identity->SerialNumber())));
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
    QString home = MVP_HomeFolder::Path();
    if (!home.endsWith(QLatin1Char('/')) && !home.endsWith(QLatin1Char('\\'))) {
        home += QLatin1Char('/');
    }
    // Only the data folder itself is made: a home folder that is missing
    // (a service account's "/nonexistent") is not made along with it. A
    // make that fails because another program of the user made the folder
    // meanwhile leaves it the data folder.
    const QString data = home + QStringLiteral("MvData");
    const bool made =
        QFileInfo(data).isDir() || QDir(home).mkdir(QStringLiteral("MvData")) || QFileInfo(data).isDir();
    const QFileInfo destination(made ? data : home);
    // A home named relative to the working folder (HOME=user) is taken
    // from the working folder of now: a relative destination would follow
    // the working folder, and be read below itself when set again from a
    // configuration saved with it.
    SetDataDirectoryPath(destination.isRelative() && destination.exists() ? destination.absoluteFilePath()
                                                                          : destination.filePath());
}

IS_InstrumentBase::~IS_InstrumentBase()
{
    ReleaseChannelArrays();
    ClearRecords();
    m_identity.reset();
    m_state.reset();
    m_settings.reset();
    m_emitter.reset();
}

QString IS_InstrumentBase::DataDirectoryText() const
{
    const std::lock_guard lock(m_textMutex);
    return QFile::decodeName(m_dataDirectory.Data());
}

void IS_InstrumentBase::SetDataDirectoryPath(const QString& path)
{
    Z_String directory(QFile::encodeName(QDir::toNativeSeparators(path)).constData());
    const std::lock_guard lock(m_textMutex);
    m_dataDirectory = std::move(directory);
}

// The message holds the instrument's texts (the user's name, the model the
// instrument gives): its brackets are escaped, as in every reply, so that
// they do not end the message where the clients read it back.
QString IS_InstrumentBase::Reply(const char* kind, int32_t status, const QString& message)
{
    return QStringLiteral("[%1=[status=%2][msg=\"%3\"]]")
        .arg(QLatin1String(kind))
        .arg(status)
        .arg(IS_ServiceReply::Escaped(message));
}

void IS_InstrumentBase::ReportError(const QString& text) const
{
    m_emitter->Error(text);
}

void IS_InstrumentBase::ReportInfo(const QString& text) const
{
    m_emitter->Info(text);
}

Z_String IS_InstrumentBase::SafeSetupName(const Z_String& name)
{
    Z_String safe = name;
    safe.Replace('[', '_');
    safe.Replace(']', '_');
    safe.Replace('=', '_');
    // The tree's look-ups read a "." as a step into a list, and its reader
    // drops the spaces around a node name: either would lose the node.
    safe.Replace('.', '_');
    safe.Trim();
    return safe;
}

void IS_InstrumentBase::AddChannelInfo(std::unique_ptr<IS_ChannelInfo> info)
{
    const int32_t number = info->Number();
    m_channels[number] = std::move(info);
}

void IS_InstrumentBase::AddTrSrcInfo(std::unique_ptr<IS_TrSrcInfo> info)
{
    const int32_t number = info->Number();
    m_triggerSources[number] = std::move(info);
}

void IS_InstrumentBase::ClearRecords()
{
    m_triggerSources.clear();
    m_channels.clear();
}

// The record accessors: a number without record gives 0x800A2102; channel
// texts read "n/a" and writes are ignored for numbers <= 0.
template <typename Action> int32_t IS_InstrumentBase::OnChannel(int32_t number, Action action)
{
    IS_ChannelInfo* info = ChannelInfo(number);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    action(*info);
    return 0;
}

template <typename Action> int32_t IS_InstrumentBase::OnSource(int32_t number, Action action)
{
    IS_TrSrcInfo* info = TrSrcInfo(number);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    action(*info);
    return 0;
}

template <typename Action> int32_t IS_InstrumentBase::WriteChannel(int32_t number, Action action)
{
    return number <= 0 ? 0 : OnChannel(number, action);
}

template <typename Field> int32_t IS_InstrumentBase::ReadChannel(int32_t number, Z_String* text, Field field)
{
    if (number <= 0) {
        *text = "n/a";
        return 0;
    }
    return OnChannel(number, [&](IS_ChannelInfo& info) { *text = field(info); });
}

// Virtual operations with the base's answers.

int32_t IS_InstrumentBase::LockSession()
{
    return 0;
}

int32_t IS_InstrumentBase::UnlockSession()
{
    return 0;
}

bool IS_InstrumentBase::IsRetryStatus(int32_t)
{
    return false;
}

bool IS_InstrumentBase::IsWarningStatus(int32_t status) const
{
    return status > 0;
}

bool IS_InstrumentBase::IsSlaveModule() const
{
    return false;
}

int32_t IS_InstrumentBase::NbrSlaveModules() const
{
    return 0;
}

const IS_IdentityBase* IS_InstrumentBase::SlaveIdentity(int32_t) const
{
    return nullptr;
}

Z_Property& IS_InstrumentBase::IdentityAsProperty(Z_Property& property) const
{
    return m_identity->ToProperty(property);
}

Z_Property& IS_InstrumentBase::CalibrationInfoAsProperty(Z_Property& property)
{
    property.AddProperty("sn", Z_String(m_identity->SerialNumber()));
    property.AddProperty("hasFreshCalibration", IsCalibrationFresh(true, true) ? 1 : 0);
    property.AddProperty("lastCalInError", static_cast<int32_t>(m_lastCalInError));
    const QString error = StateMachineErrorText();
    if (!error.isEmpty()) {
        // The machine writes its error record as UTF-8, as the server sends
        // every text.
        const std::unique_ptr<Z_Property> parsed = Z_Property::FromText(ToZString(error).Data());
        if (parsed) {
            property.AddProperty(*parsed);
        }
    }
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state->AsProperty(property);
}

bool IS_InstrumentBase::IsChannelValid(int32_t channel)
{
    return channel > 0 && IsChannelUsed(channel) && ChannelExists(channel);
}

bool IS_InstrumentBase::SupportsCalibration() const
{
    return false;
}

int32_t IS_InstrumentBase::CalibrationTime() const
{
    return 0;
}

bool IS_InstrumentBase::IsStateMachineActive(int32_t) const
{
    return false;
}

QString IS_InstrumentBase::AutoSetup(int32_t, int32_t)
{
    return QStringLiteral("Not supported");
}

QString IS_InstrumentBase::StartCalibration(bool fast)
{
    m_lastCalInError = 0;
    // The machine read is the one that takes the request: a switch from
    // another thread in between would leave it to a machine no longer
    // active.
    const std::lock_guard lock(m_machineMutex);
    IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr ? machine->Calibrate(fast) : QString();
}

QString IS_InstrumentBase::InstrumentFinder(int32_t value)
{
    // As a calibration's.
    const std::lock_guard lock(m_machineMutex);
    IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr ? machine->InstrumentFinder(value) : QString();
}

bool IS_InstrumentBase::HasFrontPanelLock() const
{
    return false;
}

int32_t IS_InstrumentBase::IsFrontPanelLocked(uint8_t& locked)
{
    locked = 1;
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state->SetFrontPanelLock(1);
    return 0;
}

void IS_InstrumentBase::SetFrontPanelState(bool locked)
{
    const std::lock_guard<std::mutex> stateLock(m_stateMutex);
    m_state->SetFrontPanelLock(locked ? 1 : 0);
}

int32_t IS_InstrumentBase::LockFrontPanel(bool)
{
    return 0;
}

void IS_InstrumentBase::UpdateState(bool full)
{
    const IS_StateMachineBase* const machine = ActiveStateMachine();
    if (machine == nullptr) {
        return;
    }
    if (full) {
        const bool running = machine->IsAcquisitionRunning();
        const bool locked = machine->IsLocked();
        const QString command = machine->CommandName();
        const QDateTime calibration = StateTime();
        const std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state->Update(m_acquisitionCount, m_triggerCount, m_lastAcquisition, calibration, command,
                        locked ? 1 : 0, running ? 1 : 0);
    }
    const QString stateName = machine->StateName(IS_StateMachineBase::CurrentState);
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    auto counter = static_cast<int32_t>(m_state->ConfigChangedEventCounter());
    if (ConfigurationChanged(counter)) {
        m_state->SetConfigChangedEventCounter(static_cast<uint32_t>(counter));
    }
    m_state->SetCurrentState(stateName);
}

IS_InstrumentStateBase& IS_InstrumentBase::CopyState(IS_InstrumentStateBase& target, bool full)
{
    UpdateState(full);
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    target.CopyFrom(*m_state);
    return target;
}

int32_t IS_InstrumentBase::OnFullScaleChanged(int32_t)
{
    return 0;
}

int32_t IS_InstrumentBase::OnOffsetChanged(int32_t)
{
    return 0;
}

int32_t IS_InstrumentBase::OnExternalClockChanged(int32_t)
{
    return 0;
}

int32_t IS_InstrumentBase::OnSamplingChanged(int32_t)
{
    return 0;
}

int32_t IS_InstrumentBase::OnInputChanged(int32_t)
{
    return 0;
}

void IS_InstrumentBase::OnLevel1Written(int32_t, double, int32_t) {}

void IS_InstrumentBase::OnLevel2Written(int32_t, double, int32_t) {}

void IS_InstrumentBase::CreateSettings()
{
    m_settings = NewClassSettings();
    if (!m_settings) {
        throw Z_Exception("Unknown Instrument class", IS_Status::UnknownInstrumentClass, __FILE__, __LINE__);
    }
    m_state = CreateState();
}

std::unique_ptr<IS_InstrumentStateBase> IS_InstrumentBase::CreateState()
{
    return std::make_unique<IS_InstrumentStateBase>(m_identity->NbrModules());
}

int32_t IS_InstrumentBase::GetChannelEnable(int32_t, double*, Z_String* text)
{
    *text = "enabled";
    return 0;
}

void IS_InstrumentBase::RefreshChannels() {}

int32_t IS_InstrumentBase::ReadTemperature()
{
    return 0;
}

int32_t IS_InstrumentBase::ChannelUseText(int32_t channel, double*, Z_String* text)
{
    return ReadChannel(channel, text,
                       [](const IS_ChannelInfo& info) { return Z_String(info.IsUsed() ? "on" : "off"); });
}

int32_t IS_InstrumentBase::ModuleSerialNumber(int32_t number, double* value, Z_String*)
{
    return OnSource(number, [&](IS_TrSrcInfo& info) { *value = info.ModuleSerialNumber(); });
}

// The store format and the channel attenuation, shared by the digitizers
// and the scopes: the format by its client text, the attenuation in dB in
// the channel record, read back rounded to 6 significant digits.
namespace {
constexpr int32_t StoredAttenuationDigits = 6;
} // namespace

int32_t IS_InstrumentBase::SetStoreFormatShared(Z_String* text)
{
    text->ToLower();
    if (std::strncmp(text->Data(), "single", 6) == 0) {
        SetStoreFormatValue(0);
    } else if (std::strncmp(text->Data(), "1 acq", 5) == 0) {
        SetStoreFormatValue(1);
    }
    return 0;
}

int32_t IS_InstrumentBase::StoreFormatShared(Z_String* text)
{
    const uint32_t format = StoreFormatValue();
    *text = format == 0 ? "Single File" : (format == 1 ? "1 Acq per File" : "?");
    return 0;
}

int32_t IS_InstrumentBase::SetChAttenuationShared(int32_t channel, const double* value)
{
    if (channel <= 0) {
        return 0;
    }
    IS_ChannelInfo* info = ChannelInfo(channel);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    info->SetAttenuation(IS_RoundToDigits(*value, StoredAttenuationDigits));
    return 0;
}

int32_t IS_InstrumentBase::ChAttenuationShared(int32_t channel, double* value, Z_String* text)
{
    if (channel <= 0) {
        *text = "n/a";
        return 0;
    }
    const IS_ChannelInfo* info = ChannelInfo(channel);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    *value = IS_RoundToDigits(info->Attenuation(), StoredAttenuationDigits);
    return 0;
}

#define IS_NOT_SUPPORTED_ACCESSOR(operation)                                                                 \
    int32_t IS_InstrumentBase::operation(int32_t, double*, Z_String*)                                        \
    {                                                                                                        \
        return IS_Status::NotSupported;                                                                      \
    }
#define IS_NOT_SUPPORTED_RANGE(operation)                                                                    \
    int32_t IS_InstrumentBase::operation(int32_t, Z_Property*)                                               \
    {                                                                                                        \
        return IS_Status::NotSupported;                                                                      \
    }

IS_NOT_SUPPORTED_ACCESSOR(SetStoreFormat)
IS_NOT_SUPPORTED_ACCESSOR(StoreFormat)
IS_NOT_SUPPORTED_ACCESSOR(NbrBufferBlocks)
IS_NOT_SUPPORTED_ACCESSOR(SetNbrBufferBlocks)
IS_NOT_SUPPORTED_ACCESSOR(SetSamplingInterval)
IS_NOT_SUPPORTED_ACCESSOR(SamplingInterval)
IS_NOT_SUPPORTED_RANGE(SamplingIntervalRange)
IS_NOT_SUPPORTED_ACCESSOR(SetExtSamplingRate)
IS_NOT_SUPPORTED_ACCESSOR(ExtSamplingRate)
IS_NOT_SUPPORTED_RANGE(ExtSamplingRateRange)
IS_NOT_SUPPORTED_ACCESSOR(SetTimeWindow)
IS_NOT_SUPPORTED_ACCESSOR(GetTimeWindow)
IS_NOT_SUPPORTED_RANGE(TimeWindowRange)
IS_NOT_SUPPORTED_ACCESSOR(SetThresholdUnit)
IS_NOT_SUPPORTED_ACCESSOR(ThresholdUnit)
IS_NOT_SUPPORTED_RANGE(ThresholdUnitRange)
IS_NOT_SUPPORTED_RANGE(ThresholdRange)
IS_NOT_SUPPORTED_ACCESSOR(SetThreshold1)
IS_NOT_SUPPORTED_ACCESSOR(Threshold1)
IS_NOT_SUPPORTED_RANGE(Threshold1Range)
IS_NOT_SUPPORTED_ACCESSOR(SetThreshold2)
IS_NOT_SUPPORTED_ACCESSOR(Threshold2)
IS_NOT_SUPPORTED_RANGE(Threshold2Range)
IS_NOT_SUPPORTED_ACCESSOR(SetRelThreshold1)
IS_NOT_SUPPORTED_ACCESSOR(RelThreshold1)
IS_NOT_SUPPORTED_RANGE(RelThreshold1Range)
IS_NOT_SUPPORTED_ACCESSOR(SetRelThreshold2)
IS_NOT_SUPPORTED_ACCESSOR(RelThreshold2)
IS_NOT_SUPPORTED_RANGE(RelThreshold2Range)
IS_NOT_SUPPORTED_RANGE(RelThresholdRange)
IS_NOT_SUPPORTED_ACCESSOR(SetChAttenuation)
IS_NOT_SUPPORTED_ACCESSOR(ChAttenuation)
IS_NOT_SUPPORTED_ACCESSOR(SetChTimeOffset)
IS_NOT_SUPPORTED_ACCESSOR(ChTimeOffset)
IS_NOT_SUPPORTED_ACCESSOR(SetChTime2ndOffset)
IS_NOT_SUPPORTED_ACCESSOR(ChTime2ndOffset)
IS_NOT_SUPPORTED_ACCESSOR(SetChTime3rdOffset)
IS_NOT_SUPPORTED_ACCESSOR(ChTime3rdOffset)
IS_NOT_SUPPORTED_ACCESSOR(SetChBaseline)
IS_NOT_SUPPORTED_ACCESSOR(ChBaseline)
IS_NOT_SUPPORTED_ACCESSOR(SetChHysteresis)
IS_NOT_SUPPORTED_ACCESSOR(ChHysteresis)
IS_NOT_SUPPORTED_ACCESSOR(SetChScaleFactor)
IS_NOT_SUPPORTED_ACCESSOR(ChScaleFactor)
IS_NOT_SUPPORTED_ACCESSOR(SetChScale2ndFactor)
IS_NOT_SUPPORTED_ACCESSOR(ChScale2ndFactor)
IS_NOT_SUPPORTED_ACCESSOR(SetChScaleOffset)
IS_NOT_SUPPORTED_ACCESSOR(ChScaleOffset)
IS_NOT_SUPPORTED_ACCESSOR(DataFormat)
IS_NOT_SUPPORTED_ACCESSOR(SetDataFormat)

#undef IS_NOT_SUPPORTED_ACCESSOR
#undef IS_NOT_SUPPORTED_RANGE

int32_t IS_InstrumentBase::SetChUnits(int32_t channel, double*, Z_String* text)
{
    return WriteChannel(channel, [&](IS_ChannelInfo& info) { info.SetUnit(*text); });
}

int32_t IS_InstrumentBase::ChUnits(int32_t channel, double*, Z_String* text)
{
    return ReadChannel(channel, text, [](const IS_ChannelInfo& info) { return info.Unit(); });
}

// The active state machine.

void IS_InstrumentBase::StopMachineThreads() {}

void IS_InstrumentBase::StopThreadsOf(std::initializer_list<IS_StateMachineBase*> machines)
{
    for (IS_StateMachineBase* const machine : machines) {
        if (machine != nullptr) {
            machine->StopThread();
        }
    }
}

QString IS_InstrumentBase::Stop()
{
    IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr ? machine->RequestStop() : QString();
}

QString IS_InstrumentBase::Continue()
{
    IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr ? machine->Continue() : QString();
}

QString IS_InstrumentBase::CommandName() const
{
    const IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr ? machine->CommandName() : QString();
}

bool IS_InstrumentBase::IsMachineBusy() const
{
    const IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr && machine->IsBusy();
}

bool IS_InstrumentBase::IsAcquisitionArmed() const
{
    const IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr && machine->IsLocked();
}

bool IS_InstrumentBase::IsProtected() const
{
    const IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr && machine->IsProtected();
}

void IS_InstrumentBase::NotifyAttributeChange()
{
    if (IS_StateMachineBase* const machine = ActiveStateMachine()) {
        machine->SettingsChanged();
    }
}

QString IS_InstrumentBase::SetActiveStateMachine(IS_StateMachineBase* machine)
{
    if (machine == nullptr) {
        return Reply("error", IS_Status::InvalidStateMachine,
                     QObject::tr("Cannot change to an invalid State Machine"));
    }
    const std::lock_guard lock(m_machineMutex);
    IS_StateMachineBase* const active = ActiveStateMachine();
    if (active == nullptr) {
        m_stateMachine = machine;
        return Reply("info", IS_Status::Information, QObject::tr("Initialized the State Machine"));
    }
    const QString idle = QStringLiteral("idle");
    // A calibration the machine took and its worker has not begun yet reads
    // "idle" for a moment: it begins right after, in the machine that is
    // no longer the active one, while the active one starts a run.
    if (active->StateName(IS_StateMachineBase::CurrentState) == QLatin1String("calibrating") ||
        active->IsCalibrating()) {
        return Reply("error", IS_Status::StateMachineNotChanged,
                     QObject::tr("Instrument is calibrating - Cannot change State Machine"));
    }
    active->RequestStop();
    const int64_t questions = IdleQuestionsForStop();
    IS_Stopwatch stopwatch;
    for (int64_t question = 0; question < questions; ++question) {
        if (active->StateName(IS_StateMachineBase::CurrentState) == idle ||
            stopwatch.Elapsed() >= LongestIdleWaitSeconds) {
            break;
        }
        QThread::msleep(IdleWaitMs);
    }
    if (active->StateName(IS_StateMachineBase::CurrentState) != idle) {
        return Reply("error", IS_Status::StateMachineNotChanged, QObject::tr("Cannot change State Machine"));
    }
    m_stateMachine = machine;
    return Reply("info", IS_Status::Information, QObject::tr("Activated the State Machine"));
}

QString IS_InstrumentBase::ActivateStateMachineNoting(int32_t kind, bool& changed)
{
    const std::lock_guard lock(m_machineMutex);
    const IS_StateMachineBase* const before = ActiveStateMachine();
    const QString reply = ActivateStateMachine(kind);
    changed = ActiveStateMachine() != before;
    return reply;
}

bool IS_InstrumentBase::ConfigurationChanged(int32_t& counter)
{
    return m_settings->ChangedSince(counter);
}

QString IS_InstrumentBase::RunOnStateMachines(int32_t mode)
{
    if (mode < IS_Definitions::RunSingle || mode > IS_Definitions::RunSingleShot) {
        return Reply("error", IS_Status::UnsupportedMode, QObject::tr("Unsupported mode '%1'").arg(mode));
    }
    const bool singleShot = mode >= IS_Definitions::RunRead;
    const std::lock_guard lock(m_machineMutex);
    const QString reply = ActivateStateMachine(singleShot ? IS_Definitions::SingleShotStateMachine
                                                          : IS_Definitions::LiveStateMachine);
    if (reply.contains(QLatin1String("error"))) {
        return reply;
    }
    if (singleShot) {
        IS_InstrumentServer::instance()->ClearReservedBytes();
        const QDir destination(DataDirectoryText());
        // A copy under the texts' lock: a host runs from its own thread while
        // a client renames the experiment in the server's.
        Z_String runName;
        Give(m_textMutex, m_runName, &runName);
        // An empty experiment name leaves the destination itself as the run
        // folder, which must then exist as well.
        const QString folder = destination.filePath(SafeFolderName(ToQString(runName)));
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
        }
        if (IS_StateMachineBase* const machine = ActiveStateMachine()) {
            machine->SetRunDirectory(QDir::toNativeSeparators(folder));
        }
    }
    IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr ? machine->Run(mode) : reply;
}

// Calibration bookkeeping.

void IS_InstrumentBase::SetCalibrationTime(const QDateTime& time, bool fast)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::lock_guard<std::mutex> stateLock(m_stateMutex);
    m_state->SetCalibrationTime(time, fast);
}

void IS_InstrumentBase::SetCalibrationTemperature(int32_t module, int32_t temperature, bool fast)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (module < 0 || module >= m_identity->NbrModules()) {
        return;
    }
    const std::lock_guard<std::mutex> stateLock(m_stateMutex);
    m_state->SetCalibrationTemperature(module, temperature, fast);
}

void IS_InstrumentBase::SetCalibrationFailed()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    {
        const std::lock_guard<std::mutex> stateLock(m_stateMutex);
        m_state->ClearCalibration();
    }
    m_lastCalInError = 1;
}

void IS_InstrumentBase::SetModuleTemperature(int32_t module, double temperature)
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state->SetModuleTemperature(module, temperature);
}

QDateTime IS_InstrumentBase::StateTime() const
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state->LatestCalibrationTime();
}

bool IS_InstrumentBase::IsCalibrationFresh(bool check, bool withTemperature)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!check) {
        return m_hasFreshCalibration != 0;
    }
    const std::lock_guard<std::mutex> stateLock(m_stateMutex);
    m_hasFreshCalibration = 0;
    const QDateTime calibrated = m_state->CalibrationTime();
    // A calibration dated a day or more ahead of the clock tells of a clock
    // set back since: its age is unknown, and taken as negative it would
    // pass for fresh until the clock caught up with it.
    const qint64 age = calibrated.isValid() ? calibrated.secsTo(QDateTime::currentDateTime()) : 0;
    if (calibrated.isValid() && age < FreshSeconds && -age < FreshSeconds) {
        m_hasFreshCalibration = 1;
    }
    if (m_hasFreshCalibration != 0 && withTemperature) {
        const bool fastIsLater = m_state->IsFastCalibrationLatest();
        for (int32_t module = 0; module < m_state->NbrModules(); ++module) {
            const int32_t reference =
                fastIsLater ? m_state->LastFastCalTemperature(module) : m_state->LastCalTemperature(module);
            if (std::abs(static_cast<int64_t>(m_state->Temperature(module)) - reference) >
                TemperatureTolerance) {
                m_hasFreshCalibration = 0;
                break;
            }
        }
    }
    return m_hasFreshCalibration != 0;
}

void IS_InstrumentBase::InvalidateFastCal()
{
    QDateTime fast;
    {
        const std::lock_guard<std::mutex> lock(m_stateMutex);
        fast = m_state->LastFastCalibration();
        m_state->ClearFastCal();
    }
    if (fast.isValid()) {
        ReportInfo(QStringLiteral("%1 %2 (%3): FastCal (timestamp %4) no more valid (Conf. changed.)")
                       .arg(ToQString(m_identity->Model()), QString::number(m_identity->SerialNumber()),
                            ToQString(m_identity->Name()), fast.time().toString(QStringLiteral("hh:mm:ss"))));
    }
}

bool IS_InstrumentBase::IsChannelUsed(int32_t channel)
{
    double value = 0.0;
    Z_String text;
    if (GetChannelEnable(channel, &value, &text) != 0) {
        return false;
    }
    return !text.IsEmpty() && text.Data()[0] == 'e';
}

bool IS_InstrumentBase::ChannelExists(int32_t channel)
{
    if (channel <= 0) {
        return false;
    }
    IS_ChannelInfo* info = ChannelInfo(channel);
    if (info == nullptr) {
        ReportError(QObject::tr("No channel info for ch%1").arg(channel));
        return false;
    }
    return info->IsUsed();
}

void IS_InstrumentBase::ReleaseChannelArrays()
{
    const auto count = static_cast<int32_t>(m_channels.size());
    for (int32_t index = 0; index < count; ++index) {
        IS_MemoryManager::instance()->Release(
            QStringLiteral("CHS::%1::ch%2").arg(m_identity->SerialNumber()).arg(index + 1));
    }
}

Z_Property& IS_InstrumentBase::SettingsAsProperty(Z_Property& property)
{
    property.DeleteValue();
    return m_settings->AppendSettings(property, this);
}

QString IS_InstrumentBase::SettingsText()
{
    Z_Property top(Z_String("top"));
    m_settings->AppendSettings(top, this);
    const Z_Property* first = top.Children();
    if (first == nullptr) {
        return QString();
    }
    Z_String text;
    return ToQString(first->AsString(text));
}

QString IS_InstrumentBase::StateMachineErrorText() const
{
    const IS_StateMachineBase* const machine = ActiveStateMachine();
    return machine != nullptr ? machine->ErrorProperty() : QString();
}

Z_Property IS_InstrumentBase::RecoveryInfo() const
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_recoveryInfo;
}

void IS_InstrumentBase::SetRecoveryInfo(const Z_Property& info)
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    m_recoveryInfo = info;
}

void IS_InstrumentBase::CountTriggeredAcquisition()
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    m_triggerCount = WrappingIncrement(m_triggerCount);
}

void IS_InstrumentBase::CountAcquisition()
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    m_acquisitionCount = WrappingIncrement(m_acquisitionCount);
    m_lastAcquisition = now;
}

int32_t IS_InstrumentBase::AcquisitionCount() const
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_acquisitionCount;
}

QDateTime IS_InstrumentBase::LastAcquisitionTime() const
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_lastAcquisition;
}

IS_ChannelInfo* IS_InstrumentBase::ChannelInfo(int32_t channel) const
{
    const auto found = m_channels.find(channel);
    return found != m_channels.end() ? found->second.get() : nullptr;
}

IS_TrSrcInfo* IS_InstrumentBase::TrSrcInfo(int32_t number) const
{
    const auto found = m_triggerSources.find(number);
    return found != m_triggerSources.end() ? found->second.get() : nullptr;
}

// Configuration.

namespace {

struct Setup
{
    Z_String name;
    const Z_Property* attributes = nullptr;
};

} // namespace

// A setup named by text is the node "<kind>.<name>" finds in the whole
// configuration: the first node of that name in a list below a node named
// kind, a list searched before the lists below it. One search per named
// setup made a configuration of many blocks cost the square of its size, so
// each kind's names are gathered in one walk. A name is taken as it
// stands: the path search read a "." in it as a step into a list.
class IS_InstrumentBase::SetupLibrary
{
public:
    explicit SetupLibrary(const Z_Property& whole) : m_whole(whole) {}

    // The setup of a block, from the library of the configuration being
    // walked when whole is that configuration (the auto-setup writes a
    // timebase of its own).
    static Setup FindIn(SetupLibrary* walked, const Z_Property& whole, const Z_Property* block,
                        const char* kind, const char* nameEntry)
    {
        if (walked != nullptr && &walked->m_whole == &whole) {
            return walked->Find(block, kind, nameEntry);
        }
        SetupLibrary own(whole);
        return own.Find(block, kind, nameEntry);
    }

    // A setup given in place (the first child of the meta entry) or by name.
    Setup Find(const Z_Property* block, const char* kind, const char* nameEntry)
    {
        Setup setup;
        if (block == nullptr) {
            return setup;
        }
        const Z_Property* inPlace = block->Property(Z_String(kind), -1);
        if (inPlace != nullptr && inPlace->Type() == Z_Property::Z_PropertyType::Meta) {
            const Z_Property* first = inPlace->Children();
            if (first != nullptr) {
                setup.name = first->Name();
                setup.attributes = first->Children();
            }
            return setup;
        }
        const Z_String* named = block->FindString(Z_String(nameEntry));
        if (named != nullptr) {
            setup.name = *named;
            const Z_Property* found = Named(kind, *named);
            if (found != nullptr && found->Type() == Z_Property::Z_PropertyType::Meta) {
                setup.attributes = found->Children();
            }
        }
        return setup;
    }

private:
    using Names = std::unordered_map<std::string, const Z_Property*>;

    const Z_Property* Named(const char* kind, const Z_String& name)
    {
        auto [entry, added] = m_kinds.try_emplace(kind);
        if (added) {
            std::unordered_set<const Z_Property*> gathered;
            GatherBelow(&m_whole, Z_String(kind), entry->second, gathered);
        }
        const auto found = entry->second.find(name.Data());
        return found != entry->second.end() ? found->second : nullptr;
    }

    static void GatherBelow(const Z_Property* chain, const Z_String& kind, Names& names,
                            std::unordered_set<const Z_Property*>& gathered)
    {
        for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
            if (node->Name() == kind && node->Children() != nullptr) {
                Gather(node->Children(), names, gathered);
            }
        }
        for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
            if (node->Children() != nullptr) {
                GatherBelow(node->Children(), kind, names, gathered);
            }
        }
    }

    // A list below a nested kind node was gathered with its outer one.
    static void Gather(const Z_Property* chain, Names& names, std::unordered_set<const Z_Property*>& gathered)
    {
        if (!gathered.insert(chain).second) {
            return;
        }
        for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
            names.try_emplace(node->Name().Data(), node);
        }
        for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
            if (node->Children() != nullptr) {
                Gather(node->Children(), names, gathered);
            }
        }
    }

    const Z_Property& m_whole;
    std::map<std::string, Names> m_kinds;
};

QString IS_InstrumentBase::ConfigureSuspended(const Z_Property* property)
{
    const bool driverInstrument = UsesDriverLibrary();
    m_driverUpdatesHeld = driverInstrument && Morvn_setAttrOption(m_handle, "disableUpdate", 1) >= VI_SUCCESS;
    SetUpdatesEnabled(false);
    m_driverUpdatesSuspended = driverInstrument;
    // Still suspended when the configuration gave up before its walk, or
    // when an exception (out of memory) ended it: every later write would
    // wait for an update that no configuration resumes.
    const auto resume = [this] {
        if (m_driverUpdatesSuspended) {
            ResumeDriverUpdates();
        }
        // What the instrument derives and writes again as its updates resume
        // (the levels its new offsets imply, the ranges held back) is the
        // configuration's own doing: one that made itself the reference
        // stays it, or read back it would name its setups afresh as after a
        // client's change.
        const bool reference = !m_settings->IsChangedSinceMark();
        SetUpdatesEnabled(true);
        if (reference) {
            m_settings->MarkUnchanged();
        }
    };
    QString reply;
    try {
        reply = Configure(property);
    } catch (...) {
        resume();
        throw;
    }
    resume();
    return reply;
}

int32_t IS_InstrumentBase::ResumeDriverUpdates()
{
    m_driverUpdatesSuspended = false;
    return Morvn_setAttrOption(m_handle, "disableUpdate", 0);
}

bool IS_InstrumentBase::UsesDriverLibrary() const
{
    // Only the driver library's instruments have its handle; another
    // library's handle (a scope's IVI session, a delay generator's) may
    // name a driver instrument.
    const int32_t instrumentClass = m_identity->Class();
    return instrumentClass == IS_Definitions::D1Class || instrumentClass == IS_Definitions::T3Class ||
           instrumentClass == IS_Definitions::G4Class;
}

QString IS_InstrumentBase::ConfigureFromText(const QString& text)
{
    bool refusedByARun = false;
    return ConfigureFromText(text, refusedByARun);
}

QString IS_InstrumentBase::ConfigureFromText(const QString& text, bool& refusedByARun)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The settings keep their texts as UTF-8, as SettingsText and the
    // by-name setters read and write them: a text configured here must reach
    // them in the same form to come back as it was given.
    // A text cut short with lists left open (a saved configuration cut) is
    // refused as one cut inside a value: read as if they were closed there,
    // it would be applied up to the cut and answered as configured.
    const std::unique_ptr<Z_Property> parsed = Z_Property::FromWholeText(ToZString(text).Data());
    const QString reply = ConfigureSuspended(parsed.get());
    refusedByARun = m_configureRefusedByARun;
    return reply;
}

QString IS_InstrumentBase::Configure(const QString& configuration, bool& refusedByARun)
{
    return ConfigureFromText(configuration, refusedByARun);
}

QString IS_InstrumentBase::Configure(const QString& configuration)
{
    bool refusedByARun = false;
    return Configure(configuration, refusedByARun);
}

QString IS_InstrumentBase::ConfigureFromProperty(const Z_Property& property)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return ConfigureFromPropertyLocked(property);
}

QString IS_InstrumentBase::ConfigureFromPropertyLocked(const Z_Property& property)
{
    const Z_Property* input = property.Property(Z_String("input"), -1);
    if (input != nullptr) {
        SetAttributeText(Z_String("input"), 0.0, input->ValueAsString());
    }
    return ConfigureSuspended(&property);
}

void IS_InstrumentBase::WriteCounted(const Z_Property* property, const Z_String& prefix)
{
    const int32_t status = SetAttributeFromProperty(property, prefix);
    if (status == 0 || IsWarningStatus(status)) {
        // A write can be adapted away by the rule of a setting written
        // later (the last enabled trigger source stays on until the next
        // one is enabled, at once or when the suspended updates apply): it
        // is compared once the whole configuration is written.
        m_writtenItems.emplace_back(property, prefix);
        return;
    }
    const Z_String& name = property->Name();
    if (status == IS_Status::UnknownAttribute && prefix.IsEmpty() &&
        (name == Z_String("model") || name == Z_String("trSources"))) {
        return;
    }
    if (status == IS_Status::AttributeReadOnly) {
        // A read-only value follows settings written later in the same
        // configuration (the converter count follows the combination): it
        // is compared once the whole configuration is written.
        m_readOnlyChecks.emplace_back(property, prefix);
        return;
    }
    if (status == static_cast<int32_t>(MORVANE_ERROR_INSTRUMENT_RUNNING)) {
        m_configureRefusedByARun = true;
    }
    ++m_configureFailures;
}

bool IS_InstrumentBase::HoldsItemValue(const Z_Property* property, const Z_String& prefix)
{
    const Z_String qualified = prefix + property->Name();
    double current = -DBL_MAX;
    Z_String currentText;
    if (m_settings->GetValueByName(this, m_handle, qualified, &current, &currentText) != 0) {
        return false;
    }
    if (property->Type() == Z_Property::Z_PropertyType::String) {
        return strcasecmp(property->ValueAsString().Data(), currentText.Data()) == 0;
    }
    return currentText.IsEmpty() && IS_RoundToDigits(property->ValueAsReal(), IS_ReportedDigits) ==
                                        IS_RoundToDigits(current, IS_ReportedDigits);
}

bool IS_InstrumentBase::HoldsTriggerItem(const Z_Property* property, const Z_String& prefix,
                                         bool driverUpdated)
{
    const Z_String& name = property->Name();
    if (name == Z_String("trSrcEnabled") && driverUpdated) {
        return HoldsItemValue(property, prefix);
    }
    if (driverUpdated || prefix.IsEmpty() ||
        !(name == Z_String("trSrcEnabled") || name == Z_String("trSlope") || name == Z_String("trThres1") ||
          name == Z_String("trCoupling"))) {
        return true;
    }
    double current = -DBL_MAX;
    Z_String currentText;
    if (m_settings->GetValueByName(this, m_handle, prefix + name, &current, &currentText) != 0) {
        return false;
    }
    // A source the instrument does not serve answers "n/a" to the write as
    // to the read: nothing was set there to compare.
    if (currentText == Z_String("n/a")) {
        return true;
    }
    // The tree holds a slope or a coupling as its code, which the read
    // gives beside its word.
    double wanted = 0.0;
    if (property->Type() == Z_Property::Z_PropertyType::String) {
        if (strcasecmp(property->ValueAsString().Data(), currentText.Data()) == 0) {
            return true;
        }
        if (!IS_AttributeBase::NumberFromText(property->ValueAsString(), &wanted)) {
            return false;
        }
    } else {
        wanted = property->ValueAsReal();
    }
    return IS_RoundToDigits(wanted, IS_ReportedDigits) == IS_RoundToDigits(current, IS_ReportedDigits);
}

void IS_InstrumentBase::WalkConfiguration(const Z_Property* property, int32_t& attributes, int32_t& channels)
{
    attributes = 0;
    channels = 0;
    m_configureFailures = 0;
    m_configureRefusedByARun = false;
    m_readOnlyChecks.clear();
    m_writtenItems.clear();
    const Z_Property* entries = property;
    const Z_Property* instrumentSetup = property->Property(Z_String("instrumentSetup"), -1);
    if (instrumentSetup != nullptr && instrumentSetup->Type() == Z_Property::Z_PropertyType::Meta) {
        const Z_Property* setup = instrumentSetup->Children();
        Z_String name = setup != nullptr ? setup->Name() : Z_String();
        double unused = 0.0;
        SetInstrumentSetupName(0, &unused, &name);
        ++attributes;
        entries = setup != nullptr ? setup->Children() : nullptr;
    }
    const Z_String none;
    for (const Z_Property* entry = entries; entry != nullptr; entry = entry->Next()) {
        const Z_String& name = entry->Name();
        if (entry->Type() == Z_Property::Z_PropertyType::Meta) {
            if (name == Z_String("combineConfig")) {
                for (const Z_Property* child = entry->Children(); child != nullptr; child = child->Next()) {
                    WriteCounted(child, none);
                    ++attributes;
                }
            } else if (name == Z_String("channelConfig")) {
                attributes += ConfigureChannel(entry->Children(), *property);
                ++channels;
            } else if (name == Z_String("timebaseConfig")) {
                attributes += ConfigureTimebase(entry->Children(), *property);
            } else if (name == Z_String("triggerConfig")) {
                attributes += ConfigureTrigger(entry->Children(), *property);
            }
            continue;
        }
        if (entry->Type() == Z_Property::Z_PropertyType::Integer &&
            (name == Z_String("modules") || name == Z_String("channels"))) {
            continue;
        }
        WriteCounted(entry, none);
        ++attributes;
    }
}

QString IS_InstrumentBase::Configure(const Z_Property* property)
{
    m_configureRefusedByARun = false;
    if (property == nullptr || property->Type() == Z_Property::Z_PropertyType::Invalid) {
        return Reply("error", IS_Status::ConfigurationInvalid, QStringLiteral("Configuration invalid!"));
    }
    // Without a performance counter a bare timer answers -1 s: the time
    // shown would read -1000 ms.
    IS_Stopwatch stopwatch;
    int32_t attributes = 0;
    int32_t channels = 0;
    SetupLibrary setups(*property);
    const Restored<SetupLibrary*> restored{m_setups, m_setups};
    m_setups = &setups;
    WalkConfiguration(property, attributes, channels);
    const bool adaptedAway =
        std::any_of(m_writtenItems.begin(), m_writtenItems.end(),
                    [this](const auto& write) { return !HoldsItemValue(write.first, write.second); });
    if (m_configureFailures != 0 || adaptedAway) {
        // A write can depend on a setting that comes later in the
        // configuration (the combination, written before the timebase, is
        // refused by the clock of the moment; a trigger source cannot be
        // turned off before the next one is on): a second walk starts from
        // all that the first one could set.
        WalkConfiguration(property, attributes, channels);
    }
    for (const auto& [item, prefix] : m_readOnlyChecks) {
        if (!HoldsItemValue(item, prefix)) {
            ++m_configureFailures;
        }
    }
    m_readOnlyChecks.clear();
    // The driver's suspended updates apply before the reply is made: a
    // change that their update refuses (the driver keeps the acquisition
    // mode while an acquisition runs, and the former mode when the new one's
    // firmware does not load) fails the configuration.
    const bool driverUpdated = m_driverUpdatesSuspended;
    if (m_driverUpdatesSuspended) {
        const int32_t resumed = ResumeDriverUpdates();
        const bool refusedByARun = resumed == static_cast<int32_t>(MORVANE_ERROR_INSTRUMENT_RUNNING);
        if (refusedByARun) {
            m_configureRefusedByARun = true;
        }
        if (refusedByARun || (resumed < VI_SUCCESS && m_driverUpdatesHeld)) {
            ++m_configureFailures;
        }
    }
    // The driver takes the enabled trigger sources as one combination when
    // its updates resume, and may refuse it whole (a logical class with only
    // a second external input on, which it keeps but takes from no write);
    // a scope that reads its external input as no source saves every source
    // "Off" while it triggers there, and no write of "Off" switches the
    // channel source of the moment off, nor does a slope, level or coupling
    // written to a source that is not the trigger's change it. Each write
    // answered success, and an item that does not hold now is a failure of
    // the configuration.
    for (const auto& [item, prefix] : m_writtenItems) {
        if (!HoldsTriggerItem(item, prefix, driverUpdated)) {
            ++m_configureFailures;
        }
    }
    m_writtenItems.clear();
    m_settings->MarkUnchanged();
    const QString elapsed = QString::number(stopwatch.Elapsed() * 1000.0, 'g', 6);
    // One substitution each: the model and the name are the instrument's
    // texts, and a "%" in them must not take another field's place.
    const QString head =
        QStringLiteral("%1 %2 (%3) configured: %4 channels, %5 attributes set")
            .arg(ToQString(m_identity->Model()), QString::number(m_identity->SerialNumber()),
                 ToQString(m_identity->Name()), QString::number(channels), QString::number(attributes));
    if (m_configureFailures == 0) {
        return Reply("info", 0, QStringLiteral("%1 (%2 ms)").arg(head, elapsed));
    }
    return Reply(
        "warning", IS_Status::PropertyNotWritable,
        QStringLiteral("%1, %2 failed (%3 ms)").arg(head, QString::number(m_configureFailures), elapsed));
}

namespace {

// "ch%d" gives the number, "ext%d" its negation, any other text (and a
// number past 32 bits) 0.
int32_t SourceNumber(const Z_String& source)
{
    const char* text = source.Data();
    int32_t sign = 0;
    if (std::strncmp(text, "ch", 2) == 0) {
        text += 2;
        sign = 1;
    } else if (std::strncmp(text, "ext", 3) == 0) {
        text += 3;
        sign = -1;
    }
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (sign == 0 || end == text || errno == ERANGE || number > INT32_MAX || number < -INT32_MAX) {
        return 0;
    }
    return static_cast<int32_t>(sign * number);
}

const Z_Property* FindStringProperty(const Z_Property* block, const char* name)
{
    const Z_Property* found = block->Property(Z_String(name), -1);
    return found != nullptr && found->Type() == Z_Property::Z_PropertyType::String ? found : nullptr;
}

} // namespace

int32_t IS_InstrumentBase::ConfigureChannel(const Z_Property* block, const Z_Property& whole)
{
    const int32_t* channel = block != nullptr ? block->FindInteger(Z_String("channel")) : nullptr;
    if (channel == nullptr) {
        return 0;
    }
    int32_t count = 0;
    Z_String prefix;
    prefix.Format("<ch%d>", *channel);
    for (const char* entry : {"channelName", "channelUse"}) {
        const Z_Property* found = FindStringProperty(block, entry);
        if (found != nullptr) {
            WriteCounted(found, prefix);
            ++count;
        }
    }
    Setup setup = SetupLibrary::FindIn(m_setups, whole, block, "channelSetup", "chSetupName");
    double unused = 0.0;
    SetChannelSetupName(*channel, &unused, &setup.name);
    ++count;
    for (const Z_Property* attribute = setup.attributes; attribute != nullptr;
         attribute = attribute->Next()) {
        WriteCounted(attribute, prefix);
        ++count;
    }
    return count;
}

int32_t IS_InstrumentBase::ConfigureTimebase(const Z_Property* block, const Z_Property& whole)
{
    Setup setup = SetupLibrary::FindIn(m_setups, whole, block, "timebaseSetup", "tbSetupName");
    double unused = 0.0;
    SetTimebaseSetupName(0, &unused, &setup.name);
    int32_t count = 1;
    for (const Z_Property* attribute = setup.attributes; attribute != nullptr;
         attribute = attribute->Next()) {
        WriteCounted(attribute, Z_String());
        ++count;
    }
    return count;
}

int32_t IS_InstrumentBase::ConfigureTrigger(const Z_Property* block, const Z_Property& whole)
{
    Setup setup = SetupLibrary::FindIn(m_setups, whole, block, "triggerSetup", "trSetupName");
    double unused = 0.0;
    SetTriggerSetupName(0, &unused, &setup.name);
    int32_t count = 1;
    SourceEnables enables;
    for (const Z_Property* child = setup.attributes; child != nullptr; child = child->Next()) {
        if (child->Type() == Z_Property::Z_PropertyType::Meta) {
            if (child->Name() == Z_String("trSourceConfig")) {
                count += ConfigureTriggerSource(child->Children(), whole, enables);
            }
            continue;
        }
        WriteCounted(child, Z_String());
        ++count;
    }
    // The driver combines the enabled sources by a rule that looks at all of
    // them, and an integer write runs its update even while the updates are
    // suspended: written between the sources' other items, the enables met
    // that rule a few at a time, a source switched off before the next one
    // was on stayed on, and where the rule keeps the channel enabled before
    // (a logical class on a clock that combines one channel only) no second
    // walk could move it. Written together, one update sees them all.
    for (const auto& [item, prefix] : enables) {
        WriteCounted(item, prefix);
    }
    return count;
}

int32_t IS_InstrumentBase::ConfigureTriggerSource(const Z_Property* block, const Z_Property& whole,
                                                  SourceEnables& enables)
{
    const Z_String* source = block != nullptr ? block->FindString(Z_String("trSource")) : nullptr;
    if (source == nullptr) {
        return 0;
    }
    const int32_t number = SourceNumber(*source);
    const Z_String prefix = Z_String("<") + *source + Z_String(">");
    Setup setup = SetupLibrary::FindIn(m_setups, whole, block, "trSourceSetup", "trSrcSetupName");
    if (!HasSourceInput(*source, prefix)) {
        // Written, the block would reach the input the instrument has
        // under that number: another kind's common or veto input is not a
        // digitizer's external input, nor its external input a converter's
        // common or veto input. Its items fail, counted as written.
        int32_t count = 1;
        if (FindStringProperty(block, "channelName") != nullptr) {
            ++m_configureFailures;
        }
        for (const Z_Property* attribute = setup.attributes; attribute != nullptr;
             attribute = attribute->Next()) {
            ++m_configureFailures;
            ++count;
        }
        ++m_configureFailures;
        return count;
    }
    const Z_Property* channelName = FindStringProperty(block, "channelName");
    if (channelName != nullptr) {
        WriteCounted(channelName, prefix);
    }
    double unused = 0.0;
    SetTrSrcSetupName(IsConverterInput(*source) ? IS_AttributeBase::ChannelOfPrefix(prefix) : number, &unused,
                      &setup.name);
    int32_t count = 1;
    for (const Z_Property* attribute = setup.attributes; attribute != nullptr;
         attribute = attribute->Next()) {
        if (m_driverUpdatesSuspended && attribute->Name() == Z_String("trSrcEnabled")) {
            enables.emplace_back(attribute, prefix);
        } else {
            WriteCounted(attribute, prefix);
        }
        ++count;
    }
    return count;
}

bool IS_InstrumentBase::IsConverterInput(const Z_String& source) const
{
    // The converter saves its common and veto inputs' setups under these
    // words; their names go back to the inputs as the channels' do, or every
    // saved configuration came back with the two named afresh. HasSourceInput
    // let only a converter's identity through with them; another identity's
    // inputs of the same numbers are its external inputs.
    return dynamic_cast<const IS_IdentityMv*>(m_identity.get()) != nullptr &&
           (source == Z_String("common") || source == Z_String("veto"));
}

bool IS_InstrumentBase::HasSourceInput(const Z_String& source, const Z_String& prefix) const
{
    // An identity read from the driver library tells by the module's kind
    // whether its inputs -1 and -2 are a converter's common and veto inputs
    // or its first external inputs; another identity does not say.
    if (dynamic_cast<const IS_IdentityMv*>(m_identity.get()) == nullptr) {
        return true;
    }
    switch (IS_AttributeBase::ChannelOfPrefix(prefix)) {
    case -1:
        return (source == Z_String("common")) == (m_identity->Common() != 0);
    case -2:
        return (source == Z_String("veto")) == (m_identity->Veto() != 0);
    default:
        return true;
    }
}

int32_t IS_InstrumentBase::SetAttributeFromProperty(const Z_Property* property, const Z_String& prefix)
{
    if (property == nullptr || property->Type() == Z_Property::Z_PropertyType::Invalid ||
        property->Type() == Z_Property::Z_PropertyType::Meta) {
        return IS_Status::PropertyNotWritable;
    }
    double value = 0.0;
    Z_String text;
    if (property->Type() == Z_Property::Z_PropertyType::String) {
        text = property->ValueAsString();
    } else {
        value = property->ValueAsReal();
    }
    return m_settings->SetValueByName(this, m_handle, prefix + property->Name(), &value, &text);
}

int32_t IS_InstrumentBase::SetAttributeValueText(const QString& name, const QString& value)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Z_String text = ToZString(value);
    // A text that is a number only up to some character ("12abc", a decimal
    // comma in "1,5e9") is no number: read up to there it would be written
    // as another value to the attributes that take the number.
    double number = text.IsNaN() ? 0.0 : text.AsDouble();
    return m_settings->SetValueByName(this, m_handle, ToZString(name), &number, &text);
}

int32_t IS_InstrumentBase::SetAttributeText(const Z_String& name, double value, const Z_String& text)
{
    Z_String copy = text;
    return m_settings->SetValueByName(this, m_handle, name, &value, &copy);
}

int32_t IS_InstrumentBase::SetChannelAttribute(int32_t channel, const Z_String& name, double value,
                                               const Z_String& text)
{
    Z_String copy = text;
    return m_settings->SetValue(this, m_handle, channel, name, &value, &copy);
}

void IS_InstrumentBase::SetChannelAttributeLong(const Z_String& name, int32_t value, int32_t channel)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    double number = value;
    Z_String text;
    m_settings->SetValue(this, m_handle, channel, name, &number, &text);
}

QString IS_InstrumentBase::ValueText(int32_t status, double value, const Z_String& text,
                                     bool notSupportedIsNa) const
{
    if (status == 0) {
        if (!text.IsEmpty()) {
            return ToQString(text);
        }
        // A textual attribute holding an empty text gives neither a text nor
        // a number: the preset left in place is no value to show.
        return IsReadPreset(value) ? QString() : QString::number(value, 'g', IS_ReportedDigits);
    }
    switch (status) {
    case IS_Status::NoRecord:
    case IS_Status::NegativeChannel:
    case IS_Status::UnknownAttribute:
    case MORVANE_ERROR_ATTR_NOT_FOUND:
    case MORVANE_ERROR_ATTR_WRONG_TYPE:
        return QStringLiteral("n/a");
    case IS_Status::NotSupported:
        return notSupportedIsNa ? QStringLiteral("n/a") : QStringLiteral("error");
    default:
        return QStringLiteral("error");
    }
}

QString IS_InstrumentBase::AttributeValueText(const QString& qualifiedName)
{
    const Z_String name = ToZString(qualifiedName);
    double value = ReadPreset;
    Z_String text;
    const int32_t status = m_settings->GetValueByName(this, m_handle, name, &value, &text);
    return ValueText(status, value, text, true);
}

QString IS_InstrumentBase::SoftwareAttributeValueText(const QString& qualifiedName)
{
    const Z_String name = ToZString(qualifiedName);
    double value = ReadPreset;
    Z_String text;
    const int32_t status = m_settings->GetSoftwareValueByName(this, m_handle, name, &value, &text);
    return ValueText(status, value, text, false);
}

QString IS_InstrumentBase::ChannelAttributeValueText(const Z_String& name, int32_t channel)
{
    double value = ReadPreset;
    Z_String text;
    const int32_t status = m_settings->GetValue(this, m_handle, channel, name, &value, &text);
    return ValueText(status, value, text, false);
}

int32_t IS_InstrumentBase::AttributeLong(const Z_String& name, int32_t channel)
{
    double value = INT32_MIN;
    Z_String text;
    m_settings->GetValue(this, m_handle, channel, name, &value, &text);
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : INT32_MIN;
}

double IS_InstrumentBase::AttributeDouble(const Z_String& name, int32_t channel)
{
    double value = -DBL_MAX;
    Z_String text;
    m_settings->GetValue(this, m_handle, channel, name, &value, &text);
    return value;
}

int32_t IS_InstrumentBase::ReadAttributeDouble(const Z_String& name, int32_t channel, double* value)
{
    Z_String text;
    return m_settings->GetValue(this, m_handle, channel, name, value, &text);
}

bool IS_InstrumentBase::AttributeReadable(const Z_String& name, int32_t channel)
{
    double value = 0.0;
    Z_String text;
    return m_settings->GetValue(this, m_handle, channel, name, &value, &text) == 0;
}

QString IS_InstrumentBase::AttributeRangeText(const QString& qualifiedName)
{
    const Z_String name = ToZString(qualifiedName);
    Z_Property range(Z_String("attrRange"));
    const int32_t status = m_settings->GetRangeByName(this, m_handle, name, &range);
    if (status == IS_Status::UnknownAttribute) {
        range.AddProperty("rangeType", Z_String("invalid"));
    } else if (status == IS_Status::NoRecord) {
        // The keys are the answer's own children: a look-up of depth 0
        // sees only the answer itself, and left the descriptor's entries
        // offered for a number that has no range.
        range.DeleteProperty(Z_String("rangeType"));
        const Z_Property* counted = range.Property(Z_String("count"), 1);
        const int32_t count = counted != nullptr && counted->Type() == Z_Property::Z_PropertyType::Integer
                                  ? counted->ValueAsInteger()
                                  : 0;
        for (int32_t entry = 1; entry <= count; ++entry) {
            range.DeleteProperty(Z_String(entry));
        }
        range.DeleteProperty(Z_String("count"));
    }
    Z_String text;
    return ToQString(range.AsString(text));
}

int32_t IS_InstrumentBase::AttributeNames(QStringList& names)
{
    return m_settings->AttributeNames(names);
}

std::pair<double, double> IS_InstrumentBase::ChannelValueEnds(int32_t channel, const IS_ChannelInfo& info)
{
    const double factor = info.AttenuationFactor() * info.ScaleFactor() * info.Scale2ndFactor();
    const double fullScale = AttributeDouble("chFullScale", channel) * factor;
    const double offset = AttributeDouble("chOffset", channel) * factor + info.ScaleOffset();
    // A negative scale factor turns the converter's range upside down: the
    // lowest value is then the end above the offset.
    const double below = offset - fullScale / 2.0;
    const double above = offset + fullScale / 2.0;
    return {std::min(below, above), std::max(below, above)};
}

double IS_InstrumentBase::ChannelMinValue(int32_t channel)
{
    const IS_ChannelInfo* info = ChannelInfo(channel);
    return info != nullptr ? ChannelValueEnds(channel, *info).first : -1.0;
}

double IS_InstrumentBase::ChannelMaxValue(int32_t channel)
{
    const IS_ChannelInfo* info = ChannelInfo(channel);
    return info != nullptr ? ChannelValueEnds(channel, *info).second : 1.0;
}

void IS_InstrumentBase::SetUpdatesEnabled(bool enabled)
{
    m_updatesEnabled = enabled ? 1 : 0;
    RefreshChannels();
    if (!enabled) {
        m_verticalWrites.clear();
        m_writingRange = false;
        return;
    }
    const std::map<int32_t, VerticalWrites> records = std::move(m_verticalWrites);
    m_verticalWrites.clear();
    for (const auto& [channel, record] : records) {
        if (record.hasRange) {
            WriteVerticalAgain(channel, record);
        }
    }
}

void IS_InstrumentBase::RecordVerticalWrite(int32_t channel, VerticalWrite kind, double value)
{
    auto [found, added] = m_verticalWrites.try_emplace(channel);
    VerticalWrites& record = found->second;
    if (added) {
        // The updates are held: the driver still gives the ones in force. One
        // that cannot be read is left out: the preset of the failed read,
        // written again, would set the edge of the range.
        for (auto [name, kept] :
             {std::pair{"chFullScale", &record.fullScale}, {"chOffset", &record.offset}}) {
            if (double value = 0.0; ReadAttributeDouble(Z_String(name), channel, &value) >= 0) {
                *kept = value;
            }
        }
    }
    record.hasRange = record.hasRange || kind == VerticalWrite::Range;
    record.writes.emplace_back(kind, value);
}

void IS_InstrumentBase::WriteVerticalAgain(int32_t channel, const VerticalWrites& record)
{
    // From the full scale and offset of before, each write as written alone:
    // an offset the full scale of its turn cannot take is the one the
    // driver gives, and a later range holds that one.
    if (record.fullScale) {
        SetChannelAttribute(channel, "chFullScale", *record.fullScale, Z_String());
    }
    if (record.offset) {
        SetChannelAttribute(channel, "chOffset", *record.offset, Z_String());
    }
    for (const auto& [kind, value] : record.writes) {
        switch (kind) {
        case VerticalWrite::FullScale:
            SetChannelAttribute(channel, "chFullScale", value, Z_String());
            break;
        case VerticalWrite::Offset:
            SetChannelAttribute(channel, "chOffset", value, Z_String());
            break;
        case VerticalWrite::Range: {
            const double oldOffset = AttributeDouble("chOffset", channel);
            SetChannelAttribute(channel, "chFullScale", value, Z_String());
            RaiseFullScaleToHold(channel, value, oldOffset);
            break;
        }
        }
    }
}

// Accessors of the instrument's own attributes.

int32_t IS_InstrumentBase::SetInstrumentName(int32_t, double*, Z_String* text)
{
    m_identity->SetNameText(*text);
    return 0;
}

int32_t IS_InstrumentBase::InstrumentName(int32_t, double*, Z_String* text)
{
    return Give(m_identity->Name(), text);
}

int32_t IS_InstrumentBase::SetInstrumentSetupName(int32_t, double*, Z_String* text)
{
    return Store(m_textMutex, m_instrSetupName, SafeSetupName(*text));
}

int32_t IS_InstrumentBase::InstrumentSetupName(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_instrSetupName, text);
}

int32_t IS_InstrumentBase::SetInstrComment(int32_t, double*, Z_String* text)
{
    return Store(m_textMutex, m_instrComment, CommentOrDash(*text));
}

int32_t IS_InstrumentBase::InstrComment(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_instrComment, text);
}

int32_t IS_InstrumentBase::SetRunName(int32_t, double*, Z_String* text)
{
    return Store(m_textMutex, m_runName, *text);
}

int32_t IS_InstrumentBase::RunName(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_runName, text);
}

int32_t IS_InstrumentBase::SetAutoStoreEnable(int32_t, double*, Z_String* text)
{
    m_autoStoreEnabled = IsOn(*text) ? 1 : 0;
    return 0;
}

int32_t IS_InstrumentBase::AutoStoreEnable(int32_t, double*, Z_String* text)
{
    *text = m_autoStoreEnabled != 0 ? "on" : "off";
    return 0;
}

int32_t IS_InstrumentBase::SetDataDirectory(int32_t, double*, Z_String* text)
{
    QString path = QFile::decodeName(text->Data());
    // The separator that is the root folder itself stays: dropped, the
    // empty rest would name the current destination instead.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    while (path.endsWith(QLatin1Char('\\'))) {
        path.chop(1);
    }
    const QFileInfo info(QDir(DataDirectoryText()), path);
    if (info.exists()) {
        SetDataDirectoryPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
        return 0;
    }
    if (QDir(DataDirectoryText()).mkpath(path)) {
        const QString created = info.absoluteFilePath();
        ReportInfo(QObject::tr("New data destination directory %1 created").arg(created));
        SetDataDirectoryPath(created);
    } else {
        ReportError(QObject::tr("Creation of directory %1 failed").arg(path));
    }
    return 0;
}

int32_t IS_InstrumentBase::DataDirectory(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_dataDirectory, text);
}

int32_t IS_InstrumentBase::SetTimebaseSetupName(int32_t, double*, Z_String* text)
{
    return Store(m_textMutex, m_tbSetupName, SafeSetupName(*text));
}

int32_t IS_InstrumentBase::TimebaseSetupName(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_tbSetupName, text);
}

int32_t IS_InstrumentBase::SetTbComment(int32_t, double*, Z_String* text)
{
    return Store(m_textMutex, m_tbComment, CommentOrDash(*text));
}

int32_t IS_InstrumentBase::TbComment(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_tbComment, text);
}

int32_t IS_InstrumentBase::SetTriggerSetupName(int32_t, double*, Z_String* text)
{
    return Store(m_textMutex, m_trSetupName, SafeSetupName(*text));
}

int32_t IS_InstrumentBase::TriggerSetupName(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_trSetupName, text);
}

int32_t IS_InstrumentBase::SetTrComment(int32_t, double*, Z_String* text)
{
    return Store(m_textMutex, m_trComment, CommentOrDash(*text));
}

int32_t IS_InstrumentBase::TrComment(int32_t, double*, Z_String* text)
{
    return Give(m_textMutex, m_trComment, text);
}

int32_t IS_InstrumentBase::SetChannelName(int32_t number, double*, Z_String* text)
{
    if (number > 0) {
        return OnChannel(number, [&](IS_ChannelInfo& info) { info.SetName(*text); });
    }
    return OnSource(number, [&](IS_TrSrcInfo& info) { info.SetName(*text); });
}

int32_t IS_InstrumentBase::ChannelName(int32_t number, double*, Z_String* text)
{
    if (number > 0) {
        return OnChannel(number, [&](IS_ChannelInfo& info) { *text = info.Name(); });
    }
    return OnSource(number, [&](IS_TrSrcInfo& info) { *text = info.Name(); });
}

int32_t IS_InstrumentBase::SetChannelSetupName(int32_t number, double*, Z_String* text)
{
    IS_ChannelInfo* info = number > 0 ? ChannelInfo(number) : nullptr;
    if (info != nullptr) {
        info->SetSetupName(SafeSetupName(*text));
    }
    return 0;
}

int32_t IS_InstrumentBase::ChannelSetupName(int32_t number, double*, Z_String* text)
{
    return ReadChannel(number, text, [](const IS_ChannelInfo& info) { return info.SetupName(); });
}

int32_t IS_InstrumentBase::SetChannelComment(int32_t number, double*, Z_String* text)
{
    return WriteChannel(number, [&](IS_ChannelInfo& info) { info.SetComment(*text); });
}

int32_t IS_InstrumentBase::ChannelComment(int32_t number, double*, Z_String* text)
{
    return ReadChannel(number, text, [](const IS_ChannelInfo& info) { return info.Comment(); });
}

int32_t IS_InstrumentBase::SetChannelUse(int32_t number, double*, Z_String* text)
{
    return WriteChannel(number, [&](IS_ChannelInfo& info) { info.SetUsed(IsOn(*text)); });
}

int32_t IS_InstrumentBase::SetTrSrcSetupName(int32_t number, double*, Z_String* text)
{
    return OnSource(number, [&](IS_TrSrcInfo& info) { info.SetSetupName(SafeSetupName(*text)); });
}

int32_t IS_InstrumentBase::TrSrcSetupName(int32_t number, double*, Z_String* text)
{
    return OnSource(number, [&](IS_TrSrcInfo& info) { *text = info.SetupName(); });
}

int32_t IS_InstrumentBase::SetTrSrcComment(int32_t number, double*, Z_String* text)
{
    return OnSource(number, [&](IS_TrSrcInfo& info) { info.SetComment(*text); });
}

int32_t IS_InstrumentBase::TrSrcComment(int32_t number, double*, Z_String* text)
{
    return OnSource(number, [&](IS_TrSrcInfo& info) { *text = info.Comment(); });
}

int32_t IS_InstrumentBase::VRange(int32_t channel, double* value, Z_String*)
{
    if (channel < 0) {
        return IS_Status::NegativeChannel;
    }
    *value = AttributeDouble("chFullScale", channel);
    return 0;
}

int32_t IS_InstrumentBase::VRangeRange(int32_t channel, Z_Property* out)
{
    return m_settings->GetRange(this, m_handle, channel, "chFullScale", out);
}

// A full scale that the hardware reaches only by moving the offset is
// raised to the next allowed one until the offset set by the user holds
// again; the steps end when no larger value is allowed, when the table
// gives no step, and after MaxVRangeSteps.
int32_t IS_InstrumentBase::SetVRange(int32_t channel, double* value, Z_String* text)
{
    if (channel < 0) {
        return IS_Status::NegativeChannel;
    }
    // With the driver's updates suspended the offset in force is not the one
    // a configuration wrote before the range, and neither moves before the
    // updates resume: the range is written again then, with the full scales
    // and offsets around it, to hold the offset of its turn. A full scale
    // the driver refused is the range's failure: no range was written, and
    // none is written again. A warning is a full scale taken.
    if (m_driverUpdatesSuspended) {
        m_writingRange = true;
        const int32_t status = SetChannelAttribute(channel, "chFullScale", *value, *text);
        m_writingRange = false;
        if (status < 0) {
            return status;
        }
        RecordVerticalWrite(channel, VerticalWrite::Range, *value);
        return 0;
    }
    const double oldOffset = AttributeDouble("chOffset", channel);
    const int32_t status = SetChannelAttribute(channel, "chFullScale", *value, *text);
    if (status < 0) {
        return status;
    }
    RaiseFullScaleToHold(channel, *value, oldOffset);
    return 0;
}

void IS_InstrumentBase::RaiseFullScaleToHold(int32_t channel, double fullScale, double oldOffset)
{
    for (int32_t step = 0;
         step < MaxVRangeSteps && AttributeDouble("chOffset", channel) != oldOffset && fullScale < DBL_MAX;
         ++step) {
        const double asked = fullScale + 0.001;
        const double next = m_settings->NextAllowedValue(this, channel, "chFullScale", asked);
        if (next == asked || !(next > fullScale)) {
            break;
        }
        fullScale = next;
        SetChannelAttribute(channel, "chFullScale", fullScale, Z_String());
        SetChannelAttribute(channel, "chOffset", oldOffset, Z_String());
    }
}

void IS_InstrumentBase::OnFullScaleWritten(int32_t channel, double fullScale, int32_t)
{
    // Written again in its turn: one written after the range is the one
    // that stands, as written alone after it.
    if (m_driverUpdatesSuspended && !m_writingRange) {
        RecordVerticalWrite(channel, VerticalWrite::FullScale, fullScale);
    }
}

void IS_InstrumentBase::OnOffsetWritten(int32_t channel, double offset, int32_t)
{
    // A later range holds this offset as the full scale of its turn takes
    // it; an offset written after the range is the one that stands, as
    // written alone after it.
    if (m_driverUpdatesSuspended) {
        RecordVerticalWrite(channel, VerticalWrite::Offset, offset);
    }
}

int32_t IS_InstrumentBase::StoredBufferBlocks(int32_t channel, double* value, Z_String* text) const
{
    if (channel < 0) {
        return IS_Status::NegativeChannel;
    }
    const int32_t blocks = m_nbrBufferBlocks;
    if (blocks <= 0) {
        *text = "?";
    } else {
        *value = blocks;
    }
    return 0;
}

int32_t IS_InstrumentBase::StoreBufferBlocks(const double* value)
{
    if (!UTlFunc::TruncFits_f64Tos32(*value)) {
        return IS_Status::PropertyNotWritable;
    }
    m_nbrBufferBlocks = static_cast<int32_t>(*value);
    return 0;
}

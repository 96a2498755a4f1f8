#include "IS_InstrumentIviScope.h"

#include "IS_AttributeBase.h"
#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_IdentityIviScope.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentSettingsIviScope.h"
#include "IS_IviLibraries.h"
#include "IS_ReportStatus.h"
#include "IS_RoundToDigits.h"
#include "IS_StateMachineIviScopeLive.h"
#include "IS_StateMachineIviScopeSingleShot.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "UTlFunc.h"
#include "Z_CLocaleScope.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QObject>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <strings.h>

namespace {

constexpr unsigned long MachineStartMs = 10000;
constexpr ViConstString ExternalSource = "VAL_EXTERNAL";

using Buffer = std::array<ViChar, 256>;

template <size_t Size> void CopyText(std::array<char, Size>& field, const QString& text, size_t maximum)
{
    field.fill('\0');
    const QByteArray bytes = text.toLatin1();
    const size_t length = std::min({static_cast<size_t>(bytes.size()), maximum, Size - 1});
    std::memcpy(field.data(), bytes.constData(), length);
}

QString FromZ(const Z_String& text)
{
    return QString::fromLatin1(text.Data());
}

Z_String ToZ(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

// A range file may write an entry of a discrete range as a number, as the
// server's own ranges do; a number cannot take a text in its place, so that
// entry is written again as a text, behind the others.
void ReplaceWithText(Z_Property& range, const Z_String& key, const Z_String& text)
{
    const Z_Property* entry = range.Property(key, 1);
    if (entry != nullptr && entry->Type() == Z_Property::Z_PropertyType::String) {
        range.ReplaceValue(key, text);
        return;
    }
    range.DeleteProperty(key);
    range.AddProperty(key, text);
}

// A number of a range as its file writes it, a number or a quoted one (the
// files quote their numbers as often as not); 0 when it is missing or reads
// as no number.
double NumberAt(const Z_Property& node, const Z_String& path, int32_t depth)
{
    const Z_Property* found = node.Property(path, depth);
    if (found == nullptr) {
        return 0.0;
    }
    switch (found->Type()) {
    case Z_Property::Z_PropertyType::Integer:
    case Z_Property::Z_PropertyType::Real:
        return found->ValueAsReal();
    case Z_Property::Z_PropertyType::String:
        return FromZ(found->ValueAsString()).toDouble();
    default:
        return 0.0;
    }
}

using Name = IS_InstrumentIviScope::CodeName;

// A code's name from a table, else its decimal number.
template <size_t Count> Z_String NameOf(const std::array<Name, Count>& names, int32_t code)
{
    for (const Name& name : names) {
        if (name.code == code) {
            return Z_String(name.text);
        }
    }
    return ToZ(QString::number(code));
}

// The code of a name (any case; the text is upper-cased in place), none
// when the text names none.
template <size_t Count> std::optional<int32_t> NamedCode(const std::array<Name, Count>& names, Z_String* text)
{
    if (!text->IsEmpty()) {
        text->ToUpper();
        for (const Name& name : names) {
            if (std::strcmp(name.text, text->Data()) == 0) {
                return name.code;
            }
        }
    }
    return std::nullopt;
}

// The number given as a code; none when it is no 32-bit code (a text such
// as "nan" or "1e10" that names none).
std::optional<int32_t> NumberCode(double number)
{
    if (!UTlFunc::TruncFits_f64Tos32(number)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(std::trunc(number));
}

constexpr std::array<Name, 5> AcquisitionTypes = {
    {{0, "NORMAL"}, {1, "PEAK_DETECT"}, {2, "HI_RES"}, {3, "ENVELOPE"}, {4, "AVERAGE"}}};
constexpr std::array<Name, 2> SampleModes = {{{0, "RT"}, {1, "ET"}}};
constexpr std::array<Name, 7> TriggerTypes = {
    {{1, "Edge"}, {2, "Width"}, {3, "RunT"}, {4, "Glitch"}, {5, "TV"}, {6, "Immediate"}, {7, "ACLine"}}};
constexpr std::array<Name, 3> Couplings = {{{0, "AC"}, {1, "DC"}, {2, "GND"}}};
constexpr std::array<Name, 5> TriggerCouplings = {
    {{0, "AC"}, {1, "DC"}, {3, "HF REJECT"}, {4, "LF REJECT"}, {5, "NOISE REJECT"}}};
constexpr std::array<Name, 2> Slopes = {{{1, "Pos"}, {0, "Neg"}}};

bool IsOff(Z_String* text)
{
    text->ToLower();
    return std::strcmp(text->Data(), "off") == 0;
}

} // namespace

IS_InstrumentIviScope::IS_InstrumentIviScope(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentBase(std::move(identity))
{}

IS_InstrumentIviScope::~IS_InstrumentIviScope()
{
    StopMachines();
    Report(QStringLiteral("IviScope_close"), IS_IviLibraries::Close(Handle()));
}

void IS_InstrumentIviScope::StopMachines()
{
    // Both workers end before either machine is let go: a step under way
    // (a shot's stop aborting the scope) reaches the other machine through
    // this instrument, and reads its owner while a release would write it.
    IS_InstrumentIviScope::StopMachineThreads();
    SetStateMachine(nullptr);
    m_liveMachine.reset();
    m_singleShotMachine.reset();
}

QString IS_InstrumentIviScope::HandleText(const char* operation) const
{
    return QStringLiteral("%1: handle '%2'").arg(QString::fromLatin1(operation)).arg(Handle());
}

int32_t IS_InstrumentIviScope::Report(const QString& text, int32_t status) const
{
    IS_ReportStatus(text, Handle(), status, __FILE__, __LINE__);
    return status;
}

int32_t IS_InstrumentIviScope::LockSession()
{
    const ViStatus status = IS_IviLibraries::LockSession(Handle());
    if (status != 0) {
        Report(QStringLiteral("IviScope_LockSession"), status);
    }
    return status;
}

int32_t IS_InstrumentIviScope::UnlockSession()
{
    const ViStatus status = IS_IviLibraries::UnlockSession(Handle());
    if (status != 0) {
        Report(QStringLiteral("IviScope_UnlockSession"), status);
    }
    return status;
}

bool IS_InstrumentIviScope::IsRetryStatus(int32_t status)
{
    return status == IS_Status::IviInstrumentStatus;
}

std::string IS_InstrumentIviScope::ChannelName(int32_t channel) const
{
    const auto* identity = dynamic_cast<const IS_IdentityIviScope*>(&Identity());
    if (identity == nullptr || channel < 1 ||
        channel > static_cast<int32_t>(identity->ChannelNames().size())) {
        return std::string();
    }
    return identity->ChannelNames()[static_cast<size_t>(channel - 1)];
}

int32_t IS_InstrumentIviScope::DriverChannelIndex(int32_t channel) const
{
    const auto* identity = dynamic_cast<const IS_IdentityIviScope*>(&Identity());
    if (identity == nullptr || channel < 1 ||
        channel > static_cast<int32_t>(identity->ChannelIndexes().size())) {
        return channel;
    }
    return identity->ChannelIndexes()[static_cast<size_t>(channel - 1)];
}

std::string IS_InstrumentIviScope::SourceName(int32_t index) const
{
    return index <= 0 ? std::string(ExternalSource) : ChannelName(index);
}

Z_Property& IS_InstrumentIviScope::IdentityAsProperty(Z_Property& property) const
{
    Identity().ToProperty(*property.AddProperty("identity"));
    property.AddProperty("class", Z_String("IviScopeClass"));
    property.AddProperty("index", InstrumentId());
    property.AddProperty("id", static_cast<int32_t>(Handle()));
    return property;
}

std::unique_ptr<IS_InstrumentSettingsBase> IS_InstrumentIviScope::NewClassSettings()
{
    return std::make_unique<IS_InstrumentSettingsIviScope>(Handle(), nullptr);
}

void IS_InstrumentIviScope::CreateSettings()
{
    IS_InstrumentBase::CreateSettings();
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status == 0) {
            ViSession specific = 0;
            status = IS_IviLibraries::GetSpecificDriverCHandle(Handle(), &specific);
            m_specificSession = specific;
        }
        if (status == 0) {
            ClearRecords();
            const int32_t count = static_cast<int32_t>(
                dynamic_cast<const IS_IdentityIviScope&>(Identity()).ChannelNames().size());
            for (int32_t channel = 1; channel <= count; ++channel) {
                auto info = std::make_unique<IS_ChannelInfo>(channel);
                if (count > 9) {
                    info->SetName(ToZ(QString::asprintf("ch%.2d", channel)));
                }
                AddChannelInfo(std::move(info));
            }
            for (int32_t channel = 1; channel <= count; ++channel) {
                auto source = std::make_unique<IS_TrSrcInfo>(channel, AttributeReadable("trLevel1", channel),
                                                             AttributeReadable("trLevel2", channel));
                if (count > 9) {
                    source->SetName(ToZ(QString::asprintf("trSrc ch%.2d", channel)));
                }
                AddTrSrcInfo(std::move(source));
            }
            AddTrSrcInfo(std::make_unique<IS_TrSrcInfo>(-1, AttributeReadable("trLevel1", -1),
                                                        AttributeReadable("trLevel2", -1)));
            for (int32_t channel = 1; channel <= count; ++channel) {
                double on = 1.0;
                Z_String enabled("enabled");
                SetChannelEnable(channel, &on, &enabled);
            }
            status = HasFrontPanelLock() ? LockFrontPanel(true) : ConfigureAcquisitionSettings();
            const int32_t started = StartMachines();
            if (started != 0) {
                status = started;
            }
        }
    }
    if (status != 0) {
        Report(HandleText("Init"), status);
    }
}

int32_t IS_InstrumentIviScope::StartMachines()
{
    try {
        m_liveMachine = std::make_unique<IS_StateMachineIviScopeLive>(*this);
        if (!m_liveMachine->WaitForRest(MachineStartMs)) {
            StopMachines();
            return IS_Status::ThreadNotStarted;
        }
        m_singleShotMachine = std::make_unique<IS_StateMachineIviScopeSingleShot>(*this);
        if (!m_singleShotMachine->WaitForRest(MachineStartMs)) {
            StopMachines();
            return IS_Status::ThreadNotStarted;
        }
    } catch (const Z_Exception& exception) {
        StopMachines();
        ReportError(QString::fromLatin1(exception.what()));
        return IS_Status::ThreadNotStarted;
    }
    ActivateStateMachine(IS_Definitions::SingleShotStateMachine);
    return 0;
}

bool IS_InstrumentIviScope::IsComplete() const
{
    return m_liveMachine != nullptr && m_singleShotMachine != nullptr;
}

int32_t IS_InstrumentIviScope::AbortAcquisition()
{
    // An armed shot waits for the acquisition about to be aborted.
    const std::optional<bool> shotComplete =
        m_singleShotMachine ? m_singleShotMachine->AwaitedAcquisitionComplete() : std::nullopt;
    const int32_t status = IS_IviLibraries::Abort(Handle());
    if (status >= 0 && shotComplete) {
        m_singleShotMachine->AcquisitionAborted(*shotComplete);
    }
    return status;
}

int32_t IS_InstrumentIviScope::ConfigureForLockedFrontPanel()
{
    const int32_t status = ConfigureAcquisitionSettings();
    if (status == 0) {
        Settings()->NoteConfigurationChange();
        SettingsText();
        SetFrontPanelState(true);
    }
    return status;
}

int32_t IS_InstrumentIviScope::ConfigureAcquisitionSettings()
{
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        const ViSession session = Handle();
        if (status >= 0) {
            status = AbortAcquisition();
        }
        if (status >= 0 && m_liveMachine) {
            // A live run waits for the acquisition just aborted.
            m_liveMachine->RestartAcquisition();
        }
        if (status >= 0) {
            status = IS_IviLibraries::ConfigureTriggerModifier(session, 1);
        }
        if (status >= 0) {
            status = IS_IviLibraries::ConfigureTrigger(session, 1, 0.0);
        }
        if (status >= 0) {
            status = IS_IviLibraries::ConfigureInitiateContinuous(session, 0);
        }
        if (status >= 0) {
            status = IS_IviLibraries::ConfigureAcquisitionType(session, 0);
        }
    }
    if (status != 0) {
        Report(HandleText("ConfigureAcquisitionSettings"), status);
    }
    return status;
}

void IS_InstrumentIviScope::ChannelMetadata(TraceMetaData& metadata, int32_t channel)
{
    int32_t status = 0;
    {
        status = LockSession();
        // Given back however the metadata ends: a live run's preparation
        // that runs out of memory here would keep the session locked for
        // good, and every other thread's LockSession waiting.
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status == 0) {
            metadata.filled = 0;
            metadata.acquisitionNumber = 0;
            metadata.nbrSegments = 1;
            metadata.nbrSamples = AttributeLong("samples", 0);
            metadata.sampleSize = AttributeLong("dataFormat", 0) / 8;
            metadata.headerRead = 1;
            metadata.samplingFrequency = AttributeDouble("samplingFreq", 0);
            metadata.delay = AttributeDouble("trDelay", 0);
            const IS_ChannelInfo* info = ChannelInfo(channel);
            metadata.timeOffset = info != nullptr ? info->TimeOffset() : 0.0;
            metadata.time2ndOffset = info != nullptr ? info->Time2ndOffset() : 0.0;
            metadata.time3rdOffset = info != nullptr ? info->Time3rdOffset() : 0.0;
            metadata.gain = 0.0;
            metadata.offset = 0.0;
            metadata.attenuation = info != nullptr ? info->AttenuationFactor() : 1.0;
            metadata.scaleFactor = info != nullptr ? info->ScaleFactor() : 1.0;
            metadata.scale2ndFactor = info != nullptr ? info->Scale2ndFactor() : 1.0;
            metadata.scaleOffset = info != nullptr ? info->ScaleOffset() : 0.0;
            metadata.minValue = ChannelMinValue(channel);
            metadata.maxValue = ChannelMaxValue(channel);
            metadata.year = metadata.month = metadata.day = 0;
            metadata.hour = metadata.minute = metadata.second = metadata.millisecond = 0;
            CopyText(metadata.unit, ChannelAttributeValueText("chUnits", channel), 32);
            CopyText(metadata.model, FromZ(Identity().Model()), 63);
            CopyText(metadata.instrumentName, AttributeValueText(QStringLiteral("name")), 63);
            CopyText(metadata.channelName, ChannelAttributeValueText("channelName", channel), 63);
            CopyText(metadata.runMode, CommandName(), 63);
            metadata.reserved = 0;
        }
    }
    if (status != 0) {
        Report(HandleText("DefaultMetadata"), status);
    }
}

void IS_InstrumentIviScope::StopMachineThreads()
{
    StopThreadsOf({m_liveMachine.get(), m_singleShotMachine.get()});
}

QString IS_InstrumentIviScope::ActivateStateMachine(int32_t kind)
{
    const bool known =
        kind == IS_Definitions::LiveStateMachine || kind == IS_Definitions::SingleShotStateMachine;
    IS_StateMachineBase* const machine = kind == IS_Definitions::LiveStateMachine
                                             ? static_cast<IS_StateMachineBase*>(m_liveMachine.get())
                                             : m_singleShotMachine.get();
    // The machine already active is no switch: the switch stops it, which
    // would abort an armed shot or a live acquisition asked for again. The
    // test belongs to the switch, as the digitizer's.
    const std::lock_guard lock(MachineMutex());
    if (!known || (machine != nullptr && machine == ActiveStateMachine())) {
        return Reply("info", IS_Status::Information, QObject::tr("No need to change the State Machine"));
    }
    return SetActiveStateMachine(machine);
}

QString IS_InstrumentIviScope::Run(int32_t mode)
{
    return RunOnStateMachines(mode);
}

QString IS_InstrumentIviScope::Unlock()
{
    // As the digitizer's: the switch and a run from another thread take turns.
    const std::lock_guard lock(MachineMutex());
    IS_StateMachineBase* active = ActiveStateMachine();
    if (active != nullptr && active == m_liveMachine.get()) {
        if (active->CommandName() == QLatin1String("Calibration")) {
            return Reply("error", IS_Status::UnlockWhileCalibrating,
                         QObject::tr("Instrument is currently Calibrating."));
        }
        active->RequestStop();
        SetStateMachine(m_singleShotMachine.get());
    }
    return m_singleShotMachine != nullptr ? m_singleShotMachine->Unlock()
                                          : IS_StateMachineIviScopeLive::NotImplemented();
}

QString IS_InstrumentIviScope::StartCalibration(bool)
{
    return IS_StateMachineIviScopeLive::NotImplemented();
}

QString IS_InstrumentIviScope::InstrumentFinder(int32_t)
{
    return IS_StateMachineIviScopeLive::NotImplemented();
}

void IS_InstrumentIviScope::SetLEDColor(int32_t) {}

int32_t IS_InstrumentIviScope::LEDColor()
{
    return 0;
}

// Accessors.

template <size_t Count>
std::optional<int32_t> IS_InstrumentIviScope::TextCode(const std::array<CodeName, Count>& names,
                                                       const std::string& channel, uint32_t id,
                                                       Z_String* text, double number)
{
    if (const std::optional<int32_t> named = NamedCode(names, text)) {
        return named;
    }
    std::optional<int32_t> offered;
    if (!text->IsEmpty()) {
        InSession([&] {
            IviRangeTable* table = nullptr;
            const ViStatus status = IS_IviLibraries::GetAttrRangeTable(Handle(), channel.c_str(), id, &table);
            if (status < 0 || table == nullptr || table->type == IVI_VAL_RANGED) {
                return 0;
            }
            // Letter case is ignored as in the "C" locale: the one Qt takes
            // from the user for the program may leave 'I' and 'i' unpaired
            // (Turkish).
            for (const IviRangeTableEntry* entry = table->rangeValues;
                 entry != nullptr && entry->cmdString != IVI_RANGE_TABLE_END_STRING; ++entry) {
                if (entry->cmdString != nullptr &&
                    strcasecmp_l(entry->cmdString, text->Data(), Z_CLocaleScope::CLocale()) == 0) {
                    offered = NumberCode(entry->discreteOrMinValue);
                    break;
                }
            }
            return 0;
        });
    }
    return offered ? offered : NumberCode(number);
}

template <size_t Count>
int32_t IS_InstrumentIviScope::CodedAttribute(const char* operation, const std::string& channel, uint32_t id,
                                              const std::array<CodeName, Count>& names, double* value,
                                              Z_String* text)
{
    ViInt32 code = 0;
    int32_t status = InSession([&] {
        return IS_IviLibraries::GetAttributeViInt32(Handle(), channel.empty() ? nullptr : channel.c_str(), id,
                                                    &code);
    });
    if (status >= 0) {
        *value = code;
        *text = NameOf(names, code);
    }
    return status != 0 ? Report(HandleText(operation), status) : 0;
}

int32_t IS_InstrumentIviScope::GetAcquisitionType(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        *text = "n/a";
        return IS_Status::NegativeChannel;
    }
    return CodedAttribute("GetAcquisitionType", std::string(), AttrAcquisitionType, AcquisitionTypes, value,
                          text);
}

int32_t IS_InstrumentIviScope::GetSerialNumberStr(int32_t, double*, Z_String* text)
{
    Buffer reply = {};
    ViInt32 count = 0;
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            status = IS_IviLibraries::WriteInstrData(m_specificSession, "*IDN?");
        }
        if (status >= 0) {
            status = IS_IviLibraries::ReadInstrData(m_specificSession, static_cast<ViInt32>(reply.size()),
                                                    reply.data(), &count);
        }
    }
    *text = "not found";
    // Read by the count, never past it.
    count = std::clamp<ViInt32>(count, 0, static_cast<ViInt32>(reply.size()));
    if (status >= 0 && count > 0) {
        const QString answer = QString::fromLatin1(reply.data(), count - 1);
        const QStringList fields = answer.split(QLatin1Char(','));
        if (fields.size() >= 3) {
            *text = ToZ(fields[2]);
        }
    }
    return status != 0 ? Report(HandleText("GetSerialNumberStr"), status) : 0;
}

int32_t IS_InstrumentIviScope::GetSampleMode(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    ViInt32 mode = 0;
    int32_t status = InSession([&] { return IS_IviLibraries::SampleMode(Handle(), &mode); });
    if (status >= 0) {
        *value = mode;
        *text = NameOf(SampleModes, mode);
    }
    return status != 0 ? Report(HandleText("GetSampleMode"), status) : 0;
}

int32_t IS_InstrumentIviScope::GetSegments(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    *value = 1.0;
    *text = "1";
    return 0;
}

int32_t IS_InstrumentIviScope::GetInputConnector(int32_t index, double*, Z_String* text)
{
    if (index < 0) {
        *text = "EXTERNAL";
        return 0;
    }
    if (index == 0) {
        *text = "n/a";
        return 0;
    }
    Buffer name = {};
    int32_t status = InSession([&] {
        return IS_IviLibraries::GetChannelName(Handle(), DriverChannelIndex(index),
                                               static_cast<ViInt32>(name.size()), name.data());
    });
    name.back() = '\0';
    if (status >= 0) {
        *text = name.data();
    }
    return status != 0 ? Report(HandleText("GetInputConnector"), status) : 0;
}

int32_t IS_InstrumentIviScope::GetInput(int32_t index, double*, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    QString input;
    for (int32_t channel = 1; channel <= NbrChannelInfos(); ++channel) {
        input += QStringLiteral("Ch%1").arg(channel);
    }
    *text = ToZ(input);
    return 0;
}

int32_t IS_InstrumentIviScope::GetTrClass(int32_t, double* value, Z_String* text)
{
    return CodedAttribute("GetTrClass", std::string(), AttrTriggerType, TriggerTypes, value, text);
}

int32_t IS_InstrumentIviScope::ThresholdUnit(int32_t, double*, Z_String* text)
{
    *text = "V";
    return 0;
}

int32_t IS_InstrumentIviScope::GetSampleRate(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    ViReal64 rate = 0.0;
    int32_t status = InSession([&] { return IS_IviLibraries::SampleRate(Handle(), &rate); });
    if (status >= 0) {
        *value = rate;
        *text = ToZ(QString::number(rate, 'e', 15));
    }
    return status != 0 ? Report(HandleText("GetSampleRate"), status) : 0;
}

int32_t IS_InstrumentIviScope::SetSampleRate(int32_t index, double* value, Z_String*)
{
    if (*value == 0.0) {
        return 0;
    }
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    ViInt32 points = 0;
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            status = IS_IviLibraries::ActualRecordLength(Handle(), &points);
        }
        if (status >= 0) {
            double window = IS_RoundToDigits(points / *value, 12);
            Z_String none;
            status = Settings()->SetValue(this, Handle(), index, "timeWindow", &window, &none);
        }
    }
    return status != 0 ? Report(HandleText("SetSampleRate"), status) : 0;
}

int32_t IS_InstrumentIviScope::DataFormat(int32_t index, double* value, Z_String*)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    *value = m_dataFormat;
    return 0;
}

int32_t IS_InstrumentIviScope::SetDataFormat(int32_t index, double* value, Z_String*)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    const double format = *value;
    if (format == 8.0 || format == 16.0 || format == 64.0) {
        m_dataFormat = static_cast<int32_t>(format);
    }
    return 0;
}

int32_t IS_InstrumentIviScope::GetChannelCoupling(int32_t index, double* value, Z_String* text)
{
    if (index <= 0) {
        return IS_Status::NegativeChannel;
    }
    return CodedAttribute("GetChannelCoupling", ChannelName(index), AttrVerticalCoupling, Couplings, value,
                          text);
}

int32_t IS_InstrumentIviScope::SetChannelCoupling(int32_t index, double* value, Z_String* text)
{
    if (index < 1) {
        return IS_Status::NegativeChannel;
    }
    const std::string channel = ChannelName(index);
    const std::optional<int32_t> coupling = TextCode(Couplings, channel, AttrVerticalCoupling, text, *value);
    if (!coupling) {
        return IS_Status::PropertyNotWritable;
    }
    int32_t status = InSession([&] {
        return IS_IviLibraries::SetAttributeViInt32(Handle(), channel.c_str(), AttrVerticalCoupling,
                                                    *coupling);
    });
    return status != 0 ? Report(HandleText("SetChannelCoupling"), status) : 0;
}

int32_t IS_InstrumentIviScope::GetChannelEnable(int32_t index, double* value, Z_String* text)
{
    if (index <= 0) {
        return IS_Status::NegativeChannel;
    }
    const std::string channel = ChannelName(index);
    ViBoolean enabled = 0;
    int32_t status = InSession([&] {
        return IS_IviLibraries::GetAttributeViBoolean(Handle(), channel.c_str(), AttrChannelEnabled,
                                                      &enabled);
    });
    if (status >= 0) {
        *value = enabled != 0 ? 1.0 : 0.0;
        *text = enabled != 0 ? "enabled" : "disabled";
    }
    return status != 0 ? Report(HandleText("GetChannelEnable"), status) : 0;
}

int32_t IS_InstrumentIviScope::SetChannelEnable(int32_t index, double* value, Z_String* text)
{
    if (index < 1) {
        return IS_Status::NegativeChannel;
    }
    bool enabled = *value != 0.0;
    if (!text->IsEmpty()) {
        text->ToLower();
        enabled = std::strcmp(text->Data(), "enabled") == 0;
    }
    const std::string channel = ChannelName(index);
    int32_t status = InSession([&] {
        return IS_IviLibraries::SetAttributeViBoolean(Handle(), channel.c_str(), AttrChannelEnabled,
                                                      enabled ? 1 : 0);
    });
    return status != 0 ? Report(HandleText("SetChannelEnable"), status) : 0;
}

int32_t IS_InstrumentIviScope::GetTrSourceEnabled(int32_t index, double* value, Z_String* text)
{
    Buffer source = {};
    int32_t status = InSession([&] {
        return IS_IviLibraries::GetAttributeViString(Handle(), nullptr, AttrTriggerSource,
                                                     static_cast<ViInt32>(source.size()), source.data());
    });
    source.back() = '\0';
    if (status >= 0) {
        const std::string expected = SourceName(index < 1 ? 0 : index);
        const bool on = !expected.empty() && expected == source.data();
        *text = on ? "On" : "Off";
        *value = on ? 1.0 : 0.0;
    }
    return status != 0 ? Report(HandleText("GetTrSourceEnabled"), status) : 0;
}

int32_t IS_InstrumentIviScope::TriggerLevel(int32_t index, double& level)
{
    level = 0.0;
    Z_String text;
    return Settings()->GetValue(this, Handle(), index, "trThres1", &level, &text);
}

int32_t IS_InstrumentIviScope::SetTrSourceEnabled(int32_t index, double*, Z_String* text)
{
    if (IsOff(text)) {
        return 0;
    }
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        // A level that cannot be read is no level: taken as 0 V, it moved
        // the scope's trigger level.
        double level = 0.0;
        if (status >= 0) {
            status = TriggerLevel(index, level);
        }
        if (status >= 0) {
            double slope = 1.0;
            Z_String slopeText;
            status = GetTrSlope(index, &slope, &slopeText);
            if (status >= 0) {
                status = IS_IviLibraries::ConfigureEdgeTriggerSource(Handle(), SourceName(index).c_str(),
                                                                     level, static_cast<ViInt32>(slope));
            }
        }
    }
    return status != 0 ? Report(HandleText("SetTrSourceEnabled"), status) : 0;
}

int32_t IS_InstrumentIviScope::SetTrLevel(int32_t index, double* value, Z_String*)
{
    double on = 0.0;
    Z_String enabled;
    int32_t status = GetTrSourceEnabled(index, &on, &enabled);
    if (status < 0 || IsOff(&enabled)) {
        return status < 0 ? status : 0;
    }
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            double slope = 1.0;
            Z_String slopeText;
            status = GetTrSlope(index, &slope, &slopeText);
            if (status >= 0) {
                status = IS_IviLibraries::ConfigureEdgeTriggerSource(Handle(), SourceName(index).c_str(),
                                                                     *value, static_cast<ViInt32>(slope));
            }
        }
    }
    return status != 0 ? Report(HandleText("SetTrLevel"), status) : 0;
}

int32_t IS_InstrumentIviScope::GetTrSlope(int32_t, double* value, Z_String* text)
{
    return CodedAttribute("GetTrSlope", std::string(), AttrTriggerSlope, Slopes, value, text);
}

int32_t IS_InstrumentIviScope::SetTrSlope(int32_t index, double*, Z_String* text)
{
    double on = 0.0;
    Z_String enabled;
    int32_t status = GetTrSourceEnabled(index, &on, &enabled);
    if (status < 0 || IsOff(&enabled)) {
        return status < 0 ? status : 0;
    }
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        double level = 0.0;
        if (status >= 0) {
            status = TriggerLevel(index, level);
        }
        if (status >= 0) {
            text->ToLower();
            const ViInt32 slope = std::strcmp(text->Data(), "neg") == 0 ? 0 : 1;
            status = IS_IviLibraries::ConfigureEdgeTriggerSource(Handle(), SourceName(index).c_str(), level,
                                                                 slope);
        }
    }
    return status != 0 ? Report(HandleText("SetTrSlope"), status) : 0;
}

int32_t IS_InstrumentIviScope::SetTrSlopeOrCode(int32_t index, double* value, Z_String* text)
{
    // A client writes every value as a text: "0", read as a word, is no
    // "neg" and would select the positive slope.
    double code = *value;
    if (!text->IsEmpty() && !IS_AttributeBase::NumberFromText(*text, &code)) {
        return SetTrSlope(index, value, text);
    }
    Z_String slope(code != 0.0 ? "Pos" : "Neg");
    return SetTrSlope(index, value, &slope);
}

int32_t IS_InstrumentIviScope::GetTrCoupling(int32_t, double* value, Z_String* text)
{
    return CodedAttribute("GetTrCoupling", std::string(), AttrTriggerCoupling, TriggerCouplings, value, text);
}

int32_t IS_InstrumentIviScope::SetTrCoupling(int32_t index, double* value, Z_String* text)
{
    const std::optional<int32_t> coupling =
        TextCode(TriggerCouplings, std::string(), AttrTriggerCoupling, text, *value);
    if (!coupling) {
        return IS_Status::PropertyNotWritable;
    }
    double on = 0.0;
    Z_String enabled;
    int32_t status = GetTrSourceEnabled(index, &on, &enabled);
    if (status < 0 || IsOff(&enabled)) {
        return status < 0 ? status : 0;
    }
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            status = IS_IviLibraries::ConfigureTriggerCoupling(Handle(), *coupling);
        }
    }
    return status != 0 ? Report(HandleText("SetTrCoupling"), status) : 0;
}

int32_t IS_InstrumentIviScope::NbrBufferBlocks(int32_t channel, double* value, Z_String* text)
{
    return StoredBufferBlocks(channel, value, text);
}

int32_t IS_InstrumentIviScope::SetNbrBufferBlocks(int32_t, double* value, Z_String*)
{
    return StoreBufferBlocks(value);
}

int32_t IS_InstrumentIviScope::SetSamplingInterval(int32_t index, double* value, Z_String*)
{
    if (*value == 0.0) {
        return 0;
    }
    // The write's own status: a refused rate is not a success.
    double rate = 1.0 / *value;
    Z_String none;
    return Settings()->SetValue(this, Handle(), index, "samplingFreq", &rate, &none);
}

int32_t IS_InstrumentIviScope::SamplingInterval(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    const double rate = AttributeDouble("samplingFreq", index);
    if (rate > 0.0 && rate != 1.7976931348623157e308) {
        *value = 1.0 / rate;
    } else {
        *text = "?";
    }
    return 0;
}

int32_t IS_InstrumentIviScope::SamplingIntervalRange(int32_t index, Z_Property* out)
{
    Z_Property range("attrRange");
    Settings()->GetRange(this, Handle(), index, "samplingFreq", &range);
    if (range.Children() == nullptr) {
        return IS_Status::NoRange;
    }
    const Z_String* name = out->StringChild("name", 1);
    if (name != nullptr) {
        range.ReplaceValue("name", *name);
    }
    const bool discrete = range.ValueAsString(Z_String(), "rangeType", 1) == Z_String("discrete");
    // The count may come from the model's range file as written: a range
    // holds no more entries than it has properties, and a count far beyond
    // them kept a client's range request busy for hours, one look-up each.
    int32_t held = 0;
    for (const Z_Property* child = range.Children(); child != nullptr; child = child->Next()) {
        ++held;
    }
    const double counted = NumberAt(range, "count", 1);
    const int32_t count = counted >= held ? held : counted > 0.0 ? static_cast<int32_t>(counted) : 0;
    // A range's readers take its count as a number: a quoted one goes out
    // as the number of entries read here.
    if (const Z_Property* written = range.Property("count", 1);
        written != nullptr && written->Type() == Z_Property::Z_PropertyType::String) {
        range.DeleteProperty("count");
        range.AddProperty("count", count);
    }
    for (int32_t entry = count; entry >= 1; --entry) {
        const Z_String key = ToZ(QString::number(entry));
        if (discrete) {
            const double v = FromZ(range.ValueAsString(Z_String(), key, 1)).toDouble();
            if (v > 0.0) {
                ReplaceWithText(range, key, ToZ(QString::number(1.0 / v, 'g', 15)));
            }
            continue;
        }
        const Z_Property* old = range.MetaChild(key, 1);
        if (old == nullptr) {
            continue;
        }
        const double min = NumberAt(*old, "min", 1);
        const double max = NumberAt(*old, "max", 1);
        const double step = NumberAt(*old, "step", 1);
        Z_Property converted(key);
        if (min > 0.0) {
            converted.AddProperty("max", 1.0 / min);
        }
        if (max > 0.0) {
            converted.AddProperty("min", 1.0 / max);
        }
        if (step > 0.0) {
            converted.AddProperty("step", 1.0 / step);
        }
        range.DeleteProperty(key);
        range.AddProperty(converted);
    }
    out->AddProperty(range);
    return 0;
}

int32_t IS_InstrumentIviScope::SetStoreFormat(int32_t, double*, Z_String* text)
{
    return SetStoreFormatShared(text);
}

int32_t IS_InstrumentIviScope::StoreFormat(int32_t, double*, Z_String* text)
{
    return StoreFormatShared(text);
}

int32_t IS_InstrumentIviScope::SetChAttenuation(int32_t channel, double* value, Z_String*)
{
    return SetChAttenuationShared(channel, value);
}

int32_t IS_InstrumentIviScope::ChAttenuation(int32_t channel, double* value, Z_String* text)
{
    return ChAttenuationShared(channel, value, text);
}

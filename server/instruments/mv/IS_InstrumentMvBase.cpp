#include "IS_InstrumentMvBase.h"

#include "IS_ChannelInfo.h"
#include "IS_DriverClosesOwed.h"
#include "IS_IdentityMv.h"
#include "IS_ReportError.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "MV_StatusEmitter.h"
#include "MvDrvGeneric.h"
#include "Z_FatalException.h"
#include "Z_Property.h"

#include <QObject>

#include <algorithm>
#include <array>
#include <new>
#include <string>

namespace {

constexpr size_t UnitCharacters = 32;
constexpr unsigned long WorkerStartMs = 10000;
constexpr std::array<const char*, 4> ClassNames = {"UnknownClass", "D1Class", "G2Class", "T3Class"};

void SetText(MVP_TraceDataReply::TraceMetaData::Text& field, const QString& text, size_t most)
{
    const QByteArray latin = text.toLatin1();
    MVP_TraceDataReply::TraceMetaData::SetText(field, latin.constData(),
                                               std::min(static_cast<size_t>(latin.size()), most));
}

} // namespace

IS_InstrumentMvBase::IS_InstrumentMvBase(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentBase(std::move(identity))
{}

IS_InstrumentMvBase::~IS_InstrumentMvBase()
{
    const int32_t status = IS_DriverClosesOwed::Close(Handle());
    // A close that failed for want of memory finds none to tell it either:
    // the report is given up, the deletion goes on.
    try {
        IS_ReportError(QStringLiteral("Morvn_close"), status, __FILE__, __LINE__);
    } catch (const std::bad_alloc&) {
    }
    m_slaves.clear();
}

int32_t IS_InstrumentMvBase::NbrSlaveModules() const
{
    return static_cast<int32_t>(m_slaves.size());
}

const IS_IdentityBase* IS_InstrumentMvBase::SlaveIdentity(int32_t index) const
{
    return index >= 0 && index < NbrSlaveModules() ? m_slaves[static_cast<size_t>(index)].get() : nullptr;
}

Z_Property& IS_InstrumentMvBase::IdentityAsProperty(Z_Property& property) const
{
    Identity().ToProperty(*property.AddProperty("identity"));
    const int32_t instrumentClass = Identity().Class();
    if (instrumentClass >= 0 && instrumentClass < static_cast<int32_t>(ClassNames.size())) {
        property.AddProperty("class", Z_String(ClassNames[static_cast<size_t>(instrumentClass)]));
    }
    property.AddProperty("ZKBus", Z_String("isMaster"));
    property.AddProperty("index", InstrumentId());
    property.AddProperty("id", static_cast<int32_t>(Handle()));
    property.AddProperty("slaves", NbrSlaveModules());
    for (const auto& slave : m_slaves) {
        slave->ToProperty(*property.AddProperty("slave"));
    }
    return property;
}

void IS_InstrumentMvBase::ChannelMetadata(TraceMetaData& metadata, int32_t channel)
{
    const IS_ChannelInfo defaults(channel);
    const IS_ChannelInfo* found = ChannelInfo(channel);
    const IS_ChannelInfo& info = found != nullptr ? *found : defaults;
    metadata = TraceMetaData{};
    metadata.nbrSegments = AttributeLong("segments", 0);
    metadata.nbrSamples = AttributeLong("samples", 0);
    const int32_t bits = AttributeLong("NBRADCBITS", channel);
    metadata.sampleSize = bits == 8 ? 1 : (bits > 16 ? 4 : 2);
    metadata.headerRead = 1;
    metadata.samplingFrequency = AttributeDouble("samplingFreq", 0);
    metadata.delay = AttributeDouble("trDelay", 0);
    metadata.timeOffset = info.TimeOffset();
    metadata.time2ndOffset = info.Time2ndOffset();
    metadata.time3rdOffset = info.Time3rdOffset();
    metadata.attenuation = info.AttenuationFactor();
    metadata.scaleFactor = info.ScaleFactor();
    metadata.scale2ndFactor = info.Scale2ndFactor();
    metadata.scaleOffset = info.ScaleOffset();
    metadata.minValue = ChannelMinValue(channel);
    metadata.maxValue = ChannelMaxValue(channel);
    SetMetadataTexts(metadata, channel);
}

void IS_InstrumentMvBase::SetMetadataTexts(TraceMetaData& metadata, int32_t channel)
{
    SetText(metadata.unit, ChannelAttributeValueText("chUnits", channel), UnitCharacters);
    TraceMetaData::SetText(metadata.model, QString::fromLatin1(Identity().Model().Data()));
    TraceMetaData::SetText(metadata.instrumentName, ChannelAttributeValueText("name", 0));
    TraceMetaData::SetText(metadata.channelName, ChannelAttributeValueText("channelName", channel));
    TraceMetaData::SetText(metadata.runMode, CommandName());
}

void IS_InstrumentMvBase::WaitForWorker(IS_StateMachineBase& machine)
{
    if (!machine.WaitForRest(WorkerStartMs)) {
        throw Z_FatalException("Instrument State Machine start failed",
                               static_cast<uint32_t>(IS_Status::ThreadNotStarted), __FILE__, __LINE__);
    }
}

QString IS_InstrumentMvBase::NoChangeReply()
{
    return Reply("info", IS_Status::Information, QObject::tr("No need to change the State Machine"));
}

QString IS_InstrumentMvBase::NotSupportedReply(const QString& machine) const
{
    return Reply("error", IS_Status::StateMachineNotSupported,
                 QObject::tr("'%1' State Machine not supported for %2 model")
                     .arg(machine, QString::fromLatin1(Identity().Model().Data())));
}

QString IS_InstrumentMvBase::UnlockOnto(IS_StateMachineBase& singleShot)
{
    // The switch is one: a run given meanwhile from another thread would
    // go to the machine it activated after this one was made active.
    const std::lock_guard lock(MachineMutex());
    IS_StateMachineBase* active = ActiveStateMachine();
    if (active != &singleShot) {
        // A run given before or during the calibration becomes the command
        // while the calibration still runs: the state tells it too.
        if (active != nullptr &&
            (active->CommandName() == QLatin1String("Calibration") ||
             active->StateName(IS_StateMachineBase::CurrentState) == QLatin1String("calibrating"))) {
            return Reply("error", IS_Status::UnlockWhileCalibrating,
                         QObject::tr("Instrument is currently Calibrating."));
        }
        if (active != nullptr) {
            active->RequestStop();
        }
        SetStateMachine(&singleShot);
    }
    return singleShot.Unlock();
}

bool IS_InstrumentMvBase::SupportsCalibration() const
{
    return true;
}

int32_t IS_InstrumentMvBase::CalibrationTime() const
{
    ViInt32 time = 0;
    const ViStatus status = Morvn_getInstrumentInfo(Handle(), "calTime", &time);
    IS_ReportError(QStringLiteral("Morvn_getInstrumentInfo"), status, __FILE__, __LINE__);
    return status < 0 ? 0 : time;
}

void IS_InstrumentMvBase::SetLEDColor(int32_t colour)
{
    if (colour < 0) {
        m_ledColor = -1;
        return;
    }
    IS_ReportError(QStringLiteral("setLEDColor:"), Morvn_setLEDColor(Handle(), colour), __FILE__, __LINE__);
    m_ledColor = colour;
}

int32_t IS_InstrumentMvBase::LEDColor()
{
    return m_ledColor;
}

void IS_InstrumentMvBase::CreateSettings()
{
    IS_InstrumentBase::CreateSettings();
    const IS_IdentityBase& identity = Identity();
    const int32_t channels = identity.NbrChannels();
    const int32_t modules = std::max(1, identity.NbrModules());
    for (int32_t channel = 1; channel <= channels; ++channel) {
        auto info = std::make_unique<IS_ChannelInfo>(channel);
        if (channels > 9) {
            Z_String name;
            name.Format("ch%.2d", channel);
            info->SetName(name);
        }
        AddChannelInfo(std::move(info));
    }
    for (int32_t channel = 1; channel <= channels; ++channel) {
        auto source = std::make_unique<IS_TrSrcInfo>(channel, AttributeReadable("trLevel1", channel),
                                                     AttributeReadable("trLevel2", channel));
        if (channels > 9) {
            Z_String name;
            name.Format("trSrc ch%.2d", channel);
            source->SetName(name);
        }
        AddTrSrcInfo(std::move(source));
    }
    const int32_t inputs = identity.TotalExternalTriggers();
    const int32_t perModule = inputs / modules;
    const int32_t configuredPerModule = identity.ConfigurableExternalTriggers() / modules;
    // An instrument with fewer inputs than modules cannot share them out:
    // it gets no external records.
    for (int32_t input = 0; perModule > 0 && input < inputs; ++input) {
        if (input % perModule >= configuredPerModule) {
            continue;
        }
        const int32_t number = -(input + 1);
        auto source = std::make_unique<IS_TrSrcInfo>(number, AttributeReadable("trLevel1", number),
                                                     AttributeReadable("trLevel2", number));
        if (inputs > 9) {
            Z_String name;
            name.Format("ext%.2d", input + 1);
            source->SetName(name);
        }
        AddTrSrcInfo(std::move(source));
    }
    TagModule(identity.ModuleNumber(), identity.SerialNumber());
    if (modules < 2) {
        return;
    }
    for (int32_t module = 0; module < modules; ++module) {
        ViInt32 isMaster = 1;
        const std::string key = "ZKBUS_" + std::to_string(module) + "_ISMASTER";
        const ViStatus status = Morvn_getInstrumentInfo(Handle(), key.c_str(), &isMaster);
        IS_ReportError(QStringLiteral("Morvn_getInstrumentInfo"), status, __FILE__, __LINE__);
        if (status != 0 || isMaster != 0) {
            continue;
        }
        auto slave = std::make_unique<IS_IdentityMv>(Handle(), module, identity.Class());
        TagModule(module, slave->SerialNumber());
        Emitter()->Info(QObject::tr("Master %1: detected slave module s/n %2")
                            .arg(identity.SerialNumber())
                            .arg(slave->SerialNumber()));
        m_slaves.push_back(std::move(slave));
    }
}

void IS_InstrumentMvBase::TagModule(int32_t module, int32_t serialNumber)
{
    if (module < 0) {
        return;
    }
    const int32_t modules = std::max(1, Identity().NbrModules());
    const int32_t channels = Identity().NbrChannels() / modules;
    const int32_t inputs = Identity().TotalExternalTriggers() / modules;
    for (int32_t k = 1; k <= channels; ++k) {
        if (IS_TrSrcInfo* source = TrSrcInfo(module * channels + k)) {
            source->SetModuleSerialNumber(static_cast<uint32_t>(serialNumber));
        }
    }
    for (int32_t k = 1; k <= inputs; ++k) {
        if (IS_TrSrcInfo* source = TrSrcInfo(-(module * inputs + k))) {
            source->SetModuleSerialNumber(static_cast<uint32_t>(serialNumber));
        }
    }
}

int32_t IS_InstrumentMvBase::SetRecordValue(int32_t channel, double value, RecordSetter setter)
{
    if (channel <= 0) {
        return 0;
    }
    IS_ChannelInfo* info = ChannelInfo(channel);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    (info->*setter)(value);
    return 0;
}

int32_t IS_InstrumentMvBase::RecordValue(int32_t channel, double* value, Z_String* text, RecordGetter getter)
{
    if (channel <= 0) {
        *text = "n/a";
        return 0;
    }
    const IS_ChannelInfo* info = ChannelInfo(channel);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    *value = (info->*getter)();
    return 0;
}

int32_t IS_InstrumentMvBase::SetChTimeOffset(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetTimeOffset);
}

int32_t IS_InstrumentMvBase::ChTimeOffset(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::TimeOffset);
}

int32_t IS_InstrumentMvBase::SetChTime2ndOffset(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetTime2ndOffset);
}

int32_t IS_InstrumentMvBase::ChTime2ndOffset(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::Time2ndOffset);
}

int32_t IS_InstrumentMvBase::SetChTime3rdOffset(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetTime3rdOffset);
}

int32_t IS_InstrumentMvBase::ChTime3rdOffset(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::Time3rdOffset);
}

int32_t IS_InstrumentMvBase::ReadModuleTemperature(const char* item, int32_t module, int32_t valueOnFailure)
{
    ViInt32 temperature = valueOnFailure;
    const ViStatus status = Morvn_getInstrumentInfo(Handle(), item, &temperature);
    IS_ReportError(QStringLiteral("getInstrumentInfo('Temperature'):"), status, __FILE__, __LINE__);
    SetModuleTemperature(module, status < 0 ? valueOnFailure : temperature);
    return status;
}

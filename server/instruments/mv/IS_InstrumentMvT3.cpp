#include "IS_InstrumentMvT3.h"

#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentSettingsMvT3.h"
#include "IS_StateMachineDefault.h"
#include "IS_StateMachineMvT3SingleCommonStart.h"
#include "IS_StateMachineMvT3SingleShot.h"
#include "IS_TrSrcInfo.h"

namespace {

constexpr int32_t TimeSampleSize = 8;
constexpr int32_t TemperatureWithoutAnswer = 36;

} // namespace

IS_InstrumentMvT3::IS_InstrumentMvT3(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentMvBase(std::move(identity))
{
    IS_InstrumentMvBase::CreateSettings();
    for (int32_t channel = 1; channel <= NbrChannelInfos(); ++channel) {
        if (IS_ChannelInfo* info = ChannelInfo(channel)) {
            info->SetUnit("s");
        }
    }
    for (const auto& [number, name] : {std::pair{-1, "common"}, std::pair{-2, "veto"}}) {
        auto source = std::make_unique<IS_TrSrcInfo>(number, AttributeReadable("trThres1", number), false);
        source->SetName(name);
        source->SetModuleSerialNumber(static_cast<uint32_t>(Identity().SerialNumber()));
        AddTrSrcInfo(std::move(source));
    }
    ReadTemperature();
    const Z_String& model = Identity().Model();
    const bool jr596 = model == Z_String("JR596");
    if (jr596 || model == Z_String("JR598")) {
        m_commonStartMachine = std::make_unique<IS_StateMachineMvT3SingleCommonStart>(*this);
        WaitForWorker(*m_commonStartMachine);
        ActivateStateMachine(IS_Definitions::LiveStateMachine);
    }
    if (jr596) {
        m_singleShotMachine = std::make_unique<IS_StateMachineMvT3SingleShot>(*this);
        WaitForWorker(*m_singleShotMachine);
        if (ActiveStateMachine() == nullptr) {
            ActivateStateMachine(IS_Definitions::SingleShotStateMachine);
        }
    }
    if (ActiveStateMachine() == nullptr) {
        m_defaultMachine = std::make_unique<IS_StateMachineDefault>(*this);
        WaitForWorker(*m_defaultMachine);
        ActivateStateMachine(IS_Definitions::DefaultStateMachine);
    }
}

IS_InstrumentMvT3::~IS_InstrumentMvT3()
{
    SetStateMachine(nullptr);
    m_commonStartMachine.reset();
    m_singleShotMachine.reset();
    m_defaultMachine.reset();
}

void IS_InstrumentMvT3::ChannelMetadata(TraceMetaData& metadata, int32_t channel)
{
    const IS_ChannelInfo defaults(channel);
    const IS_ChannelInfo* found = ChannelInfo(channel);
    const IS_ChannelInfo& info = found != nullptr ? *found : defaults;
    metadata = TraceMetaData{};
    metadata.nbrSegments = 1;
    metadata.nbrSamples = 1;
    metadata.sampleSize = TimeSampleSize;
    metadata.headerRead = 1;
    metadata.timeOffset = info.TimeOffset();
    metadata.time2ndOffset = info.Time2ndOffset();
    metadata.time3rdOffset = info.Time3rdOffset();
    metadata.gain = 1.0;
    metadata.attenuation = 1.0;
    metadata.scaleFactor = 1.0;
    metadata.scale2ndFactor = 1.0;
    SetMetadataTexts(metadata, channel);
}

bool IS_InstrumentMvT3::IsChannelValid(int32_t channel)
{
    if (channel < 1) {
        return false;
    }
    const QString activated =
        AttributeValueText(QStringLiteral("<%1>%2").arg(channel).arg(QLatin1String("trActivated")));
    return activated == QLatin1String("Enable") && IS_InstrumentMvBase::IsChannelValid(channel);
}

IS_StateMachineBase* IS_InstrumentMvT3::MachineOfKind(int32_t kind) const
{
    switch (kind) {
    case IS_Definitions::LiveStateMachine:
        return m_commonStartMachine.get();
    case IS_Definitions::SingleShotStateMachine:
        return m_singleShotMachine.get();
    case IS_Definitions::DefaultStateMachine:
        return m_defaultMachine.get();
    default:
        return nullptr;
    }
}

void IS_InstrumentMvT3::StopMachineThreads()
{
    StopThreadsOf({m_commonStartMachine.get(), m_singleShotMachine.get(), m_defaultMachine.get()});
}

QString IS_InstrumentMvT3::ActivateStateMachine(int32_t kind)
{
    // As the digitizer's: the test of the machine active belongs to the
    // switch.
    const std::lock_guard lock(MachineMutex());
    if (IsStateMachineActive(kind)) {
        return NoChangeReply();
    }
    // The default machine is asked for whatever the model: a model without
    // one gets the switch's refusal of a missing machine.
    if (kind == IS_Definitions::DefaultStateMachine ||
        ((kind == IS_Definitions::LiveStateMachine || kind == IS_Definitions::SingleShotStateMachine) &&
         MachineOfKind(kind) != nullptr)) {
        return SetActiveStateMachine(MachineOfKind(kind));
    }
    const char* name = kind == IS_Definitions::LiveStateMachine
                           ? "Single Start Common"
                           : (kind == IS_Definitions::SingleShotStateMachine ? "Single Shot" : "Default");
    return NotSupportedReply(QString::fromLatin1(name));
}

bool IS_InstrumentMvT3::IsStateMachineActive(int32_t kind) const
{
    const IS_StateMachineBase* active = ActiveStateMachine();
    return active != nullptr && active == MachineOfKind(kind);
}

QString IS_InstrumentMvT3::Run(int32_t mode)
{
    return RunOnStateMachines(mode);
}

QString IS_InstrumentMvT3::Unlock()
{
    if (!m_singleShotMachine) {
        return NotSupportedReply(QStringLiteral("Single Shot"));
    }
    return UnlockOnto(*m_singleShotMachine);
}

std::unique_ptr<IS_InstrumentSettingsBase> IS_InstrumentMvT3::NewClassSettings()
{
    return std::make_unique<IS_InstrumentSettingsMvT3>(Handle());
}

int32_t IS_InstrumentMvT3::ReadTemperature()
{
    return ReadModuleTemperature("Temperature", 0, TemperatureWithoutAnswer);
}

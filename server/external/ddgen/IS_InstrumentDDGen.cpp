#include "IS_InstrumentDDGen.h"

#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_GftApiMapper.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentSettingsDDGen.h"
#include "IS_StateMachineDDGenLive.h"
#include "IS_StateMachineDDGenSingleShot.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "IS_AttributeBase.h"
#include "Z_Exception.h"
#include "Z_FatalException.h"

#include <QObject>

namespace {

constexpr int32_t ElectricalSelection = 1;
constexpr int32_t StoppedMode = 1;
constexpr unsigned long MachineStartMs = 10000;

void WaitUntilRunning(IS_StateMachineBase& machine)
{
    if (!machine.WaitForRest(MachineStartMs)) {
        throw Z_FatalException("Instrument State Machine start failed",
                               static_cast<uint32_t>(IS_Status::ThreadNotStarted), __FILE__, __LINE__);
    }
}

} // namespace

IS_InstrumentDDGen::IS_InstrumentDDGen(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentBase(std::move(identity))
{
    CreateSettings();
    for (int32_t channel = 1; channel <= GFT_CHANNELS; ++channel) {
        auto info = std::make_unique<IS_ChannelInfo>(channel);
        if (channel == GFT_CHANNELS) {
            info->SetName("TrOut");
        }
        info->SetUnit("s");
        AddChannelInfo(std::move(info));
    }
    auto source = std::make_unique<IS_TrSrcInfo>(-1, Settings()->FindAttribute("trLevel1") != nullptr,
                                                 Settings()->FindAttribute("trLevel2") != nullptr);
    source->SetModuleSerialNumber(static_cast<uint32_t>(Identity().SerialNumber()));
    AddTrSrcInfo(std::move(source));
    IS_GftApiMapper& api = *IS_GftApiMapper::instance();
    const uint32_t handle = Handle();
    api.Checked("Gft1208ModeWrite", api.Gft1208ModeWrite(handle, StoppedMode));
    api.Checked("Gft1208TrigInputWrite", api.Gft1208TrigInputWrite(handle, 0));
    for (int32_t channel = 1; channel <= GFT_CHANNELS; ++channel) {
        api.Checked("Gft1208TrigWrite", api.Gft1208TrigWrite(handle, channel, ElectricalSelection));
    }
    StartMachines();
    ActivateStateMachine(IS_Definitions::LiveStateMachine);
    ReadTemperature();
}

void IS_InstrumentDDGen::StartMachines()
{
    // This destructor does not run when the constructor throws: what was
    // made goes here. The device stays open for the detection, which
    // closes it whenever the making throws; closed here as well, its
    // number would be closed twice, and a library that gave it to another
    // session meanwhile would lose that one.
    try {
        m_singleShotMachine = std::make_unique<IS_StateMachineDDGenSingleShot>(*this);
        WaitUntilRunning(*m_singleShotMachine);
        m_liveMachine = std::make_unique<IS_StateMachineDDGenLive>(*this);
        WaitUntilRunning(*m_liveMachine);
    } catch (...) {
        m_singleShotMachine.reset();
        m_liveMachine.reset();
        throw;
    }
}

IS_InstrumentDDGen::~IS_InstrumentDDGen()
{
    m_singleShotMachine.reset();
    m_liveMachine.reset();
    SetStateMachine(nullptr);
    CloseDevice();
}

void IS_InstrumentDDGen::CloseDevice()
{
    IS_GftApiMapper* api = IS_GftApiMapper::instance();
    api->Checked("Gft1208DeviceClose", api->Gft1208DeviceClose(Handle()));
}

Z_Property& IS_InstrumentDDGen::IdentityAsProperty(Z_Property& property) const
{
    Identity().ToProperty(*property.AddProperty("identity"));
    property.AddProperty("class", Z_String("DDGenClass"));
    property.AddProperty("index", InstrumentId());
    property.AddProperty("id", static_cast<int32_t>(Handle()));
    return property;
}

void IS_InstrumentDDGen::ChannelMetadata(TraceMetaData&, int32_t) {}

bool IS_InstrumentDDGen::IsChannelValid(int32_t channel)
{
    if (channel < 1) {
        return false;
    }
    IS_GftApiMapper& api = *IS_GftApiMapper::instance();
    int32_t input = 0;
    int32_t selection = 0;
    if (api.Checked("Gft1208TrigInputRead", api.Gft1208TrigInputRead(Handle(), &input)) != 0 ||
        api.Checked("Gft1208TrigRead", api.Gft1208TrigRead(Handle(), channel, &selection)) != 0) {
        return false;
    }
    return input != 0 ? selection != 0 : selection == ElectricalSelection;
}

void IS_InstrumentDDGen::StopMachineThreads()
{
    StopThreadsOf({m_singleShotMachine.get(), m_liveMachine.get()});
}

QString IS_InstrumentDDGen::ActivateStateMachine(int32_t kind)
{
    // As the digitizer's: the tests of the armed shot and of the machine
    // active belong to the switch.
    const std::lock_guard lock(MachineMutex());
    if (ActiveStateMachine() != nullptr && IsAcquisitionArmed()) {
        return Reply("info", IS_Status::Information,
                     QObject::tr("Instrument must be unlocked before changing a State Machine"));
    }
    if (kind == IS_Definitions::LiveStateMachine && !IsStateMachineActive(kind)) {
        return SetActiveStateMachine(m_liveMachine.get());
    }
    if (kind == IS_Definitions::SingleShotStateMachine && !IsStateMachineActive(kind)) {
        return SetActiveStateMachine(m_singleShotMachine.get());
    }
    return Reply("info", IS_Status::Information, QObject::tr("No need to change the State Machine"));
}

bool IS_InstrumentDDGen::IsStateMachineActive(int32_t kind) const
{
    const IS_StateMachineBase* active = ActiveStateMachine();
    if (active == nullptr) {
        return false;
    }
    if (kind == IS_Definitions::LiveStateMachine) {
        return active == m_liveMachine.get();
    }
    if (kind == IS_Definitions::SingleShotStateMachine) {
        return active == m_singleShotMachine.get();
    }
    return false;
}

QString IS_InstrumentDDGen::Run(int32_t mode)
{
    // A shot still armed keeps its machine: the switch refuses with an
    // information, not an error. The client hears that refusal, not the
    // "Running ()" of the shot's machine, which runs no live mode. The test
    // and the run take the machines' lock once: a shot armed from another
    // thread in between would take the run.
    const std::lock_guard lock(MachineMutex());
    if (mode >= IS_Definitions::RunSingle && mode <= IS_Definitions::RunSingleShot) {
        const int32_t kind = mode >= IS_Definitions::RunRead ? IS_Definitions::SingleShotStateMachine
                                                             : IS_Definitions::LiveStateMachine;
        if (!IsStateMachineActive(kind)) {
            const QString reply = ActivateStateMachine(kind);
            if (!IsStateMachineActive(kind)) {
                return reply;
            }
        }
    }
    return RunOnStateMachines(mode);
}

QString IS_InstrumentDDGen::Unlock()
{
    // As the digitizer's: the switch and a run from another thread take turns.
    const std::lock_guard lock(MachineMutex());
    IS_StateMachineBase* active = ActiveStateMachine();
    if (active != m_singleShotMachine.get()) {
        if (active != nullptr) {
            active->RequestStop();
        }
        SetStateMachine(m_singleShotMachine.get());
    }
    return m_singleShotMachine->Unlock();
}

QString IS_InstrumentDDGen::InstrumentFinder(int32_t)
{
    return Reply("warning", IS_Status::FinderRefused,
                 QObject::tr("Instrument Finder command not supported for DDGen"));
}

void IS_InstrumentDDGen::SetLEDColor(int32_t) {}

int32_t IS_InstrumentDDGen::LEDColor()
{
    return 0;
}

void IS_InstrumentDDGen::UpdateState(bool full)
{
    IS_InstrumentBase::UpdateState(full);
    if (!full || m_stateRecord == nullptr) {
        return;
    }
    IS_GftApiMapper& api = *IS_GftApiMapper::instance();
    int32_t mode = 0;
    if (api.Checked("Gft1208ModeRead", api.Gft1208ModeRead(Handle(), &mode)) != 0) {
        return;
    }
    if (mode == 0) {
        uint16_t status = 0;
        if (api.Checked("Gft1208CrRead", api.Gft1208CrRead(Handle(), &status)) != 0) {
            return;
        }
        m_stateRecord->SetTriggerStatus(status);
    }
    uint16_t word = 0;
    if (api.Checked("Gft1208DefaultsRead", api.Gft1208DefaultsRead(Handle(), &word)) == 0) {
        m_stateRecord->SetStatusWord(word);
    }
}

std::unique_ptr<IS_InstrumentStateBase> IS_InstrumentDDGen::CreateState()
{
    auto state = std::make_unique<IS_InstrumentStateDDGen>(Identity().NbrModules());
    m_stateRecord = state.get();
    return state;
}

std::unique_ptr<IS_InstrumentSettingsBase> IS_InstrumentDDGen::NewClassSettings()
{
    return std::make_unique<IS_InstrumentSettingsDDGen>(
        Handle(), static_cast<IS_AttributeBase::Accessor>(&IS_InstrumentDDGen::GftSerialNumberText));
}

int32_t IS_InstrumentDDGen::ReadTemperature()
{
    IS_GftApiMapper& api = *IS_GftApiMapper::instance();
    int32_t mode = 0;
    const int32_t modeCode = api.Checked("Gft1208ModeRead", api.Gft1208ModeRead(Handle(), &mode));
    if (modeCode != 0) {
        return modeCode;
    }
    if (mode == 0) {
        return 0;
    }
    IS_InstrumentStateDDGen::StatusBlock block{};
    const int32_t code = api.Checked("Gft1208StatRead", api.Gft1208StatRead(Handle(), block.data()));
    if (code == GFT_ERROR_STATUS_NOT_AVAILABLE) {
        ReportError(QStringLiteral("ReadTemperature: Mode = %1").arg(mode));
    }
    if (code != 0) {
        return code;
    }
    {
        const std::lock_guard lock(m_blockMutex);
        m_statusBlock = block;
    }
    if (m_stateRecord != nullptr) {
        m_stateRecord->SetStatusBlock(block);
    }
    SetModuleTemperature(0, IS_InstrumentStateDDGen::Decode(block).temperature / 10.0);
    return 0;
}

bool IS_InstrumentDDGen::IsWarningStatus(int32_t) const
{
    return false;
}

IS_InstrumentStateDDGen::StatusBlock IS_InstrumentDDGen::StatusBlock() const
{
    const std::lock_guard lock(m_blockMutex);
    return m_statusBlock;
}

int32_t IS_InstrumentDDGen::ChannelUseText(int32_t channel, double*, Z_String* text)
{
    if (channel < 1) {
        *text = "n/a";
    } else {
        *text = IsChannelValid(channel) ? "on" : "off";
    }
    return 0;
}

int32_t IS_InstrumentDDGen::ModuleSerialNumber(int32_t, double* value, Z_String*)
{
    *value = GFT_CHANNELS;
    return 0;
}

int32_t IS_InstrumentDDGen::GftSerialNumberText(int32_t, double*, Z_String* text)
{
    *text =
        Z_String(QString::number(static_cast<uint32_t>(Identity().SerialNumber())).toLatin1().constData());
    return 0;
}

#include "IS_InstrumentBase.h"

#include "IS_IdentityBase.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <string>

namespace {

QString NotSupported()
{
    return QStringLiteral("Not supported");
}

} // namespace

IS_InstrumentBase::IS_InstrumentBase(std::unique_ptr<IS_IdentityBase> identity)
    : m_identity(std::move(identity)), m_recoveryInfo(std::make_unique<Z_Property>("RecoveryInfo"))
{
    if (!m_identity) {
        throw Z_Exception("Missing instrument identity", IS_Status::MissingIdentity, __FILE__, __LINE__);
    }
    m_handle = m_identity->DriverHandle();
}

IS_InstrumentBase::~IS_InstrumentBase() = default;

QString IS_InstrumentBase::Stop()
{
    return m_stateMachine != nullptr ? m_stateMachine->RequestStop() : QString();
}

QString IS_InstrumentBase::CommandName() const
{
    return m_stateMachine != nullptr ? m_stateMachine->CommandName() : QString();
}

bool IS_InstrumentBase::IsMachineBusy() const
{
    return m_stateMachine != nullptr && m_stateMachine->IsBusy();
}

int32_t IS_InstrumentBase::NbrSlaveModules() const
{
    return 0;
}

const IS_IdentityBase* IS_InstrumentBase::SlaveIdentity(int32_t) const
{
    return nullptr;
}

QString IS_InstrumentBase::Continue()
{
    return QString();
}

bool IS_InstrumentBase::IsAcquisitionArmed() const
{
    return false;
}

bool IS_InstrumentBase::IsProtected() const
{
    return false;
}

Z_Property& IS_InstrumentBase::IdentityAsProperty(Z_Property& property) const
{
    m_identity->ToProperty(property);
    return property;
}

Z_Property& IS_InstrumentBase::CalibrationInfoAsProperty(Z_Property& property)
{
    property.AddProperty("sn", Z_String(std::to_string(m_identity->SerialNumber()).c_str()));
    property.AddProperty("hasFreshCalibration", int32_t{IsCalibrationFresh(true, true) ? 1 : 0});
    property.AddProperty("lastCalInError", int32_t{0});
    return property;
}

void IS_InstrumentBase::UpdateState(bool) {}

bool IS_InstrumentBase::SupportsCalibration() const
{
    return false;
}

int32_t IS_InstrumentBase::CalibrationTime() const
{
    return 0;
}

QDateTime IS_InstrumentBase::StateTime() const
{
    return QDateTime();
}

bool IS_InstrumentBase::IsCalibrationFresh(bool, bool)
{
    return false;
}

QString IS_InstrumentBase::StartCalibration(bool)
{
    return QString();
}

QString IS_InstrumentBase::ActivateStateMachine(int32_t)
{
    return NotSupported();
}

QString IS_InstrumentBase::Run(int32_t)
{
    return NotSupported();
}

QString IS_InstrumentBase::Unlock()
{
    return NotSupported();
}

QString IS_InstrumentBase::AutoSetup(int32_t, int32_t)
{
    return NotSupported();
}

QString IS_InstrumentBase::InstrumentFinder(int32_t)
{
    return NotSupported();
}

int32_t IS_InstrumentBase::LockFrontPanel(bool)
{
    return 0;
}

QString IS_InstrumentBase::Configure(const QString&)
{
    return NotSupported();
}

QString IS_InstrumentBase::SettingsText()
{
    return QString();
}

int32_t IS_InstrumentBase::AttributeNames(QStringList& names)
{
    names.clear();
    return 0;
}

QString IS_InstrumentBase::AttributeRangeText(const QString&)
{
    return QStringLiteral("[attrRange=[rangeType=\"invalid\"]]");
}

QString IS_InstrumentBase::AttributeValueText(const QString&)
{
    return QStringLiteral("n/a");
}

QString IS_InstrumentBase::SoftwareAttributeValueText(const QString&)
{
    return QStringLiteral("error");
}

int32_t IS_InstrumentBase::SetAttributeValueText(const QString&, const QString&)
{
    return static_cast<int32_t>(IS_Status::NotSupported);
}

Z_Property IS_InstrumentBase::RecoveryInfo() const
{
    return *m_recoveryInfo;
}

void IS_InstrumentBase::SetRecoveryInfo(const Z_Property& info)
{
    *m_recoveryInfo = info;
}

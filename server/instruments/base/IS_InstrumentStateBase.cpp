#include "IS_InstrumentStateBase.h"

#include "Z_Property.h"

#include <QStringList>

namespace {

Z_String Latin1(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

Z_String Decimal(int64_t value)
{
    return Latin1(QString::number(value));
}

Z_String TimeOrZero(const QString& text)
{
    return text.isEmpty() ? Z_String("0") : Latin1(text);
}

Z_String Joined(const std::vector<int32_t>& values)
{
    QStringList parts;
    for (const int32_t value : values) {
        parts.append(QString::number(value));
    }
    return Latin1(parts.join(QLatin1Char(',')));
}

} // namespace

IS_InstrumentStateBase::IS_InstrumentStateBase(int32_t nbrModules)
    : m_nbrModules(nbrModules), m_timestamp(QTime::currentTime())
{
    if (nbrModules > 0) {
        const auto count = static_cast<size_t>(nbrModules);
        m_lastCalTemperatures.assign(count, NoTemperature);
        m_lastFastCalTemperatures.assign(count, NoTemperature);
        m_temperatures.assign(count, NoTemperature);
    }
}

IS_InstrumentStateBase::~IS_InstrumentStateBase() = default;

Z_Property& IS_InstrumentStateBase::AsProperty(Z_Property& property)
{
    property.AddProperty("timestamp", Latin1(m_timestamp.toString(Qt::ISODate)));
    property.AddProperty("acq", Decimal(m_acquisitions));
    property.AddProperty("trigger", Decimal(m_triggers));
    property.AddProperty("runMode", Latin1(m_runMode));
    property.AddProperty("lastAcq",
                         TimeOrZero(m_lastAcquisition.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"))));
    property.AddProperty("lastCal", TimeOrZero(m_lastCalibration.toString(Qt::ISODate)));
    property.AddProperty("lastFastCal", TimeOrZero(m_lastFastCalibration.toString(Qt::ISODate)));
    if (m_nbrModules > 0) {
        property.AddProperty("lastCalTemp", Joined(m_lastCalTemperatures));
        property.AddProperty("lastFastCalTemp", Joined(m_lastFastCalTemperatures));
        property.AddProperty("temperature", Joined(m_temperatures));
    }
    property.AddProperty("configChangedEventCounter", Decimal(m_configChangedEventCounter));
    property.AddProperty("Locked", Decimal(m_locked));
    property.AddProperty("ArmedWithLock", Decimal(m_armedWithLock));
    property.AddProperty("FrontPanelLock", Decimal(m_frontPanelLock));
    if (!m_currentState.isEmpty()) {
        property.AddProperty("CurrentState", Latin1(m_currentState));
    }
    IsBusy();
    property.AddProperty("ReadOnlyAttrs", Decimal(m_readOnlyAttrs));
    return property;
}

bool IS_InstrumentStateBase::IsBusy()
{
    const bool busy =
        m_locked != 0 || m_runMode == QLatin1String("Calibration") || m_runMode == QLatin1String("AutoSetup");
    m_readOnlyAttrs = busy ? 1 : 0;
    return busy;
}

void IS_InstrumentStateBase::Update(int32_t acquisitions, int32_t triggers, const QDateTime& lastAcquisition,
                                    const QDateTime& calibrationTime, const QString& runMode, uint32_t locked,
                                    int32_t armedWithLock)
{
    m_timestamp = QTime::currentTime();
    m_acquisitions = acquisitions;
    m_triggers = triggers;
    m_lastAcquisition = lastAcquisition;
    m_calibrationTime = calibrationTime;
    m_runMode = runMode;
    m_locked = locked;
    m_armedWithLock = armedWithLock;
}

void IS_InstrumentStateBase::SetCalibrationTime(const QDateTime& time, bool fast)
{
    if (fast) {
        m_lastFastCalibration = time;
    } else {
        m_lastCalibration = time;
        m_lastFastCalibration = QDateTime();
    }
}

void IS_InstrumentStateBase::ClearFastCal()
{
    // A calibration time the last state update took from a fast
    // calibration becomes the full one's, as the next update takes it: kept,
    // the fast calibration no longer valid would pass for fresh until then,
    // and a shot asked for meanwhile would be taken on it. The time held may
    // be an earlier fast calibration's, when another ended since the update:
    // the change ends that one too.
    if (m_lastFastCalibration.isValid() && m_calibrationTime.isValid()) {
        m_calibrationTime = m_lastCalibration;
    }
    m_lastFastCalibration = QDateTime();
}

QDateTime IS_InstrumentStateBase::LatestCalibrationTime() const
{
    return IsFastCalibrationLatest() ? m_lastFastCalibration : m_lastCalibration;
}

bool IS_InstrumentStateBase::IsFastCalibrationLatest() const
{
    // A full calibration clears the fast one, so a fast time that is kept
    // came after the last full one, whatever the two dates say: the wall
    // clock set back between them (time service, the user) dates the fast
    // one earlier.
    return m_lastFastCalibration.isValid();
}

void IS_InstrumentStateBase::SetCalibrationTemperature(int32_t module, int32_t temperature, bool fast)
{
    if (!IsModule(module)) {
        return;
    }
    const auto index = static_cast<size_t>(module);
    if (fast) {
        m_lastFastCalTemperatures[index] = temperature;
    } else {
        m_lastCalTemperatures[index] = temperature;
        m_lastFastCalTemperatures[index] = NoTemperature;
    }
}

void IS_InstrumentStateBase::ClearCalibration()
{
    m_lastCalibration = QDateTime();
    m_lastFastCalibration = QDateTime();
    // The calibration time the last state update took is the one the
    // freshness is judged by: kept, the calibration before the failure would
    // pass for fresh until the next update, and a shot asked for meanwhile
    // would be taken on it.
    m_calibrationTime = QDateTime();
    m_lastCalTemperatures.assign(m_lastCalTemperatures.size(), NoTemperature);
    m_lastFastCalTemperatures.assign(m_lastFastCalTemperatures.size(), NoTemperature);
}

void IS_InstrumentStateBase::SetModuleTemperature(int32_t module, double temperature)
{
    if (!IsModule(module) || !(temperature > -2147483648.0 && temperature < 2147483648.0)) {
        return;
    }
    const auto whole = static_cast<int32_t>(temperature);
    m_temperatures[static_cast<size_t>(module)] = whole;
    if (whole > m_maxTemperature) {
        m_maxTemperature = whole;
    }
}

void IS_InstrumentStateBase::CopyFrom(const IS_InstrumentStateBase& other)
{
    if (&other == this) {
        return;
    }
    m_runMode = other.m_runMode;
    m_readOnlyAttrs = other.m_readOnlyAttrs;
    m_nbrModules = other.m_nbrModules;
    m_timestamp = other.m_timestamp;
    m_acquisitions = other.m_acquisitions;
    m_triggers = other.m_triggers;
    m_currentState = other.m_currentState;
    m_locked = other.m_locked;
    m_armedWithLock = other.m_armedWithLock;
    m_lastAcquisition = other.m_lastAcquisition;
    m_calibrationTime = other.m_calibrationTime;
    m_lastCalibration = other.m_lastCalibration;
    m_lastFastCalibration = other.m_lastFastCalibration;
    m_maxTemperature = other.m_maxTemperature;
    m_configChangedEventCounter = other.m_configChangedEventCounter;
    m_frontPanelLock = other.m_frontPanelLock;
    if (m_nbrModules != 0) {
        m_lastCalTemperatures = other.m_lastCalTemperatures;
        m_lastFastCalTemperatures = other.m_lastFastCalTemperatures;
        m_temperatures = other.m_temperatures;
    }
}

int32_t IS_InstrumentStateBase::Entry(const std::vector<int32_t>& values, int32_t module)
{
    return module >= 0 && static_cast<size_t>(module) < values.size() ? values[static_cast<size_t>(module)]
                                                                      : NoTemperature;
}

int32_t IS_InstrumentStateBase::LastCalTemperature(int32_t module) const
{
    return Entry(m_lastCalTemperatures, module);
}

int32_t IS_InstrumentStateBase::LastFastCalTemperature(int32_t module) const
{
    return Entry(m_lastFastCalTemperatures, module);
}

int32_t IS_InstrumentStateBase::Temperature(int32_t module) const
{
    return Entry(m_temperatures, module);
}

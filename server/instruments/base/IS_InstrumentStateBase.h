#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <vector>

class Z_Property;

// What an instrument is doing as clients read it: the state machine's
// command, state and lock flags, the acquisition counts, the times of the
// last acquisition and calibrations, and the module temperatures at the
// last calibrations and now (whole degrees, -999 when unknown). Not
// synchronised: the instrument guards it.
class IS_InstrumentStateBase
{
public:
    static constexpr int32_t NoTemperature = -999;

    explicit IS_InstrumentStateBase(int32_t nbrModules);
    IS_InstrumentStateBase(const IS_InstrumentStateBase& other) = delete;
    IS_InstrumentStateBase& operator=(const IS_InstrumentStateBase& other) = delete;
    virtual ~IS_InstrumentStateBase();

    // Appends the state's keys, all as texts, to the meta property.
    virtual Z_Property& AsProperty(Z_Property& property);
    // Refreshes the read-only flag: locked, calibrating or in auto-setup.
    virtual bool IsBusy();

    void Update(int32_t acquisitions, int32_t triggers, const QDateTime& lastAcquisition,
                const QDateTime& calibrationTime, const QString& runMode, uint32_t locked,
                int32_t armedWithLock);
    void SetCalibrationTime(const QDateTime& time, bool fast);
    void ClearFastCal();
    QDateTime LatestCalibrationTime() const;
    // True when the fast calibration is the latest one.
    bool IsFastCalibrationLatest() const;
    void SetCalibrationTemperature(int32_t module, int32_t temperature, bool fast);
    void ClearCalibration();
    void SetModuleTemperature(int32_t module, double temperature);
    void CopyFrom(const IS_InstrumentStateBase& other);

    int32_t NbrModules() const { return m_nbrModules; }
    const QDateTime& CalibrationTime() const { return m_calibrationTime; }
    const QDateTime& LastCalibration() const { return m_lastCalibration; }
    const QDateTime& LastFastCalibration() const { return m_lastFastCalibration; }
    // -999 outside 0 .. NbrModules() - 1.
    int32_t LastCalTemperature(int32_t module) const;
    int32_t LastFastCalTemperature(int32_t module) const;
    int32_t Temperature(int32_t module) const;
    int32_t MaxTemperature() const { return m_maxTemperature; }
    uint32_t ConfigChangedEventCounter() const { return m_configChangedEventCounter; }
    void SetConfigChangedEventCounter(uint32_t counter) { m_configChangedEventCounter = counter; }
    void SetFrontPanelLock(uint8_t locked) { m_frontPanelLock = locked; }
    void SetCurrentState(const QString& state) { m_currentState = state; }
    const QString& CurrentState() const { return m_currentState; }
    const QString& RunMode() const { return m_runMode; }
    int32_t Acquisitions() const { return m_acquisitions; }
    int32_t Triggers() const { return m_triggers; }

protected:
    // For records whose busy rule adds to the base's: the flag written as
    // "ReadOnlyAttrs".
    void SetReadOnlyAttrs(bool readOnly) { m_readOnlyAttrs = readOnly ? 1 : 0; }

private:
    bool IsModule(int32_t module) const { return module >= 0 && module < m_nbrModules; }
    static int32_t Entry(const std::vector<int32_t>& values, int32_t module);

    QString m_runMode = QStringLiteral("Stop");
    uint8_t m_readOnlyAttrs = 0;
    int32_t m_nbrModules;
    QTime m_timestamp;
    int32_t m_acquisitions = 0;
    int32_t m_triggers = 0;
    QString m_currentState = QStringLiteral("unknown");
    uint32_t m_locked = 1;
    int32_t m_armedWithLock = 0;
    QDateTime m_lastAcquisition;
    QDateTime m_calibrationTime;
    QDateTime m_lastCalibration;
    QDateTime m_lastFastCalibration;
    std::vector<int32_t> m_lastCalTemperatures;
    std::vector<int32_t> m_lastFastCalTemperatures;
    std::vector<int32_t> m_temperatures;
    int32_t m_maxTemperature = NoTemperature;
    uint32_t m_configChangedEventCounter = 0;
    uint8_t m_frontPanelLock = 1;
};

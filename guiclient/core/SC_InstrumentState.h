#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class Z_Property;

// The last state tree the server reported for one instrument, with what
// changed since the tree before it: access right, configuration, run mode,
// new acquisitions and triggers, and the acquisition rate.
class SC_InstrumentState
{
public:
    SC_InstrumentState();
    SC_InstrumentState(const SC_InstrumentState& other);
    ~SC_InstrumentState();

    // A record without a tree leaves the target unchanged.
    SC_InstrumentState& operator=(const SC_InstrumentState& other);
    bool operator==(const SC_InstrumentState& other) const;

    void SetProperty(std::unique_ptr<Z_Property> tree);

    bool IsClientRightStateChanged() const { return m_differences.clientRightChanged; }
    bool IsConfigChanged() const { return m_differences.configChanged; }
    bool IsRunModeChanged() const { return m_differences.runModeChanged; }
    bool HasFreshCalibration() const { return m_differences.freshCalibration; }
    bool HasGft1208Status() const { return m_gft1208Status; }
    int32_t NewAcquisitions() const { return m_differences.newAcquisitions; }
    int32_t NewTriggers() const { return m_differences.newTriggers; }
    int32_t AcquisitionRate() const { return m_differences.acquisitionRate; }
    QString PreviousClientRightState() const { return m_differences.previousClientRight; }
    QString PreviousRunMode() const { return m_differences.previousRunMode; }

    QString CurrentState() const;
    QString RunMode() const;
    QString AcquisitionCount() const;
    QString TriggerCount() const;
    QString Timestamp() const;
    QString ClientRightState() const;
    QString ClientMasterName() const;
    QString ConfigChangedEventCounter() const;
    QString NbChannels() const;
    QString ServerOnErrorState() const;
    QString ServerOnErrorLog() const;

    // A missing "Locked", "FrontPanelLock" or "ReadOnlyAttrs" hands the
    // whole tree to the status collector, as it may carry an error message.
    bool IsLocked() const;
    bool IsArmedWithLock() const;
    bool IsFrontPanelLocked() const;
    bool AreAttributesReadOnly() const;
    bool IsHardwareFailure() const;
    bool IsAcqIncompleteAck() const;
    bool LastCalInError() const;

    int32_t ServerOnErrorStatus() const;
    int32_t ChannelState(int32_t channel) const;
    uint16_t ModuleStatusCrDec() const;
    uint16_t ModuleStatusPs() const;
    uint16_t ModuleStatusOptRcv() const;
    uint16_t ModuleStatusOptSync() const;
    uint16_t ModuleStatusBrdInhib() const;
    uint16_t ModuleStatusOptLos() const;
    uint16_t ModuleStatusBrdArmed() const;

    QDateTime LastAcquisition() const;
    QDateTime LastCalibration() const;
    QDateTime LastFastCalibration() const;

    int32_t Temperature(int32_t index) const;
    int32_t LastCalTemperature(int32_t index) const;
    int32_t LastFastCalTemperature(int32_t index) const;
    QStringList Temperatures() const { return m_boardTemperatures; }
    QStringList LastCalTemperatures() const { return m_calibrationTemperatures; }
    QStringList LastFastCalTemperatures() const { return m_fastCalibrationTemperatures; }

    QString SummaryText() const;

private:
    QString Text(const char* key, const char* fallback) const;
    bool ReportedFlag(const char* key) const;
    uint16_t ModuleStatus(const char* key) const;
    QDateTime Date(const char* key) const;

    // What a new tree changed against the one the record holds.
    struct Differences
    {
        bool clientRightChanged = false;
        bool configChanged = false;
        bool runModeChanged = false;
        bool freshCalibration = false;
        int32_t newAcquisitions = 0;
        int32_t newTriggers = 0;
        int32_t acquisitionRate = 0;
        QString previousClientRight;
        QString previousRunMode;
    };
    Differences TakeDifferences(const Z_Property& newTree) const;

    std::unique_ptr<Z_Property> m_tree;
    Differences m_differences;
    bool m_gft1208Status = false;
    QStringList m_calibrationTemperatures;
    QStringList m_fastCalibrationTemperatures;
    QStringList m_boardTemperatures;
};

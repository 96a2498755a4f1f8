#pragma once

#include "MVP_TraceDataReply.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class IS_ChannelInfo;
class IS_IdentityBase;
class IS_InstrumentSettingsBase;
class IS_InstrumentStateBase;
class IS_StateMachineBase;
class IS_TrSrcInfo;
class MV_StatusEmitter;

// The base of every instrument the server keeps: it owns its identity,
// settings, state record, channel and trigger-source records and status
// emitter, and points to its active acquisition state machine. The server
// reaches the instrument through these operations; the state machines call
// back for calibration bookkeeping and channel tests; the attributes call
// its session lock and accessors.
//
// Locks: the instrument mutex (Mutex()) serialises configurations, the
// server's attribute writes and reads and calibration bookkeeping and is
// held across long work; a short lock of its own guards what worker
// threads write and the server thread copies (state record, counters, last
// acquisition, recovery information).
class IS_InstrumentBase
{
public:
    // The accessor shape of the attribute objects: (channel or source
    // number, value, text) → status.
    using TraceMetaData = MVP_TraceDataReply::TraceMetaData;
    static constexpr int32_t MaxVRangeSteps = 10000;

    // Throws Z_Exception (0x800A2100) without an identity.
    explicit IS_InstrumentBase(std::unique_ptr<IS_IdentityBase> identity);
    virtual ~IS_InstrumentBase();
    IS_InstrumentBase(const IS_InstrumentBase&) = delete;
    IS_InstrumentBase& operator=(const IS_InstrumentBase&) = delete;

    // Session lock of the attribute accesses (a no-op on the driver
    // library, which locks its instruments itself).
    virtual int32_t LockSession();
    virtual int32_t UnlockSession();
    virtual bool IsRetryStatus(int32_t status);
    // Whether a non-zero status of an attribute write is a warning, with
    // which the write took place: the driver library and the scope drivers
    // mark errors with bit 31, any other non-zero status warns.
    virtual bool IsWarningStatus(int32_t status) const;
    virtual bool IsSlaveModule() const;
    // The modules joined to this one and the identity of slave i (0-based,
    // null outside 0 .. NbrSlaveModules - 1), for the announcement.
    virtual int32_t NbrSlaveModules() const;
    virtual const IS_IdentityBase* SlaveIdentity(int32_t index) const;
    // The identity's keys; the instrument classes add theirs.
    virtual Z_Property& IdentityAsProperty(Z_Property& property) const;
    virtual Z_Property& CalibrationInfoAsProperty(Z_Property& property);
    virtual void ChannelMetadata(TraceMetaData& metadata, int32_t channel) = 0;
    virtual bool IsChannelValid(int32_t channel);
    virtual bool SupportsCalibration() const;
    virtual int32_t CalibrationTime() const;
    virtual QString ActivateStateMachine(int32_t kind) = 0;
    virtual bool IsStateMachineActive(int32_t kind) const;
    virtual QString Run(int32_t mode) = 0;
    virtual QString Unlock() = 0;
    // The plain text "Not supported" (not a reply property): instruments
    // without auto-setup keep it.
    virtual QString AutoSetup(int32_t mode, int32_t channel);
    virtual QString StartCalibration(bool fast);
    virtual QString InstrumentFinder(int32_t value);
    virtual bool HasFrontPanelLock() const;
    virtual int32_t IsFrontPanelLocked(uint8_t& locked);
    virtual int32_t LockFrontPanel(bool lock);
    virtual void SetLEDColor(int32_t colour) = 0;
    virtual int32_t LEDColor() = 0;
    virtual void UpdateState(bool full);
    virtual IS_InstrumentStateBase& CopyState(IS_InstrumentStateBase& target, bool full);
    virtual int32_t OnFullScaleChanged(int32_t channel);
    virtual int32_t OnOffsetChanged(int32_t channel);
    // The external clock frequency, its ratio or the sparsing written.
    virtual int32_t OnExternalClockChanged(int32_t channel);
    // The sampling frequency or the number of samples written.
    virtual int32_t OnSamplingChanged(int32_t channel);
    // The input written, which sets the converters combined per channel.
    virtual int32_t OnInputChanged(int32_t channel);
    // A trigger level written as the driver takes it (percent of the full
    // scale, millivolts for an external input), with the driver's status.
    virtual void OnLevel1Written(int32_t channel, double level, int32_t status);
    virtual void OnLevel2Written(int32_t channel, double level, int32_t status);
    // A full scale or offset written as asked, with the driver's status.
    void OnFullScaleWritten(int32_t channel, double fullScale, int32_t status);
    void OnOffsetWritten(int32_t channel, double offset, int32_t status);
    virtual void CreateSettings();
    virtual std::unique_ptr<IS_InstrumentStateBase> CreateState();
    virtual std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() = 0;
    virtual int32_t GetChannelEnable(int32_t channel, double* value, Z_String* text);
    virtual void RefreshChannels();
    virtual int32_t ReadTemperature();
    virtual int32_t ChannelUseText(int32_t channel, double* value, Z_String* text);
    virtual int32_t ModuleSerialNumber(int32_t number, double* value, Z_String* text);
    virtual int32_t SetStoreFormat(int32_t channel, double* value, Z_String* text);
    virtual int32_t StoreFormat(int32_t channel, double* value, Z_String* text);
    virtual int32_t NbrBufferBlocks(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetNbrBufferBlocks(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetSamplingInterval(int32_t channel, double* value, Z_String* text);
    virtual int32_t SamplingInterval(int32_t channel, double* value, Z_String* text);
    virtual int32_t SamplingIntervalRange(int32_t channel, Z_Property* out);
    virtual int32_t SetExtSamplingRate(int32_t channel, double* value, Z_String* text);
    virtual int32_t ExtSamplingRate(int32_t channel, double* value, Z_String* text);
    virtual int32_t ExtSamplingRateRange(int32_t channel, Z_Property* out);
    virtual int32_t SetTimeWindow(int32_t channel, double* value, Z_String* text);
    virtual int32_t GetTimeWindow(int32_t channel, double* value, Z_String* text);
    virtual int32_t TimeWindowRange(int32_t channel, Z_Property* out);
    virtual int32_t SetThresholdUnit(int32_t channel, double* value, Z_String* text);
    virtual int32_t ThresholdUnit(int32_t channel, double* value, Z_String* text);
    virtual int32_t ThresholdUnitRange(int32_t channel, Z_Property* out);
    virtual int32_t ThresholdRange(int32_t channel, Z_Property* out);
    virtual int32_t SetThreshold1(int32_t channel, double* value, Z_String* text);
    virtual int32_t Threshold1(int32_t channel, double* value, Z_String* text);
    virtual int32_t Threshold1Range(int32_t channel, Z_Property* out);
    virtual int32_t SetThreshold2(int32_t channel, double* value, Z_String* text);
    virtual int32_t Threshold2(int32_t channel, double* value, Z_String* text);
    virtual int32_t Threshold2Range(int32_t channel, Z_Property* out);
    virtual int32_t SetRelThreshold1(int32_t channel, double* value, Z_String* text);
    virtual int32_t RelThreshold1(int32_t channel, double* value, Z_String* text);
    virtual int32_t RelThreshold1Range(int32_t channel, Z_Property* out);
    virtual int32_t SetRelThreshold2(int32_t channel, double* value, Z_String* text);
    virtual int32_t RelThreshold2(int32_t channel, double* value, Z_String* text);
    virtual int32_t RelThreshold2Range(int32_t channel, Z_Property* out);
    virtual int32_t RelThresholdRange(int32_t channel, Z_Property* out);
    virtual int32_t SetChAttenuation(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChAttenuation(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChTimeOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChTimeOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChTime2ndOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChTime2ndOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChTime3rdOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChTime3rdOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChBaseline(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChBaseline(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChHysteresis(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChHysteresis(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChScaleFactor(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChScaleFactor(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChScale2ndFactor(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChScale2ndFactor(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChScaleOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChScaleOffset(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetChUnits(int32_t channel, double* value, Z_String* text);
    virtual int32_t ChUnits(int32_t channel, double* value, Z_String* text);
    virtual int32_t DataFormat(int32_t channel, double* value, Z_String* text);
    virtual int32_t SetDataFormat(int32_t channel, double* value, Z_String* text);

    // Server side.
    int32_t InstrumentId() const { return m_instrumentId; }
    // A client's experiment name as one folder inside a destination: no
    // separators, never "." or "..".
    static QString SafeFolderName(const QString& name);
    void SetInstrumentId(int32_t id) { m_instrumentId = id; }
    uint32_t Handle() const { return m_handle; }
    // The handle is a driver-library instrument's (classes 1, 3 and 4).
    bool UsesDriverLibrary() const;
    IS_IdentityBase& Identity() { return *m_identity; }
    const IS_IdentityBase& Identity() const { return *m_identity; }
    IS_StateMachineBase* ActiveStateMachine() const { return m_stateMachine.load(); }
    IS_InstrumentSettingsBase* Settings() const { return m_settings.get(); }
    MV_StatusEmitter* Emitter() const { return m_emitter.get(); }
    std::mutex& Mutex() { return m_mutex; }

    // Ends the worker of every machine the instrument owns, each once the
    // step under way has ended (a shot being saved is saved first); the
    // machines stay, stopped. Called before the instrument goes, while it is
    // whole: a worker's step calls into the instrument, through it into the
    // other machine, and into the parts a subclass adds, which go before the
    // destructor of the class owning the machines runs. The base owns none.
    virtual void StopMachineThreads();

    // The active machine's answers; without one: an empty reply, an empty
    // name, not busy, not armed, not protected.
    QString Stop();
    virtual QString Continue();
    QString CommandName() const;
    bool IsMachineBusy() const;
    virtual bool IsAcquisitionArmed() const;
    virtual bool IsProtected() const;
    void NotifyAttributeChange();
    QString SetActiveStateMachine(IS_StateMachineBase* machine);
    // A client's switch (ActivateStateMachine) and whether it changed the
    // active machine, judged under the switches' lock: a switch, run or
    // unlock from another thread in between is not taken for this one's.
    QString ActivateStateMachineNoting(int32_t kind, bool& changed);
    bool ConfigurationChanged(int32_t& counter);

    // Calibration bookkeeping and state.
    void SetCalibrationTime(const QDateTime& time, bool fast);
    void SetCalibrationTemperature(int32_t module, int32_t temperature, bool fast);
    void SetCalibrationFailed();
    void SetModuleTemperature(int32_t module, double temperature);
    // The later of the last full and fast calibrations; invalid if none.
    virtual QDateTime StateTime() const;
    // Never-calibrated instruments are not fresh.
    virtual bool IsCalibrationFresh(bool check, bool withTemperature);
    void InvalidateFastCal();
    bool IsChannelUsed(int32_t channel);
    bool ChannelExists(int32_t channel);
    void ReleaseChannelArrays();
    Z_Property& SettingsAsProperty(Z_Property& property);
    virtual QString SettingsText();
    QString StateMachineErrorText() const;
    Z_Property RecoveryInfo() const;
    void SetRecoveryInfo(const Z_Property& info);
    void CountTriggeredAcquisition();
    void CountAcquisition();
    int32_t AcquisitionCount() const;
    QDateTime LastAcquisitionTime() const;
    IS_ChannelInfo* ChannelInfo(int32_t channel) const;
    IS_TrSrcInfo* TrSrcInfo(int32_t number) const;
    int32_t NbrChannelInfos() const { return static_cast<int32_t>(m_channels.size()); }

    // Configuration and attribute access by name.
    QString ConfigureFromText(const QString& text);
    // The same, telling whether writes of this configuration were refused
    // because an acquisition or a generation ran, read with it under the
    // mutex: another thread's configuration may follow at once, and the
    // instrument's last one is then that one.
    QString ConfigureFromText(const QString& text, bool& refusedByARun);
    // The services' Configure: the text form, telling as above.
    virtual QString Configure(const QString& configuration, bool& refusedByARun);
    QString Configure(const QString& configuration);
    QString ConfigureFromProperty(const Z_Property& property);
    // The same for a caller that already holds Mutex(), which is not
    // recursive.
    QString ConfigureFromPropertyLocked(const Z_Property& property);
    // Writes a timebase setup (given in place or by name within whole);
    // the caller holds Mutex(). Gives the number of attributes written.
    int32_t ConfigureTimebase(const Z_Property* block, const Z_Property& whole);
    QString Configure(const Z_Property* property);
    // Whether the last configuration's last walk had writes refused because
    // an acquisition or a generation ran (the driver keeps the acquisition
    // mode while one runs).
    bool ConfigurationRefusedByARun() const { return m_configureRefusedByARun; }
    int32_t SetAttributeFromProperty(const Z_Property* property, const Z_String& prefix);
    virtual int32_t SetAttributeValueText(const QString& name, const QString& value);
    int32_t SetAttributeText(const Z_String& name, double value, const Z_String& text);
    int32_t SetChannelAttribute(int32_t channel, const Z_String& name, double value, const Z_String& text);
    void SetChannelAttributeLong(const Z_String& name, int32_t value, int32_t channel);
    virtual QString AttributeValueText(const QString& name);
    virtual QString SoftwareAttributeValueText(const QString& name);
    QString ChannelAttributeValueText(const Z_String& name, int32_t channel);
    int32_t AttributeLong(const Z_String& name, int32_t channel);
    double AttributeDouble(const Z_String& name, int32_t channel);
    // The same with the read's status; the value is left as it was when the
    // read fails.
    int32_t ReadAttributeDouble(const Z_String& name, int32_t channel, double* value);
    bool AttributeReadable(const Z_String& name, int32_t channel);
    virtual QString AttributeRangeText(const QString& name);
    // The number of names.
    virtual int32_t AttributeNames(QStringList& names);
    double ChannelMinValue(int32_t channel);
    double ChannelMaxValue(int32_t channel);
    void SetUpdatesEnabled(bool enabled);
    bool UpdatesEnabled() const { return m_updatesEnabled != 0; }

    // Accessors of the instrument's own attributes (the number is ignored
    // at instrument level).
    int32_t SetInstrumentName(int32_t number, double* value, Z_String* text);
    int32_t InstrumentName(int32_t number, double* value, Z_String* text);
    int32_t SetInstrumentSetupName(int32_t number, double* value, Z_String* text);
    int32_t InstrumentSetupName(int32_t number, double* value, Z_String* text);
    int32_t SetInstrComment(int32_t number, double* value, Z_String* text);
    int32_t InstrComment(int32_t number, double* value, Z_String* text);
    int32_t SetRunName(int32_t number, double* value, Z_String* text);
    int32_t RunName(int32_t number, double* value, Z_String* text);
    int32_t SetAutoStoreEnable(int32_t number, double* value, Z_String* text);
    int32_t AutoStoreEnable(int32_t number, double* value, Z_String* text);
    int32_t SetDataDirectory(int32_t number, double* value, Z_String* text);
    int32_t DataDirectory(int32_t number, double* value, Z_String* text);
    int32_t SetTimebaseSetupName(int32_t number, double* value, Z_String* text);
    int32_t TimebaseSetupName(int32_t number, double* value, Z_String* text);
    int32_t SetTbComment(int32_t number, double* value, Z_String* text);
    int32_t TbComment(int32_t number, double* value, Z_String* text);
    int32_t SetTriggerSetupName(int32_t number, double* value, Z_String* text);
    int32_t TriggerSetupName(int32_t number, double* value, Z_String* text);
    int32_t SetTrComment(int32_t number, double* value, Z_String* text);
    int32_t TrComment(int32_t number, double* value, Z_String* text);
    int32_t SetChannelName(int32_t number, double* value, Z_String* text);
    int32_t ChannelName(int32_t number, double* value, Z_String* text);
    int32_t SetChannelSetupName(int32_t number, double* value, Z_String* text);
    int32_t ChannelSetupName(int32_t number, double* value, Z_String* text);
    int32_t SetChannelComment(int32_t number, double* value, Z_String* text);
    int32_t ChannelComment(int32_t number, double* value, Z_String* text);
    int32_t SetChannelUse(int32_t number, double* value, Z_String* text);
    int32_t SetTrSrcSetupName(int32_t number, double* value, Z_String* text);
    int32_t TrSrcSetupName(int32_t number, double* value, Z_String* text);
    int32_t SetTrSrcComment(int32_t number, double* value, Z_String* text);
    int32_t TrSrcComment(int32_t number, double* value, Z_String* text);
    int32_t SetVRange(int32_t channel, double* value, Z_String* text);
    void RaiseFullScaleToHold(int32_t channel, double fullScale, double offset);
    int32_t VRange(int32_t channel, double* value, Z_String* text);
    int32_t VRangeRange(int32_t channel, Z_Property* out);

    const Z_String& DataDirectoryPath() const { return m_dataDirectory; }
    const Z_String& RunNameText() const { return m_runName; }
    bool IsAutoStoreEnabled() const { return m_autoStoreEnabled != 0; }
    uint32_t StoreFormatValue() const { return m_storeFormat; }
    int32_t NbrBufferBlocksValue() const { return m_nbrBufferBlocks; }
    bool HasLastCalibrationError() const { return m_lastCalInError != 0; }

    // A setup name as a node name of the settings tree: "[", "]" and "="
    // would forge entries of the tree's text and "." would split the name
    // in look-ups, so they become "_"; surrounding spaces are dropped.
    static Z_String SafeSetupName(const Z_String& name);

protected:
    void SetStateMachine(IS_StateMachineBase* machine) { m_stateMachine = machine; }
    // StopMachineThreads of the classes that own machines: every worker of
    // the list (null entries skipped) ends before the call returns.
    static void StopThreadsOf(std::initializer_list<IS_StateMachineBase*> machines);
    // The lock of the machine switches and runs, for a class that switches
    // its machines itself.
    std::recursive_mutex& MachineMutex() { return m_machineMutex; }
    // The run of the digitizers, time-to-digital converters, scopes and delay
    // generator: modes 1-3 on the live machine, 4-5 on the single-shot one,
    // which receives its run folder (destination and experiment name,
    // created when missing) after the disk reservations were cleared.
    QString RunOnStateMachines(int32_t mode);
    void SetStoreFormatValue(uint32_t format) { m_storeFormat = format; }
    // The buffer-block accessors of the instruments that keep the count
    // (digitizers, scopes): a negative channel refused, "?" while no count
    // is kept; the written value truncated, one beyond 32 bits refused.
    int32_t StoredBufferBlocks(int32_t channel, double* value, Z_String* text) const;
    int32_t StoreBufferBlocks(const double* value);
    void AddChannelInfo(std::unique_ptr<IS_ChannelInfo> info);
    void AddTrSrcInfo(std::unique_ptr<IS_TrSrcInfo> info);
    void ClearRecords();
    // The store format and channel attenuation of the digitizers and the
    // scopes: the format by its client text, the attenuation in dB in the
    // channel record, read back rounded to 6 significant digits.
    int32_t SetStoreFormatShared(Z_String* text);
    int32_t StoreFormatShared(Z_String* text);
    int32_t SetChAttenuationShared(int32_t channel, const double* value);
    int32_t ChAttenuationShared(int32_t channel, double* value, Z_String* text);
    // The state record's front-panel flag, for instruments that lock theirs.
    void SetFrontPanelState(bool locked);
    void ReportError(const QString& text) const;
    void ReportInfo(const QString& text) const;
    static QString Reply(const char* kind, int32_t status, const QString& message);

private:
    // The setups a configuration names by text, each found in one walk of
    // the configuration.
    class SetupLibrary;

    // The lowest and the highest value of the channel's span, scaled.
    std::pair<double, double> ChannelValueEnds(int32_t channel, const IS_ChannelInfo& info);
    int32_t ConfigureChannel(const Z_Property* block, const Z_Property& whole);
    int32_t ConfigureTrigger(const Z_Property* block, const Z_Property& whole);
    // The trigger sources' "trSrcEnabled" items of a trigger setup being
    // applied, with their prefixes: while the driver's updates are suspended
    // they are written after all the sources' other items.
    using SourceEnables = std::vector<std::pair<const Z_Property*, Z_String>>;
    int32_t ConfigureTriggerSource(const Z_Property* block, const Z_Property& whole, SourceEnables& enables);
    // The trigger source a configuration block names (its text and its
    // prefix) is an input of the instrument, and not another input that
    // the server numbers alike.
    bool HasSourceInput(const Z_String& source, const Z_String& prefix) const;
    // The source word names a converter's common or veto input.
    bool IsConverterInput(const Z_String& source) const;
    QString ConfigureSuspended(const Z_Property* property);
    // Ends the driver's suspension of its updates; the status of the update
    // that follows.
    int32_t ResumeDriverUpdates();
    // Writes one configuration item and counts it as failed unless it
    // succeeded, was a driver warning or a write the server's own tree
    // carries that cannot apply.
    void WriteCounted(const Z_Property* property, const Z_String& prefix);
    // The item of a configuration holds the instrument's value.
    bool HoldsItemValue(const Z_Property* property, const Z_String& prefix);
    // Whether a trigger-source item written holds once the whole
    // configuration applies: after the driver's updates resume, its enables;
    // on another instrument, the enable, slope, level and coupling of a
    // source block.
    // Any other item holds here.
    bool HoldsTriggerItem(const Z_Property* property, const Z_String& prefix, bool driverUpdated);
    // One walk of a configuration's items, counting what it writes.
    void WalkConfiguration(const Z_Property* property, int32_t& attributes, int32_t& channels);
    QString ValueText(int32_t status, double value, const Z_String& text, bool notSupportedIsNa) const;
    // The data directory is kept in the file system's encoding.
    void SetDataDirectoryPath(const QString& path);
    QString DataDirectoryText() const;
    template <typename Action> int32_t OnChannel(int32_t number, Action action);
    template <typename Action> int32_t OnSource(int32_t number, Action action);
    template <typename Action> int32_t WriteChannel(int32_t number, Action action);
    template <typename Field> int32_t ReadChannel(int32_t number, Z_String* text, Field field);

    uint32_t m_handle = 0;
    std::unique_ptr<IS_IdentityBase> m_identity;
    std::unique_ptr<IS_InstrumentStateBase> m_state;
    std::unique_ptr<IS_InstrumentSettingsBase> m_settings;
    Z_Property m_recoveryInfo{Z_String("RecoveryInfo")};
    std::map<int32_t, std::unique_ptr<IS_ChannelInfo>> m_channels;
    uint8_t m_hasFreshCalibration = 0;
    // The machine's worker marks a failed calibration while the server's
    // thread prints it in the state record and clears it at the next start.
    std::atomic<uint8_t> m_lastCalInError{0};
    // The server's thread swaps the machines while the auto-store's thread
    // stops the active one at the end of its run.
    std::atomic<IS_StateMachineBase*> m_stateMachine{nullptr};
    // Held by a switch of the active machine and by a run from its
    // activation to the run it gives the machine it activated: requests
    // come from hosts' threads beside the server's, and a switch in between
    // would hand the run to the other machine. Recursive, as the run
    // activates through the class's ActivateStateMachine, which switches.
    std::recursive_mutex m_machineMutex;
    std::mutex m_mutex;
    mutable std::mutex m_stateMutex;
    // Guards the instrument's own texts (run name, destination, setup names
    // and comments); taken last, around a copy.
    mutable std::mutex m_textMutex;
    int32_t m_triggerCount = 0;
    int32_t m_acquisitionCount = 0;
    QDateTime m_lastAcquisition;
    uint8_t m_updatesEnabled = 1;
    Z_String m_instrSetupName = "none";
    Z_String m_tbSetupName = "none";
    Z_String m_trSetupName = "none";
    Z_String m_runName = "Run1";
    // The auto-store's thread switches the auto-store and the buffer blocks
    // of its instruments and reads their store format as its run starts,
    // while a client reads and writes them in the server's thread.
    std::atomic<uint8_t> m_autoStoreEnabled{0};
    Z_String m_dataDirectory;
    std::atomic<uint32_t> m_storeFormat{0};
    std::atomic<int32_t> m_nbrBufferBlocks{3};
    Z_String m_instrComment = "-";
    Z_String m_tbComment = "-";
    Z_String m_trComment = "-";
    std::map<int32_t, std::unique_ptr<IS_TrSrcInfo>> m_triggerSources;
    int32_t m_instrumentId = -1;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
    // Failed writes of the configuration being applied.
    int32_t m_configureFailures = 0;
    // Some of them refused because an acquisition runs.
    bool m_configureRefusedByARun = false;
    // The driver's updates are suspended for the configuration being applied.
    bool m_driverUpdatesSuspended = false;
    // The driver took the suspension (it knows the handle): the update that
    // ends it judges the configuration's writes.
    bool m_driverUpdatesHeld = false;
    // While the driver's updates are suspended: per channel, the full scale
    // and offset in force before the first of its writes, and its full
    // scales, offsets and vertical ranges in the order written. A channel
    // given a range has them written again in that order once the updates
    // resume, each range holding the offset in force at its turn. A full
    // scale or offset that could not be read is not written again.
    enum class VerticalWrite
    {
        FullScale,
        Offset,
        Range
    };
    struct VerticalWrites
    {
        std::optional<double> fullScale;
        std::optional<double> offset;
        bool hasRange = false;
        std::vector<std::pair<VerticalWrite, double>> writes;
    };
    void RecordVerticalWrite(int32_t channel, VerticalWrite kind, double value);
    void WriteVerticalAgain(int32_t channel, const VerticalWrites& record);
    std::map<int32_t, VerticalWrites> m_verticalWrites;
    bool m_writingRange = false;
    // Read-only items of the configuration being applied, with their
    // prefixes, compared after the whole configuration is written.
    std::vector<std::pair<const Z_Property*, Z_String>> m_readOnlyChecks;
    // Items of the configuration being applied that were written, with
    // their prefixes: one that does not hold its value once the whole
    // configuration is written makes it be written once more.
    std::vector<std::pair<const Z_Property*, Z_String>> m_writtenItems;
    // The named setups of the configuration being applied.
    SetupLibrary* m_setups = nullptr;
};

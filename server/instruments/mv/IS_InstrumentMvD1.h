#pragma once

#include "IS_InstrumentMvBase.h"

#include <functional>
#include <optional>
#include <set>
#include <utility>

class IS_AutoSetupMvD1;
class IS_StateMachineMvD1Live;
class IS_StateMachineMvD1SingleShot;

// A digitizer or averager of the driver library: a live and a single-shot
// state machine, one of them active (the live one after construction), and
// the digitizers' software attributes: run storage, buffer blocks, the
// sampling interval, external sampling rate and time window, trigger
// thresholds in volts and in percent of full scale (thresholds in volts
// follow changes of full scale and offset), and the channel scaling values.
class IS_InstrumentMvD1 : public IS_InstrumentMvBase
{
public:
    explicit IS_InstrumentMvD1(std::unique_ptr<IS_IdentityBase> identity);
    ~IS_InstrumentMvD1() override;

    void StopMachineThreads() override;
    // 0 the live machine, 1 the single-shot machine; any other kind, and the
    // active one, need no change.
    QString ActivateStateMachine(int32_t kind) override;
    bool IsStateMachineActive(int32_t kind) const override;
    QString Run(int32_t mode) override;
    // Leaves the live machine (unless it calibrates) for the single-shot
    // machine and gives that machine's unlock reply.
    QString Unlock() override;
    QString AutoSetup(int32_t mode, int32_t channel) override;
    int32_t OnFullScaleChanged(int32_t channel) override;
    int32_t OnExternalClockChanged(int32_t channel) override;
    int32_t OnSamplingChanged(int32_t channel) override;
    int32_t OnInputChanged(int32_t channel) override;
    int32_t OnOffsetChanged(int32_t channel) override;
    void OnLevel1Written(int32_t channel, double level, int32_t status) override;
    void OnLevel2Written(int32_t channel, double level, int32_t status) override;
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;
    // "enabled" when the "input" text is "all" or names the channel's
    // number within its module ("ch1" not followed by a digit).
    int32_t GetChannelEnable(int32_t channel, double* value, Z_String* text) override;
    void RefreshChannels() override;
    // The temperature of each module; -999 for a module whose query fails.
    int32_t ReadTemperature() override;

    int32_t NbrBufferBlocks(int32_t channel, double* value, Z_String* text) override;
    int32_t SetStoreFormat(int32_t channel, double* value, Z_String* text) override;
    int32_t StoreFormat(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChAttenuation(int32_t channel, double* value, Z_String* text) override;
    int32_t ChAttenuation(int32_t channel, double* value, Z_String* text) override;
    int32_t SetNbrBufferBlocks(int32_t channel, double* value, Z_String* text) override;
    int32_t SetSamplingInterval(int32_t channel, double* value, Z_String* text) override;
    int32_t SamplingInterval(int32_t channel, double* value, Z_String* text) override;
    int32_t SamplingIntervalRange(int32_t channel, Z_Property* out) override;
    int32_t SetExtSamplingRate(int32_t channel, double* value, Z_String* text) override;
    int32_t ExtSamplingRate(int32_t channel, double* value, Z_String* text) override;
    int32_t ExtSamplingRateRange(int32_t channel, Z_Property* out) override;
    // Gives the status of the driver's choice of interval and samples.
    int32_t SetTimeWindow(int32_t channel, double* value, Z_String* text) override;
    int32_t GetTimeWindow(int32_t channel, double* value, Z_String* text) override;
    int32_t TimeWindowRange(int32_t channel, Z_Property* out) override;
    int32_t SetThresholdUnit(int32_t channel, double* value, Z_String* text) override;
    int32_t ThresholdUnit(int32_t channel, double* value, Z_String* text) override;
    int32_t ThresholdUnitRange(int32_t channel, Z_Property* out) override;
    int32_t ThresholdRange(int32_t channel, Z_Property* out) override;
    int32_t SetThreshold1(int32_t channel, double* value, Z_String* text) override;
    int32_t Threshold1(int32_t channel, double* value, Z_String* text) override;
    int32_t Threshold1Range(int32_t channel, Z_Property* out) override;
    int32_t SetThreshold2(int32_t channel, double* value, Z_String* text) override;
    int32_t Threshold2(int32_t channel, double* value, Z_String* text) override;
    int32_t Threshold2Range(int32_t channel, Z_Property* out) override;
    int32_t SetRelThreshold1(int32_t channel, double* value, Z_String* text) override;
    int32_t RelThreshold1(int32_t channel, double* value, Z_String* text) override;
    int32_t RelThreshold1Range(int32_t channel, Z_Property* out) override;
    int32_t SetRelThreshold2(int32_t channel, double* value, Z_String* text) override;
    int32_t RelThreshold2(int32_t channel, double* value, Z_String* text) override;
    int32_t RelThreshold2Range(int32_t channel, Z_Property* out) override;
    int32_t RelThresholdRange(int32_t channel, Z_Property* out) override;
    int32_t SetChBaseline(int32_t channel, double* value, Z_String* text) override;
    int32_t ChBaseline(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChHysteresis(int32_t channel, double* value, Z_String* text) override;
    int32_t ChHysteresis(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChScaleFactor(int32_t channel, double* value, Z_String* text) override;
    int32_t ChScaleFactor(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChScale2ndFactor(int32_t channel, double* value, Z_String* text) override;
    int32_t ChScale2ndFactor(int32_t channel, double* value, Z_String* text) override;
    int32_t SetChScaleOffset(int32_t channel, double* value, Z_String* text) override;
    int32_t ChScaleOffset(int32_t channel, double* value, Z_String* text) override;
    int32_t DataFormat(int32_t channel, double* value, Z_String* text) override;

    // The auto-setup the live machine runs; null while the constructor has
    // not made it yet.
    IS_AutoSetupMvD1* AutoSetupObject() const { return m_autoSetup.get(); }

    // Whether the "input" text names the channel of a module: "ch" and its
    // number, not followed by a digit (any letter case).
    static bool InputNamesChannel(const QString& input, int32_t channelInModule);
    // Re-derives the percent levels of a channel from its thresholds in
    // volts while its unit is "V".
    int32_t RefreshChannel(int32_t channel);

private:
    // The thresholds of level 1 or 2 ("trLevel1", "trLevel2"), asked for by
    // a client or written again from the record.
    int32_t SetThreshold(int32_t level, int32_t channel, double value, bool asked);
    int32_t Threshold(int32_t level, int32_t channel, double* value);
    // Keeps the threshold in volts in the source's record after its level was
    // written with the status written (0 keeps the volts given).
    void StoreThreshold(int32_t level, int32_t channel, int32_t written, double volts);
    // Keeps the source's record in volts in step with a level written as
    // the driver takes it.
    void KeepLevel(int32_t level, int32_t channel, double driverLevel, int32_t status);
    // While a configuration holds the updates back: the level was given last
    // in percent (its volts read once the updates resume) or in volts.
    void MarkLevelGiven(int32_t levelNumber, int32_t channel, bool inPercent);
    int32_t KeepVoltsOfLevelsInPercent(int32_t channel);
    int32_t SetRelThreshold(int32_t level, int32_t channel, double value);
    int32_t RelThreshold(int32_t level, int32_t channel, double* value);
    // The range of a driver attribute appended to out, its discrete entries
    // converted.
    int32_t ConvertedRange(const char* attribute, Z_Property* out,
                           const std::function<double(double)>& convert);
    // A value read through the settings, and a channel's full scale and
    // offset; a failed read gives its status.
    int32_t ReadScale(int32_t channel, double* fullScale, double* offset);
    // The external clock's frequency times its ratio and the converters per
    // channel; a failed read gives its status.
    int32_t ExternalClockProduct(double* product);

    std::unique_ptr<IS_StateMachineMvD1Live> m_liveMachine;
    std::unique_ptr<IS_StateMachineMvD1SingleShot> m_singleShotMachine;
    std::unique_ptr<IS_AutoSetupMvD1> m_autoSetup;
    // While a configuration holds the updates back: the sources whose unit
    // it turned to volts, the levels (source, level) it gave volts, and the
    // levels of channels it gave in percent last.
    std::set<int32_t> m_unitsTurnedToVolts;
    std::set<std::pair<int32_t, int32_t>> m_levelsGivenVolts;
    std::set<std::pair<int32_t, int32_t>> m_levelsGivenPercent;
    // While a configuration holds the updates back: the channels whose full
    // scale or offset it wrote while their unit was volts, and those of them
    // whose unit it then turned to percent, which keep the volts of before.
    std::set<int32_t> m_scalesWrittenInVolts;
    std::set<int32_t> m_voltsKeptInPercent;
    // The external sampling rate it gave, asked again on the clock in force
    // once the updates resume.
    std::optional<double> m_extRateGiven;
    // The time window it gave, asked again on the input in force once the
    // updates resume.
    std::optional<double> m_timeWindowGiven;
};

#include "IS_InstrumentMvD1.h"

#include "IS_AutoSetupMvD1.h"
#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentSettingsMvD1.h"
#include "IS_RoundToDigits.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_StateMachineMvD1SingleShot.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "MvDrvD1Config.h"
#include "Z_Property.h"

#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr int32_t ThresholdDigits = 8;
constexpr int32_t VoltDecimals = 6;
constexpr int32_t PercentDecimals = 4;
constexpr ViInt32 MostSamples = 1000000000;
constexpr int32_t ConvertedDigits = 15;

// The driver setting a value inverse to it asks for: the sampling
// frequency 1 / interval, the sparsing product / external rate. A value of
// no size or below (negative, a negative zero) lies below every one the
// digitizer has and asks for the largest setting, whose inverse is the
// smallest value; its quotient, negative, would ask for the smallest
// setting and set the largest value.
double InverseSetting(double numerator, double value)
{
    return value > 0.0 ? numerator / value : std::numeric_limits<double>::infinity();
}

double Volts(double value)
{
    return IS_RoundToDigits(value, ThresholdDigits, VoltDecimals);
}

bool HasContent(const Z_Property* property)
{
    return property != nullptr && property->Type() == Z_Property::Z_PropertyType::Meta &&
           property->Children() != nullptr;
}

// A direct child of a meta property.
Z_Property* ChildOf(Z_Property& meta, const Z_String& name)
{
    Z_Property* first = meta.Children();
    return first != nullptr ? first->Property(name, 0) : nullptr;
}

// The "name" of a range answer becomes that of the asking attribute.
void RenameRange(Z_Property& range, Z_Property& asking)
{
    const Z_Property* name = ChildOf(asking, Z_String("name"));
    range.ReplaceValue(Z_String("name"), name != nullptr ? name->ValueAsString() : Z_String("not found"));
}

// Range entries come as numbers or as number texts ("5.0e-02").
double NumberOf(const Z_Property* node)
{
    if (node == nullptr) {
        return 0.0;
    }
    switch (node->Type()) {
    case Z_Property::Z_PropertyType::Integer:
    case Z_Property::Z_PropertyType::Real:
        return node->ValueAsReal();
    case Z_Property::Z_PropertyType::String:
        return node->ValueAsString().AsDouble();
    default:
        return 0.0;
    }
}

double NumberAt(const Z_Property& range, const char* path)
{
    return NumberOf(range.Property(Z_String(path), -1));
}

} // namespace

namespace {

// Per threshold level: the driver attribute, the record's value in volts
// and its readable flag.
struct Level
{
    const char* attribute;
    void (IS_TrSrcInfo::*store)(double);
    double (IS_TrSrcInfo::*stored)() const;
    bool (IS_TrSrcInfo::*readable)() const;
};

const Level& LevelOf(int32_t level)
{
    static const std::array<Level, 2> levels = {{
        {"trLevel1", &IS_TrSrcInfo::SetThreshold1, &IS_TrSrcInfo::Threshold1,
         &IS_TrSrcInfo::IsLevel1Readable},
        {"trLevel2", &IS_TrSrcInfo::SetThreshold2, &IS_TrSrcInfo::Threshold2,
         &IS_TrSrcInfo::IsLevel2Readable},
    }};
    return levels[level == 1 ? 1 : 0];
}

} // namespace

IS_InstrumentMvD1::IS_InstrumentMvD1(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentMvBase(std::move(identity))
{
    IS_InstrumentMvBase::CreateSettings();
    ReadTemperature();
    m_liveMachine = std::make_unique<IS_StateMachineMvD1Live>(*this);
    WaitForWorker(*m_liveMachine);
    ActivateStateMachine(IS_Definitions::LiveStateMachine);
    m_singleShotMachine = std::make_unique<IS_StateMachineMvD1SingleShot>(*this);
    WaitForWorker(*m_singleShotMachine);
    m_autoSetup = std::make_unique<IS_AutoSetupMvD1>(*this);
}

IS_InstrumentMvD1::~IS_InstrumentMvD1()
{
    m_liveMachine.reset();
    m_singleShotMachine.reset();
    m_autoSetup.reset();
    SetStateMachine(nullptr);
}

void IS_InstrumentMvD1::StopMachineThreads()
{
    StopThreadsOf({m_liveMachine.get(), m_singleShotMachine.get()});
}

QString IS_InstrumentMvD1::ActivateStateMachine(int32_t kind)
{
    // The test of the machine active belongs to the switch: a run from
    // another thread that activated the machine meanwhile would otherwise
    // have it switched to again, and its run stopped.
    const std::lock_guard lock(MachineMutex());
    if ((kind != IS_Definitions::LiveStateMachine && kind != IS_Definitions::SingleShotStateMachine) ||
        IsStateMachineActive(kind)) {
        return NoChangeReply();
    }
    if (kind == IS_Definitions::LiveStateMachine) {
        return SetActiveStateMachine(m_liveMachine.get());
    }
    return SetActiveStateMachine(m_singleShotMachine.get());
}

bool IS_InstrumentMvD1::IsStateMachineActive(int32_t kind) const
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

QString IS_InstrumentMvD1::Run(int32_t mode)
{
    return RunOnStateMachines(mode);
}

QString IS_InstrumentMvD1::Unlock()
{
    return UnlockOnto(*m_singleShotMachine);
}

QString IS_InstrumentMvD1::AutoSetup(int32_t mode, int32_t channel)
{
    // As a switch's test: a switch from another thread between the test
    // and the auto-setup would leave the auto-setup, and the auto mode it
    // goes on in, to a live machine no longer active.
    const std::lock_guard lock(MachineMutex());
    if (!IsStateMachineActive(IS_Definitions::LiveStateMachine)) {
        return Reply("warning", IS_Status::AutoSetupOnlyLive,
                     QObject::tr("Auto Setup supported only in Live mode"));
    }
    if (channel == 0 || (ChannelExists(channel) && IsChannelUsed(channel))) {
        return m_liveMachine->AutoSetup(mode, channel);
    }
    return Reply("warning", IS_Status::ChannelNotActive, QStringLiteral("Channel is not active"));
}

int32_t IS_InstrumentMvD1::OnFullScaleChanged(int32_t channel)
{
    return UpdatesEnabled() ? RefreshChannel(channel) : KeepVoltsOfLevelsInPercent(channel);
}

int32_t IS_InstrumentMvD1::OnOffsetChanged(int32_t channel)
{
    return UpdatesEnabled() ? RefreshChannel(channel) : KeepVoltsOfLevelsInPercent(channel);
}

int32_t IS_InstrumentMvD1::OnExternalClockChanged(int32_t)
{
    // A sparsing written after the rate is the one kept, and a clock
    // frequency or ratio written after it keeps the sparsing the rate asked
    // for, as written alone after the rate: the rate is not asked again.
    if (!UpdatesEnabled()) {
        m_extRateGiven.reset();
    }
    return 0;
}

int32_t IS_InstrumentMvD1::OnSamplingChanged(int32_t)
{
    // A sampling frequency or number of samples written after the time
    // window is the one kept, as written alone after the window: the
    // window is not asked again.
    if (!UpdatesEnabled()) {
        m_timeWindowGiven.reset();
    }
    return 0;
}

int32_t IS_InstrumentMvD1::OnInputChanged(int32_t channel)
{
    // The converters an input combines count in the external sampling rate
    // as in the time window: an input written after either leaves the
    // sparsing, frequency and samples they asked for, as written alone
    // after them.
    if (!UpdatesEnabled()) {
        m_extRateGiven.reset();
    }
    return OnSamplingChanged(channel);
}

void IS_InstrumentMvD1::MarkLevelGiven(int32_t levelNumber, int32_t channel, bool inPercent)
{
    const std::pair<int32_t, int32_t> key{channel, levelNumber == 1 ? 1 : 0};
    (inPercent ? m_levelsGivenPercent : m_levelsGivenVolts).insert(key);
    (inPercent ? m_levelsGivenVolts : m_levelsGivenPercent).erase(key);
}

int32_t IS_InstrumentMvD1::KeepVoltsOfLevelsInPercent(int32_t channel)
{
    // A level in percent given before a full scale or offset stands for the
    // volts it had then, as written alone before the change while the unit
    // is volts: the record keeps those volts rather than the threshold in
    // force at the resumption.
    const IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return 0;
    }
    if (source->ThresholdUnit() != Z_String("V")) {
        // While the unit is percent a full scale or offset leaves the level
        // in percent, as written alone: a threshold given in volts before
        // the change no longer stands for its volts.
        for (int32_t level = 0; level < 2; ++level) {
            m_levelsGivenVolts.erase({channel, level});
        }
        return 0;
    }
    m_scalesWrittenInVolts.insert(channel);
    for (int32_t level = 0; level < 2; ++level) {
        if (m_levelsGivenPercent.erase({channel, level}) != 0) {
            m_levelsGivenVolts.insert({channel, level});
        }
    }
    return 0;
}

void IS_InstrumentMvD1::OnLevel1Written(int32_t channel, double level, int32_t status)
{
    KeepLevel(0, channel, level, status);
}

void IS_InstrumentMvD1::OnLevel2Written(int32_t channel, double level, int32_t status)
{
    KeepLevel(1, channel, level, status);
}

void IS_InstrumentMvD1::KeepLevel(int32_t levelNumber, int32_t channel, double driverLevel, int32_t status)
{
    // A level written directly (a client, a configuration, which gives the
    // external inputs their levels this way) is the threshold in force: a
    // record left with the volts of before would move the threshold there
    // at the next full scale or offset. The thresholds in volts write their
    // levels through here too and then keep their own volts.
    IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return;
    }
    if (!UpdatesEnabled()) {
        // The full scale and offset read here are the ones in force, not the
        // ones the configuration may have written before the level: the
        // level in percent is what holds, its volts are read once the
        // updates resume.
        MarkLevelGiven(levelNumber, channel, channel > 0);
    }
    double volts = 0.0;
    if (status > 0 && UpdatesEnabled() && Threshold(levelNumber, channel, &volts) == 0) {
        // The driver adapted the level: the one read back is in force.
    } else if (channel <= 0) {
        volts = Volts(driverLevel / 1000.0);
    } else {
        // A full scale or offset that cannot be read gives the level no
        // volts: the preset of the failed read would leave the record a
        // threshold the next full scale writes at the edge of the range.
        double fullScale = 0.0;
        double offset = 0.0;
        if (ReadScale(channel, &fullScale, &offset) < 0) {
            return;
        }
        volts = Volts(driverLevel / 100.0 * fullScale + offset);
    }
    (source->*LevelOf(levelNumber).store)(volts);
}

std::unique_ptr<IS_InstrumentSettingsBase> IS_InstrumentMvD1::NewClassSettings()
{
    return std::make_unique<IS_InstrumentSettingsMvD1>(Handle());
}

int32_t IS_InstrumentMvD1::GetChannelEnable(int32_t channel, double*, Z_String* text)
{
    if (channel < 1) {
        *text = "n/a";
        return 0;
    }
    const QString input = AttributeValueText(QStringLiteral("input"));
    if (input == QLatin1String("all")) {
        *text = "enabled";
        return 0;
    }
    const int32_t perModule = Identity().NbrChannels() / std::max(1, Identity().NbrModules());
    const int32_t inModule = perModule > 0 ? (channel - 1) % perModule + 1 : channel;
    *text = InputNamesChannel(input, inModule) ? "enabled" : "disabled";
    return 0;
}

bool IS_InstrumentMvD1::InputNamesChannel(const QString& input, int32_t channelInModule)
{
    const QRegularExpression pattern(QStringLiteral("(ch%1\\D|ch%1\\b)").arg(channelInModule),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(input).hasMatch();
}

void IS_InstrumentMvD1::RefreshChannels()
{
    if (!UpdatesEnabled()) {
        return;
    }
    // A configuration that turned a unit to volts without giving a level
    // its volts left the record with the volts of before, while the level
    // in percent stayed in force: it is the threshold kept, as after a
    // client's switch.
    for (const int32_t channel : m_unitsTurnedToVolts) {
        IS_TrSrcInfo* source = TrSrcInfo(channel);
        if (source == nullptr || source->ThresholdUnit() != Z_String("V")) {
            continue;
        }
        for (int32_t level = 0; level < 2; ++level) {
            double inForce = 0.0;
            if (m_levelsGivenVolts.count({channel, level}) == 0 && Threshold(level, channel, &inForce) == 0) {
                (source->*LevelOf(level).store)(inForce);
            }
        }
    }
    // A full scale or offset written while the unit was volts, before the
    // unit turned to percent, kept the thresholds' volts: the levels not
    // given afterwards take them on the full scale and offset in force.
    for (const int32_t channel : m_voltsKeptInPercent) {
        if (const IS_TrSrcInfo* source = TrSrcInfo(channel);
            source != nullptr && source->ThresholdUnit() != Z_String("V")) {
            for (int32_t level = 0; level < 2; ++level) {
                if (m_levelsGivenVolts.count({channel, level}) == 0 &&
                    m_levelsGivenPercent.count({channel, level}) == 0) {
                    SetThreshold(level, channel, (source->*LevelOf(level).stored)(), false);
                }
            }
        }
    }
    m_scalesWrittenInVolts.clear();
    m_voltsKeptInPercent.clear();
    // A threshold in volts given while the unit is percent became its level
    // at the full scale and offset in force, not at the ones the
    // configuration gave before it: it is written again on them, as the
    // thresholds in volts are below.
    for (const auto& [channel, level] : m_levelsGivenVolts) {
        if (const IS_TrSrcInfo* source = TrSrcInfo(channel);
            channel > 0 && source != nullptr && source->ThresholdUnit() != Z_String("V")) {
            SetThreshold(level, channel, (source->*LevelOf(level).stored)(), false);
        }
    }
    for (const auto& [channel, level] : m_levelsGivenPercent) {
        double inForce = 0.0;
        if (IS_TrSrcInfo* source = TrSrcInfo(channel);
            source != nullptr && Threshold(level, channel, &inForce) == 0) {
            (source->*LevelOf(level).store)(inForce);
        }
    }
    m_unitsTurnedToVolts.clear();
    m_levelsGivenVolts.clear();
    m_levelsGivenPercent.clear();
    if (m_extRateGiven) {
        double rate = *m_extRateGiven;
        m_extRateGiven.reset();
        Z_String none;
        SetExtSamplingRate(0, &rate, &none);
    }
    if (m_timeWindowGiven) {
        double window = *m_timeWindowGiven;
        m_timeWindowGiven.reset();
        Z_String none;
        SetTimeWindow(0, &window, &none);
    }
    for (int32_t channel = 1; channel <= Identity().NbrChannels(); ++channel) {
        RefreshChannel(channel);
    }
}

int32_t IS_InstrumentMvD1::RefreshChannel(int32_t channel)
{
    const IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return IS_Status::NoRecord;
    }
    if (source->ThresholdUnit() == Z_String("V")) {
        for (int32_t level = 0; level < 2; ++level) {
            SetThreshold(level, channel, (source->*LevelOf(level).stored)(), false);
        }
    }
    return 0;
}

int32_t IS_InstrumentMvD1::ReadTemperature()
{
    constexpr int32_t NoTemperature = -999;
    if (NbrSlaveModules() == 0) {
        return ReadModuleTemperature("Temperature", 0, NoTemperature);
    }
    // Every module is read; the first failure is the chain's answer, and a
    // warning gives way to a later module's error: a temperature asked for
    // must not read as done when a module could not answer.
    int32_t status = 0;
    for (int32_t module = 0; module < Identity().NbrModules(); ++module) {
        const std::string item = "Temperature " + std::to_string(module);
        status = IS_Status::Kept(status, ReadModuleTemperature(item.c_str(), module, NoTemperature));
    }
    return status;
}

int32_t IS_InstrumentMvD1::NbrBufferBlocks(int32_t channel, double* value, Z_String* text)
{
    return StoredBufferBlocks(channel, value, text);
}

int32_t IS_InstrumentMvD1::SetNbrBufferBlocks(int32_t, double* value, Z_String*)
{
    return StoreBufferBlocks(value);
}

int32_t IS_InstrumentMvD1::SetSamplingInterval(int32_t, double* value, Z_String*)
{
    // A warning (a frequency adapted) is a write that went through; a
    // refused write is the setting's failure, not a success.
    const int32_t status = SetAttributeText("samplingFreq", InverseSetting(1.0, *value), Z_String());
    return status < 0 ? status : 0;
}

int32_t IS_InstrumentMvD1::SamplingInterval(int32_t channel, double* value, Z_String* text)
{
    if (channel < 0) {
        return IS_Status::NegativeChannel;
    }
    const double frequency = AttributeDouble("samplingFreq", 0);
    if (frequency > 0.0) {
        *value = 1.0 / frequency;
    } else {
        *text = "?";
    }
    return 0;
}

int32_t IS_InstrumentMvD1::SamplingIntervalRange(int32_t, Z_Property* out)
{
    return ConvertedRange("samplingFreq", out, [](double frequency) { return 1.0 / frequency; });
}

int32_t IS_InstrumentMvD1::ReadScale(int32_t channel, double* fullScale, double* offset)
{
    const int32_t status = ReadAttributeDouble("chFullScale", channel, fullScale);
    return status < 0 ? status : ReadAttributeDouble("chOffset", channel, offset);
}

int32_t IS_InstrumentMvD1::ExternalClockProduct(double* product)
{
    *product = 1.0;
    for (const char* name : {"extInputFreq", "extCkRatio", "convertersPerChan"}) {
        double value = 0.0;
        if (const int32_t status = ReadAttributeDouble(name, 0, &value); status < 0) {
            return status;
        }
        *product *= value;
    }
    return 0;
}

int32_t IS_InstrumentMvD1::SetExtSamplingRate(int32_t, double* value, Z_String*)
{
    // A clock that cannot be read gives no sparsing: the preset of the
    // failed read, far below zero, would ask for the smallest one and set
    // the highest rate.
    double product = 0.0;
    if (const int32_t read = ExternalClockProduct(&product); read < 0) {
        return read;
    }
    const int32_t status = SetAttributeText("extSparsing", InverseSetting(product, *value), Z_String());
    // The clock frequency and the converters read here are the ones in
    // force, not the ones a configuration may have written before the rate:
    // the rate is asked again on them once the updates resume.
    if (!UpdatesEnabled() && status >= 0) {
        m_extRateGiven = *value;
    }
    return status < 0 ? status : 0;
}

int32_t IS_InstrumentMvD1::ExtSamplingRate(int32_t channel, double* value, Z_String*)
{
    if (channel < 0) {
        return IS_Status::NegativeChannel;
    }
    *value = AttributeDouble("extSamplingFreq", 0);
    return 0;
}

int32_t IS_InstrumentMvD1::ExtSamplingRateRange(int32_t, Z_Property* out)
{
    double product = 0.0;
    if (const int32_t read = ExternalClockProduct(&product); read < 0) {
        return read;
    }
    return ConvertedRange("extSparsing", out, [product](double sparsing) { return product / sparsing; });
}

int32_t IS_InstrumentMvD1::SetTimeWindow(int32_t, double* value, Z_String*)
{
    ViReal64 interval = 0.0;
    ViInt32 samples = 0;
    const ViStatus status = MorvnD1_bestSampInterval(Handle(), MostSamples, *value, &interval, &samples);
    if (status < 0 || interval <= 0.0) {
        return status;
    }
    // The two writes are one setting: a window answered as refused leaves
    // the sampling and the samples as they were. A refused frequency writes
    // no samples; refused samples (or samples whose write ran out of memory)
    // put the frequency in force back, unless the updates wait, where that
    // frequency may not be the one a configuration wrote before the window.
    const double former = AttributeDouble("samplingFreq", 0);
    const int32_t frequency = SetAttributeText("samplingFreq", 1.0 / interval, Z_String());
    if (frequency < 0) {
        return frequency;
    }
    const auto putFrequencyBack = [this, former] {
        if (UpdatesEnabled()) {
            SetAttributeText("samplingFreq", former, Z_String());
        }
    };
    int32_t count = 0;
    try {
        count = SetAttributeText("samples", samples, Z_String());
    } catch (...) {
        putFrequencyBack();
        throw;
    }
    if (count < 0) {
        putFrequencyBack();
        return count;
    }
    // The memory the best interval fits comes from the input in force, not
    // from the one a configuration may have written before the window: the
    // window is asked again on it once the updates resume.
    if (!UpdatesEnabled()) {
        m_timeWindowGiven = *value;
    }
    return status;
}

int32_t IS_InstrumentMvD1::GetTimeWindow(int32_t channel, double* value, Z_String* text)
{
    if (channel < 0) {
        return IS_Status::NegativeChannel;
    }
    const double frequency = AttributeDouble("samplingFreq", 0);
    const int32_t samples = AttributeLong("samples", 0);
    if (frequency > 0.0 && samples > 0) {
        *value = samples / frequency;
    } else {
        *text = "?";
    }
    return 0;
}

int32_t IS_InstrumentMvD1::TimeWindowRange(int32_t, Z_Property* out)
{
    if (!HasContent(out)) {
        return IS_Status::NoRange;
    }
    const double interval = AttributeDouble("samplingIntv", 0);
    const int32_t samples = AttributeLong("samples", 0);
    out->ReplaceValue(Z_String("min"), interval);
    out->ReplaceValue(Z_String("max"), samples * interval * 10.0);
    out->ReplaceValue(Z_String("step"), interval);
    return 0;
}

int32_t IS_InstrumentMvD1::SetThresholdUnit(int32_t channel, double*, Z_String* text)
{
    IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return IS_Status::NoRecord;
    }
    const bool toVolts = source->ThresholdUnit() != Z_String("V") && *text == Z_String("V");
    const bool fromVolts = source->ThresholdUnit() == Z_String("V") && *text != Z_String("V");
    source->SetThresholdUnit(*text);
    // A full scale or offset written before while the unit was volts kept
    // the thresholds' volts, as written alone: the levels that hold them
    // are found once the updates resume.
    if (fromVolts && !UpdatesEnabled() && m_scalesWrittenInVolts.count(channel) != 0) {
        m_voltsKeptInPercent.insert(channel);
    } else if (toVolts) {
        m_voltsKeptInPercent.erase(channel);
    }
    // While the unit was not volts the levels in percent were in force and
    // the record's volts went stale (a level written directly, a full scale
    // changed meanwhile): the thresholds read back now are the ones a later
    // full scale or offset must keep. A configuration holds the driver's
    // updates back, so the levels are not in force yet: the levels it gives
    // no volts take theirs once the updates resume.
    if (toVolts && !UpdatesEnabled()) {
        m_unitsTurnedToVolts.insert(channel);
    } else if (toVolts) {
        for (int32_t level = 0; level < 2; ++level) {
            double inForce = 0.0;
            if (Threshold(level, channel, &inForce) == 0) {
                (source->*LevelOf(level).store)(inForce);
            }
        }
    }
    return 0;
}

int32_t IS_InstrumentMvD1::ThresholdUnit(int32_t channel, double*, Z_String* text)
{
    const IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return IS_Status::NoRecord;
    }
    bool number = false;
    ChannelAttributeValueText("trLevel1", channel).toDouble(&number);
    if (!number) {
        *text = "n/a";
        return IS_Status::NegativeChannel;
    }
    *text = source->ThresholdUnit();
    return 0;
}

int32_t IS_InstrumentMvD1::ThresholdUnitRange(int32_t channel, Z_Property* out)
{
    if (!HasContent(out)) {
        return IS_Status::NoRange;
    }
    out->ReplaceValue(Z_String("count"), channel < 1 ? 1 : 2);
    return 0;
}

int32_t IS_InstrumentMvD1::ThresholdRange(int32_t channel, Z_Property* out)
{
    if (TrSrcInfo(channel) == nullptr) {
        return IS_Status::NoRecord;
    }
    Z_Property range(Z_String("attrRange"));
    if (Settings()->GetRange(this, Handle(), channel, "trLevel1", &range) != 0 || !HasContent(&range)) {
        return IS_Status::NoRange;
    }
    RenameRange(range, *out);
    double minimum = NumberAt(range, "min");
    double maximum = NumberAt(range, "max");
    double step = NumberAt(range, "step");
    if (channel <= 0) {
        minimum /= 1000.0;
        maximum /= 1000.0;
        step /= 1000.0;
    } else {
        double fullScale = 0.0;
        double offset = 0.0;
        if (const int32_t read = ReadScale(channel, &fullScale, &offset); read < 0) {
            return read;
        }
        minimum = minimum / 100.0 * fullScale + offset;
        maximum = offset + fullScale * maximum / 100.0;
        step = fullScale * step / 100.0;
    }
    range.ReplaceValue(Z_String("min"), Volts(minimum));
    range.ReplaceValue(Z_String("max"), Volts(maximum));
    range.ReplaceValue(Z_String("step"), Volts(step));
    out->AddProperty(range);
    return 0;
}

int32_t IS_InstrumentMvD1::SetThreshold(int32_t levelNumber, int32_t channel, double value, bool asked)
{
    const Level& level = LevelOf(levelNumber);
    IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return IS_Status::NoRecord;
    }
    const double volts = Volts(value);
    double driverLevel = 0.0;
    if (channel <= 0) {
        driverLevel = volts * 1000.0;
    } else {
        // A full scale or offset that cannot be read gives no level: the
        // preset of the failed read would write the edge of the range, or 0.
        double fullScale = 0.0;
        double offset = 0.0;
        if (const int32_t read = ReadScale(channel, &fullScale, &offset); read < 0) {
            return read;
        }
        driverLevel = fullScale > 0.0 ? (volts - offset) * 100.0 / fullScale : 0.0;
        driverLevel = IS_RoundToDigits(driverLevel, ThresholdDigits);
    }
    // A refused level is the setting's failure, and the record keeps the
    // former threshold: a later full-scale change writes the level again
    // from it. A warning is a level that went through.
    const int32_t status = SetChannelAttribute(channel, level.attribute, driverLevel, Z_String());
    if (status < 0) {
        return status;
    }
    StoreThreshold(levelNumber, channel, asked ? status : 0, volts);
    return 0;
}

void IS_InstrumentMvD1::StoreThreshold(int32_t levelNumber, int32_t channel, int32_t written, double volts)
{
    // A level the driver adapted to a threshold asked for (the edge of its
    // range) is the threshold in force: the record keeps that one, or a later
    // full scale or offset would write the one asked for again and move the
    // threshold to a value never read back. A threshold written again from
    // the record after a new full scale stays as it was, so that the next
    // full scale can give it back.
    double applied = volts;
    if (written > 0 && Threshold(levelNumber, channel, &applied) != 0) {
        applied = volts;
    }
    if (!UpdatesEnabled()) {
        MarkLevelGiven(levelNumber, channel, false);
    }
    (TrSrcInfo(channel)->*LevelOf(levelNumber).store)(applied);
}

int32_t IS_InstrumentMvD1::Threshold(int32_t levelNumber, int32_t channel, double* value)
{
    const IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return IS_Status::NoRecord;
    }
    const Level& level = LevelOf(levelNumber);
    if (!(source->*level.readable)()) {
        return IS_Status::NegativeChannel;
    }
    double driverLevel = 0.0;
    if (const int32_t read = ReadAttributeDouble(level.attribute, channel, &driverLevel); read < 0) {
        return read;
    }
    if (channel <= 0) {
        *value = Volts(driverLevel / 1000.0);
        return 0;
    }
    double fullScale = 0.0;
    double offset = 0.0;
    if (const int32_t read = ReadScale(channel, &fullScale, &offset); read < 0) {
        return read;
    }
    *value = Volts(driverLevel / 100.0 * fullScale + offset);
    return 0;
}

int32_t IS_InstrumentMvD1::SetRelThreshold(int32_t levelNumber, int32_t channel, double value)
{
    IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return IS_Status::NoRecord;
    }
    if (channel <= 0) {
        return IS_Status::NegativeChannel;
    }
    const Level& level = LevelOf(levelNumber);
    const double percent = IS_RoundToDigits(value, ThresholdDigits, PercentDecimals);
    // The record's volts come from the full scale and offset: ones that
    // cannot be read would leave it a threshold the next full scale writes.
    double fullScale = 0.0;
    double offset = 0.0;
    if (const int32_t read = ReadScale(channel, &fullScale, &offset); read < 0) {
        return read;
    }
    const double volts = Volts(percent / 100.0 * fullScale + offset);
    const int32_t status = SetChannelAttribute(channel, level.attribute, percent, Z_String());
    if (status < 0) {
        return status;
    }
    StoreThreshold(levelNumber, channel, status, volts);
    // A level in percent, as one written directly: its volts above came
    // from the full scale and offset in force.
    if (!UpdatesEnabled()) {
        MarkLevelGiven(levelNumber, channel, true);
    }
    return 0;
}

int32_t IS_InstrumentMvD1::RelThreshold(int32_t levelNumber, int32_t channel, double* value)
{
    const IS_TrSrcInfo* source = TrSrcInfo(channel);
    if (source == nullptr) {
        return IS_Status::NoRecord;
    }
    const Level& level = LevelOf(levelNumber);
    if (!(source->*level.readable)() || channel <= 0) {
        return IS_Status::NegativeChannel;
    }
    double percent = 0.0;
    if (const int32_t read = ReadAttributeDouble(level.attribute, channel, &percent); read < 0) {
        return read;
    }
    *value = IS_RoundToDigits(percent, ThresholdDigits, PercentDecimals);
    return 0;
}

int32_t IS_InstrumentMvD1::SetThreshold1(int32_t channel, double* value, Z_String*)
{
    return SetThreshold(0, channel, *value, true);
}

int32_t IS_InstrumentMvD1::Threshold1(int32_t channel, double* value, Z_String*)
{
    return Threshold(0, channel, value);
}

int32_t IS_InstrumentMvD1::Threshold1Range(int32_t channel, Z_Property* out)
{
    return ThresholdRange(channel, out);
}

int32_t IS_InstrumentMvD1::SetThreshold2(int32_t channel, double* value, Z_String*)
{
    return SetThreshold(1, channel, *value, true);
}

int32_t IS_InstrumentMvD1::Threshold2(int32_t channel, double* value, Z_String*)
{
    return Threshold(1, channel, value);
}

int32_t IS_InstrumentMvD1::Threshold2Range(int32_t channel, Z_Property* out)
{
    return ThresholdRange(channel, out);
}

int32_t IS_InstrumentMvD1::SetRelThreshold1(int32_t channel, double* value, Z_String*)
{
    return SetRelThreshold(0, channel, *value);
}

int32_t IS_InstrumentMvD1::RelThreshold1(int32_t channel, double* value, Z_String*)
{
    return RelThreshold(0, channel, value);
}

int32_t IS_InstrumentMvD1::RelThreshold1Range(int32_t channel, Z_Property* out)
{
    return RelThresholdRange(channel, out);
}

int32_t IS_InstrumentMvD1::SetRelThreshold2(int32_t channel, double* value, Z_String*)
{
    return SetRelThreshold(1, channel, *value);
}

int32_t IS_InstrumentMvD1::RelThreshold2(int32_t channel, double* value, Z_String*)
{
    return RelThreshold(1, channel, value);
}

int32_t IS_InstrumentMvD1::RelThreshold2Range(int32_t channel, Z_Property* out)
{
    return RelThresholdRange(channel, out);
}

int32_t IS_InstrumentMvD1::RelThresholdRange(int32_t channel, Z_Property* out)
{
    if (TrSrcInfo(channel) == nullptr || channel <= 0) {
        return IS_Status::NoRecord;
    }
    Z_Property range(Z_String("attrRange"));
    if (Settings()->GetRange(this, Handle(), channel, "trLevel1", &range) != 0 || !HasContent(&range)) {
        return IS_Status::NoRange;
    }
    RenameRange(range, *out);
    out->AddProperty(range);
    return 0;
}

int32_t IS_InstrumentMvD1::ConvertedRange(const char* attribute, Z_Property* out,
                                          const std::function<double(double)>& convert)
{
    Z_Property range(Z_String("attrRange"));
    if (Settings()->GetRangeByName(this, Handle(), attribute, &range) != 0 || !HasContent(&range)) {
        return IS_Status::NoRange;
    }
    RenameRange(range, *out);
    const Z_Property* type = ChildOf(range, Z_String("rangeType"));
    if (type == nullptr || type->ValueAsString() != Z_String("discrete")) {
        return 0;
    }
    const Z_Property* count = ChildOf(range, Z_String("count"));
    for (int32_t entry = count != nullptr ? count->ValueAsInteger() : 0; entry >= 1; --entry) {
        Z_Property* node = ChildOf(range, Z_String(entry));
        const double value = NumberOf(node);
        if (value > 0.0) {
            node->ReplaceValue(Z_String(convert(value), ConvertedDigits));
        }
    }
    out->AddProperty(range);
    return 0;
}

int32_t IS_InstrumentMvD1::SetChBaseline(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetBaseline);
}

int32_t IS_InstrumentMvD1::ChBaseline(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::Baseline);
}

int32_t IS_InstrumentMvD1::SetChHysteresis(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetHysteresis);
}

int32_t IS_InstrumentMvD1::ChHysteresis(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::Hysteresis);
}

int32_t IS_InstrumentMvD1::SetChScaleFactor(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetScaleFactor);
}

int32_t IS_InstrumentMvD1::ChScaleFactor(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::ScaleFactor);
}

int32_t IS_InstrumentMvD1::SetChScale2ndFactor(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetScale2ndFactor);
}

int32_t IS_InstrumentMvD1::ChScale2ndFactor(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::Scale2ndFactor);
}

int32_t IS_InstrumentMvD1::SetChScaleOffset(int32_t channel, double* value, Z_String*)
{
    return SetRecordValue(channel, *value, &IS_ChannelInfo::SetScaleOffset);
}

int32_t IS_InstrumentMvD1::ChScaleOffset(int32_t channel, double* value, Z_String* text)
{
    return RecordValue(channel, value, text, &IS_ChannelInfo::ScaleOffset);
}

int32_t IS_InstrumentMvD1::DataFormat(int32_t channel, double* value, Z_String*)
{
    if (channel < 0) {
        return IS_Status::NegativeChannel;
    }
    *value = AttributeLong("NBRADCBITS", channel);
    return 0;
}

int32_t IS_InstrumentMvD1::SetStoreFormat(int32_t, double*, Z_String* text)
{
    return SetStoreFormatShared(text);
}

int32_t IS_InstrumentMvD1::StoreFormat(int32_t, double*, Z_String* text)
{
    return StoreFormatShared(text);
}

int32_t IS_InstrumentMvD1::SetChAttenuation(int32_t channel, double* value, Z_String*)
{
    return SetChAttenuationShared(channel, value);
}

int32_t IS_InstrumentMvD1::ChAttenuation(int32_t channel, double* value, Z_String* text)
{
    return ChAttenuationShared(channel, value, text);
}

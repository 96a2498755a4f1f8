#include "SC_InstrumentState.h"

#include "SC_Collector.h"
#include "SC_SplitString.h"
#include "SC_TreeText.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr int32_t MissingTemperature = -999;
constexpr int32_t MissingChannelState = -4;

QString StateTr(const char* text)
{
    return QCoreApplication::translate("SC_InstrumentState", text);
}

QString TreeText(const Z_Property& tree, const char* key, const char* fallback)
{
    return SC_TreeString(tree.ValueAsString(Z_String(fallback), Z_String(key)).Data());
}

// The counters' difference held in 32 bits: texts that are not numbers
// count as 0. The server's counters go on from the bottom of their 32 bits
// past the top, so the difference is taken modulo 2^32: the one
// acquisition that takes a counter past its top counts as one, not as the
// lowest 32-bit number.
int32_t CounterDifference(const QString& newText, const QString& oldText)
{
    const auto newCount = static_cast<uint32_t>(newText.toInt());
    const auto oldCount = static_cast<uint32_t>(oldText.toInt());
    return static_cast<int32_t>(newCount - oldCount);
}

QDateTime ReadDate(const QString& text)
{
    if (text == QStringLiteral("0") || text == QStringLiteral("None")) {
        return {};
    }
    const QDateTime read = QDateTime::fromString(text, Qt::ISODate);
    if (read.isValid()) {
        return read;
    }
    // The server's times carry no zone. One in another zone (or in none with
    // daylight saving time) stamps wall times that this zone skips when its
    // clocks go forward: such a time is the instant that this zone's clocks
    // would have shown had they not jumped, read with the offset in force
    // the day before.
    const QDateTime wall = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
    if (!wall.isValid()) {
        return read;
    }
    const QDateTime dayBefore(wall.date().addDays(-1), wall.time());
    if (!dayBefore.isValid()) {
        return read;
    }
    return wall.addSecs(-dayBefore.offsetFromUtc()).toLocalTime();
}

int32_t ListTemperature(const QStringList& list, int32_t index)
{
    if (index < 0 || index >= list.size()) {
        return MissingTemperature;
    }
    return list.at(index).toInt();
}

// Acquisitions per second over the whole date-time interval, truncated
// toward zero and held in 32 bits. A last acquisition dated before the
// previous one tells of the server's clock set back in between: the time
// the acquisitions took is unknown, and divided by a negative interval they
// would read as a rate of the opposite sign.
int32_t Rate(int32_t acquisitions, const QDateTime& from, const QDateTime& to)
{
    const qint64 milliseconds = from.msecsTo(to);
    if (milliseconds <= 0) {
        return 0;
    }
    const double rate =
        std::trunc(static_cast<double>(acquisitions) * 1000.0 / static_cast<double>(milliseconds));
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(rate, lowest, highest));
}

} // namespace

SC_InstrumentState::SC_InstrumentState() = default;

SC_InstrumentState::SC_InstrumentState(const SC_InstrumentState& other) : SC_InstrumentState()
{
    *this = other;
}

SC_InstrumentState::~SC_InstrumentState() = default;

SC_InstrumentState& SC_InstrumentState::operator=(const SC_InstrumentState& other)
{
    if (this == &other || !other.m_tree) {
        return *this;
    }
    m_tree = std::make_unique<Z_Property>(*other.m_tree);
    m_differences = other.m_differences;
    m_gft1208Status = other.m_gft1208Status;
    m_calibrationTemperatures = other.m_calibrationTemperatures;
    m_fastCalibrationTemperatures = other.m_fastCalibrationTemperatures;
    m_boardTemperatures = other.m_boardTemperatures;
    return *this;
}

bool SC_InstrumentState::operator==(const SC_InstrumentState& other) const
{
    return RunMode() == other.RunMode() && AcquisitionCount() == other.AcquisitionCount() &&
           TriggerCount() == other.TriggerCount() &&
           ConfigChangedEventCounter() == other.ConfigChangedEventCounter() &&
           ClientRightState() == other.ClientRightState() &&
           Text("Locked", "?") == other.Text("Locked", "?") &&
           Text("ArmedWithLock", "?") == other.Text("ArmedWithLock", "?") &&
           Temperature(0) == other.Temperature(0) && LastAcquisition() == other.LastAcquisition() &&
           LastCalTemperature(0) == other.LastCalTemperature(0) &&
           LastFastCalTemperature(0) == other.LastFastCalTemperature(0) &&
           m_differences.acquisitionRate == other.m_differences.acquisitionRate &&
           m_gft1208Status == other.m_gft1208Status;
}

SC_InstrumentState::Differences SC_InstrumentState::TakeDifferences(const Z_Property& newTree) const
{
    Differences differences;
    differences.previousClientRight = m_differences.previousClientRight;
    differences.previousRunMode = m_differences.previousRunMode;
    const QString newRight = TreeText(newTree, "clientRightState", "??");
    const QString oldRight = TreeText(*m_tree, "clientRightState", "?");
    differences.clientRightChanged = newRight != oldRight;
    if (differences.clientRightChanged) {
        differences.previousClientRight = oldRight;
    }
    differences.configChanged = TreeText(newTree, "configChangedEventCounter", "-1") !=
                                TreeText(*m_tree, "configChangedEventCounter", "-1");
    const QString newRunMode = TreeText(newTree, "runMode", "??");
    const QString oldRunMode = TreeText(*m_tree, "runMode", "?");
    differences.runModeChanged = newRunMode != oldRunMode;
    if (differences.runModeChanged) {
        differences.previousRunMode = oldRunMode;
    }
    differences.freshCalibration = newTree.ValueAsBool(Z_String("hasFreshCalibration"), false);
    differences.newAcquisitions =
        CounterDifference(TreeText(newTree, "acq", "-1"), TreeText(*m_tree, "acq", "0"));
    differences.acquisitionRate =
        differences.newAcquisitions == 0
            ? 0
            : Rate(differences.newAcquisitions, ReadDate(TreeText(*m_tree, "lastAcq", "0")),
                   ReadDate(TreeText(newTree, "lastAcq", "0")));
    differences.newTriggers =
        CounterDifference(TreeText(newTree, "trigger", "-1"), TreeText(*m_tree, "trigger", "0"));
    return differences;
}

void SC_InstrumentState::SetProperty(std::unique_ptr<Z_Property> tree)
{
    if (!tree) {
        return;
    }
    // Everything is read from the trees before the record changes: a read
    // that runs out of memory leaves the record with the tree it held and
    // the changes that tree told, none of them half taken from the new one.
    const std::optional<Differences> differences =
        m_tree ? std::optional<Differences>(TakeDifferences(*tree)) : std::nullopt;
    const QString separator = QStringLiteral(",");
    QStringList calibrationTemperatures =
        SC_SplitString(TreeText(*tree, "lastCalTemp", "-999"), separator, false);
    QStringList fastCalibrationTemperatures =
        SC_SplitString(TreeText(*tree, "lastFastCalTemp", "-999"), separator, false);
    QStringList boardTemperatures = SC_SplitString(TreeText(*tree, "temperature", "-999"), separator, false);
    const bool gft1208Status = tree->MetaProperty(Z_String("GFT1208"), -1) != nullptr;
    if (differences) {
        m_differences = *differences;
    }
    m_tree = std::move(tree);
    m_calibrationTemperatures.swap(calibrationTemperatures);
    m_fastCalibrationTemperatures.swap(fastCalibrationTemperatures);
    m_boardTemperatures.swap(boardTemperatures);
    m_gft1208Status = gft1208Status;
}

QString SC_InstrumentState::Text(const char* key, const char* fallback) const
{
    return m_tree ? TreeText(*m_tree, key, fallback) : QString();
}

QString SC_InstrumentState::CurrentState() const
{
    return Text("CurrentState", "unknown");
}

QString SC_InstrumentState::RunMode() const
{
    return Text("runMode", "?");
}

QString SC_InstrumentState::AcquisitionCount() const
{
    return Text("acq", "0");
}

QString SC_InstrumentState::TriggerCount() const
{
    return Text("trigger", "0");
}

QString SC_InstrumentState::Timestamp() const
{
    return Text("timestamp", "0");
}

QString SC_InstrumentState::ClientRightState() const
{
    return Text("clientRightState", "?");
}

QString SC_InstrumentState::ClientMasterName() const
{
    return Text("clientMasterName", "?");
}

QString SC_InstrumentState::ConfigChangedEventCounter() const
{
    return Text("configChangedEventCounter", "-1");
}

QString SC_InstrumentState::NbChannels() const
{
    return Text("nbChannels", "0");
}

QString SC_InstrumentState::ServerOnErrorState() const
{
    return Text("ServerOnError.state", "unknown");
}

QString SC_InstrumentState::ServerOnErrorLog() const
{
    return Text("ServerOnError.log", "undefined");
}

bool SC_InstrumentState::ReportedFlag(const char* key) const
{
    if (!m_tree) {
        return false;
    }
    const QString text = Text(key, "?");
    if (text == QStringLiteral("?")) {
        SC_LogReply(*SC_Collector::instance(), *m_tree);
    }
    return text == QStringLiteral("1");
}

bool SC_InstrumentState::IsLocked() const
{
    return ReportedFlag("Locked");
}

bool SC_InstrumentState::IsArmedWithLock() const
{
    return m_tree && Text("ArmedWithLock", "?") == QStringLiteral("1");
}

bool SC_InstrumentState::IsFrontPanelLocked() const
{
    return ReportedFlag("FrontPanelLock");
}

bool SC_InstrumentState::AreAttributesReadOnly() const
{
    return ReportedFlag("ReadOnlyAttrs");
}

bool SC_InstrumentState::IsHardwareFailure() const
{
    return m_tree && CurrentState() == QStringLiteral("hardware failure");
}

bool SC_InstrumentState::IsAcqIncompleteAck() const
{
    return m_tree && CurrentState() == QStringLiteral("acq incomplete ack");
}

bool SC_InstrumentState::LastCalInError() const
{
    return m_tree && m_tree->ValueAsBool(Z_String("lastCalInError"), false);
}

int32_t SC_InstrumentState::ServerOnErrorStatus() const
{
    return m_tree ? m_tree->ValueAsInteger(0, Z_String("ServerOnError.status")) : 0;
}

int32_t SC_InstrumentState::ChannelState(int32_t channel) const
{
    if (!m_tree) {
        return 0;
    }
    const QString key = QStringLiteral("%1.%2%3")
                            .arg(QStringLiteral("channelsState"), QStringLiteral("channel"))
                            .arg(channel);
    return m_tree->ValueAsInteger(MissingChannelState, Z_String(key.toLatin1().constData()));
}

uint16_t SC_InstrumentState::ModuleStatus(const char* key) const
{
    if (!m_tree) {
        return 0;
    }
    const Z_Property* node = m_tree->MetaProperty(Z_String("GFT1208"), -1);
    if (node == nullptr) {
        return 0;
    }
    return static_cast<uint16_t>(static_cast<uint32_t>(node->ValueAsInteger(0, Z_String(key))) & 0xFFFFu);
}

uint16_t SC_InstrumentState::ModuleStatusCrDec() const
{
    return ModuleStatus("cr_dec");
}

uint16_t SC_InstrumentState::ModuleStatusPs() const
{
    return ModuleStatus("ps");
}

uint16_t SC_InstrumentState::ModuleStatusOptRcv() const
{
    return ModuleStatus("opt_rcv");
}

uint16_t SC_InstrumentState::ModuleStatusOptSync() const
{
    return ModuleStatus("opt_sync");
}

uint16_t SC_InstrumentState::ModuleStatusBrdInhib() const
{
    return ModuleStatus("brd_inhib");
}

uint16_t SC_InstrumentState::ModuleStatusOptLos() const
{
    return ModuleStatus("opt_los");
}

uint16_t SC_InstrumentState::ModuleStatusBrdArmed() const
{
    return ModuleStatus("brd_armed");
}

QDateTime SC_InstrumentState::Date(const char* key) const
{
    return m_tree ? ReadDate(Text(key, "0")) : QDateTime();
}

QDateTime SC_InstrumentState::LastAcquisition() const
{
    return Date("lastAcq");
}

QDateTime SC_InstrumentState::LastCalibration() const
{
    return Date("lastCal");
}

QDateTime SC_InstrumentState::LastFastCalibration() const
{
    return Date("lastFastCal");
}

int32_t SC_InstrumentState::Temperature(int32_t index) const
{
    return ListTemperature(m_boardTemperatures, index);
}

int32_t SC_InstrumentState::LastCalTemperature(int32_t index) const
{
    return ListTemperature(m_calibrationTemperatures, index);
}

int32_t SC_InstrumentState::LastFastCalTemperature(int32_t index) const
{
    return ListTemperature(m_fastCalibrationTemperatures, index);
}

QString SC_InstrumentState::SummaryText() const
{
    const QString degrees = QStringLiteral(" ") + QChar(0xB0) + QStringLiteral("C");
    const QString lineEnd = QStringLiteral("<br>");
    QString text = StateTr("Access rights: %1<br>").arg(ClientRightState());
    if (m_gft1208Status) {
        text += StateTr("Trigger status: 0x%1<br>").arg(ModuleStatusCrDec(), -2, 16, QLatin1Char(' '));
        text += StateTr("Power supply: %1<br>").arg(ModuleStatusPs());
        text += StateTr("Optical receive: %1<br>").arg(ModuleStatusOptRcv());
        text += StateTr("Optical sync: %1<br>").arg(ModuleStatusOptSync());
        text += StateTr("Board inhibited: %1<br>").arg(ModuleStatusBrdInhib());
        text += StateTr("Optical loss of signal: %1<br>").arg(ModuleStatusOptLos());
        text += StateTr("Board is armed: %1<br>").arg(ModuleStatusBrdArmed());
    } else {
        text += StateTr("%1 acquisitions<br>").arg(AcquisitionCount());
    }
    text += StateTr("%1 triggers<br>").arg(TriggerCount());
    text += (IsHardwareFailure() ? StateTr("State: <b>%1</b>") : StateTr("State: %1")).arg(CurrentState()) +
            lineEnd;
    text += StateTr("Run mode: %1").arg(RunMode()) + lineEnd;
    if (!m_gft1208Status) {
        const QDateTime acquisition = LastAcquisition();
        text += (acquisition.isValid() ? StateTr("Last acq: %1").arg(acquisition.toString(Qt::TextDate))
                                       : StateTr("Last acq: None")) +
                lineEnd;
        const QDateTime calibration = LastCalibration();
        if (calibration.isValid()) {
            text += StateTr("Calibration: %1").arg(calibration.toString(Qt::ISODate));
            if (LastCalTemperature(0) != MissingTemperature) {
                text += StateTr(", %1").arg(m_calibrationTemperatures.join(QStringLiteral(", "))) + degrees;
            }
        } else {
            text += StateTr("Calibration: None");
        }
        text += lineEnd;
        const QDateTime fastCalibration = LastFastCalibration();
        if (fastCalibration.isValid()) {
            text += StateTr("FastCal: %1").arg(fastCalibration.toString(Qt::ISODate));
            if (LastFastCalTemperature(0) != MissingTemperature) {
                text +=
                    StateTr(", %1").arg(m_fastCalibrationTemperatures.join(QStringLiteral(", "))) + degrees;
            }
        } else {
            text += StateTr("FastCal: None");
        }
        text += lineEnd;
    }
    text +=
        StateTr("Board(s) temp: %1").arg(m_boardTemperatures.join(QStringLiteral(","))) + degrees + lineEnd;
    text += StateTr("Timestamp: %1").arg(Timestamp());
    return text;
}

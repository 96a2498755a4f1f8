#include "SC_Options.h"

#include "DDrStatus.h"
#include "MVP_HomeFolder.h"
#include "MV_StatusEmitter.h"
#include "MV_Table.h"
#include "MV_TableHeaderConfig.h"
#include "SC_Collector.h"
#include "SC_Status.h"
#include "UTlAtomicFile.h"
#include "Z_Exception.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdint>
#include <new>
#include <string>

QString SC_Options::s_appName = QStringLiteral("MorvaneStelvo");
QString SC_Options::s_baseFolder = MVP_HomeFolder::Path();

namespace {

SC_Options* theOptions = nullptr;

constexpr int IconSize = 22;
const char* const iconName = "/CustomCounterDisplay_22x22.xpm";
const char* const selectionKey = "SelectedConfigurables";

QString ColourName(int red, int green, int blue)
{
    return QColor(red, green, blue).name();
}

// A counter display in miniature: a framed panel with three digit bars.
QImage UserIcon()
{
    QImage image(IconSize, IconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb frame = qRgb(40, 40, 40);
    const QRgb panel = qRgb(220, 235, 255);
    const QRgb digit = qRgb(20, 110, 40);
    for (int y = 3; y < IconSize - 3; ++y) {
        for (int x = 1; x < IconSize - 1; ++x) {
            const bool border = y == 3 || y == IconSize - 4 || x == 1 || x == IconSize - 2;
            image.setPixel(x, y, border ? frame : panel);
        }
    }
    for (int bar = 0; bar < 3; ++bar) {
        for (int y = 7; y < IconSize - 7; ++y) {
            image.setPixel(5 + bar * 5, y, digit);
            image.setPixel(6 + bar * 5, y, digit);
        }
    }
    return image;
}

} // namespace

SC_Options::SC_Options() : MVP_Options(s_appName, QStringLiteral("MvSCl")), m_baseFolder(s_baseFolder)
{
    setObjectName(QStringLiteral("SC_Options"));
    StatusEmitter()->setObjectName(objectName());
    SC_Collector* collector = SC_Collector::instance();
    collector->OpenLogFile(QStringLiteral("%1/%2").arg(m_baseFolder, QStringLiteral("MvSC_.MvLog")), false);
    collector->AddSource(StatusEmitter(), MV_StatusCollector::Everything);
    RegisterKeys();
    WriteUserIcon();
    Load();
}

SC_Options* SC_Options::instance()
{
    if (theOptions == nullptr) {
        theOptions = new (std::nothrow) SC_Options();
        if (theOptions == nullptr) {
            throw Z_Exception("SC_Options::instance\nInstantiation failed.", SC_Status::InstantiationFailed);
        }
    }
    return theOptions;
}

bool SC_Options::Exists()
{
    return theOptions != nullptr;
}

void SC_Options::Destroy()
{
    delete theOptions;
    theOptions = nullptr;
}

void SC_Options::RegisterKeys()
{
    const QString base = m_baseFolder;
    const QString white = ColourName(255, 255, 255);
    const QString coerced = ColourName(182, 202, 234);
    const QString disabled = ColourName(255, 235, 235);
    const QString readOnly = ColourName(230, 230, 230);
    const std::pair<const char*, QVariant> keys[] = {
        {"AutoSelectNewConfigurables", 0},
        {"LastLoadedConfigurationFilepath", QString()},
        {"Language", QStringLiteral("en")},
        {"Servers", QStringList()},
        {selectionKey, QStringList()},
        {"General/ResourceFormat/InstrumentFormat", 0},
        {"General/ResourceFormat/ChannelFormat", 2},
        {"General/ResourceFormat/DisplayServersNames", 0},
        {"General/ResourceFormat/HideDisabledChannels", 0},
        {"General/SystemConfiguration/DisplayDialog", 1},
        {"General/SystemConfiguration/HideDialogIfExactMatch", 0},
        {"General/SystemConfiguration/UseLastConfiguration", 0},
        {"General/Directories/DefaultConfigurations", base},
        {"General/Directories/DefaultLayout", base},
        {"ChannelSummary/Opacity", 1.0},
        {"InstrumentSettings/SettingsFilename", QStringLiteral("InstrumentSettings.MvSettings")},
        {"InstrumentSettings/FactorySettings/DefaultFilepath",
         QStringLiteral("FactoryInstrumentSettings.MvSettings")},
        {"InstrumentSettings/HelpFilename", QStringLiteral("is-manual.html")},
        {"InstrumentSettings/AttributesHelpFilename", QStringLiteral("ep-manual.html")},
        // On by default whatever the table's switch holds before the store
        // loads; Load sets the switch from the stored value.
        {"InstrumentSettings/Tooltips/Columns", 1},
        {"InstrumentSettings/Tooltips/AttributesEditors", 1},
        {"InstrumentSettings/CellColors/UseDefaultColors", 1},
        {"InstrumentSettings/CellColors/Default", white},
        {"InstrumentSettings/CellColors/Coerced", coerced},
        {"InstrumentSettings/CellColors/Disabled", disabled},
        {"InstrumentSettings/CellColors/ReadOnly", readOnly},
        {"InstrumentSettings/CellColors/CustomDefault", white},
        {"InstrumentSettings/CellColors/CustomCoerced", coerced},
        {"InstrumentSettings/CellColors/CustomDisabled", disabled},
        {"InstrumentSettings/CellColors/CustomReadOnly", readOnly},
        {"InstrumentSettings/Directories/Snapshot", 0},
        {"InstrumentSettings/Directories/DefaultSnapshots", base},
        {"SetupManager/SettingsFilename", QStringLiteral("SetupManager.MvSettings")},
        {"SetupManager/HelpFilename", QStringLiteral("sm-manual.html")},
        {"SetupManager/Directories/Prompt", 1},
        {"SetupManager/Directories/DefaultSetups", base},
        {"SetupManager/Directories/DisplaySetupPreview", 0},
        {"ChannelView/HelpFilename", QStringLiteral("cv-manual.html")},
        {"ChannelView/ReadOnlyMode", 0},
        {"ChannelView/ShowChannels", 1},
        {"ChannelView/ShowExternals", 1},
        {"ChannelView/Temperature/EnableControl", 0},
        {"ChannelView/Temperature/SelectedInstrumentOnly", 1},
        {"ChannelView/Temperature/ShowTempColumns", 0},
        {"ChannelView/Temperature/WarningValue", 2},
        {"ChannelView/Temperature/AlarmValue", 3},
        {"SingleShot/Directories/Backup", base + QStringLiteral("/Backups")},
        {"SingleShot/Directories/Archive", base + QStringLiteral("/Archives")},
        {"SingleShot/General/MandatoryCalibration", 1},
        {"SingleShot/General/AddTimestampToFolderName", 1},
        {"SingleShot/HardwareOutput/Enable", 1},
        {"SingleShot/General/EnableAutomaticProcedure", 1},
        {"SingleShot/HardwareOutput/SerialPort", QStringLiteral("COM1")},
        {"AutoStore/ExperimentName", QStringLiteral("Run1")},
        {"AutoStore/StoreMode", 1},
        {"AutoStore/NumberOfAcquisitions", 100},
        {"AutoStore/AcquisitionMode", 2},
        {"CounterDisplay/HelpFilename", QStringLiteral("counter-display-manual.html")},
        {"CounterDisplay/References/AllowMultipleReferences", 1},
        {"CounterDisplay/Directories/Layout", base},
        {"CounterDisplay/Directories/Data", base},
        {"CounterDisplay/Directories/Export", base},
        {"CounterDisplay/Custom/Enable", 0},
        {"CounterDisplay/Custom/Filepath", base},
        {"CounterDisplay/Custom/UserTooltip", QString()},
        {"CounterDisplay/Custom/UserIconFilepath", UserIconFilepath()},
    };
    for (const auto& [key, value] : keys) {
        AddKey(QString::fromLatin1(key), value, UserScope);
    }
}

QString SC_Options::UserIconFilepath() const
{
    return m_baseFolder + QString::fromLatin1(iconName);
}

void SC_Options::WriteUserIcon() const
{
    const QString path = UserIconFilepath();
    if (QFileInfo::exists(path)) {
        return;
    }
    // A cut icon (a full disk) would stand for the image at every later
    // start: it appears whole or not at all. A link at its name is followed
    // only where the system would follow it: in a shared base folder,
    // another user's link would have the icon make a file of theirs choosing.
    QByteArray image;
    QBuffer buffer(&image);
    if (buffer.open(QIODevice::WriteOnly) &&
        UserIcon().save(&buffer, QFileInfo(path).suffix().toLatin1().constData())) {
        const QByteArray native = QFile::encodeName(path);
        UTlAtomicFile::Save(std::string(native.constData(), static_cast<size_t>(native.size())),
                            image.constData(), static_cast<uint64_t>(image.size()), false, false);
    }
}

void SC_Options::Load()
{
    MVP_Options::Load();
    MV_Table::columnTooltips = Value(QStringLiteral("InstrumentSettings/Tooltips/Columns")).toInt() != 0;
    const QString languageKey = QStringLiteral("Language");
    QString language = Value(languageKey).toString();
    if (language.isEmpty()) {
        SetValue(languageKey, QStringLiteral("en"));
        language = Value(languageKey).toString();
    }
    MV_SetHeaderTextLanguage(language == QStringLiteral("en") ? QString() : QStringLiteral("_") + language);
}

QString SC_Options::FactorySettingsFilepath()
{
    QString folder = DriverDirectory();
    // An unset or empty MorvaneDxDir leaves the driver folder just the
    // separator: that would look for the file in the root folder.
    if (folder.isEmpty() || folder == QDir::separator()) {
        StatusEmitter()->Warning(tr("MorvaneDxDir is not defined"));
        folder = QDir::currentPath() + QStringLiteral("/");
    }
    return QDir::toNativeSeparators(
        folder + Value(QStringLiteral("InstrumentSettings/FactorySettings/DefaultFilepath")).toString());
}

QString SC_Options::SettingsFilepath()
{
    return QStringLiteral("%1/%2").arg(
        m_baseFolder, Value(QStringLiteral("InstrumentSettings/SettingsFilename")).toString());
}

QStringList SC_Options::SelectedResources(bool all)
{
    if (all) {
        return m_selectedResources;
    }
    const bool showChannels = Value(QStringLiteral("ChannelView/ShowChannels")).toInt() != 0;
    const bool showExternals = Value(QStringLiteral("ChannelView/ShowExternals")).toInt() != 0;
    QStringList shown;
    for (const QString& name : m_selectedResources) {
        const bool external = name.contains(QStringLiteral("<ext"), Qt::CaseSensitive);
        if (external ? showExternals : showChannels) {
            shown.append(name);
        }
    }
    return shown;
}

QStringList SC_Options::SelectedInstruments() const
{
    QStringList instruments;
    for (const QString& name : m_selectedResources) {
        const QString instrument = name.section(QLatin1Char('<'), 0, 0);
        if (!instruments.contains(instrument)) {
            instruments.append(instrument);
        }
    }
    return instruments;
}

void SC_Options::MirrorSelection()
{
    SetValue(QString::fromLatin1(selectionKey), m_selectedResources);
}

bool SC_Options::AddSelectedResource(const QString& name)
{
    if (m_selectedResources.contains(name)) {
        return false;
    }
    m_selectedResources.append(name);
    MirrorSelection();
    return true;
}

QStringList SC_Options::AddSelectedResources(const QStringList& names)
{
    QStringList added;
    for (const QString& name : names) {
        if (AddSelectedResource(name)) {
            added.append(name);
        }
    }
    return added;
}

bool SC_Options::RemoveSelectedResource(const QString& name)
{
    const qsizetype index = m_selectedResources.indexOf(name);
    if (index < 0) {
        return false;
    }
    m_selectedResources.removeAt(index);
    MirrorSelection();
    return true;
}

QStringList SC_Options::RemoveSelectedResources(const QStringList& names)
{
    QStringList removed;
    for (const QString& name : names) {
        if (RemoveSelectedResource(name)) {
            removed.append(name);
        }
    }
    return removed;
}

QStringList SC_Options::KeepSelectedResources(const QStringList& names)
{
    QStringList removed;
    const QStringList held = m_selectedResources;
    for (const QString& name : held) {
        if (!names.contains(name) && RemoveSelectedResource(name)) {
            removed.append(name);
        }
    }
    return removed;
}

void SC_Options::SetSelectedResources(const QStringList& names)
{
    m_selectedResources.clear();
    AddSelectedResources(names);
}

#include "IS_Options.h"

#include "IS_Collector.h"
#include "IS_ServerHooks.h"
#include "IS_Status.h"
#include "MVP_HomeFolder.h"
#include "MV_StatusEmitter.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTranslator>

#include <new>

QString IS_Options::s_appName = QStringLiteral("MvServer");

namespace {

IS_Options* theOptions = nullptr;

constexpr int NotGiven = -999;

// The integer keys of the server options text and the options they set, in
// the order they are applied.
struct TextKey
{
    const char* key;
    const char* option;
};
constexpr TextKey integerKeys[] = {
    {"DMA", "StartUp/EnableDMA"},
    {"simulation", "StartUp/SimulationMode"},
    {"simulationIfNoInstr", "StartUp/SimulationIfNoInstr"},
    {"multi", "StartUp/EnableZKBus"},
    {"calOnStart", "StartUp/CalOnStart"},
    {"calOnStartDelay", "StartUp/CalOnStartDelay"},
    {"IRQEnable", "Performance/EnableIRQ"},
    {"IRQTimeout", "Performance/IRQTimeout"},
    {"sleepEnable", "Performance/EnableSleep"},
    {"sleepVal", "Performance/SleepValue"},
};
constexpr const char* formatKey = "GeneratedFiles/FilenameFormat";
constexpr const char* notGivenText = "??";

template <typename Read, typename Value> Value ValueOrNotGiven(Read read, Value notGiven)
{
    try {
        return read();
    } catch (const Z_Exception&) {
        return notGiven;
    }
}

} // namespace

IS_Options::IS_Options() : MVP_Options(s_appName, QStringLiteral("MvISl"))
{
    StatusEmitter()->setObjectName(QStringLiteral("Instrument Server Options"));
    IS_Collector::instance()->AddSource(StatusEmitter(), MV_StatusCollector::Everything);
    RegisterKeys();
    Load();
    LoadLanguage();
    LogOptions();
}

IS_Options::~IS_Options() = default;

IS_Options* IS_Options::instance()
{
    if (theOptions == nullptr) {
        theOptions = new (std::nothrow) IS_Options();
        if (theOptions == nullptr) {
            throw Z_Exception("IS_Options::instance\nInstantiation failed.", IS_Status::InstantiationFailed);
        }
    }
    return theOptions;
}

void IS_Options::destroy()
{
    delete theOptions;
    theOptions = nullptr;
}

void IS_Options::RegisterKeys()
{
    const QString languagePath =
        QDir::toNativeSeparators(QStringLiteral("%1/lang").arg(qEnvironmentVariable("MorvaneDxDir")));
    const QString simulationFile = QDir::toNativeSeparators(
        QStringLiteral("%1/%2/IS_simulation.MvConfig").arg(MVP_HomeFolder::Path(), s_appName));
    const std::pair<const char*, QVariant> keys[] = {
        {"IviScope/SkipInitOnStartup", 0},
        {"IviScope/LogicalNames", QStringList()},
        {"LanguagePath", languagePath},
        {"Network/Ports/TCP", 6544},
        {"Network/Ports/UDPBroadcast", 6543},
        {"Network/Ports/UDPRegistering", 6545},
        {"Network/LogIncomingRequest", 0},
        // Every local IPv4 address; one address keeps the server off the
        // other networks of the host.
        {"Network/BindAddress", QStringLiteral("0.0.0.0")},
        {"Language", QStringLiteral("en")},
        {"SimulationFilePath", simulationFile},
        {"StartUp/EnableDMA", 1},
        {"StartUp/SimulationMode", 0},
        {"StartUp/SimulationIfNoInstr", 0},
        {"StartUp/EnableZKBus", 1},
        {"StartUp/CalOnStart", 0},
        {"StartUp/CalOnStartDelay", 0},
        {"hasFreshCalibTempCheck", 1},
        {"Performance/EnableIRQ", 0},
        {"Performance/IRQTimeout", 250},
        {"Performance/EnableSleep", 0},
        {"Performance/SleepValue", 1},
        {"calExFlags", 0},
        {formatKey, QStringLiteral("instrName_sn_chx")},
    };
    for (const auto& [key, value] : keys) {
        AddKey(QString::fromLatin1(key), value, UserScope);
    }
}

void IS_Options::Load()
{
    MVP_Options::Load();
    ApplyServerOptions();
}

void IS_Options::ApplyServerOptions()
{
    const char* text = IS_ServerHooks::ServerOptionsText();
    if (text == nullptr) {
        return;
    }
    std::unique_ptr<Z_Property> tree;
    try {
        tree = Z_Property::FromText(text);
    } catch (const Z_Exception&) {
        return;
    }
    if (!tree) {
        return;
    }
    // A key whose value has the wrong type is left out like a missing one.
    for (const TextKey& entry : integerKeys) {
        const int32_t value =
            ValueOrNotGiven([&] { return tree->ValueAsInteger(NotGiven, entry.key, -1); }, NotGiven);
        if (value != NotGiven) {
            SetValue(QString::fromLatin1(entry.option), value, UserScope);
        }
    }
    const Z_String format = ValueOrNotGiven([&] { return tree->ValueAsString(notGivenText, formatKey, -1); },
                                            Z_String(notGivenText));
    if (format.Data() != QLatin1String(notGivenText)) {
        // The text is the host's command line, in UTF-8 as every property
        // text the server reads.
        SetValue(QString::fromLatin1(formatKey), QString::fromUtf8(format.Data()), UserScope);
    }
}

void IS_Options::LoadLanguage()
{
    const QString language = Value(QStringLiteral("Language")).toString();
    const QString defaultLanguage = DefaultValue(QStringLiteral("Language")).toString();
    const QString folder = Value(QStringLiteral("LanguagePath")).toString();
    for (auto& translator : m_translators) {
        translator = std::make_unique<QTranslator>();
    }
    if (language == defaultLanguage) {
        return;
    }
    const char* const files[] = {"qt_%1", "MvPack4_%1", "MvWidgets4_%1", "MvIS4_%1"};
    bool allLoaded = true;
    for (size_t k = 0; k < m_translators.size(); ++k) {
        allLoaded = m_translators[k]->load(QString::fromLatin1(files[k]).arg(language), folder) && allLoaded;
    }
    if (!allLoaded) {
        StatusEmitter()->Warning(QStringLiteral("Error during load of language files (%1)").arg(language));
        ResetValue(QStringLiteral("Language"), UserScope);
    }
    if (QCoreApplication::instance() != nullptr) {
        for (const auto& translator : m_translators) {
            QCoreApplication::installTranslator(translator.get());
        }
    }
}

void IS_Options::LogOptions()
{
    const auto pair = [this](const char* key) {
        return QStringLiteral("%1=%2").arg(QString::fromLatin1(key),
                                           Value(QString::fromLatin1(key)).toString());
    };
    const auto three = [&pair](const char* title, const char* a, const char* b, const char* c) {
        return QStringLiteral("%1: %2 -- %3 -- %4")
            .arg(QString::fromLatin1(title), pair(a), pair(b), pair(c));
    };
    MV_StatusEmitter* emitter = StatusEmitter();
    emitter->Info(QStringLiteral("---- Options -----"));
    emitter->Info(QStringLiteral("Simulation file loaded: %1")
                      .arg(QDir::toNativeSeparators(Value(QStringLiteral("SimulationFilePath")).toString())));
    emitter->Info(QStringLiteral("Language options: %1").arg(pair("Language")));
    emitter->Info(three("Network options", "Network/Ports/TCP", "Network/Ports/UDPBroadcast",
                        "Network/Ports/UDPRegistering"));
    emitter->Info(three("General options", "StartUp/EnableDMA", "StartUp/SimulationMode",
                        "StartUp/SimulationIfNoInstr"));
    emitter->Info(
        three("General options", "StartUp/EnableZKBus", "StartUp/CalOnStart", "StartUp/CalOnStartDelay"));
    emitter->Info(QStringLiteral("Performance options: %1 -- %2")
                      .arg(pair("Performance/EnableIRQ"), pair("Performance/IRQTimeout")));
    emitter->Info(QStringLiteral("Performance options: %1 -- %2")
                      .arg(pair("Performance/EnableSleep"), pair("Performance/SleepValue")));
    emitter->Info(QStringLiteral("Filename options: %1").arg(pair(formatKey)));
}

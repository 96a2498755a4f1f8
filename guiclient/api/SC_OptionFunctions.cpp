#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_CallerBuffer.h"
#include "SC_Main.h"
#include "SC_Options.h"
#include "SC_Status.h"

#include <QFile>

#include <iterator>

namespace {

struct NumberedOption
{
    ViInt32 number;
    const char* key;
};

constexpr NumberedOption integerOptions[] = {
    {0, "General/ResourceFormat/InstrumentFormat"},
    {1, "General/ResourceFormat/DisplayServersNames"},
    {2, "General/SystemConfiguration/UseLastConfiguration"},
    {3, "AutoSelectNewConfigurables"},
    {4, "General/ResourceFormat/ChannelFormat"},
    {5, "General/SystemConfiguration/DisplayDialog"},
    {6, "InstrumentSettings/Directories/Snapshot"},
    {7, "SetupManager/Directories/Prompt"},
    {8, "ChannelView/Temperature/WarningValue"},
    {9, "ChannelView/Temperature/AlarmValue"},
    {12, "ChannelView/Temperature/EnableControl"},
    {13, "ChannelView/Temperature/ShowTempColumns"},
    {34, "CounterDisplay/Custom/Enable"},
};

// Text option 6 is the application name, which is no option.
constexpr ViInt32 applicationNameOption = 6;

struct TextOption
{
    ViInt32 number;
    const char* key;
    // A file or folder name crosses as the file system spells its names;
    // any other text as Latin-1.
    bool fileName;
};

constexpr TextOption textOptions[] = {
    {0, "General/Directories/DefaultConfigurations", true},
    {1, "InstrumentSettings/FactorySettings/DefaultFilepath", true},
    {2, "InstrumentSettings/SettingsFilename", true},
    {3, "InstrumentSettings/Directories/DefaultSnapshots", true},
    {4, "General/Directories/DefaultLayout", true},
    {5, "Language", false},
    {10, "SetupManager/SettingsFilename", true},
    {11, "SetupManager/Directories/DefaultSetups", true},
    {20, "SingleShot/Directories/Backup", true},
    {21, "SingleShot/Directories/Archive", true},
    {31, "CounterDisplay/Custom/UserTooltip", false},
    {32, "CounterDisplay/Custom/Filepath", true},
    {33, "CounterDisplay/Custom/UserIconFilepath", true},
};

template <typename Option, size_t Size> const Option* Find(const Option (&table)[Size], ViInt32 number)
{
    for (const Option& option : table) {
        if (option.number == number) {
            return &option;
        }
    }
    return nullptr;
}

template <typename Option, size_t Size> const char* KeyOf(const Option (&table)[Size], ViInt32 number)
{
    const Option* option = Find(table, number);
    return option != nullptr ? option->key : nullptr;
}

} // namespace

MV_EXTERN_C ViStatus MvSC_SetOptions(ViInt32 number, ViInt32 value)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        SC_Options* options = SC_Options::instance();
        if (const char* key = KeyOf(integerOptions, number); key != nullptr) {
            options->SetValue(QLatin1String(key), value);
        }
        return SC_Status::Success;
    });
}

MV_EXTERN_C ViStatus MvSC_Options(ViInt32 number, ViInt32* value)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        if (value == nullptr) {
            return static_cast<ViStatus>(SC_Status::NullArgument);
        }
        SC_Options* options = SC_Options::instance();
        if (const char* key = KeyOf(integerOptions, number); key != nullptr) {
            *value = options->Value(QLatin1String(key)).toInt();
        }
        return SC_Status::Success;
    });
}

MV_EXTERN_C ViStatus MvSC_SetStringOptions(ViInt32 number, const ViChar* value)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        // Neither a null value nor the name makes the option store: made
        // now, it would take the old name and log folder.
        if (value == nullptr) {
            return static_cast<ViStatus>(SC_Status::GuiNotInitialised);
        }
        const TextOption* option = Find(textOptions, number);
        // The application name is also a folder below the home folder.
        const bool namesAFile = number == applicationNameOption || (option != nullptr && option->fileName);
        const QString text = namesAFile ? QFile::decodeName(value) : QString::fromLatin1(value);
        if (number == applicationNameOption) {
            SC_Options::s_appName = text;
            return SC_Status::Success;
        }
        SC_Options* options = SC_Options::instance();
        if (option == nullptr) {
            return SC_Status::Success;
        }
        options->SetValue(QLatin1String(option->key), text);
        SC_Main::State& state = SC_Main::TheState();
        if (number == 0) {
            state.configurationsFolder = text;
        } else if (number == 3) {
            state.snapshotsFolder = text;
        }
        return SC_Status::Success;
    });
}

MV_EXTERN_C ViStatus MvSC_StringOptions(ViInt32 number, ViChar* buffer, ViInt32* length)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        if (length == nullptr || (buffer != nullptr && *length < 0)) {
            return static_cast<ViStatus>(SC_Status::NullArgument);
        }
        QString text;
        const TextOption* option = nullptr;
        if (number != applicationNameOption) {
            SC_Options* options = SC_Options::instance();
            option = Find(textOptions, number);
            if (option != nullptr) {
                text = options->Value(QLatin1String(option->key)).toString();
            }
        }
        if (option != nullptr && option->fileName) {
            return SC_CallerBuffer::CopyNameWithLength(text, buffer, length);
        }
        return SC_CallerBuffer::CopyWithLength(text, buffer, length);
    });
}

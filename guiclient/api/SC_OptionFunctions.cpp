#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_CallerBuffer.h"
#include "SC_Main.h"
#include "SC_Options.h"
#include "SC_Status.h"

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

constexpr NumberedOption textOptions[] = {
    {0, "General/Directories/DefaultConfigurations"},
    {1, "InstrumentSettings/FactorySettings/DefaultFilepath"},
    {2, "InstrumentSettings/SettingsFilename"},
    {3, "InstrumentSettings/Directories/DefaultSnapshots"},
    {4, "General/Directories/DefaultLayout"},
    {5, "Language"},
    {10, "SetupManager/SettingsFilename"},
    {11, "SetupManager/Directories/DefaultSetups"},
    {20, "SingleShot/Directories/Backup"},
    {21, "SingleShot/Directories/Archive"},
    {31, "CounterDisplay/Custom/UserTooltip"},
    {32, "CounterDisplay/Custom/Filepath"},
    {33, "CounterDisplay/Custom/UserIconFilepath"},
};

template <size_t Size> const char* KeyOf(const NumberedOption (&table)[Size], ViInt32 number)
{
    for (const NumberedOption& option : table) {
        if (option.number == number) {
            return option.key;
        }
    }
    return nullptr;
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
        const QString text = QString::fromLatin1(value);
        if (number == applicationNameOption) {
            SC_Options::s_appName = text;
            return SC_Status::Success;
        }
        SC_Options* options = SC_Options::instance();
        const char* key = KeyOf(textOptions, number);
        if (key == nullptr) {
            return SC_Status::Success;
        }
        options->SetValue(QLatin1String(key), text);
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
        if (number != applicationNameOption) {
            SC_Options* options = SC_Options::instance();
            if (const char* key = KeyOf(textOptions, number); key != nullptr) {
                text = options->Value(QLatin1String(key)).toString();
            }
        }
        return SC_CallerBuffer::CopyWithLength(text, buffer, length);
    });
}

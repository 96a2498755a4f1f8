#include "MorvnLibraryFixture.h"
#include "MvDrvGeneric.h"

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// What a client can set on an instrument, read back through the attribute
// functions: a reset rebuilds the instrument on its modules and a new open
// makes it anew, so both give back the settings the first open gave, for
// every family, whatever was set in between.
namespace morvn_settings_restored_test {

using Settings = std::map<std::string, std::string>;

struct Setting
{
    std::string name;
    ViInt32 channel;
    ViInt32 type;
};

// The read-write attributes of the instrument, channel and control I/O
// categories: the settings of the client's setup.
std::vector<Setting> SettingsOf(ViSession handle)
{
    std::vector<Setting> settings;
    const MvAttrDescStruct* descriptor = nullptr;
    EXPECT_EQ(Morvn_getAllAttrDescriptors(handle, &descriptor), VI_SUCCESS);
    for (; descriptor != nullptr; descriptor = descriptor->next) {
        const bool category = descriptor->category == MvAttrCategoryInstrument ||
                              descriptor->category == MvAttrCategoryChannel ||
                              descriptor->category == MvAttrCategoryControlIO;
        if (category && descriptor->access == MvAttrAccessReadWrite &&
            (descriptor->type == MvAttrTypeLong || descriptor->type == MvAttrTypeDouble)) {
            settings.push_back({descriptor->name, descriptor->channel, descriptor->type});
        }
    }
    return settings;
}

Settings Read(ViSession handle)
{
    Settings values;
    for (const Setting& setting : SettingsOf(handle)) {
        char text[64];
        if (setting.type == MvAttrTypeLong) {
            ViInt32 value = 0;
            const ViStatus status =
                Morvn_getAttributeLong(handle, setting.channel, setting.name.c_str(), &value);
            std::snprintf(text, sizeof text, "%d (0x%x)", value, static_cast<unsigned>(status));
        } else {
            ViReal64 value = 0.0;
            const ViStatus status =
                Morvn_getAttributeDouble(handle, setting.channel, setting.name.c_str(), &value);
            std::snprintf(text, sizeof text, "%.12g (0x%x)", value, static_cast<unsigned>(status));
        }
        values[setting.name + "@" + std::to_string(setting.channel)] = text;
    }
    return values;
}

// Moves every setting away from its value, a step up or, when refused, a
// step down (a real is halved or doubled, a zero becomes 1 ns).
void ChangeAll(ViSession handle)
{
    for (const Setting& setting : SettingsOf(handle)) {
        const char* name = setting.name.c_str();
        if (setting.type == MvAttrTypeLong) {
            ViInt32 value = 0;
            Morvn_getAttributeLong(handle, setting.channel, name, &value);
            if (Morvn_setAttributeLong(handle, setting.channel, name, value + 1) < VI_SUCCESS) {
                Morvn_setAttributeLong(handle, setting.channel, name, value - 1);
            }
        } else {
            ViReal64 value = 0.0;
            Morvn_getAttributeDouble(handle, setting.channel, name, &value);
            if (Morvn_setAttributeDouble(handle, setting.channel, name, value == 0.0 ? 1e-9 : value / 2) <
                VI_SUCCESS) {
                Morvn_setAttributeDouble(handle, setting.channel, name, value * 2);
            }
        }
    }
}

std::string Differences(const Settings& expected, const Settings& actual)
{
    std::string text;
    for (const auto& [key, value] : expected) {
        const auto found = actual.find(key);
        const std::string now = found == actual.end() ? "missing" : found->second;
        if (now != value) {
            text += key + ": " + value + " -> " + now + "\n";
        }
    }
    for (const auto& [key, value] : actual) {
        if (expected.count(key) == 0) {
            text += key + ": new " + value + "\n";
        }
    }
    return text;
}

// The calibration age threshold belongs to the instrument object, which a
// reset keeps: it stays as the client set it.
Settings WithoutInstrumentOwn(Settings settings)
{
    settings.erase("calTimestampDeltaThreshold@0");
    return settings;
}

struct Family
{
    const char* model;
    const char* simulationOptions;
};

class MorvnSettingsRestored : public MorvnLibraryFixture
{
};

TEST_F(MorvnSettingsRestored, AResetAndANewOpenGiveBackTheSettingsOfTheFirstOpen)
{
    const Family families[] = {
        {"KX823", ""},   {"KX996", ""},         {"HQ896", ""},        {"KX858", ""},
        {"FRT3066", ""}, {"KX396", "FreqCntr"}, {"R3659E663", "Avg"}, {"NF866", ""},
        {"ZNT8966", ""}, {"JR596", ""},         {"JR576", ""},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.model);
        ASSERT_EQ(Morvn_setSimulationOptions(family.simulationOptions), VI_SUCCESS);
        const std::string resource = std::string("PCI::") + family.model;
        ViSession handle = OpenSimulated(resource.c_str());
        const Settings opened = Read(handle);
        ChangeAll(handle);
        ASSERT_NE(Differences(opened, Read(handle)), "") << "nothing changed";
        ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
        EXPECT_EQ(Differences(WithoutInstrumentOwn(opened), WithoutInstrumentOwn(Read(handle))), "");
        ChangeAll(handle);
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS);
        handle = OpenSimulated(resource.c_str());
        EXPECT_EQ(Differences(opened, Read(handle)), "");
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_settings_restored_test

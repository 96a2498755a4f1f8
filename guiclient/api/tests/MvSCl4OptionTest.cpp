#include "ModalAnswer.h"
#include "MvSCl4.h"
#include "TestFolder.h"

#include <QFile>
#include <QMessageBox>
#include <QSettings>

#include <cstring>
#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr ViStatus refused = MVSC_ERR_NULL_ARGUMENT;

TEST(MvSCl4OptionTest, IntegerOptionsKeepTheirValuesByNumberAndUnknownNumbersChangeNothing)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    struct Case
    {
        ViInt32 number;
        ViInt32 defaultValue;
    };
    // The defaults the option store registers.
    for (const Case& option :
         {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 2}, Case{5, 1}, Case{6, 0}, Case{7, 1},
          Case{8, 2}, Case{9, 3}, Case{12, 0}, Case{13, 0}, Case{34, 0}}) {
        ViInt32 value = -7;
        EXPECT_EQ(MvSC_Options(option.number, &value), MVSC_SUCCESS);
        EXPECT_EQ(value, option.defaultValue) << option.number;
        EXPECT_EQ(MvSC_SetOptions(option.number, 40 + option.number), MVSC_SUCCESS);
        EXPECT_EQ(MvSC_Options(option.number, &value), MVSC_SUCCESS);
        EXPECT_EQ(value, 40 + option.number) << option.number;
        // The process keeps one option store past the exit: the tests after
        // this one find the defaults.
        EXPECT_EQ(MvSC_SetOptions(option.number, option.defaultValue), MVSC_SUCCESS);
    }
    for (const ViInt32 unknown : {10, 11, 14, 33, 35, -1}) {
        ViInt32 value = -7;
        EXPECT_EQ(MvSC_SetOptions(unknown, 5), MVSC_SUCCESS);
        EXPECT_EQ(MvSC_Options(unknown, &value), MVSC_SUCCESS);
        EXPECT_EQ(value, -7) << unknown;
    }
    EXPECT_EQ(MvSC_Options(8, nullptr), refused);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

TEST(MvSCl4OptionTest, TextOptionsFollowTheCallerBufferRule)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    // Neither a null value nor the application name needs the store.
    EXPECT_EQ(MvSC_SetStringOptions(6, nullptr), refused);
    EXPECT_EQ(MvSC_SetStringOptions(0, nullptr), refused);
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetStringOptions(0, base.constData()), MVSC_SUCCESS);
    ViInt32 length = -1;
    ASSERT_EQ(MvSC_StringOptions(0, nullptr, &length), MVSC_SUCCESS);
    EXPECT_EQ(length, base.size());
    std::string text(static_cast<size_t>(length) + 1, 'x');
    EXPECT_EQ(MvSC_StringOptions(0, text.data(), &length), MVSC_SUCCESS);
    EXPECT_STREQ(text.c_str(), base.constData());

    struct Case
    {
        ViInt32 number;
        const char* value;
        ViInt32 size;
        ViStatus status;
        const char* delivered;
    };
    for (const Case& option :
         {Case{5, "fr", 2, MVSC_SUCCESS, "fr"}, Case{5, "fr", 1, MVSC_WARN_TEXT_CUT, "f"},
          Case{10, "Setups.MvSettings", 0, MVSC_WARN_TEXT_CUT, ""},
          Case{33, "icon.xpm", 20, MVSC_SUCCESS, "icon.xpm"}, Case{6, "Viewer", 20, MVSC_SUCCESS, ""},
          Case{7, "x", 20, MVSC_SUCCESS, ""}}) {
        EXPECT_EQ(MvSC_SetStringOptions(option.number, option.value), MVSC_SUCCESS);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        ViInt32 size = option.size;
        EXPECT_EQ(MvSC_StringOptions(option.number, buffer, &size), option.status) << option.number;
        EXPECT_STREQ(buffer, option.delivered) << option.number;
        EXPECT_EQ(size, option.size) << "the length passed in stays";
    }
    char buffer[8];
    ViInt32 negative = -1;
    EXPECT_EQ(MvSC_StringOptions(5, buffer, nullptr), refused);
    EXPECT_EQ(MvSC_StringOptions(5, buffer, &negative), refused);
    EXPECT_EQ(MvSC_SetStringOptions(6, "MorvaneStelvo"), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

// A file name goes out as the file system spells it, in UTF-8: a buffer too
// small for the whole name is given the letters that fit whole, never the
// first bytes of a letter that it cannot hold.
TEST(MvSCl4OptionTest, AFileNameCutShortKeepsWholeLetters)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ViInt32 length = 0;
    ASSERT_EQ(MvSC_StringOptions(10, nullptr, &length), MVSC_SUCCESS);
    std::string kept(static_cast<size_t>(length) + 1, 'x');
    ASSERT_EQ(MvSC_StringOptions(10, kept.data(), &length), MVSC_SUCCESS);
    struct Case
    {
        const char* value;
        ViInt32 size;
        ViStatus status;
        const char* delivered;
    };
    for (const Case& option : {Case{"R\xC3\xA9glages", 1, MVSC_WARN_TEXT_CUT, "R"},
                               Case{"R\xC3\xA9glages", 2, MVSC_WARN_TEXT_CUT, "R"},
                               Case{"R\xC3\xA9glages", 3, MVSC_WARN_TEXT_CUT, "R\xC3\xA9"},
                               Case{"\xE6\x95\xB0\xE6\x8D\xAE", 2, MVSC_WARN_TEXT_CUT, ""},
                               Case{"\xE6\x95\xB0\xE6\x8D\xAE", 5, MVSC_WARN_TEXT_CUT, "\xE6\x95\xB0"},
                               Case{"\xE6\x95\xB0\xE6\x8D\xAE", 6, MVSC_SUCCESS, "\xE6\x95\xB0\xE6\x8D\xAE"},
                               Case{"\xF0\x9F\x93\x81.set", 3, MVSC_WARN_TEXT_CUT, ""},
                               Case{"\xF0\x9F\x93\x81.set", 5, MVSC_WARN_TEXT_CUT, "\xF0\x9F\x93\x81."}}) {
        ASSERT_EQ(MvSC_SetStringOptions(10, option.value), MVSC_SUCCESS);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        ViInt32 size = option.size;
        EXPECT_EQ(MvSC_StringOptions(10, buffer, &size), option.status) << option.value << " " << option.size;
        EXPECT_STREQ(buffer, option.delivered) << option.value << " " << option.size;
        EXPECT_EQ(size, option.size);
    }
    EXPECT_EQ(MvSC_SetStringOptions(10, kept.c_str()), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

TEST(MvSCl4OptionTest, TheApplicationNameNamesTheSettingsGroupsFromTheNextStart)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                       QStringLiteral("Morvane"));
    // The name is also a folder below the home folder (the server's
    // simulation file's): it crosses as the file system spells names.
    const QString before = QStringLiteral("OptionSixBefore \u041c\u0435\u0440\u0430 r\u00e9glages");
    const QString after = QStringLiteral("OptionSixAfter");
    const QString key = QStringLiteral("/MvSCl/General/SystemConfiguration/DisplayDialog");
    settings.remove(before);
    settings.remove(after);
    settings.sync();

    // Set before the start, the name is the one both libraries' settings
    // take; set after it, only from the next start.
    ASSERT_EQ(MvSC_SetStringOptions(6, before.toUtf8().constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetStringOptions(6, after.toLatin1().constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(5, 0), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    settings.sync();
    EXPECT_EQ(settings.value(before + key).toInt(), 0);
    EXPECT_TRUE(settings.childGroups().contains(before));
    EXPECT_FALSE(settings.childGroups().contains(after));
    settings.beginGroup(before);
    EXPECT_EQ(settings.childGroups(), QStringList({QStringLiteral("MvICl"), QStringLiteral("MvSCl")}));
    settings.endGroup();

    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(5, 0), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetStringOptions(6, "MorvaneStelvo"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    settings.sync();
    EXPECT_EQ(settings.value(after + key, 1).toInt(), 0);
}

// Options set while the library is not started live in an option store of
// their own: the exit stores them as it stores those of a started library,
// and the next start makes its store, and so its log, in its own base
// folder.
TEST(MvSCl4OptionTest, AnExitWithoutAStartStoresTheOptionsSetMeanwhile)
{
    TestFolder first;
    TestFolder second;
    const QString group = QStringLiteral("OptionsWithoutAStart");
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                       QStringLiteral("Morvane"));
    settings.remove(group);
    settings.sync();
    // A cycle that leaves the base folder at the first folder and no store.
    ASSERT_EQ(MvSC_Initialize(first.Path().toLatin1().constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);

    ASSERT_EQ(MvSC_SetStringOptions(6, group.toLatin1().constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(5, 0), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetStringOptions(10, "Kept.MvSettings"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    settings.sync();
    EXPECT_EQ(settings.value(group + QStringLiteral("/MvSCl/General/SystemConfiguration/DisplayDialog"), -1)
                  .toInt(),
              0);
    EXPECT_EQ(settings.value(group + QStringLiteral("/MvSCl/SetupManager/SettingsFilename")).toString(),
              QStringLiteral("Kept.MvSettings"));

    ASSERT_EQ(MvSC_Initialize(second.Path().toLatin1().constData()), MVSC_SUCCESS);
    ViInt32 value = -1;
    EXPECT_EQ(MvSC_Options(5, &value), MVSC_SUCCESS);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(MvSC_Status(0x01), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetOptions(5, 1), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetStringOptions(10, "SetupManager.MvSettings"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_SetStringOptions(6, "MorvaneStelvo"), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    QFile log(second.PathOf(QStringLiteral("MvSC_.MvLog")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("*** Setup Manager status ***"));
    settings.remove(group);
}

TEST(MvSCl4OptionTest, PointersWrittenThroughAreCheckedBeforeAnythingRuns)
{
    // Refused before the missing system configuration is even looked at.
    char buffer[8];
    ViInt32 length = 4;
    EXPECT_EQ(MvSC_InstrumentIdentity(0, nullptr), refused);
    EXPECT_EQ(MvSC_GetAttributeValue(1, "name", nullptr, 4), refused);
    EXPECT_EQ(MvSC_GetAttributeValue(1, "name", buffer, -1), refused);
    EXPECT_EQ(MvSC_AttributeList(1, nullptr, 4), refused);
    EXPECT_EQ(MvSC_GetAttrRanges(1, "name", buffer, -2), refused);
    EXPECT_EQ(MvSC_ResourceNamesList(buffer, nullptr), refused);
    length = -1;
    EXPECT_EQ(MvSC_ResourceNamesList(buffer, &length), refused);

    // Without a system configuration: the box and the failure value, and
    // the instance function throws to its caller.
    QString shown;
    ModalAnswer::Next([&shown](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr) {
            shown = box->text();
        }
        widget->close();
    });
    EXPECT_EQ(MvSC_NumberOfInstruments(), -1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ERR_ID = 0x800a3004"))) << shown.toStdString();
    EXPECT_THROW(MvSC_SystemConfigurationInstance(), std::exception);
}

} // namespace

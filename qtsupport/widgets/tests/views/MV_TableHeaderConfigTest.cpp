#include "MV_TableColumnConfig.h"
#include "MV_TableRowConfig.h"

#include "QtPrinters.h"
#include "TestFolder.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string ChildNames(const Z_Property& meta)
{
    std::string names;
    for (const Z_Property* child = meta.Children(); child != nullptr; child = child->Next()) {
        names += (names.empty() ? "" : " ") + std::string(child->Name().Data());
    }
    return names;
}

// Puts the process-wide text keys back whatever a test did to them.
class LanguageGuard
{
public:
    ~LanguageGuard() { MV_SetHeaderTextLanguage(QString()); }
};

} // namespace

TEST(MV_TableHeaderConfigTest, ColumnFromANameHoldsItsKeysInOrder)
{
    MV_TableColumnConfig column("ch1");
    EXPECT_EQ(column.Name(), QStringLiteral("ch1"));
    EXPECT_EQ(ChildNames(column), "label label_fr pos show tooltip tooltip_fr width");
    EXPECT_EQ(MV_PropertyLabel(column), QStringLiteral("ch1"));
    EXPECT_EQ(MV_PropertyPos(column), -1);
    EXPECT_TRUE(MV_PropertyShow(column));
    EXPECT_EQ(MV_PropertyWidth(column), 100);
    EXPECT_EQ(MV_PropertyHeight(column), -1);
    EXPECT_EQ(MV_HeaderTooltip(column, false), QStringLiteral("<b>ch1</b><br>"));
    EXPECT_EQ(column.ValueAsString("", "tooltip_fr", 1), Z_String("<b>ch1</b><br>"));
    EXPECT_EQ(column.ValueAsString("", "label_fr", 1), Z_String("ch1"));

    MV_TableRowConfig row("r1", QStringLiteral("Row one"));
    EXPECT_EQ(ChildNames(row), "label label_fr pos show tooltip tooltip_fr height");
    EXPECT_EQ(MV_PropertyLabel(row), QStringLiteral("Row one"));
    EXPECT_EQ(MV_HeaderTooltip(row, false), QStringLiteral("<b>r1</b><br>"));
    EXPECT_EQ(MV_PropertyHeight(row), 20);
    EXPECT_EQ(MV_PropertyLabel(MV_TableRowConfig("r2", QString())), QStringLiteral("r2"));
}

// An entry may be named like one of its keys: the keys are its children,
// never the configuration itself.
TEST(MV_TableHeaderConfigTest, EntriesNamedLikeTheirKeysKeepThem)
{
    for (const char* name :
         {"label", "label_fr", "pos", "show", "tooltip", "tooltip_fr", "width", "height"}) {
        SCOPED_TRACE(name);
        MV_TableColumnConfig column{Z_String(name)};
        MV_TableRowConfig row{Z_String(name)};
        EXPECT_EQ(ChildNames(column), "label label_fr pos show tooltip tooltip_fr width");
        EXPECT_EQ(ChildNames(row), "label label_fr pos show tooltip tooltip_fr height");
        for (MV_TableHeaderConfig* config :
             {static_cast<MV_TableHeaderConfig*>(&column), static_cast<MV_TableHeaderConfig*>(&row)}) {
            EXPECT_EQ(MV_PropertyLabel(*config), QString::fromLatin1(name));
            EXPECT_EQ(MV_HeaderTooltip(*config, false), QStringLiteral("<b>%1</b><br>").arg(name));
            MV_SetPropertyPos(*config, 4);
            MV_SetPropertyShow(*config, false);
            EXPECT_EQ(MV_PropertyPos(*config), 4);
            EXPECT_FALSE(MV_PropertyShow(*config));
        }
        EXPECT_EQ(MV_PropertyWidth(column), 100);
        EXPECT_EQ(MV_PropertyHeight(row), 20);
        MV_SetPropertyWidth(column, 77);
        EXPECT_EQ(MV_PropertyWidth(column), 77);
    }
}

// A wrapped tree is searched through; a size it carries at depth 1 or 2 is
// kept, a missing one added.
TEST(MV_TableHeaderConfigTest, WrappedTreesAreSearchedThrough)
{
    std::unique_ptr<Z_Property> tree = Z_Property::FromText("[data=[label=Volts][pos=3][show=0][width=30]]");
    MV_TableColumnConfig column("v", *tree);
    EXPECT_EQ(ChildNames(column), "data");
    EXPECT_EQ(MV_PropertyLabel(column), QStringLiteral("Volts"));
    EXPECT_EQ(MV_PropertyPos(column), 3);
    EXPECT_FALSE(MV_PropertyShow(column));
    EXPECT_EQ(MV_PropertyWidth(column), 30);
    MV_SetPropertyPos(column, 5);
    EXPECT_EQ(MV_PropertyPos(column), 5);

    MV_TableRowConfig row("r", *tree);
    EXPECT_EQ(ChildNames(row), "data height");
    EXPECT_EQ(MV_PropertyHeight(row), 20);
    std::unique_ptr<Z_Property> deep = Z_Property::FromText("[data=[inner=[width=7]]]");
    EXPECT_EQ(ChildNames(MV_TableColumnConfig("d", *deep)), "data width");
}

TEST(MV_TableHeaderConfigTest, ReplacingAccessorsChangeOnlyWhatExists)
{
    MV_TableColumnConfig column("ch1");
    MV_SetPropertyWidth(column, 0);
    EXPECT_EQ(MV_PropertyWidth(column), 100);
    MV_SetPropertyWidth(column, 80);
    EXPECT_EQ(MV_PropertyWidth(column), 80);
    MV_SetPropertyHeight(column, 40);
    EXPECT_EQ(MV_PropertyHeight(column), -1);
    MV_SetPropertyShow(column, false);
    EXPECT_FALSE(MV_PropertyShow(column));
    MV_SetPropertyText(column, QStringLiteral("Channel 1"));
    MV_SetPropertyTooltip(column, QStringLiteral("plain"));
    EXPECT_EQ(MV_PropertyLabel(column), QStringLiteral("Channel 1"));
    EXPECT_EQ(column.ValueAsString("", "label_fr", 1), Z_String("ch1"));
    MV_TableColumnConfig bare("b", Z_Property(Z_String("empty")));
    EXPECT_TRUE(MV_PropertyShow(bare));
    EXPECT_EQ(MV_PropertyPos(bare), -1);
    MV_SetPropertyText(bare, QStringLiteral("x"));
    EXPECT_TRUE(MV_PropertyLabel(bare).isEmpty());
}

TEST(MV_TableHeaderConfigTest, TooltipNamesTheEntryBeforeTheFirstLineBreak)
{
    struct Case
    {
        const char* tooltip;
        bool withName;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, true, "<b>ch1</b> [<i>ch1</i>]<br>"},
        {nullptr, false, "<b>ch1</b><br>"},
        {"no break", true, "no break"},
        {"a<br>b<br>", true, "a [<i>ch1</i>]<br>b<br>"},
    };
    for (const Case& test : cases) {
        MV_TableColumnConfig column("ch1");
        if (test.tooltip != nullptr) {
            MV_SetPropertyTooltip(column, QString::fromLatin1(test.tooltip));
        }
        EXPECT_EQ(MV_HeaderTooltip(column, test.withName), QString::fromLatin1(test.expected));
    }
}

TEST(MV_TableHeaderConfigTest, LanguageSelectsTheTextKeys)
{
    const LanguageGuard guard;
    MV_TableColumnConfig column("ch1", QStringLiteral("Volts"));
    column.ReplaceValue("label_fr", Z_String("Tension"));
    column.ReplaceValue("tooltip_fr", Z_String("<b>Tension</b><br>"));
    MV_SetHeaderTextLanguage(QStringLiteral("_fr"));
    EXPECT_EQ(MV_PropertyLabel(column), QStringLiteral("Tension"));
    EXPECT_EQ(MV_HeaderTooltip(column, true), QStringLiteral("<b>Tension</b> [<i>ch1</i>]<br>"));
    MV_SetPropertyText(column, QStringLiteral("Tension 1"));
    EXPECT_EQ(column.ValueAsString("", "label_fr", 1), Z_String("Tension 1"));
    EXPECT_EQ(column.ValueAsString("", "label", 1), Z_String("Volts"));
    MV_SetHeaderTextLanguage(QStringLiteral("_de"));
    EXPECT_TRUE(MV_PropertyLabel(column).isEmpty());
    EXPECT_TRUE(MV_HeaderTooltip(column, true).isEmpty());
    MV_SetHeaderTextLanguage(QString());
    EXPECT_EQ(MV_PropertyLabel(column), QStringLiteral("Volts"));
}

TEST(MV_TableHeaderConfigTest, SettingsRoundTripUnderTheCurrentGroup)
{
    TestFolder folder;
    QSettings settings(folder.PathOf(QStringLiteral("table.ini")), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Counter"));
    MV_TableColumnConfig column("ch1", QStringLiteral("Channel 1"));
    MV_SetPropertyPos(column, 2);
    MV_SetPropertyShow(column, false);
    MV_SetPropertyWidth(column, 77);
    column.SaveSettings(settings);
    MV_TableRowConfig row("r1");
    MV_SetPropertyHeight(row, 33);
    row.SaveSettings(settings);
    EXPECT_EQ(settings.value(QStringLiteral("ch1/label")).toString(), QStringLiteral("Channel 1"));
    EXPECT_EQ(settings.value(QStringLiteral("ch1/pos")).toInt(), 2);
    EXPECT_EQ(settings.value(QStringLiteral("ch1/width")).toInt(), 77);
    EXPECT_EQ(settings.value(QStringLiteral("r1/height")).toInt(), 33);

    MV_TableColumnConfig restored("ch1");
    restored.RestoreSettings(settings);
    EXPECT_EQ(MV_PropertyLabel(restored), QStringLiteral("Channel 1"));
    EXPECT_EQ(MV_PropertyPos(restored), 2);
    EXPECT_FALSE(MV_PropertyShow(restored));
    EXPECT_EQ(MV_PropertyWidth(restored), 77);
    EXPECT_EQ(MV_HeaderTooltip(restored, false), QStringLiteral("<b>ch1</b><br>"));
    MV_TableRowConfig restoredRow("r1");
    restoredRow.RestoreSettings(settings);
    EXPECT_EQ(MV_PropertyHeight(restoredRow), 33);
    EXPECT_EQ(settings.group(), QStringLiteral("Counter"));
}

// A missing group blanks the texts, zeroes "pos" and "show", and gives the
// restoring defaults 15 and 60.
TEST(MV_TableHeaderConfigTest, RestoringAMissingGroup)
{
    TestFolder folder;
    QSettings settings(folder.PathOf(QStringLiteral("empty.ini")), QSettings::IniFormat);
    MV_TableRowConfig row("r1");
    MV_TableColumnConfig column("c1");
    row.RestoreSettings(settings);
    column.RestoreSettings(settings);
    for (const MV_TableHeaderConfig* config : {static_cast<const MV_TableHeaderConfig*>(&row),
                                               static_cast<const MV_TableHeaderConfig*>(&column)}) {
        for (const char* key : {"label", "label_fr", "tooltip", "tooltip_fr"}) {
            EXPECT_EQ(config->ValueAsString("x", key, 1), Z_String("")) << key;
        }
        EXPECT_EQ(MV_PropertyPos(*config), 0);
        EXPECT_FALSE(MV_PropertyShow(*config));
    }
    EXPECT_EQ(MV_PropertyHeight(row), 15);
    EXPECT_EQ(MV_PropertyWidth(column), 60);
}

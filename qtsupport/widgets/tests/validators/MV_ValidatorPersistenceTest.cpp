#include "MV_DoubleValidator.h"
#include "MV_IntValidator.h"

#include "QtPrinters.h"
#include "TestFolder.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

template <typename Validator> void Configure(Validator& validator)
{
    validator.SetUnit(QStringLiteral("Hz"));
    validator.SetNumberFormat(Validator::EngineeringFormat);
    validator.SetStepType(false, QStringLiteral("lin2"));
    validator.SetStepDefault(false, 4);
    validator.SetStepFactor(false, 8);
    validator.SetStepType(true, QStringLiteral("log2"));
    validator.SetStepDefault(true, 2);
    validator.SetStepFactor(true, 3);
}

template <typename Validator> void ExpectSameSettings(const Validator& read, const Validator& written)
{
    EXPECT_EQ(read.Unit(), written.Unit());
    EXPECT_EQ(read.NumberFormat(), written.NumberFormat());
    for (const bool big : {false, true}) {
        EXPECT_EQ(read.StepType(big), written.StepType(big)) << big;
        EXPECT_EQ(read.StepDefault(big), written.StepDefault(big)) << big;
        EXPECT_EQ(read.StepFactor(big), written.StepFactor(big)) << big;
    }
}

// The names of a meta property's children, in order.
QStringList ChildNames(const Z_Property& tree)
{
    QStringList names;
    for (const Z_Property* child = tree.Children(); child != nullptr; child = child->Next()) {
        names.append(QString::fromLatin1(child->Name().Data()));
    }
    return names;
}

} // namespace

// A settings file of its own for each test.
class MV_ValidatorPersistenceTest : public testing::Test
{
protected:
    QSettings Store() const
    {
        return QSettings(m_folder.PathOf(QStringLiteral("fields.ini")), QSettings::IniFormat);
    }

private:
    TestFolder m_folder;
};

TEST_F(MV_ValidatorPersistenceTest, SettingsRoundTripOntoFreshValidators)
{
    MV_IntValidator integer;
    Configure(integer);
    integer.SetDigits(6);
    MV_DoubleValidator real;
    Configure(real);
    real.SetPrecision(7);
    {
        QSettings store = Store();
        store.beginGroup(QStringLiteral("integer"));
        integer.WriteSettings(store);
        store.endGroup();
        store.beginGroup(QStringLiteral("real"));
        real.WriteSettings(store);
        store.endGroup();
    }
    QSettings store = Store();
    EXPECT_EQ(store.value(QStringLiteral("integer/steps/bigStepType")).toString(), QStringLiteral("log2"));
    EXPECT_EQ(store.value(QStringLiteral("real/precision")).toInt(), 7);

    MV_IntValidator readInteger;
    store.beginGroup(QStringLiteral("integer"));
    readInteger.ReadSettings(store);
    store.endGroup();
    ExpectSameSettings(readInteger, integer);
    EXPECT_EQ(readInteger.Digits(), 6);

    MV_DoubleValidator readReal;
    store.beginGroup(QStringLiteral("real"));
    readReal.ReadSettings(store);
    store.endGroup();
    ExpectSameSettings(readReal, real);
    EXPECT_EQ(readReal.Precision(), 7);
}

// An empty group clears the unit, the format and the step types (both
// steps become the base step) and keeps the rest.
TEST_F(MV_ValidatorPersistenceTest, EmptyGroupClearsUnitFormatAndTypes)
{
    MV_DoubleValidator real;
    Configure(real);
    real.SetPrecision(8);
    QSettings store = Store();
    store.beginGroup(QStringLiteral("nothing"));
    real.ReadSettings(store);
    EXPECT_EQ(real.Unit(), QString());
    EXPECT_EQ(real.NumberFormat(), 0);
    EXPECT_EQ(real.StepType(false), QString());
    EXPECT_EQ(real.StepType(true), QString());
    EXPECT_EQ(real.Precision(), 8);
    EXPECT_EQ(real.StepDefault(false), 4.0);
    EXPECT_EQ(real.StepFactor(true), 3.0);
    EXPECT_EQ(real.StepSize(0.5, true, false), 4.0);
    EXPECT_EQ(real.StepSize(0.5, true, true), 2.0);
}

TEST(MV_ValidatorPropertyTest, IntegerValidatorWritesItsChildrenInOrder)
{
    MV_IntValidator validator;
    validator.SetUnit(QStringLiteral("V"));
    validator.SetNumberFormat(1);
    validator.SetDigits(3);
    Z_Property tree("field");
    validator.WriteProperty(tree);
    EXPECT_EQ(ChildNames(tree), (QStringList{QStringLiteral("numberFormat"), QStringLiteral("digits"),
                                             QStringLiteral("unit"), QStringLiteral("steps")}));
    EXPECT_EQ(tree.ValueAsInteger(-1, "numberFormat", 1), 1);
    EXPECT_EQ(tree.ValueAsInteger(-1, "digits", 1), 3);
    EXPECT_EQ(*tree.StringChild("unit", 1), Z_String("V"));
    const Z_Property* steps = tree.MetaProperty("steps", 1);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(ChildNames(*steps),
              (QStringList{QStringLiteral("smallStepType"), QStringLiteral("smallStepDefault"),
                           QStringLiteral("smallStepFactor"), QStringLiteral("bigStepType"),
                           QStringLiteral("bigStepDefault"), QStringLiteral("bigStepFactor")}));
    const Z_Property* values = steps->Children();
    EXPECT_EQ(*values->StringChild("smallStepType", 0), Z_String("lin1"));
    EXPECT_EQ(values->ValueAsInteger(0, "smallStepDefault", 0), 1);
    EXPECT_EQ(*values->StringChild("bigStepType", 0), Z_String("log1"));
    EXPECT_EQ(values->ValueAsInteger(0, "bigStepFactor", 0), 10);

    MV_DoubleValidator real;
    Z_Property realTree("field");
    real.WriteProperty(realTree);
    EXPECT_EQ(ChildNames(realTree), (QStringList{QStringLiteral("unit"), QStringLiteral("numberFormat"),
                                                 QStringLiteral("precision"), QStringLiteral("steps")}));
    EXPECT_NE(realTree.RealChild("bigStepFactor", -1), nullptr);
}

TEST(MV_ValidatorPropertyTest, PropertyRoundTripOntoFreshValidators)
{
    MV_IntValidator integer;
    Configure(integer);
    integer.SetDigits(6);
    Z_Property integerTree("field");
    integer.WriteProperty(integerTree);
    MV_IntValidator readInteger;
    readInteger.ReadProperty(&integerTree);
    ExpectSameSettings(readInteger, integer);
    EXPECT_EQ(readInteger.Digits(), 6);

    MV_DoubleValidator real;
    Configure(real);
    real.SetPrecision(9);
    Z_Property realTree("field");
    real.WriteProperty(realTree);
    MV_DoubleValidator readReal;
    readReal.ReadProperty(&realTree);
    ExpectSameSettings(readReal, real);
    EXPECT_EQ(readReal.Precision(), 9);

    // The same keys read from a text, with and without an enclosing list.
    const std::unique_ptr<Z_Property> text = Z_Property::FromText(
        "[numberFormat=1][digits=5][unit='A'][steps=[bigStepType='lin1'][bigStepFactor=2]]");
    MV_IntValidator fromText;
    fromText.ReadProperty(text.get());
    EXPECT_EQ(fromText.Unit(), QStringLiteral("A"));
    EXPECT_EQ(fromText.Digits(), 5);
    EXPECT_EQ(fromText.StepType(true), QStringLiteral("lin1"));
    EXPECT_EQ(fromText.StepFactor(true), 2);
}

// The real validator reads its step keys only from "steps"; without it the
// rules stay. A null tree changes nothing; a missing number format is 0.
TEST(MV_ValidatorPropertyTest, MissingKeys)
{
    MV_DoubleValidator real;
    Configure(real);
    real.ReadProperty(nullptr);
    EXPECT_EQ(real.NumberFormat(), MV_DoubleValidator::EngineeringFormat);
    const std::unique_ptr<Z_Property> flat =
        Z_Property::FromText("[field=[precision=4][smallStepType='log1']]");
    real.ReadProperty(flat.get());
    EXPECT_EQ(real.NumberFormat(), 0);
    EXPECT_EQ(real.Precision(), 4);
    EXPECT_EQ(real.Unit(), QStringLiteral("Hz"));
    EXPECT_EQ(real.StepType(false), QStringLiteral("lin2"));

    MV_IntValidator integer;
    integer.ReadProperty(flat.get());
    EXPECT_EQ(integer.StepType(false), QStringLiteral("log1"));
    EXPECT_EQ(integer.Digits(), 3);
}

// A text where a number belongs throws the tree's error before anything
// changes; a target that is no list is refused as the tree refuses it.
TEST(MV_ValidatorPropertyTest, WrongKindsThrowAndChangeNothing)
{
    MV_IntValidator validator;
    Configure(validator);
    const std::unique_ptr<Z_Property> wrong =
        Z_Property::FromText("[field=[numberFormat=0][unit='A'][steps=[bigStepFactor='ten']]]");
    try {
        validator.ReadProperty(wrong.get());
        FAIL() << "a text was read as a factor";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyIllegalUse);
    }
    EXPECT_EQ(validator.Unit(), QStringLiteral("Hz"));
    EXPECT_EQ(validator.NumberFormat(), 1);
    EXPECT_EQ(validator.StepFactor(true), 3);

    Z_Property scalar("scalar", 5);
    EXPECT_THROW(validator.WriteProperty(scalar), Z_Exception);
}

namespace {

// A validator set up at random, the way a user may leave it through the
// property dialog: any unit (percentages included), any format, digits and
// step rules.
template <typename Validator> void ConfigureAtRandom(Validator& validator, std::mt19937& random)
{
    using Value = decltype(validator.StepDefault(false));
    static const char* const units[] = {"", "V", "%", "%FS", "Hz"};
    static const char* const types[] = {"lin1", "lin2", "log1", "log2", ""};
    const auto pick = [&random](int count) {
        return std::uniform_int_distribution<int>(0, count - 1)(random);
    };
    validator.setRange(-1000, 1000);
    validator.SetUnit(QString::fromLatin1(units[pick(5)]));
    validator.SetNumberFormat(pick(Validator::EngineeringFormat + 1));
    if constexpr (std::is_integral_v<Value>) {
        validator.SetDigits(pick(9));
    } else {
        validator.SetPrecision(pick(9));
    }
    for (const bool big : {false, true}) {
        validator.SetStepType(big, QString::fromLatin1(types[pick(5)]));
        validator.SetStepDefault(big,
                                 static_cast<Value>(1 + pick(500)) / (std::is_integral_v<Value> ? 1 : 8));
        validator.SetStepFactor(big, static_cast<Value>(pick(20)) / (std::is_integral_v<Value> ? 1 : 4));
    }
}

template <typename Validator> int DigitsOf(const Validator& validator)
{
    if constexpr (std::is_same_v<Validator, MV_IntValidator>) {
        return validator.Digits();
    } else {
        return validator.Precision();
    }
}

} // namespace

// What one validator writes, another one that was set up otherwise reads
// back unchanged, through the settings store and through a property tree:
// a percentage it held before must not hold the prefixes off the settings
// it reads.
TEST_F(MV_ValidatorPersistenceTest, SettingsAndPropertiesRoundTripOntoUsedValidators)
{
    std::mt19937 random(20261220);
    constexpr int rounds = 200;
    std::vector<MV_IntValidator> integers(rounds);
    std::vector<MV_DoubleValidator> reals(rounds);
    {
        QSettings store = Store();
        for (int round = 0; round < rounds; ++round) {
            ConfigureAtRandom(integers[round], random);
            ConfigureAtRandom(reals[round], random);
            store.beginGroup(QStringLiteral("integer%1").arg(round));
            integers[round].WriteSettings(store);
            store.endGroup();
            store.beginGroup(QStringLiteral("real%1").arg(round));
            reals[round].WriteSettings(store);
            store.endGroup();
        }
    }
    QSettings store = Store();
    const auto check = [&](const auto& written, const QString& group, int round) {
        auto fromStore = written;
        auto fromTree = written;
        ConfigureAtRandom(fromStore, random);
        ConfigureAtRandom(fromTree, random);
        store.beginGroup(group);
        fromStore.ReadSettings(store);
        store.endGroup();
        Z_Property tree("field");
        written.WriteProperty(tree);
        fromTree.ReadProperty(&tree);
        for (const auto* read : {&fromStore, &fromTree}) {
            SCOPED_TRACE(testing::Message()
                         << group.toStdString() << (read == &fromStore ? " settings" : " property")
                         << ", unit '" << written.Unit().toStdString() << "' format "
                         << written.NumberFormat() << " round " << round);
            ExpectSameSettings(*read, written);
            EXPECT_EQ(DigitsOf(*read), DigitsOf(written));
        }
    };
    for (int round = 0; round < rounds; ++round) {
        check(integers[round], QStringLiteral("integer%1").arg(round), round);
        check(reals[round], QStringLiteral("real%1").arg(round), round);
    }
}

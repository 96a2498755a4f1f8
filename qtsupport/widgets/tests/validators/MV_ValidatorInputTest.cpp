#include "MV_DoubleLineEdit.h"
#include "MV_DoubleValidator.h"
#include "MV_IntValidator.h"

#include "QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr int intMaximum = std::numeric_limits<int>::max();

struct InputCase
{
    const char* unit;
    const char* input;
    int cursor;
    QValidator::State state;
    const char* text;
    int cursorAfter;
};

template <typename Validator> void CheckInput(Validator& validator, const InputCase& c)
{
    validator.SetUnit(QString::fromLatin1(c.unit));
    QString text = QString::fromLatin1(c.input);
    int cursor = c.cursor;
    EXPECT_EQ(validator.validate(text, cursor), c.state) << c.unit << " | " << c.input;
    if (c.state != QValidator::Invalid) {
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.unit << " | " << c.input;
        EXPECT_EQ(cursor, c.cursorAfter) << c.unit << " | " << c.input;
    }
}

} // namespace

// The input keeps its form; only its number is judged. The unit is added
// when missing and taken literally, whatever characters it holds.
TEST(MV_IntValidatorTest, ValidatesTypedInput)
{
    using State = QValidator::State;
    const InputCase cases[] = {
        {"V", "5", 1, State::Acceptable, "5 V", 1},
        {"V", "12k V", 3, State::Acceptable, "12 kV", 2},
        // A prefix typed straight after a single digit: the cursor at 2.
        {"V", "5k V", 2, State::Acceptable, "5 kV", 1},
        {"V", "1.5 V", 3, State::Acceptable, "1.5 V", 3},
        {"V", "-", 1, State::Acceptable, "- V", 1},
        {"V", "2 GV", 3, State::Acceptable, "2 GV", 3},
        // 3 GV is past the 32-bit top, though it would be held at it.
        {"V", "3 GV", 3, State::Invalid, "", 0},
        {"V", "1,000 V", 2, State::Invalid, "", 0},
        // An apostrophe is no decimal point: '1'500' would read as 1.
        {"V", "1'500 V", 2, State::Invalid, "", 0},
        {"V", "1'5 V", 3, State::Invalid, "", 0},
        {"V", "12x V", 3, State::Invalid, "", 0},
        {"V", "k", 1, State::Invalid, "", 0},
        {"", "42", 2, State::Acceptable, "42", 2},
        {"", "12k", 3, State::Acceptable, "12 k", 2},
        {"Hz (rms)", "5", 1, State::Acceptable, "5 Hz (rms)", 1},
        {"Hz (rms)", "50 Hz (rms)", 2, State::Acceptable, "50 Hz (rms)", 2},
        {"Hz (rms)", "50 Hz rms", 2, State::Invalid, "", 0},
        {"Ohm", "50 Ohm", 2, State::Acceptable, "50 Ohm", 2},
        {"V*s", "7 V*s", 1, State::Acceptable, "7 V*s", 1},
    };
    MV_IntValidator validator;
    for (const InputCase& c : cases) {
        CheckInput(validator, c);
    }

    // The number decides against the base range: 12 kV is 12000.
    validator.setRange(0, 1000);
    validator.SetUnit(QStringLiteral("V"));
    QString text = QStringLiteral("12k V");
    int cursor = 3;
    EXPECT_EQ(validator.validate(text, cursor), QValidator::Invalid);
    text = QStringLiteral("999 V");
    cursor = 3;
    EXPECT_EQ(validator.validate(text, cursor), QValidator::Acceptable);
}

// A number beyond the top is refused while typing, however few digits it
// has; only a number that a leading minus could still bring into the range
// stays open, and so does one below the bottom that more digits may fix.
TEST(MV_IntValidatorTest, RefusesNumbersBeyondTheTop)
{
    struct RangeCase
    {
        int bottom;
        int top;
        const char* input;
        QValidator::State state;
    };
    using State = QValidator::State;
    const RangeCase cases[] = {
        {0, 100, "150 V", State::Invalid},      {0, 100, "101 V", State::Invalid},
        {0, 100, "1000 V", State::Invalid},     {0, 100, "100 V", State::Acceptable},
        {-50, 50, "60 V", State::Invalid},      {-50, 50, "-60 V", State::Invalid},
        {-50, 50, "-5 V", State::Acceptable},   {10, 5000, "6000 V", State::Invalid},
        {10, 5000, "5 V", State::Intermediate}, {-100, 50, "60 V", State::Intermediate},
        {0, 100, "0.2 kV", State::Invalid},     {0, 1000, "0.5 kV", State::Acceptable},
    };
    for (const RangeCase& c : cases) {
        MV_IntValidator validator;
        validator.setRange(c.bottom, c.top);
        validator.SetUnit(QStringLiteral("V"));
        QString text = QString::fromLatin1(c.input);
        int cursor = 1;
        EXPECT_EQ(validator.validate(text, cursor), c.state)
            << c.input << " in " << c.bottom << " .. " << c.top;
    }
}

TEST(MV_DoubleValidatorTest, ValidatesTypedInput)
{
    using State = QValidator::State;
    const InputCase cases[] = {
        {"V", "", 0, State::Acceptable, " V", 0},
        {"V", "1.5", 3, State::Acceptable, "1.5 V", 3},
        {"V", "12 V", 0, State::Acceptable, " V", 0},
        {"V", "1e-3 V", 4, State::Acceptable, "1e-3 V", 4},
        // The text a field shows once its number is erased stays acceptable.
        {"V", " V", 0, State::Acceptable, " V", 0},
        {"V", " V", 1, State::Acceptable, " V", 1},
        {"V", "1.5m V", 4, State::Acceptable, "1.5 mV", 3},
        {"V", "2u", 2, State::Acceptable, "2 \xB5V", 1},
        {"V", "1,000 V", 2, State::Invalid, "", 0},
        {"V", "1.5x V", 4, State::Invalid, "", 0},
        {"V", "1.5m V", 0, State::Invalid, "", 0},
        {"", "", 0, State::Acceptable, " ", 0},
        {"Hz (rms)", "3k", 2, State::Acceptable, "3 kHz (rms)", 1},
    };
    MV_DoubleValidator validator;
    validator.SetNumberFormat(5);
    for (const InputCase& c : cases) {
        CheckInput(validator, c);
    }
}

// A whole number beyond either end of the base range stays open, so that
// the field repairs it when the edit ends; texts that are not yet a number
// and numbers inside the range are acceptable.
TEST(MV_DoubleValidatorTest, NumbersBeyondTheRangeStayOpen)
{
    using State = QValidator::State;
    const InputCase cases[] = {
        {"V", "5", 1, State::Intermediate, "5 V", 1},
        {"V", "-3 V", 2, State::Intermediate, "-3 V", 2},
        {"V", "2e3 V", 3, State::Intermediate, "2e3 V", 3},
        {"V", "0.5 V", 3, State::Acceptable, "0.5 V", 3},
        {"V", "-1 V", 2, State::Acceptable, "-1 V", 2},
        {"V", "-", 1, State::Acceptable, "- V", 1},
        {"V", "1e", 2, State::Acceptable, "1e V", 2},
        {"V", "5 V", 0, State::Acceptable, " V", 0},
        // A number past the largest real is beyond the range as well.
        {"V", "1e400 V", 5, State::Intermediate, "1e400 V", 5},
        {"V", "-1e309 V", 6, State::Intermediate, "-1e309 V", 6},
    };
    MV_DoubleValidator validator;
    validator.setRange(-1.0, 1.0);
    for (const InputCase& c : cases) {
        CheckInput(validator, c);
    }
    QString repaired = QStringLiteral("5 V");
    validator.fixup(repaired);
    EXPECT_EQ(repaired, QStringLiteral("1.000e+00 V"));
}

// A number typed with a prefix is judged by its whole value: a limit itself
// is inside the range, a value a few digits past the limit is beyond it.
TEST(MV_DoubleValidatorTest, PrefixedNumbersAtTheLimitsAreJudgedByTheirWholeValue)
{
    using State = QValidator::State;
    struct LimitCase
    {
        double bottom;
        double top;
        const char* input;
        State state;
    };
    const LimitCase cases[] = {
        {0.0, 1234.5678, "1.2345678k", State::Acceptable},
        {-1234.5678, 0.0, "-1.2345678k", State::Acceptable},
        {0.0, 1234.5678, "1.2345679k", State::Intermediate},
        {0.0, 1000.0, "1.0000001k", State::Intermediate},
        {-1000.0, 0.0, "-1.0000001k", State::Intermediate},
        {0.0, 1e-6, "1.0000001u", State::Intermediate},
        {0.0, 1.25e9 + 7, "1.250000007G", State::Acceptable},
        {0.0, 1.25e9, "1.250000007G", State::Intermediate},
        {0.0, 2000.0, "1.2345678k", State::Acceptable},
        // Small values with many digits stay within the base's decimals.
        {0.0, 1.0, "0.123456789012345m", State::Acceptable},
        {0.0, 1e-9, "0.000123456789p", State::Acceptable},
    };
    MV_DoubleValidator validator;
    validator.SetUnit(QStringLiteral("V"));
    for (const LimitCase& c : cases) {
        validator.setRange(c.bottom, c.top);
        QString text = QString::fromLatin1(c.input);
        int cursor = static_cast<int>(text.size());
        EXPECT_EQ(validator.validate(text, cursor), c.state)
            << c.input << " in " << c.bottom << " .. " << c.top;
    }
}

// A range whose bottom lies above its top, as a tree can carry it, holds no
// number: each typed one stays open for the repair.
TEST(MV_DoubleValidatorTest, ARangeUpsideDownLeavesTypedNumbersOpen)
{
    MV_DoubleValidator validator;
    validator.setRange(1.0, -1.0);
    validator.SetUnit(QStringLiteral("V"));
    for (const char* typed : {"5 V", "0 V", "2e3 V"}) {
        QString text = QString::fromLatin1(typed);
        int cursor = 1;
        EXPECT_EQ(validator.validate(text, cursor), QValidator::Intermediate) << typed;
    }
}

TEST(MV_ValidatorTest, RepairClampsAndRecordsTheRequestedValue)
{
    MV_DoubleValidator real;
    real.setRange(-1.0, 1.0);
    real.SetUnit(QStringLiteral("V"));
    real.SetNumberFormat(5);
    QString text = QStringLiteral("2e-16 V");
    real.fixup(text);
    EXPECT_EQ(text, QStringLiteral("0 V"));
    EXPECT_TRUE(real.Coerced());
    EXPECT_DOUBLE_EQ(real.RequestedValue(), 2e-16);
    text = QStringLiteral("5 V");
    real.fixup(text);
    EXPECT_EQ(text, QStringLiteral("1 V"));
    EXPECT_DOUBLE_EQ(real.RequestedValue(), 5.0);

    MV_IntValidator integer;
    integer.setRange(0, 100);
    integer.SetUnit(QStringLiteral("V"));
    EXPECT_FALSE(integer.Coerced());
    text = QStringLiteral("50 V");
    integer.fixup(text);
    EXPECT_EQ(text, QStringLiteral("50 V"));
    EXPECT_FALSE(integer.Coerced());
    text = QStringLiteral("3 GV");
    integer.fixup(text);
    EXPECT_EQ(text, QStringLiteral("100 V"));
    EXPECT_TRUE(integer.Coerced());
    EXPECT_EQ(integer.RequestedValue(), intMaximum);
    // The record stays until its user clears it.
    int inside = 7;
    EXPECT_TRUE(integer.Clamp(inside));
    EXPECT_EQ(inside, 7);
    integer.SetCoerced(false);
    EXPECT_FALSE(integer.Clamp(inside));

    // A field of ohms keeps its value: the unit is no prefix.
    MV_IntValidator ohms;
    ohms.SetUnit(QStringLiteral("Ohm"));
    text = QStringLiteral("50 Ohm");
    ohms.fixup(text);
    EXPECT_EQ(text, QStringLiteral("50 Ohm"));
    EXPECT_FALSE(ohms.Coerced());
}

// A value in a gap between sub-ranges passes: clamping uses the base range.
TEST(MV_ValidatorTest, ClampsToTheBaseRange)
{
    MV_DoubleValidator validator;
    validator.SetRanges({MV_DoubleRange(0.0, 10.0, 1.0), MV_DoubleRange(20.0, 30.0, 0.0)});
    EXPECT_EQ(validator.bottom(), 0.0);
    EXPECT_EQ(validator.top(), 30.0);
    EXPECT_EQ(validator.decimals(), MV_DoubleValidator::Decimals);
    struct Case
    {
        double value;
        double clamped;
    };
    const Case cases[] = {{15.0, 15.0}, {-1.0, 0.0},   {31.0, 30.0},
                          {1e-16, 0.0}, {-1e-16, 0.0}, {1e-15, 1e-15}};
    for (const Case& c : cases) {
        double value = c.value;
        validator.Clamp(value);
        EXPECT_EQ(value, c.clamped) << c.value;
    }
}

// A real too small for the 15 decimals becomes 0 only where 0 is a value of
// the base range: in a range that lies wholly above or below 0 the value is
// inside, and 0 would be a value the range refuses.
TEST(MV_ValidatorTest, ATinyRealBecomesZeroOnlyWhereTheRangeHoldsZero)
{
    struct Case
    {
        double bottom;
        double top;
        double value;
        double clamped;
        bool coerced;
    };
    const Case cases[] = {
        {1e-18, 1e-12, 5e-16, 5e-16, false}, {-1e-12, -1e-18, -5e-16, -5e-16, false},
        {1e-18, 1e-12, 1e-19, 1e-18, true},  {-1e-12, 1e-12, 5e-16, 0.0, true},
        {0.0, 1e-12, 5e-16, 0.0, true},      {-1e-12, 0.0, -5e-16, 0.0, true},
    };
    for (const Case& c : cases) {
        MV_DoubleValidator validator;
        validator.setRange(c.bottom, c.top);
        double value = c.value;
        EXPECT_EQ(validator.Clamp(value), c.coerced) << c.bottom << " " << c.top << " " << c.value;
        EXPECT_EQ(value, c.clamped) << c.bottom << " " << c.top << " " << c.value;
    }
    MV_DoubleLineEdit field(QList<MV_DoubleRange>{MV_DoubleRange(1e-18, 1e-12, 0.0)}, 1e-12, nullptr);
    field.setValue(5e-16, false);
    EXPECT_EQ(field.Value(), 5e-16);
}

// A list of sub-ranges that runs downwards, as the interval ranges made by
// inverting two rate ranges do, spans from its last sub-range's minimum to
// its first's maximum: the mirror of an ascending list.
TEST(MV_ValidatorTest, AListRunningDownwardsSpansItsMirror)
{
    MV_DoubleValidator real;
    real.SetRanges({MV_DoubleRange(1e-6, 1e-3, 1e-6), MV_DoubleRange(1e-9, 1e-6, 1e-9)});
    EXPECT_EQ(real.bottom(), 1e-9);
    EXPECT_EQ(real.top(), 1e-3);
    struct Case
    {
        double value;
        double clamped;
        bool coerced;
    };
    const Case cases[] = {{1e-4, 1e-4, false}, {5e-8, 5e-8, false}, {1e-6, 1e-6, false}, {1e-3, 1e-3, false},
                          {1e-9, 1e-9, false}, {2e-3, 1e-3, true},  {1e-10, 1e-9, true}};
    for (const Case& c : cases) {
        MV_DoubleValidator fresh;
        fresh.SetRanges(real.Ranges());
        double value = c.value;
        EXPECT_EQ(fresh.Clamp(value), c.coerced) << c.value;
        EXPECT_EQ(value, c.clamped) << c.value;
    }
    // At the joint each direction takes the step of the sub-range it enters.
    EXPECT_EQ(real.RangeStepAt(1e-6, true), 1e-6);
    EXPECT_EQ(real.RangeStepAt(1e-6, false), 1e-9);

    // The same list in both orders has the same base range.
    const QList<MV_IntRange> ascending = {MV_IntRange(-50, 0, 5), MV_IntRange(0, 10, 1),
                                          MV_IntRange(20, 100, 10)};
    QList<MV_IntRange> descending = ascending;
    std::reverse(descending.begin(), descending.end());
    MV_IntValidator up;
    up.SetRanges(ascending);
    MV_IntValidator down;
    down.SetRanges(descending);
    EXPECT_EQ(up.bottom(), -50);
    EXPECT_EQ(up.top(), 100);
    EXPECT_EQ(down.bottom(), up.bottom());
    EXPECT_EQ(down.top(), up.top());
    QString text = QStringLiteral("50");
    down.fixup(text);
    EXPECT_EQ(text, QStringLiteral("50"));
    EXPECT_FALSE(down.Coerced());

    // A list whose last sub-range reaches above the first runs no way: its
    // base range stays the first minimum to the last maximum.
    MV_IntValidator neither;
    neither.SetRanges({MV_IntRange(0, 10, 1), MV_IntRange(-5, 20, 1)});
    EXPECT_EQ(neither.bottom(), 0);
    EXPECT_EQ(neither.top(), 20);
}

TEST(MV_ValidatorTest, SettersKeepTheInvariants)
{
    MV_IntValidator integer;
    integer.SetNumberFormat(1);
    integer.SetDigits(1);
    EXPECT_EQ(integer.Digits(), 3);
    integer.SetUnit(QStringLiteral("%"));
    EXPECT_EQ(integer.NumberFormat(), 0);
    integer.SetDigits(1);
    EXPECT_EQ(integer.Digits(), 1);
    integer.SetUnit(QStringLiteral("-"));
    EXPECT_EQ(integer.Unit(), QString());
    // Turning to the engineering form raises digits set before.
    integer.SetNumberFormat(0);
    integer.SetDigits(1);
    integer.SetNumberFormat(1);
    EXPECT_EQ(integer.Digits(), 3);

    MV_DoubleValidator real;
    real.SetNumberFormat(5);
    real.SetPrecision(0);
    EXPECT_EQ(real.Precision(), 3);
    real.SetUnit(QStringLiteral("%"));
    EXPECT_EQ(real.NumberFormat(), 3);

    // Defaults and factors are kept as absolute values; a zero default
    // becomes a hundredth of the base range, taken in 64 bits.
    integer.setRange(0, 1000);
    integer.SetStepDefault(false, 0);
    EXPECT_EQ(integer.StepDefault(false), 10);
    integer.SetStepDefault(true, -7);
    EXPECT_EQ(integer.StepDefault(true), 7);
    integer.SetStepFactor(true, -3);
    EXPECT_EQ(integer.StepFactor(true), 3);
    MV_IntValidator whole;
    whole.SetStepDefault(true, 0);
    EXPECT_EQ(whole.StepDefault(true), 42949672);
    whole.SetStepDefault(true, std::numeric_limits<int>::min());
    EXPECT_EQ(whole.StepDefault(true), intMaximum);
    real.setRange(-5.0, 5.0);
    real.SetStepDefault(false, 0.0);
    EXPECT_DOUBLE_EQ(real.StepDefault(false), 0.1);
}

TEST(MV_ValidatorTest, SubRangesAndTheirJoint)
{
    MV_IntValidator validator;
    const QList<MV_IntRange> ranges = {MV_IntRange(0, 10, 1), MV_IntRange(10, 100, 5)};
    validator.SetRanges(ranges);
    EXPECT_EQ(validator.bottom(), 0);
    EXPECT_EQ(validator.top(), 100);
    ASSERT_NE(validator.FindRange(10), nullptr);
    EXPECT_EQ(*validator.FindRange(10), ranges[0]);
    EXPECT_EQ(validator.FindRange(101), nullptr);
    EXPECT_EQ(validator.RangeStepAt(10, true), 5);
    EXPECT_EQ(validator.RangeStepAt(10, false), 1);
    EXPECT_EQ(validator.RangeStepAt(100, true), 0);
    EXPECT_EQ(validator.RangeStepAt(-1, true), 0);

    // An empty list keeps the base range.
    validator.SetRanges({});
    EXPECT_TRUE(validator.Ranges().isEmpty());
    EXPECT_EQ(validator.top(), 100);
}

// Every replaced list is announced, also with the same bounds, which Qt's
// own validators do not report.
TEST(MV_ValidatorTest, ReplacedListsAreAnnounced)
{
    MV_DoubleValidator validator;
    validator.setRange(0.0, 10.0);
    QSignalSpy changes(&validator, &QValidator::changed);
    validator.SetRanges({MV_DoubleRange(0.0, 5.0, 1.0), MV_DoubleRange(5.0, 10.0, 2.0)});
    EXPECT_GE(changes.size(), 1);
    const qsizetype before = changes.size();
    validator.setRange(0.0, 10.0, 1);
    EXPECT_GT(changes.size(), before);
    EXPECT_DOUBLE_EQ(validator.Ranges().first().Step(), 1.0);
}

TEST(MV_ValidatorTest, CopiesTakeEverySetting)
{
    QObject owner;
    MV_IntValidator original(&owner);
    original.SetRanges({MV_IntRange(0, 10, 1), MV_IntRange(20, 30, 2)});
    original.SetUnit(QStringLiteral("Hz"));
    original.SetNumberFormat(1);
    original.SetDigits(5);
    original.SetStepType(false, QStringLiteral("lin2"));
    original.SetStepDefault(false, 4);
    original.SetStepFactor(true, 3);
    int value = 50;
    original.Clamp(value);

    const MV_IntValidator copy(original);
    EXPECT_EQ(copy.parent(), &owner);
    EXPECT_EQ(copy.Ranges(), original.Ranges());
    EXPECT_EQ(copy.top(), 30);
    EXPECT_EQ(copy.Unit(), QStringLiteral("Hz"));
    EXPECT_EQ(copy.NumberFormat(), 1);
    EXPECT_EQ(copy.Digits(), 5);
    EXPECT_EQ(copy.StepType(false), QStringLiteral("lin2"));
    EXPECT_EQ(copy.StepType(true), QStringLiteral("log1"));
    EXPECT_EQ(copy.StepDefault(false), 4);
    EXPECT_EQ(copy.StepFactor(true), 3);
    EXPECT_TRUE(copy.Coerced());
    EXPECT_EQ(copy.RequestedValue(), 50);

    MV_DoubleValidator real;
    real.SetUnit(QStringLiteral("s"));
    const MV_DoubleValidator& self = real;
    real = self;
    EXPECT_EQ(real.Unit(), QStringLiteral("s"));

    // The list constructor has the integer validator step big by "log2".
    EXPECT_EQ(MV_IntValidator({MV_IntRange(0, 5, 1)}, nullptr).StepType(true), QStringLiteral("log2"));
    EXPECT_EQ(MV_DoubleValidator({MV_DoubleRange(0, 5, 1)}, nullptr).StepType(true), QStringLiteral("log1"));
}

// The real validator copies as the integer one does, by its copy
// constructor and by assignment onto a validator already in use.
TEST(MV_ValidatorTest, RealCopiesAndAssignmentsTakeEverySetting)
{
    QObject owner;
    MV_DoubleValidator original(&owner);
    original.SetRanges({MV_DoubleRange(0.0, 1.0, 0.1), MV_DoubleRange(2.0, 5.0, 0.5)});
    original.SetUnit(QStringLiteral("V"));
    original.SetNumberFormat(5);
    original.SetPrecision(4);
    original.SetStepType(false, QStringLiteral("lin2"));
    original.SetStepDefault(false, 0.25);
    original.SetStepFactor(true, 3.0);
    double value = 7.0;
    original.Clamp(value);

    MV_DoubleValidator used;
    used.SetUnit(QStringLiteral("s"));
    used.SetRanges({MV_DoubleRange(-9.0, 9.0, 0.0)});
    used = original;
    const MV_DoubleValidator copy(original);
    for (const MV_DoubleValidator* validator : {&copy, static_cast<const MV_DoubleValidator*>(&used)}) {
        EXPECT_EQ(validator->Ranges(), original.Ranges());
        EXPECT_EQ(validator->bottom(), 0.0);
        EXPECT_EQ(validator->top(), 5.0);
        EXPECT_EQ(validator->Unit(), QStringLiteral("V"));
        EXPECT_EQ(validator->NumberFormat(), 5);
        EXPECT_EQ(validator->Precision(), 4);
        EXPECT_EQ(validator->StepType(false), QStringLiteral("lin2"));
        EXPECT_EQ(validator->StepType(true), QStringLiteral("log1"));
        EXPECT_EQ(validator->StepDefault(false), 0.25);
        EXPECT_EQ(validator->StepFactor(true), 3.0);
        EXPECT_TRUE(validator->Coerced());
        EXPECT_EQ(validator->RequestedValue(), 7.0);
        EXPECT_EQ(validator->FormatValue(0.0015), QStringLiteral("1.5 mV"));
    }
    EXPECT_EQ(copy.parent(), &owner);
}

template <typename Validator> void ExpectDefaultSettings(const Validator& validator, const char* what)
{
    EXPECT_EQ(validator.NumberFormat(), 0) << what;
    EXPECT_EQ(validator.Unit(), QString()) << what;
    EXPECT_EQ(validator.StepType(false), QStringLiteral("lin1")) << what;
    EXPECT_EQ(validator.StepDefault(false), 1) << what;
    EXPECT_EQ(validator.StepFactor(false), 1) << what;
    EXPECT_EQ(validator.StepType(true), QStringLiteral("log1")) << what;
    EXPECT_EQ(validator.StepDefault(true), 1) << what;
    EXPECT_EQ(validator.StepFactor(true), 10) << what;
    EXPECT_FALSE(validator.Coerced()) << what;
    EXPECT_EQ(validator.RequestedValue(), 0) << what;
}

// A validator made with only a parent: one default sub-range, the display
// and step settings of the table of defaults.
TEST(MV_ValidatorTest, FreshValidatorsHoldTheDefaultSettings)
{
    const MV_IntValidator integer;
    ExpectDefaultSettings(integer, "integer");
    EXPECT_EQ(integer.Digits(), 3);
    EXPECT_EQ(integer.bottom(), std::numeric_limits<int>::min());
    EXPECT_EQ(integer.top(), intMaximum);

    const MV_DoubleValidator real;
    ExpectDefaultSettings(real, "real");
    EXPECT_EQ(real.Precision(), 3);
    EXPECT_EQ(real.bottom(), -3.4028234663852886e38);
    EXPECT_EQ(real.top(), 3.4028234663852886e38);
    EXPECT_EQ(real.decimals(), 15);
}

// Only a clamp that changes the value marks the validator coerced; the mark
// then stays until its user clears it.
TEST(MV_ValidatorTest, OnlyAClampThatChangesTheValueMarksItCoerced)
{
    MV_DoubleValidator real;
    real.setRange(0.0, 10.0, 0);
    for (const double inside : {0.0, 10.0, 5.0, 1e-15}) {
        double value = inside;
        EXPECT_FALSE(real.Clamp(value)) << inside;
        EXPECT_EQ(value, inside);
    }
    EXPECT_FALSE(real.Coerced());
    double above = 12.0;
    EXPECT_TRUE(real.Clamp(above));
    EXPECT_EQ(real.RequestedValue(), 12.0);
    double inside = 5.0;
    EXPECT_TRUE(real.Clamp(inside));
    EXPECT_EQ(real.RequestedValue(), 12.0);

    MV_IntValidator integer;
    integer.setRange(-5, 5);
    for (const int end : {-5, 5}) {
        int value = end;
        EXPECT_FALSE(integer.Clamp(value)) << end;
    }
    int below = -6;
    EXPECT_TRUE(integer.Clamp(below));
    EXPECT_EQ(below, -5);
    EXPECT_EQ(integer.RequestedValue(), -6);
}

// What a validator writes it reads back, also when its unit begins with a
// prefix letter ('mV', 'm', 'pts', 'kg'): the unit is no factor, a prefix
// written before it is.
TEST(MV_ValidatorTest, TextsReadBackWhateverTheUnitBeginsWith)
{
    std::mt19937 random(1220);
    std::uniform_int_distribution<int> integers(-1000000, 1000000);
    std::uniform_real_distribution<double> mantissas(-10.0, 10.0);
    std::uniform_int_distribution<int> exponents(-12, 12);
    for (const char* unit : {"mV", "m", "pts", "kg", "V", "Ohm", "%", "-dB", "-mV", ""}) {
        // No unit and a unit that begins with "-" take no prefix and show
        // six digits, whatever the precision.
        const bool sixDigits = unit[0] == '\0' || unit[0] == '-';
        MV_IntValidator integer;
        integer.setRange(-1000000, 1000000);
        integer.SetUnit(QString::fromLatin1(unit));
        MV_DoubleValidator real;
        real.setRange(-1e15, 1e15);
        real.SetUnit(QString::fromLatin1(unit));
        real.SetPrecision(17);
        for (int round = 0; round < 200; ++round) {
            const int number = integers(random);
            integer.SetNumberFormat(0);
            EXPECT_EQ(integer.ParseText(integer.FormatValue(number)), number) << unit;
            if (!sixDigits) {
                integer.SetNumberFormat(1);
                integer.SetDigits(7);
                EXPECT_EQ(integer.ParseText(integer.FormatValue(number)), number)
                    << unit << " " << integer.FormatValue(number).toStdString();
            }

            const double value = mantissas(random) * std::pow(10.0, exponents(random));
            for (const int format : {2, 3, 5}) {
                real.SetNumberFormat(format);
                const QString text = real.FormatValue(value);
                const double tolerance = format == 2                ? 1e-17
                                         : format == 5 && sixDigits ? std::fabs(value) * 1e-5
                                                                    : std::fabs(value) * 1e-15;
                EXPECT_NEAR(real.ParseText(text), value, tolerance) << unit << " " << text.toStdString();
            }
        }
        // The repair reads the field's own text the same way.
        integer.SetNumberFormat(0);
        QString text = integer.FormatValue(42);
        integer.fixup(text);
        EXPECT_EQ(text, integer.FormatValue(42)) << unit;
        EXPECT_FALSE(integer.Coerced()) << unit;
        real.SetNumberFormat(5);
        text = real.FormatValue(0.25);
        real.fixup(text);
        EXPECT_EQ(text, real.FormatValue(0.25)) << unit;
        EXPECT_FALSE(real.Coerced()) << unit;
    }
    MV_IntValidator millivolts;
    millivolts.setRange(0, 100000);
    millivolts.SetUnit(QStringLiteral("mV"));
    EXPECT_EQ(millivolts.ParseText(QStringLiteral("1.5 kmV")), 1500);
    EXPECT_EQ(millivolts.ParseText(QStringLiteral("42 mV")), 42);
}

// A field's own text is never refused: whatever the unit and the format, the
// text the validator writes for a value in range validates and stays as it
// is. A unit that begins with "-" is written without it in the engineering
// form, and that form writes seven digits and more with an exponent where it
// puts no prefix.
TEST(MV_IntValidatorTest, AcceptsTheTextItWrites)
{
    std::mt19937 random(1215);
    std::uniform_int_distribution<int> exponents(0, 5);
    std::uniform_int_distribution<int> mantissas(-999, 999);
    for (const char* unit : {"V", "-dB", "-V/m", "%", "Hz (rms)", "Ohm", ""}) {
        for (const int format : {0, 1}) {
            MV_IntValidator validator;
            validator.setRange(-100000000, 100000000);
            validator.SetUnit(QString::fromLatin1(unit));
            validator.SetNumberFormat(format);
            for (int round = 0; round < 100; ++round) {
                const int value = mantissas(random) * static_cast<int>(std::pow(10, exponents(random)));
                const QString written = validator.FormatValue(value);
                QString text = written;
                int cursor = static_cast<int>(text.indexOf(QLatin1Char(' ')));
                EXPECT_EQ(validator.validate(text, cursor), QValidator::Acceptable)
                    << unit << " format " << format << " " << written.toStdString();
                EXPECT_EQ(text, written) << unit << " format " << format;
            }
        }
    }
}

#include "IS_InstrumentStateBase.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string StateKey(const Z_Property& tree, const char* key)
{
    const Z_String* value = tree.FindString(key);
    return value != nullptr ? value->Data() : "<absent>";
}

Z_Property Written(IS_InstrumentStateBase& state)
{
    Z_Property tree(Z_String("state"));
    state.AsProperty(tree);
    return tree;
}

} // namespace

TEST(IS_InstrumentStateBaseTest, ANewRecordIsLockedWithUnknownTemperaturesAndNullTimes)
{
    IS_InstrumentStateBase state(2);
    const Z_Property tree = Written(state);
    EXPECT_EQ("-999,-999", StateKey(tree, "temperature"));
    EXPECT_EQ("-999,-999", StateKey(tree, "lastCalTemp"));
    EXPECT_EQ("0", StateKey(tree, "lastAcq"));
    EXPECT_EQ("0", StateKey(tree, "lastCal"));
    EXPECT_EQ("0", StateKey(tree, "lastFastCal"));
    EXPECT_EQ("1", StateKey(tree, "Locked"));
    EXPECT_EQ("1", StateKey(tree, "ReadOnlyAttrs"));
    EXPECT_EQ("Stop", StateKey(tree, "runMode"));
    EXPECT_EQ("unknown", StateKey(tree, "CurrentState"));
    EXPECT_EQ("0", StateKey(tree, "configChangedEventCounter"));
}

TEST(IS_InstrumentStateBaseTest, KeysInOrderWithModuleTemperaturesJoined)
{
    IS_InstrumentStateBase state(2);
    state.SetModuleTemperature(0, 41.0);
    state.SetModuleTemperature(1, 43.0);
    state.Update(5, 7, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), QDateTime(),
                 QStringLiteral("Normal Mode"), 0, 1);
    const Z_Property tree = Written(state);
    std::string keys;
    for (const Z_Property* node = tree.Children(); node != nullptr; node = node->Next()) {
        keys += std::string(node->Name().Data()) + " ";
    }
    EXPECT_EQ(
        "timestamp acq trigger runMode lastAcq lastCal lastFastCal lastCalTemp lastFastCalTemp temperature "
        "configChangedEventCounter Locked ArmedWithLock FrontPanelLock CurrentState ReadOnlyAttrs ",
        keys);
    EXPECT_EQ("41,43", StateKey(tree, "temperature"));
    EXPECT_EQ("2026-01-02T03:04:05.006", StateKey(tree, "lastAcq"));
    EXPECT_EQ("5", StateKey(tree, "acq"));
    EXPECT_EQ("7", StateKey(tree, "trigger"));
    EXPECT_EQ("0", StateKey(tree, "ReadOnlyAttrs"));
}

TEST(IS_InstrumentStateBaseTest, NoModulesNoTemperatureKeysAndNoEmptyCurrentState)
{
    IS_InstrumentStateBase state(0);
    state.SetCurrentState(QString());
    const Z_Property tree = Written(state);
    EXPECT_EQ("<absent>", StateKey(tree, "lastCalTemp"));
    EXPECT_EQ("<absent>", StateKey(tree, "lastFastCalTemp"));
    EXPECT_EQ("<absent>", StateKey(tree, "temperature"));
    EXPECT_EQ("<absent>", StateKey(tree, "CurrentState"));
    state.SetModuleTemperature(0, 40.0);
    EXPECT_EQ(IS_InstrumentStateBase::NoTemperature, state.MaxTemperature());
}

TEST(IS_InstrumentStateBaseTest, BusyWhileLockedCalibratingOrInAutoSetup)
{
    struct Case
    {
        const char* runMode;
        uint32_t locked;
        bool busy;
    };
    for (const Case& item : {Case{"Calibration", 0, true}, Case{"AutoSetup", 0, true}, Case{"Stop", 1, true},
                             Case{"Stop", 0, false}, Case{"Normal Mode", 0, false}}) {
        IS_InstrumentStateBase state(1);
        state.Update(0, 0, QDateTime(), QDateTime(), QString::fromLatin1(item.runMode), item.locked, 0);
        EXPECT_EQ(item.busy, state.IsBusy()) << item.runMode;
        EXPECT_EQ(item.busy ? "1" : "0", StateKey(Written(state), "ReadOnlyAttrs")) << item.runMode;
    }
}

TEST(IS_InstrumentStateBaseTest, TemperaturesTruncateTowardZeroAndKeepTheMaximum)
{
    IS_InstrumentStateBase state(2);
    state.SetModuleTemperature(0, 45.9);
    state.SetModuleTemperature(1, -3.7);
    EXPECT_EQ(45, state.Temperature(0));
    EXPECT_EQ(-3, state.Temperature(1));
    EXPECT_EQ(45, state.MaxTemperature());
    state.SetModuleTemperature(2, 99.0);
    state.SetModuleTemperature(-1, 99.0);
    EXPECT_EQ(45, state.MaxTemperature());
}

TEST(IS_InstrumentStateBaseTest, AFullCalibrationAfterAFastOneClearsTheFastOne)
{
    IS_InstrumentStateBase state(1);
    const QDateTime fast(QDate(2026, 3, 1), QTime(10, 0));
    const QDateTime full(QDate(2026, 3, 1), QTime(9, 0));
    state.SetCalibrationTime(fast, true);
    state.SetCalibrationTemperature(0, 40, true);
    EXPECT_EQ(fast, state.LatestCalibrationTime());
    state.SetCalibrationTime(full, false);
    state.SetCalibrationTemperature(0, 38, false);
    EXPECT_EQ(full, state.LatestCalibrationTime());
    EXPECT_FALSE(state.LastFastCalibration().isValid());
    EXPECT_EQ(38, state.LastCalTemperature(0));
    EXPECT_EQ(IS_InstrumentStateBase::NoTemperature, state.LastFastCalTemperature(0));
    state.ClearCalibration();
    EXPECT_FALSE(state.LastCalibration().isValid());
    EXPECT_EQ(IS_InstrumentStateBase::NoTemperature, state.LastCalTemperature(0));
}

// The wall clock set back between a full calibration and the fast one after
// it dates the fast one earlier: it is still the latest calibration.
TEST(IS_InstrumentStateBaseTest, AFastCalibrationAfterAFullOneIsTheLatestWhateverItsDate)
{
    IS_InstrumentStateBase state(1);
    const QDateTime full(QDate(2026, 3, 1), QTime(10, 0));
    const QDateTime fast = full.addSecs(-60);
    state.SetCalibrationTime(full, false);
    state.SetCalibrationTime(fast, true);
    EXPECT_EQ(fast, state.LatestCalibrationTime());
    state.ClearFastCal();
    EXPECT_EQ(full, state.LatestCalibrationTime());
}

TEST(IS_InstrumentStateBaseTest, CopyFromTakesEveryFieldAndTheArraysAndIgnoresItself)
{
    IS_InstrumentStateBase source(3);
    source.SetModuleTemperature(2, 50.0);
    source.SetCalibrationTime(QDateTime(QDate(2026, 2, 2), QTime(2, 2)), false);
    source.SetConfigChangedEventCounter(9);
    source.Update(1, 2, QDateTime(), QDateTime(QDate(2026, 2, 2), QTime(2, 2)), QStringLiteral("Calibration"),
                  0, 0);
    IS_InstrumentStateBase copy(1);
    copy.CopyFrom(source);
    copy.CopyFrom(copy);
    EXPECT_EQ(3, copy.NbrModules());
    EXPECT_EQ(50, copy.Temperature(2));
    EXPECT_EQ(9u, copy.ConfigChangedEventCounter());
    EXPECT_EQ(source.CalibrationTime(), copy.CalibrationTime());
    EXPECT_EQ(StateKey(Written(source), "lastCal"), StateKey(Written(copy), "lastCal"));
    EXPECT_TRUE(copy.IsBusy());
}

#include "HeldChannelTest.h"
#include "HeldMachineCheck.h"
#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentMvD1.h"
#include "IS_InstrumentMvG4.h"
#include "IS_InstrumentMvT3.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentStateBase.h"
#include "IS_StateMachineBase.h"
#include "IS_TrSrcInfo.h"
#include "MachineWaits.h"
#include "MvDrvGeneric.h"
#include "MvDriverDouble.h"
#include "MvInstrumentFixture.h"
#include "ServerSignalRecorder.h"
#include "Z_Property.h"

#include <QRegularExpression>

#include <memory>

namespace {

QString NotSupported(const char* machine, const char* model)
{
    return QStringLiteral(
               "[error=[status=-2146819832][msg=\"'%1' State Machine not supported for %2 model\"]]")
        .arg(QLatin1String(machine), QLatin1String(model));
}

const QString noChange =
    QStringLiteral("[info=[status=663554][msg=\"No need to change the State Machine\"]]");

} // namespace

class IS_InstrumentMvT3Test : public MvInstrumentFixture
{
protected:
    IS_InstrumentMvT3* OpenTdc(const char* model)
    {
        return dynamic_cast<IS_InstrumentMvT3*>(Open(model, IS_Definitions::T3Class));
    }
};

TEST_F(IS_InstrumentMvT3Test, AJR598HasOnlyItsCommonStartMachineAndRefusesToUnlock)
{
    IS_InstrumentMvT3* jr598 = OpenTdc("JR598");
    ASSERT_NE(nullptr, jr598);
    IS_StateMachineBase* commonStart = jr598->ActiveStateMachine();
    ASSERT_NE(nullptr, commonStart);
    EXPECT_TRUE(jr598->IsStateMachineActive(0));
    EXPECT_EQ(NotSupported("Single Shot", "JR598"), jr598->ActivateStateMachine(1));
    EXPECT_EQ(noChange, jr598->ActivateStateMachine(0));
    // Without a single-shot machine the unlock made none active before.
    EXPECT_EQ(NotSupported("Single Shot", "JR598"), jr598->Unlock());
    EXPECT_EQ(commonStart, jr598->ActiveStateMachine());
    EXPECT_EQ(QStringLiteral("Not supported"), jr598->AutoSetup(0, 0));
}

TEST_F(IS_InstrumentMvT3Test, AJR596StartsOnItsCommonStartMachineAndSwitchesToItsSingleShot)
{
    IS_InstrumentMvT3* jr596 = OpenTdc("JR596");
    ASSERT_NE(nullptr, jr596);
    EXPECT_TRUE(jr596->IsStateMachineActive(0));
    EXPECT_TRUE(jr596->ActivateStateMachine(2).startsWith(QStringLiteral("[error=[status=-2146819831]")));
    EXPECT_TRUE(jr596->ActivateStateMachine(1).startsWith(QStringLiteral("[info=")));
    EXPECT_TRUE(jr596->IsStateMachineActive(1));
    EXPECT_FALSE(jr596->IsStateMachineActive(0));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]"), jr596->Unlock());
    EXPECT_TRUE(jr596->IsStateMachineActive(1));
}

TEST_F(IS_InstrumentMvT3Test, AnotherModelRunsOnTheDefaultMachine)
{
    IS_InstrumentMvT3* jr576 = OpenTdc("JR576");
    ASSERT_NE(nullptr, jr576);
    EXPECT_TRUE(jr576->IsStateMachineActive(2));
    EXPECT_EQ(NotSupported("Single Start Common", "JR576"), jr576->ActivateStateMachine(0));
    EXPECT_EQ(NotSupported("Default", "JR576"), jr576->ActivateStateMachine(5));
    EXPECT_EQ(noChange, jr576->ActivateStateMachine(2));
    EXPECT_EQ(NotSupported("Single Shot", "JR576"), jr576->Unlock());
    EXPECT_TRUE(jr576->IsStateMachineActive(2));
}

TEST_F(IS_InstrumentMvT3Test, ChannelsMeasureSecondsAndTheCommonAndVetoInputsReplaceTheFirstExternals)
{
    IS_InstrumentMvT3* jr596 = OpenTdc("JR596");
    ASSERT_NE(nullptr, jr596);
    EXPECT_EQ(Z_String("s"), jr596->ChannelInfo(1)->Unit());
    for (const auto& [number, name] : {std::pair{-1, "common"}, std::pair{-2, "veto"}}) {
        const IS_TrSrcInfo* source = jr596->TrSrcInfo(number);
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(Z_String(name), source->Name());
        EXPECT_EQ(static_cast<uint32_t>(jr596->Identity().SerialNumber()), source->ModuleSerialNumber());
        EXPECT_FALSE(source->IsLevel2Readable());
    }
    for (int32_t channel = 1; channel <= jr596->NbrChannelInfos(); ++channel) {
        IS_InstrumentBase::TraceMetaData metadata{};
        jr596->ChannelMetadata(metadata, channel);
        EXPECT_EQ(8, metadata.sampleSize);
        EXPECT_EQ(1, metadata.nbrSamples);
        EXPECT_EQ(1, metadata.nbrSegments);
        EXPECT_EQ(1.0, metadata.gain);
        EXPECT_EQ(QStringLiteral("s"), IS_InstrumentBase::TraceMetaData::TextOf(metadata.unit));
    }
    ASSERT_EQ(0, jr596->SetAttributeValueText(QStringLiteral("<ch2>trActivated"), QStringLiteral("Disable")));
    EXPECT_FALSE(jr596->IsChannelValid(2));
    ASSERT_EQ(0, jr596->SetAttributeValueText(QStringLiteral("<ch2>trActivated"), QStringLiteral("Enable")));
    EXPECT_TRUE(jr596->IsChannelValid(2));
    EXPECT_FALSE(jr596->IsChannelValid(0));
}

namespace {

// The names after "triggerConfig" in the instrument setup node.
QStringList ItemsAfterTrigger(IS_InstrumentBase& tdc)
{
    Z_Property top(Z_String("top"));
    tdc.Settings()->AppendSettings(top, &tdc);
    const Z_Property* setup = top.Children()->MetaProperty(Z_String("instrumentSetup"), 0)->Children();
    QStringList tail;
    bool afterTrigger = false;
    for (const Z_Property* item = setup != nullptr ? setup->Children() : nullptr; item != nullptr;
         item = item->Next()) {
        if (afterTrigger) {
            tail.append(QString::fromLatin1(item->Name().Data()));
        }
        afterTrigger = afterTrigger || item->Name() == Z_String("triggerConfig");
    }
    return tail;
}

} // namespace

TEST_F(IS_InstrumentMvT3Test, ItsSettingsTreeEndsWithTheTimeToDigitalItemsItsDriverPublishes)
{
    const QStringList nine = {"tcAux1Signal",    "tcAux1Impedance", "tcAux2Signal",
                              "tcAux2Impedance", "tcStartCount",    "tcTestTrigger",
                              "tcTimeout",       "tcTimeoutMode",   "tcVetoSignal"};
    const QStringList switches = {"tcSwitchEnable", "tcSizeMemorySwitch", "tcCountEventSwitch"};
    IS_InstrumentMvT3* jr576 = OpenTdc("JR576");
    ASSERT_NE(nullptr, jr576);
    EXPECT_EQ(nine + switches, ItemsAfterTrigger(*jr576));
    IS_InstrumentMvT3* jr598 = OpenTdc("JR598");
    ASSERT_NE(nullptr, jr598);
    EXPECT_EQ(nine, ItemsAfterTrigger(*jr598));
    QStringList names;
    jr598->AttributeNames(names);
    EXPECT_TRUE(names.contains(QStringLiteral("channelUse")));
    EXPECT_TRUE(names.contains(QStringLiteral("chTimeOffset")));
    EXPECT_FALSE(names.contains(QStringLiteral("trThres2")));
    EXPECT_FALSE(names.contains(QStringLiteral("snModule")));
}

TEST_F(IS_InstrumentMvT3Test, AFailedTemperatureQueryKeepsThirtySixDegrees)
{
    IS_InstrumentMvT3* jr598 = OpenTdc("JR598");
    ASSERT_NE(nullptr, jr598);
    std::unique_ptr<IS_IdentityBase> identity = std::make_unique<IS_IdentityMv>(jr598->Handle(), 3);
    IS_InstrumentMvT3 second(std::move(identity));
    Morvn_close(jr598->Handle());
    EXPECT_NE(0, second.ReadTemperature());
    IS_InstrumentStateBase state(1);
    second.CopyState(state, true);
    EXPECT_EQ(36, state.Temperature(0));
}

// Until generators have a device type of their own, the generator stands on
// a digitizer's handle.
TEST_F(IS_InstrumentMvT3Test, AGeneratorSupportsNeitherRunsNorUnlockingAndKeepsItsDefaultMachine)
{
    IS_InstrumentBase* kx823 = Open("KX823");
    ASSERT_NE(nullptr, kx823);
    IS_InstrumentMvG4 generator(std::make_unique<IS_IdentityMv>(kx823->Handle(), IS_Definitions::G4Class));
    IS_StateMachineBase* machine = generator.ActiveStateMachine();
    ASSERT_NE(nullptr, machine);
    for (int32_t mode = 0; mode <= 6; ++mode) {
        EXPECT_EQ(QStringLiteral("Not supported"), generator.Run(mode));
    }
    EXPECT_EQ(QStringLiteral("Not supported"), generator.Unlock());
    EXPECT_EQ(QStringLiteral("Not supported"), generator.AutoSetup(0, 1));
    EXPECT_EQ(noChange, generator.ActivateStateMachine(0));
    EXPECT_FALSE(generator.IsStateMachineActive(2));
    EXPECT_TRUE(generator.ActivateStateMachine(2).startsWith(QStringLiteral("[info=")));
    EXPECT_EQ(machine, generator.ActiveStateMachine());
    // The identity block names no class for the generators' class 4.
    Z_Property top(Z_String("top"));
    generator.IdentityAsProperty(top);
    EXPECT_EQ(nullptr, top.Children()->Property(Z_String("class"), 0));
    EXPECT_NE(nullptr, top.Children()->Property(Z_String("ZKBus"), 0));
    QStringList names;
    generator.AttributeNames(names);
    EXPECT_TRUE(names.contains(QStringLiteral("chUnits")));
    EXPECT_FALSE(names.contains(QStringLiteral("snModule")));
    EXPECT_FALSE(names.contains(QStringLiteral("trThres1")));
    EXPECT_EQ(static_cast<int32_t>(0x800A2304u),
              generator.SetAttributeValueText(QStringLiteral("<ch1>chUnits"), QStringLiteral("mV")));
}

// The server stops a running common-start converter before it queues the
// calibration; the machine names its command "Stop" as it takes the
// request, before its device stop returns. The calibration must wait for
// the stop and run.
TEST_F(IS_InstrumentMvT3Test, TheServerCalibratesARunningCommonStartConverterOnceItsDeviceStopped)
{
    IS_InstrumentMvT3* jr598 = OpenTdc("JR598");
    ASSERT_NE(nullptr, jr598);
    IS_InstrumentServer& server = HandToServer();
    EXPECT_EQ(QString(),
              CalibratesThroughAHeldStop(server, jr598->InstrumentId(), "MorvnT3_stopAcquisition"));
    MvDriverDouble::Reset();
}

// A client's switch to the common-start machine while a normal run is given
// from another thread, as the digitizer's: the switch and the run's
// activation take turns, and the run goes on. The switch found the
// common-start machine inactive, and once the run had activated it,
// switched to it again and stopped the run.
TEST_F(IS_InstrumentMvT3Test, ASwitchToTheMachineARunActivatesMeanwhileLeavesTheRunGoing)
{
    IS_InstrumentMvT3* jr596 = OpenTdc("JR596");
    ASSERT_NE(nullptr, jr596);
    HeldMachineCheck<IS_InstrumentMvT3> second(std::make_unique<IS_IdentityMv>(jr596->Handle(), 1));
    ASSERT_TRUE(second.ActivateStateMachine(IS_Definitions::SingleShotStateMachine)
                    .contains(QLatin1String("Activated the State Machine")));
    EXPECT_EQ(QString(), second.SwitchBesideANormalRunLeavesItGoing());
    second.Stop();
    EXPECT_TRUE(MachineWaits::Eventually(
        [&] {
            return second.ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState) ==
                   QLatin1String("idle");
        },
        10000));
}

// The converter with two machines, as the digitizer: a swap to the
// single-shot machine given while the server calibrates the running
// common-start machine stands, and a second calibration asked for while the
// first is pending calibrates too before the mode found first resumes.
TEST_F(IS_InstrumentMvT3Test, ASwapOrASecondCalibrationGivenWhileACalibrationIsPendingIsServed)
{
    IS_InstrumentMvT3* jr596 = OpenTdc("JR596");
    ASSERT_NE(nullptr, jr596);
    IS_InstrumentServer& server = HandToServer();
    const int32_t id = jr596->InstrumentId();
    for (const CalibrationMoment moment : {CalibrationMoment::Queued, CalibrationMoment::EndNotSeen}) {
        for (const bool swap : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << (moment == CalibrationMoment::Queued ? "queued" : "end not seen")
                         << (swap ? ", swap" : ", second calibration"));
            MvDriverDouble::Reset();
            ASSERT_TRUE(
                server.SetActiveStateMachine(id, IS_Definitions::LiveStateMachine).startsWith("[info="));
            const int32_t acquisitions = jr596->AcquisitionCount();
            ASSERT_FALSE(server.Run(id, IS_Definitions::RunNormal).contains(QLatin1String("error")));
            ASSERT_TRUE(
                MachineWaits::Eventually([&] { return jr596->AcquisitionCount() > acquisitions; }, 10000));
            ServerSignalRecorder recorder(server);
            ASSERT_EQ(QString(), server.Calibrate(id, false));
            ASSERT_TRUE(ReachCalibrationMoment(server, *jr596, moment));
            if (swap) {
                EXPECT_TRUE(server.SetActiveStateMachine(id, IS_Definitions::SingleShotStateMachine)
                                .contains(QLatin1String("Activated the State Machine")));
            } else {
                EXPECT_EQ(QString(), server.Calibrate(id, true));
            }
            ASSERT_TRUE(FinishCalibrations(server));
            const QString done = QStringLiteral("Calibrated");
            const QStringList outcomes = swap ? QStringList{done} : QStringList{done, done};
            EXPECT_EQ(outcomes, CalibrationOutcomes(recorder));
            EXPECT_EQ(swap ? 1 : 2, MvDriverDouble::Calls("Morvn_calibrateEx"));
            EXPECT_EQ(swap, jr596->IsStateMachineActive(IS_Definitions::SingleShotStateMachine));
            EXPECT_EQ(QLatin1String(swap ? "Stop" : "Normal Mode"), jr596->CommandName());
            server.Stop(id);
            ASSERT_TRUE(MachineWaits::Eventually(
                [&] {
                    return jr596->ActiveStateMachine()->StateName(IS_StateMachineBase::CurrentState) ==
                           QLatin1String("idle");
                },
                10000));
        }
    }
    MvDriverDouble::Reset();
}

// The common and veto inputs' setups are written under the words "common"
// and "veto"; configured back, they keep the names they were saved with, as
// the channels' setups do, and the configuration saves as it was given.
TEST_F(IS_InstrumentMvT3Test, ASavedConfigurationKeepsTheSetupNamesOfTheCommonAndVetoInputs)
{
    for (const char* model : {"JR596", "JR598", "JR576"}) {
        SCOPED_TRACE(model);
        IS_InstrumentMvT3* tdc = OpenTdc(model);
        ASSERT_NE(nullptr, tdc);
        QString saved = tdc->SettingsText();
        saved.replace(QRegularExpression(QStringLiteral("trSourceSetup (\\d+)=")),
                      QStringLiteral("source \\1="));
        ASSERT_TRUE(tdc->Configure(saved).startsWith(QStringLiteral("[info=")));
        for (const char* source : {"common", "veto", "ch1"}) {
            const QString name = tdc->AttributeValueText(QStringLiteral("<%1>trSrcSetupName").arg(source));
            EXPECT_TRUE(name.startsWith(QStringLiteral("source "))) << source << ": " << name.toStdString();
            EXPECT_TRUE(saved.contains(QStringLiteral("[%1=").arg(name))) << source;
        }
        EXPECT_EQ(saved, tdc->SettingsText());
    }
}

namespace {

// An instrument of the class on the handle of one opened, whose workers hold
// in a test of a channel; the latch is the instrument's.
template <typename Instrument>
std::unique_ptr<IS_InstrumentBase> HeldChannelTestOn(uint32_t handle, StepLatch*& latch)
{
    auto instrument =
        std::make_unique<HeldChannelTest<Instrument>>(std::make_unique<IS_IdentityMv>(handle, 1));
    latch = instrument.get();
    return instrument;
}

} // namespace

// The server clears an instrument whose live machine's worker is inside the
// step that prepares a normal run (the digitizer's read-out, the converter's
// common-start values), testing its channels: the step ends before anything
// of the instrument goes. The instrument went at once after its stop, and the
// worker's tests of the channels after the held one ran into the destructors
// of a subclass and of the class owning the machines (ThreadSanitizer saw the
// table pointer they called through change under them).
TEST_F(IS_InstrumentMvT3Test, AClearedInstrumentLetsItsWorkerEndTheStepUnderWayFirst)
{
    struct Case
    {
        const char* model;
        int32_t instrumentClass;
        std::unique_ptr<IS_InstrumentBase> (*make)(uint32_t, StepLatch*&);
    };
    for (const Case& test : {Case{"KX823", IS_Definitions::D1Class, &HeldChannelTestOn<IS_InstrumentMvD1>},
                             Case{"JR596", IS_Definitions::T3Class, &HeldChannelTestOn<IS_InstrumentMvT3>}}) {
        SCOPED_TRACE(test.model);
        IS_InstrumentBase* opened = Open(test.model, test.instrumentClass);
        ASSERT_NE(nullptr, opened);
        StepLatch* latch = nullptr;
        std::unique_ptr<IS_InstrumentBase> held = test.make(opened->Handle(), latch);
        IS_InstrumentBase& instrument = *held;
        IS_InstrumentServer& server = *IS_InstrumentServer::instance();
        server.AppendInstrument(std::move(held));
        latch->hold = true;
        ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]"),
                  instrument.Run(IS_Definitions::RunNormal));
        ASSERT_TRUE(MachineWaits::Eventually([&] { return latch->reached.load(); }, 10000));
        server.ClearInstruments();
        EXPECT_EQ(0, server.NbrInstruments(6));
    }
}

#include "CallBeside.h"
#include "DictionarySettings.h"
#include "DiskSpaceHold.h"
#include "IS_AttributeSoftwareString.h"
#include "IS_Definitions.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "IS_Status.h"
#include "MvStatusCodes.h"
#include "ProbeInstrument.h"
#include "RecordingSettings.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"
#include "ScriptedStateMachine.h"
#include "ServerFixture.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using IS_InstrumentServerThreadsTest = ServerFixture;

namespace {

// An instrument with settings whose reads run a hold a test gives in their
// middle.
class HeldReadInstrument : public ProbeInstrument
{
public:
    QString AttributeValueText(const QString& name) override
    {
        Hold();
        return ProbeInstrument::AttributeValueText(name);
    }
    QString AttributeRangeText(const QString& name) override
    {
        Hold();
        return ProbeInstrument::AttributeRangeText(name);
    }
    QString SettingsText() override
    {
        Hold();
        return ProbeInstrument::SettingsText();
    }
    Z_Property& IdentityAsProperty(Z_Property& property) const override
    {
        Hold();
        return ProbeInstrument::IdentityAsProperty(property);
    }

    std::function<void()> hold;

private:
    void Hold() const
    {
        if (hold) {
            hold();
        }
    }
};

// Holds the thread that runs Hold until Release, and lets another wait
// until it is held. Relaxed flags pass the hold on: an ordering of their
// own would hide from ThreadSanitizer what the two sides touch.
class RelaxedHold
{
public:
    void Hold()
    {
        m_step.store(1, std::memory_order_relaxed);
        while (m_step.load(std::memory_order_relaxed) != 2) {
            std::this_thread::yield();
        }
    }
    void WaitUntilHeld() const
    {
        while (m_step.load(std::memory_order_relaxed) != 1) {
            std::this_thread::yield();
        }
    }
    void Release() { m_step.store(2, std::memory_order_relaxed); }

private:
    std::atomic<int> m_step = 0;
};

// A new instrument of the kind, appended to the server's list.
template <typename Instrument> Instrument& AppendToServer()
{
    auto owned = std::make_unique<Instrument>();
    Instrument& instrument = *owned;
    IS_InstrumentServer::instance()->AppendInstrument(std::move(owned));
    return instrument;
}

// A state machine that runs a hold a test gives as it takes a run.
class HeldRunMachine : public ScriptedStateMachine
{
public:
    using ScriptedStateMachine::ScriptedStateMachine;

    QString Run(int32_t mode) override
    {
        if (hold) {
            hold();
        }
        return ScriptedStateMachine::Run(mode);
    }

    std::function<void()> hold;
};

// An instrument whose experiment name is an attribute, with that machine
// the active one.
class HeldRunInstrument : public ProbeInstrument
{
public:
    HeldRunInstrument()
        : ProbeInstrument(2, [] {
              auto settings = std::make_unique<DictionarySettings>();
              settings->Insert(std::make_unique<IS_AttributeSoftwareString>(
                  "rnExpName", &IS_InstrumentBase::SetRunName, &IS_InstrumentBase::RunName, nullptr,
                  nullptr));
              return settings;
          })
    {
        SetStateMachine(&machine);
    }
    ~HeldRunInstrument() override { SetStateMachine(&Machine()); }

    HeldRunMachine machine{*this};
};

// An instrument whose first configuration runs a hold a test gives once
// the configuration has ended, before the server reads what it did.
class HeldConfigurationInstrument : public ScriptedInstrument
{
public:
    HeldConfigurationInstrument()
        : ScriptedInstrument(IdentityOf(43), nullptr, [] { return std::make_unique<RecordingSettings>(); })
    {}

    QString Configure(const QString& configuration, bool& refusedByARun) override
    {
        const QString reply = ScriptedInstrument::Configure(configuration, refusedByARun);
        if (hold && configurations.fetch_add(1) == 0) {
            hold();
        }
        return reply;
    }

    std::function<void()> hold;
    std::atomic<int> configurations = 0;
};

// A machine whose calibrations and finders hold beside another call as
// they are taken, and then note whether it is the active machine. The
// server asks the active machine whether it is busy before a switch takes
// the machines' lock: the other call knocks there.
class HeldRequestMachine : public ScriptedStateMachine
{
public:
    HeldRequestMachine(IS_InstrumentBase& instrument, CallBeside& beside, std::recursive_mutex& switches)
        : ScriptedStateMachine(instrument), m_beside(beside), m_switches(switches)
    {}

    bool IsBusy() const override
    {
        m_beside.Knock(m_switches);
        return ScriptedStateMachine::IsBusy();
    }

    QString Calibrate(bool fast) override
    {
        Taken();
        return ScriptedStateMachine::Calibrate(fast);
    }
    QString InstrumentFinder(int32_t count) override
    {
        Taken();
        return ScriptedStateMachine::InstrumentFinder(count);
    }

    // Whether every request was taken while the machine was active.
    std::atomic<bool> takenActive = true;

private:
    void Taken()
    {
        m_beside.Hold();
        if (m_instrument.ActiveStateMachine() != this) {
            takenActive = false;
        }
    }

    CallBeside& m_beside;
    std::recursive_mutex& m_switches;
};

// An instrument with a live and a single-shot machine, which it switches
// between as the digitizer does. A run's activation holds beside another
// call once it made the run's machine the active one, and so do the
// machines' calibrations and finders as they are taken; a run or a switch
// knocks first.
class TwoMachineInstrument : public ProbeInstrument
{
public:
    TwoMachineInstrument() { SetStateMachine(&live); }
    ~TwoMachineInstrument() override { SetStateMachine(&Machine()); }

    QString InstrumentFinder(int32_t value) override { return IS_InstrumentBase::InstrumentFinder(value); }

    QString ActivateStateMachine(int32_t kind) override
    {
        beside.Knock(MachineMutex());
        IS_StateMachineBase* const machine = kind == IS_Definitions::LiveStateMachine ? &live : &single;
        if (ActiveStateMachine() == machine) {
            return Reply("info", IS_Status::Information,
                         QStringLiteral("No need to change the State Machine"));
        }
        const QString reply = SetActiveStateMachine(machine);
        beside.Hold();
        return reply;
    }
    QString Run(int32_t mode) override
    {
        beside.Knock(MachineMutex());
        return ScriptedInstrument::Run(mode);
    }

    CallBeside beside;
    HeldRequestMachine live{*this, beside, MachineMutex()};
    HeldRequestMachine single{*this, beside, MachineMutex()};
};

} // namespace

// The state machines reserve disk space, name files and look instruments
// up from their threads while the server's thread appends instruments.
TEST_F(IS_InstrumentServerThreadsTest, MachineThreadsReadWhatTheServerThreadChanges)
{
    // The library makes its option store as it loads, in the host's thread.
    IS_Options::instance();
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    const DiskSpaceHold disk(uint64_t{1} << 40);
    ScriptedIdentity::Record record;
    record.model = "KX996";
    record.serialNumber = 77;
    const ScriptedIdentity identity(record);
    std::atomic<bool> consistent = true;
    std::vector<std::thread> machines;
    constexpr int perThread = 200;
    for (int t = 0; t < 3; ++t) {
        machines.emplace_back([&] {
            for (int k = 0; k < perThread; ++k) {
                server.CheckDiskSpace(QStringLiteral("/data"), 10);
                consistent = consistent && server.GeneratedFileName(identity).endsWith(QStringLiteral("77"));
                const int32_t count = server.NbrInstruments(IS_Definitions::AllClasses);
                if (count > 0) {
                    const IS_InstrumentBase* last = server.InstrumentAt(count - 1);
                    consistent = consistent && last != nullptr && last->InstrumentId() == count - 1;
                }
            }
        });
    }
    for (uint32_t k = 1; k <= 100; ++k) {
        ScriptedIdentity::Record added = record;
        added.handle = k;
        server.AppendInstrument(
            std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(added)));
    }
    for (std::thread& machine : machines) {
        machine.join();
    }
    EXPECT_TRUE(consistent);
    EXPECT_EQ((int64_t{1} << 40) - 3 * perThread * 10 - 10,
              server.CheckDiskSpace(QStringLiteral("/data"), 10));
    EXPECT_EQ(100, server.NbrInstruments(IS_Definitions::AllClasses));
}

// A client renames an instrument in the server's thread while the
// auto-store and the single-shot machines name its files from theirs: each
// name they read is one of the names it had, never one half replaced.
TEST_F(IS_InstrumentServerThreadsTest, FilesNamedFromAMachineThreadWhileTheInstrumentIsRenamed)
{
    IS_Options::instance()->SetValue(QStringLiteral("GeneratedFiles/FilenameFormat"),
                                     QStringLiteral("instrName"));
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ScriptedIdentity::Record record;
    record.model = "KX996";
    record.serialNumber = 78;
    ScriptedIdentity identity(record);
    // One name held in the identity itself, the other too long for that.
    const Z_String shortName("Bench");
    const Z_String longName("Detector_of_the_second_beam_line_upstream");
    identity.SetNameText(shortName);
    std::atomic<bool> renaming = true;
    std::atomic<int> wrong = 0;
    std::thread machine([&] {
        while (renaming) {
            const QString name = server.GeneratedFileName(identity);
            if (name != QLatin1String(shortName.Data()) && name != QLatin1String(longName.Data())) {
                ++wrong;
            }
        }
    });
    for (int k = 0; k < 20000; ++k) {
        identity.SetNameText(k % 2 == 0 ? longName : shortName);
    }
    renaming = false;
    machine.join();
    EXPECT_EQ(0, wrong.load());
}

// A host asks a single-shot run from its own thread, held as the machine
// takes it, while a client renames the experiment in the server's thread:
// the run names its folder after the experiment, read as the rename writes
// it (ThreadSanitizer reports the race; the read can copy the freed text of
// the name before). The run keeps the name it read.
TEST_F(IS_InstrumentServerThreadsTest, ASingleShotRunFromAHostThreadWhileTheExperimentIsRenamed)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    HeldRunInstrument& instrument = AppendToServer<HeldRunInstrument>();
    const int32_t id = instrument.InstrumentId();
    RelaxedHold held;
    instrument.machine.hold = [&] { held.Hold(); };
    QString reply;
    std::thread host([&] { reply = server.Run(id, IS_Definitions::RunRead); });
    held.WaitUntilHeld();
    EXPECT_EQ(QString(), server.SetAttribute(id, QStringLiteral("rnExpName"),
                                             QStringLiteral("Detector_of_the_second_beam_line")));
    held.Release();
    host.join();
    instrument.machine.hold = nullptr;
    EXPECT_FALSE(reply.contains(QLatin1String("error"))) << reply.toStdString();
    EXPECT_TRUE(instrument.machine.RunDirectory().endsWith(QLatin1String("Run1")))
        << instrument.machine.RunDirectory().toStdString();
}

// A host configures a running instrument from its own thread with a change
// the run refuses, while a client configures it in the server's thread
// between the end of that configuration and the server's look at it: the
// host's configuration is still its own refused one, so the run is stopped,
// the host's configuration given again and the run goes on with it. The
// look read whether the client's configuration, the instrument's last, was
// refused, and answered the host's refusal with the run never stopped.
TEST_F(IS_InstrumentServerThreadsTest, AConfigurationFromAHostThreadRefusedByTheRunBesideAClientsOne)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    HeldConfigurationInstrument& instrument = AppendToServer<HeldConfigurationInstrument>();
    const int32_t id = instrument.InstrumentId();
    auto& settings = dynamic_cast<RecordingSettings&>(*instrument.Settings());
    // The run refuses the change (the next write of it answers as the
    // machine stands after this one); stopped, the instrument takes it.
    const QString refused = QStringLiteral("acquisitionMode");
    settings.SetStatus(refused, MORVANE_ERROR_INSTRUMENT_RUNNING);
    settings.SetOnNamedWrite([&](const QString& name, double, const QString&) {
        if (name == refused) {
            const bool stopped = instrument.Machine().CommandName() == QLatin1String("Stop");
            settings.SetStatus(refused, stopped ? 0 : MORVANE_ERROR_INSTRUMENT_RUNNING);
        }
    });
    instrument.Machine().SetCommandName(QStringLiteral("Normal Mode"));
    RelaxedHold held;
    instrument.hold = [&] { held.Hold(); };
    QString reply;
    std::thread host([&] { reply = server.Configure(id, QStringLiteral("[acquisitionMode=2]")); });
    held.WaitUntilHeld();
    const QString client = server.Configure(id, QStringLiteral("[delay=2e-6]"));
    held.Release();
    host.join();
    instrument.hold = nullptr;
    EXPECT_TRUE(client.startsWith(QStringLiteral("[info="))) << client.toStdString();
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
    EXPECT_EQ(1, instrument.Machine().StopCount());
    EXPECT_TRUE(instrument.Machine().Calls().contains(QStringLiteral("Run 2")))
        << instrument.Machine().Calls().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(3, instrument.configurations.load());
}

// A host reads an instrument from its own thread while another thread
// writes to it: the two take turns, as writes do with each other, and
// neither lands in the middle of the other (a new limit would free the
// range table a range read copies, a configuration replace a channel's
// name under a value read).
class IS_InstrumentServerTurnsTest : public ServerFixture
{
protected:
    struct Case
    {
        const char* name;
        std::function<void()> read;
    };

    void SetUp() override
    {
        ServerFixture::SetUp();
        auto owned = std::make_unique<HeldReadInstrument>();
        instrument = owned.get();
        server().AppendInstrument(std::move(owned));
        id = instrument->InstrumentId();
        settings = dynamic_cast<RecordingSettings*>(instrument->Settings());
        ASSERT_NE(nullptr, settings);
    }

    static IS_InstrumentServer& server() { return *IS_InstrumentServer::instance(); }

    std::vector<Case> Reads()
    {
        return {
            {"values",
             [this] {
                 QStringList values;
                 server().GetAttrValues(id, names, values);
             }},
            {"ranges",
             [this] {
                 QStringList ranges;
                 server().GetAttrRanges(id, names, ranges);
             }},
            {"one value", [this] { server().GetAttribute(id, names.front()); }},
            {"configuration", [this] { server().Configuration(id); }},
            {"system configuration", [] { server().SystemConfiguration(); }},
        };
    }

    void Write() { server().SetAttribute(id, names.front(), QStringLiteral("5e-6")); }

    // Runs the first on a thread held inside it by the hold given, then the
    // second on another thread, and tells whether the second ended while
    // the first was held. Relaxed flags pass the hold on: an ordering of
    // their own would hide from ThreadSanitizer what the two sides touch.
    bool EndsWhileHeld(const std::function<void(std::function<void()>)>& setHold,
                       const std::function<void()>& first, const std::function<void()>& second)
    {
        std::atomic<int> step = 0;
        std::atomic<std::thread::id> held;
        setHold([&] {
            if (std::this_thread::get_id() != held.load()) {
                return;
            }
            step.store(1, std::memory_order_relaxed);
            while (step.load(std::memory_order_relaxed) != 2) {
                std::this_thread::yield();
            }
        });
        std::thread one([&] {
            held = std::this_thread::get_id();
            first();
        });
        while (step.load(std::memory_order_relaxed) != 1) {
            std::this_thread::yield();
        }
        std::atomic<bool> ended = false;
        std::thread two([&] {
            second();
            ended.store(true, std::memory_order_relaxed);
        });
        // Time enough for a call that does not wait to end.
        for (int k = 0; k < 25 && !ended.load(std::memory_order_relaxed); ++k) {
            QThread::msleep(2);
        }
        const bool endedWhileHeld = ended.load(std::memory_order_relaxed);
        step.store(2, std::memory_order_relaxed);
        one.join();
        two.join();
        setHold(nullptr);
        return endedWhileHeld;
    }

    HeldReadInstrument* instrument = nullptr;
    RecordingSettings* settings = nullptr;
    int32_t id = -1;
    const QStringList names = {QStringLiteral("delay")};
};

TEST_F(IS_InstrumentServerTurnsTest, AWriteWaitsForAReadFromAHostThread)
{
    const auto holdRead = [this](std::function<void()> hold) { instrument->hold = std::move(hold); };
    for (const Case& entry : Reads()) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(EndsWhileHeld(holdRead, entry.read, [this] { Write(); }));
    }
}

TEST_F(IS_InstrumentServerTurnsTest, AReadFromAHostThreadWaitsForAWrite)
{
    const auto holdWrite = [this](std::function<void()> hold) {
        if (!hold) {
            settings->SetOnNamedWrite(nullptr);
            return;
        }
        settings->SetOnNamedWrite([hold](const QString&, double, const QString&) { hold(); });
    };
    for (const Case& entry : Reads()) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(EndsWhileHeld(
            holdWrite, [this] { Write(); }, entry.read));
    }
}

// A host runs an instrument from its own thread while another client (or
// the server's calibration queue) switches its machine right after the run
// activated the one of its mode: the run is served by that machine, and the
// switch follows it. The run read the active machine again and handed the
// mode to the other one, which answered as if it ran (a normal run taken by
// the single-shot machine, a shot by the live one).
TEST_F(IS_InstrumentServerThreadsTest, ARunKeepsTheMachineItActivatedWhileAnotherCallSwitches)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool toSingleShot;
        std::function<QString(IS_InstrumentServer&, int32_t)> other;
    };
    const std::vector<Case> cases = {
        {"a normal run, switched to single-shot", IS_Definitions::RunNormal, true,
         [](IS_InstrumentServer& server, int32_t id) {
             return server.SetActiveStateMachine(id, IS_Definitions::SingleShotStateMachine);
         }},
        {"a shot, switched to live", IS_Definitions::RunSingleShot, false,
         [](IS_InstrumentServer& server, int32_t id) {
             return server.SetActiveStateMachine(id, IS_Definitions::LiveStateMachine);
         }},
        {"a shot, then a normal run", IS_Definitions::RunSingleShot, false,
         [](IS_InstrumentServer& server, int32_t id) { return server.Run(id, IS_Definitions::RunNormal); }},
    };
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        TwoMachineInstrument& instrument = AppendToServer<TwoMachineInstrument>();
        const int32_t id = instrument.InstrumentId();
        const bool shot = entry.mode >= IS_Definitions::RunRead;
        if (!shot) {
            ASSERT_TRUE(server.SetActiveStateMachine(id, IS_Definitions::SingleShotStateMachine)
                            .contains(QLatin1String("Activated")));
        }
        ScriptedStateMachine& own = shot ? instrument.single : instrument.live;
        ScriptedStateMachine& other = shot ? instrument.live : instrument.single;
        const int stops = own.StopCount();
        QString reply;
        QString otherReply;
        instrument.beside.Run([&] { reply = server.Run(id, entry.mode); },
                              [&] { otherReply = entry.other(server, id); });
        const QString run = QStringLiteral("Run %1").arg(entry.mode);
        EXPECT_TRUE(reply.contains(run)) << reply.toStdString();
        EXPECT_TRUE(own.Calls().contains(run)) << own.Calls().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(other.Calls().contains(run)) << other.Calls().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(otherReply.contains(QLatin1String("error"))) << otherReply.toStdString();
        // The other call came after the run: its switch stopped the run's
        // machine and left its own active.
        EXPECT_EQ(&other, instrument.ActiveStateMachine());
        EXPECT_EQ(stops + 1, own.StopCount());
    }
}

// A calibration (the server's queue starts it) or a finder asked for while
// another client switches the machine: the request goes to the machine
// active as it is taken, and the switch follows it. The request read the
// active machine before the switch and was taken by that machine after it:
// a calibration ran on a machine no longer active, beside the new one's
// acquisitions, and a finder blinked where no stop of the instrument
// reaches it.
TEST_F(IS_InstrumentServerThreadsTest, ACalibrationOrFinderGoesToTheMachineActiveWhileAnotherCallSwitches)
{
    struct Case
    {
        const char* name;
        std::function<QString(IS_InstrumentBase&)> request;
        const char* taken;
    };
    const std::vector<Case> cases = {
        {"a calibration", [](IS_InstrumentBase& instrument) { return instrument.StartCalibration(false); },
         "Calibrate 0"},
        {"a finder", [](IS_InstrumentBase& instrument) { return instrument.InstrumentFinder(3); },
         "InstrumentFinder 3"},
    };
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        TwoMachineInstrument& instrument = AppendToServer<TwoMachineInstrument>();
        const int32_t id = instrument.InstrumentId();
        QString switchReply;
        instrument.beside.Run(
            [&] { entry.request(instrument); },
            [&] { switchReply = server.SetActiveStateMachine(id, IS_Definitions::SingleShotStateMachine); });
        EXPECT_TRUE(instrument.live.Calls().contains(QLatin1String(entry.taken)))
            << instrument.live.Calls().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(instrument.live.takenActive);
        // The switch came after the request: it stopped the machine that
        // took it.
        EXPECT_TRUE(switchReply.contains(QLatin1String("Activated"))) << switchReply.toStdString();
        EXPECT_EQ(&instrument.single, instrument.ActiveStateMachine());
        EXPECT_EQ(1, instrument.live.StopCount());
    }
}

#include "DelayGeneratorScenario.h"
#include "GftSimulation.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_Library.h"
#include "IC_ServerIdentity.h"
#include "LocalServerFixture.h"
#include "MvISl5.h"

#include <QDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Holds the single-shot machine's first read of the arm state (the arm
// check's last call) until released; the only caller of that read is the
// machine's thread.
class ArmStateReadHold
{
public:
    ArmStateReadHold()
    {
        GftSimulation::SetCallHook([this](const char* function) {
            if (std::strcmp(function, "Gft1208IsArmed") != 0 || m_taken.exchange(true)) {
                return;
            }
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    ~ArmStateReadHold()
    {
        Release();
        GftSimulation::SetCallHook(nullptr);
    }
    ArmStateReadHold(const ArmStateReadHold&) = delete;
    ArmStateReadHold& operator=(const ArmStateReadHold&) = delete;

    bool IsHeld()
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }
    void Release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::atomic<bool> m_taken{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

} // namespace

// The client library with the delay generators its server finds through
// the GftApi stand-in, named by the environment as a user names them.
class IC_DelayGeneratorEndToEndTest : public LocalServerFixture
{
protected:
    static constexpr uint32_t Serial = 5150;

    void Start(const char* devices)
    {
        if (devices != nullptr) {
            qputenv(GftSimulation::DevicesVariable, devices);
        } else {
            qunsetenv(GftSimulation::DevicesVariable);
        }
        GftSimulation::Reset();
        // The shot's local copy, away from the other test programs.
        QDir().mkpath(PathOf(QStringLiteral("temp")));
        if (qEnvironmentVariableIsSet("TEMP")) {
            m_keptTemp = qgetenv("TEMP");
        }
        qputenv("TEMP", PathOf(QStringLiteral("temp")).toLocal8Bit());
        StoreOption(QStringLiteral("Performance/EnableSleep"), 1);
        StoreOption(QStringLiteral("Performance/SleepValue"), 1);
        IC_Library::Register();
        ASSERT_NO_FATAL_FAILURE(ConnectToLocalServer("[o=[simulation=0]]"));
    }
    void TearDown() override
    {
        LocalServerFixture::TearDown();
        qunsetenv(GftSimulation::DevicesVariable);
        GftSimulation::Reset();
        if (m_keptTemp) {
            qputenv("TEMP", *m_keptTemp);
        } else {
            qunsetenv("TEMP");
        }
    }

    std::optional<QByteArray> m_keptTemp;
};

TEST_F(IC_DelayGeneratorEndToEndTest, ANamedGft1208GeneratesAndTakesASingleShot)
{
    Start("5150");
    DelayGeneratorScenario(server.get(), instrument.get(), PathOf(QStringLiteral("data")));
}

TEST_F(IC_DelayGeneratorEndToEndTest, NoDeviceNamedNoDelayGenerator)
{
    Start(nullptr);
    int32_t count = -1;
    EXPECT_EQ(server->NbrInstruments(count, IS_Definitions::DDGenClass), QString());
    EXPECT_EQ(count, 0);
    const QStringList lines = TakeLines();
    EXPECT_TRUE(Messages(lines, QStringLiteral("GftApi")).isEmpty());
    EXPECT_TRUE(Messages(lines, QStringLiteral("Digital Delay Generator")).isEmpty());
}

// The arm check reads the trigger status, from which the state reads
// "Locked" 1, before the arm state: a trigger given in between fires the
// device under the check, which fails the shot and leaves its data files
// without a header. Held there, the shot is not armed for the client; the
// trigger the client gives once it is, as the scenario does, is the shot's.
TEST_F(IC_DelayGeneratorEndToEndTest, AShotStillCheckingItsArmIsNotArmedForTheTrigger)
{
    Start("5150");
    instrument->SetAttrValues(0, {QStringLiteral("rnDestination"), QStringLiteral("rnExpName")},
                              {PathOf(QStringLiteral("data")), QStringLiteral("Shot1")});
    const int32_t shots = DelayGeneratorStateValue(instrument.get(), "acq").toInt();
    ArmStateReadHold hold;
    instrument->Run(0, IS_Definitions::RunMode(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold.IsHeld(); }, 5000));
    EXPECT_EQ(DelayGeneratorStateValue(instrument.get(), "CurrentState"), QStringLiteral("checking arm"));
    EXPECT_EQ(DelayGeneratorStateValue(instrument.get(), "Locked"), QStringLiteral("1"));
    // The client triggers as soon as the shot reads armed, as the scenario
    // does: here once while the arm is checked.
    bool triggered = false;
    const auto triggerOnceArmed = [&] {
        if (!triggered && DelayGeneratorShotArmed(instrument.get())) {
            GftSimulation::Trigger(Serial);
            triggered = true;
        }
        return triggered;
    };
    triggerOnceArmed();
    hold.Release();
    EXPECT_FALSE(triggered) << "armed while its arm was checked";
    ASSERT_TRUE(QTest::qWaitFor(triggerOnceArmed, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return DelayGeneratorRests(instrument.get()); }, 5000));
    EXPECT_EQ(DelayGeneratorStateValue(instrument.get(), "acq").toInt(), shots + 1)
        << instrument->State(0).toStdString();
    EXPECT_TRUE(instrument->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return DelayGeneratorRests(instrument.get()); }, 5000));
}

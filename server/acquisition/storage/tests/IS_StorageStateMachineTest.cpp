#include "DriverInstrumentFixture.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentSettingsMvD1.h"
#include "IS_MemoryManager.h"
#include "IS_StorageStateMachine.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "InstrumentMemory.h"
#include "ScriptedInstrument.h"
#include "ScriptedStateMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace {

constexpr int64_t PatienceMs = 20000;
constexpr unsigned long IdleMs = 20000;
constexpr int32_t NullPointer = 0x000A2004;
const QString IdleProperty =
    QStringLiteral("[Autostore Thread State=\n [NbTriggersWroteToDisk=]\n [State=\"Idle\"]]");

bool Eventually(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > PatienceMs) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

// The auto-store over a simulated KX823 with the digitizer's own settings
// (they hold the run's software attributes); the files land in a
// temporary destination.
class IS_StorageStateMachineTest : public DriverInstrumentFixture
{
protected:
    void SetUp() override
    {
        DriverInstrumentFixture::SetUp();
        ASSERT_TRUE(destination.isValid());
        ScriptedInstrument* opened = Open("KX823");
        ASSERT_NE(nullptr, opened);
        const uint32_t handle = opened->Handle();
        instrument = std::make_unique<ScriptedInstrument>(
            std::make_unique<IS_IdentityMv>(handle, 1), nullptr,
            [handle] { return std::make_unique<IS_InstrumentSettingsMvD1>(handle); });
        kx823 = instrument.get();
        kx823->SetAttributeValueText(QStringLiteral("rnDestination"), destination.path());
        kx823->SetAttributeValueText(QStringLiteral("rnExpName"), QStringLiteral("exp"));
        kx823->SetAttributeValueText(QStringLiteral("rnStoreFormat"), QStringLiteral("Single File"));
        storage = std::make_unique<IS_StorageStateMachine>();
    }

    void TearDown() override
    {
        storage.reset();
        if (kx823 != nullptr) {
            InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
        }
        instrument.reset();
        DriverInstrumentFixture::TearDown();
    }

    QString Serial() const { return QString::number(kx823->Identity().SerialNumber()); }

    // Activates the store and waits until it took the pool over.
    void ActivateAndWait()
    {
        ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running Autostore mode.\"]]"),
                  storage->Activate({kx823}));
        ASSERT_TRUE(
            Eventually([&] { return storage->StateValue() == IS_StorageStateMachine::WaitAcquisition; }));
    }

    QTemporaryDir destination;
    std::unique_ptr<ScriptedInstrument> instrument;
    ScriptedInstrument* kx823 = nullptr;
    std::unique_ptr<IS_StorageStateMachine> storage;
};

TEST_F(IS_StorageStateMachineTest, StatesHaveTheirNames)
{
    EXPECT_EQ(QStringLiteral("stopped"), IS_StorageStateMachine::StorageStateName(0));
    EXPECT_EQ(QStringLiteral("idle"), IS_StorageStateMachine::StorageStateName(1));
    EXPECT_EQ(QStringLiteral("storage complete"), IS_StorageStateMachine::StorageStateName(6));
    EXPECT_EQ(QStringLiteral("unknown state"), IS_StorageStateMachine::StorageStateName(7));
    EXPECT_EQ(QStringLiteral("unknown state"), IS_StorageStateMachine::StorageStateName(-1));
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

TEST_F(IS_StorageStateMachineTest, DeactivateCompletesTheRunAndRemovesAnEmptyTemp)
{
    ActivateAndWait();
    EXPECT_EQ(QStringLiteral("on"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_TRUE(QDir(destination.filePath(QStringLiteral("temp"))).exists());
    EXPECT_EQ(
        QStringLiteral("[Autostore Thread State=\n [NbTriggersWroteToDisk=\n  [%1=0]]\n [State=\"Running\"]]")
            .arg(Serial()),
        storage->StateProperty());
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146818044][msg=\"Storage process is currently running.\"]]"),
              storage->Activate({kx823}));
    const int stops = kx823->Machine().StopCount();
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Exiting Autostore mode\"]]"),
              storage->Deactivate());
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_GT(kx823->Machine().StopCount(), stops);
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_TRUE(QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

// A filled block whose channel array is gone ends the run with the
// null-pointer status instead of a read through null, and the run is then
// completed: the instrument leaves the auto-store and the list is empty.
TEST_F(IS_StorageStateMachineTest, AChannelArrayGoneIsANullPointerAndCompletesTheRun)
{
    const auto pool = IS_MemoryManager::instance()->ProducerConsumer(Serial(), true, 2);
    ASSERT_TRUE(pool);
    ActivateAndWait();
    pool->Enable();
    const int32_t block = pool->AcquireForWrite();
    ASSERT_GE(block, 0);
    pool->Publish(block);
    ASSERT_TRUE(Eventually([&] { return storage->LastErrorStatus() != 0; }));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_EQ(NullPointer, storage->LastErrorStatus());
    EXPECT_TRUE(storage->LastErrorText().startsWith(QStringLiteral("Null pointer!\nError code: 0x000A2004")))
        << storage->LastErrorText().toStdString();
    EXPECT_EQ(QStringLiteral("off"), kx823->AttributeValueText(QStringLiteral("rnAutoStoreEnable")));
    EXPECT_EQ(IdleProperty, storage->StateProperty());
}

TEST_F(IS_StorageStateMachineTest, AnotherModeStoresNothing)
{
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"AutoStorage parameters changed.\"]]"),
              storage->SetParameters(1, 3));
    ASSERT_TRUE(storage->Activate({kx823}).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(storage->WaitForIdle(IdleMs));
    EXPECT_FALSE(QDir(destination.filePath(QStringLiteral("temp"))).exists());
}

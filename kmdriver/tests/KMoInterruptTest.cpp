#include "DDrIOCtl.h"
#include "InterruptController.h"
#include "KMoDriver.h"
#include "KMoTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// The two board waits: their request, the cause each arms, and the board
// event that ends it.
struct BoardWait
{
    uint32_t code;
    uint32_t cause;
    void (pcimodel::PciModule::*signal)();
};
constexpr BoardWait BoardWaits[] = {
    {IOCTL_ACQEND_WAITFOR, KMoCauseAcqEnd, &pcimodel::PciModule::SignalAcquisitionEnd},
    {IOCTL_PROCESS_WAITFOR, KMoCauseProcEnd, &pcimodel::PciModule::SignalProcessingEnd}};

class KMoInterrupt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    }

    uint32_t Control(uint32_t offset)
    {
        uint32_t value = 0;
        rig.module.ReadControl(offset, value);
        return value;
    }

    NTSTATUS Wait(uint32_t code, int32_t timeoutMs, uint32_t& word)
    {
        std::vector<uint8_t> reply;
        const NTSTATUS status = rig.Call(code, Words({static_cast<uint32_t>(timeoutMs)}), 4, &reply);
        word = reply.size() == 4 ? WordAt(reply, 0) : 0xDEADBEEF;
        return status;
    }

    // A wait whose interrupt never comes, the clock run through its time-out.
    NTSTATUS WaitOut(uint32_t code, int32_t timeoutMs, uint32_t& word)
    {
        if (timeoutMs <= 0) {
            return Wait(code, timeoutMs, word);
        }
        std::thread clockRun = rig.RunThroughTimeOut(std::chrono::milliseconds(timeoutMs));
        const NTSTATUS status = Wait(code, timeoutMs, word);
        clockRun.join();
        return status;
    }

    // Signals the board event once the wait has armed its cause.
    std::thread SignalWhenArmed(uint32_t cause, void (pcimodel::PciModule::*signal)())
    {
        return std::thread([this, cause, signal] {
            while (rig.module.BoardInterruptEnable() != cause) {
                std::this_thread::yield();
            }
            (rig.module.*signal)();
        });
    }

    // With the deferred procedures held so far let go once the next wait
    // runs: the event an earlier end left does not end that wait, which
    // runs through its time-out.
    void ExpectTheNextWaitToRunOut()
    {
        auto& controller = wdm::InterruptController::Instance();
        std::thread busy([this, &controller] {
            rig.clock.WaitForTimedWaiters(1);
            controller.HoldDpcs(false);
            controller.WaitIdle();
            EXPECT_EQ(rig.clock.TimedWaiters(), 1u) << "the second wait ended before its time-out";
            rig.clock.Advance(std::chrono::milliseconds(20));
        });
        uint32_t word = 0;
        EXPECT_EQ(Wait(IOCTL_ACQEND_WAITFOR, 20, word), STATUS_SUCCESS);
        busy.join();
        EXPECT_EQ(word, KMoWaitTimedOut) << "no second interrupt came";
    }

    KMoTestRig rig;
};

TEST_F(KMoInterrupt, WaitsTheInterruptRoutineAndStatusNeedInitOnThisStart)
{
    uint32_t word = 0;
    EXPECT_EQ(Wait(IOCTL_ACQEND_WAITFOR, 0, word), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(Wait(IOCTL_PROCESS_WAITFOR, 0, word), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(rig.Call(IOCTL_INTRPT_STATUS, {}, 4), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(rig.Init(KMoTestRig::DirectWindowSize - 12), STATUS_ALLOTTED_SPACE_EXCEEDED);
    EXPECT_EQ(rig.Init(0xFFFFFFF8), STATUS_ALLOTTED_SPACE_EXCEEDED);
    EXPECT_EQ(rig.Call(IOCTL_INIT, {}, 0), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(Control(KMoRegIntcsr) & KMoIntcsrEnables, 0u);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    EXPECT_EQ(Control(KMoRegIntcsr) & KMoIntcsrEnables, KMoIntcsrEnables);
    EXPECT_TRUE(rig.Extension()->deviceInitialized);
    EXPECT_EQ(Wait(IOCTL_ACQEND_WAITFOR, 0, word), STATUS_SUCCESS);
}

TEST_F(KMoInterrupt, AWaitWhoseInterruptComesReturnsTheBoardWordWithoutTheTimeOutBit)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    for (const BoardWait& wait : BoardWaits) {
        const uint64_t claimed = wdm::InterruptController::Instance().Claimed(rig.bus.Configuration().vector);
        std::thread board = SignalWhenArmed(wait.cause, wait.signal);
        uint32_t word = 0;
        EXPECT_EQ(Wait(wait.code, 5000, word), STATUS_SUCCESS);
        board.join();
        EXPECT_EQ(word, 0u) << "the interrupt routine acknowledged the cause";
        EXPECT_EQ(rig.Extension()->armedIntrpt, 0u);
        EXPECT_EQ(rig.module.BoardInterruptEnable(), 0u);
        EXPECT_EQ(wdm::InterruptController::Instance().Claimed(rig.bus.Configuration().vector), claimed + 1);
    }
}

TEST_F(KMoInterrupt, AWaitThatTimesOutSetsBit15)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    uint32_t word = 0;
    for (int32_t timeout : {0, -5, 20}) {
        EXPECT_EQ(WaitOut(IOCTL_ACQEND_WAITFOR, timeout, word), STATUS_SUCCESS);
        EXPECT_EQ(word, KMoWaitTimedOut) << timeout;
        EXPECT_EQ(WaitOut(IOCTL_PROCESS_WAITFOR, timeout, word), STATUS_SUCCESS);
        EXPECT_EQ(word, KMoWaitTimedOut) << timeout;
    }
    // A cause that another wait did not arm stays pending and shows.
    rig.module.SignalProcessingEnd();
    EXPECT_EQ(WaitOut(IOCTL_ACQEND_WAITFOR, 10, word), STATUS_SUCCESS);
    EXPECT_EQ(word, KMoCauseProcEnd | KMoWaitTimedOut);
    EXPECT_EQ(rig.Call(IOCTL_ACQEND_WAITFOR, {}, 4), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(rig.Call(IOCTL_ACQEND_WAITFOR, Words({0}), 3), STATUS_INVALID_BUFFER_SIZE);
}

// The board shows the end before the wait arms its cause: a wait of no time
// answers it as one whose interrupt came, and takes it off the board, so the
// wait after it does not answer it again.
TEST_F(KMoInterrupt, AWaitOfNoTimeAnswersAnEndTheBoardShows)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    const struct
    {
        uint32_t code;
        void (pcimodel::PciModule::*signal)();
    } waits[] = {{IOCTL_ACQEND_WAITFOR, &pcimodel::PciModule::SignalAcquisitionEnd},
                 {IOCTL_PROCESS_WAITFOR, &pcimodel::PciModule::SignalProcessingEnd}};
    for (const auto& wait : waits) {
        for (int32_t timeout : {0, -5}) {
            SCOPED_TRACE(testing::Message() << std::hex << wait.code << std::dec << " after " << timeout);
            (rig.module.*wait.signal)();
            uint32_t word = 0;
            EXPECT_EQ(WaitOut(wait.code, timeout, word), STATUS_SUCCESS);
            EXPECT_EQ(word, 0u) << "the end was answered and taken off the board";
            EXPECT_EQ(rig.Extension()->armedIntrpt, 0u);
            EXPECT_EQ(WaitOut(wait.code, timeout, word), STATUS_SUCCESS);
            EXPECT_EQ(word, KMoWaitTimedOut) << "no second end came";
        }
    }
    // The interrupts the ends raised come to the routine after the waits
    // took them off the board, and it declines them: they are counted here,
    // not in the next test's count of declined interrupts.
    wdm::InterruptController::Instance().WaitIdle();
}

TEST_F(KMoInterrupt, InterruptStatusReadsAndAcknowledgesTheBoardWord)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    rig.module.SignalAcquisitionEnd();
    std::vector<uint8_t> reply;
    ASSERT_EQ(rig.Call(IOCTL_INTRPT_STATUS, {}, 4, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({KMoCauseAcqEnd}));
    ASSERT_EQ(rig.Call(IOCTL_INTRPT_STATUS, {}, 4, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0}));
    EXPECT_EQ(rig.Call(IOCTL_INTRPT_STATUS, {}, 3), STATUS_INVALID_BUFFER_SIZE);
}

TEST_F(KMoInterrupt, TheRoutineDeclinesWhenTheDeviceAnswersAllOnes)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    const ULONG vector = rig.bus.Configuration().vector;
    const uint64_t declined = controller.Declined(vector);
    rig.module.SetPresent(false);
    controller.Raise(vector);
    controller.WaitIdle();
    EXPECT_EQ(controller.Declined(vector), declined + 1);
    rig.module.SetPresent(true);
}

TEST_F(KMoInterrupt, BoardInterruptsBeforeInitAreNotExamined)
{
    auto& controller = wdm::InterruptController::Instance();
    const ULONG vector = rig.bus.Configuration().vector;
    const uint64_t declined = controller.Declined(vector);
    // The bridge's enables as a client may set them by hand, the board
    // block never named.
    ASSERT_EQ(rig.Call(IOCTL_READ_WRITE,
                       Words({2, 0, DDR_WRITE_IFACE | KMoRegIntcsr, KMoIntcsrEnables,
                              DDR_WRITE_DEV | KMoTestRig::BoardBlock, KMoCauseAcqEnd}),
                       0),
              STATUS_SUCCESS);
    rig.module.SignalAcquisitionEnd();
    controller.WaitIdle();
    EXPECT_EQ(controller.Declined(vector), declined + 1);
}

// A client closes its handle while another of its threads waits: the wait
// goes on, and the device stays open for that handle until the wait has
// come back; only then does the driver see the close and take another open.
TEST_F(KMoInterrupt, AHandleClosedDuringItsWaitKeepsTheDeviceUntilTheWaitEnds)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    uint32_t word = 0;
    NTSTATUS status = STATUS_PENDING;
    std::thread waiter([&] { status = Wait(IOCTL_ACQEND_WAITFOR, 0x7FFFFFFF, word); });
    while (rig.module.BoardInterruptEnable() != KMoCauseAcqEnd) {
        std::this_thread::yield();
    }
    EXPECT_EQ(rig.Close(), STATUS_SUCCESS);
    EXPECT_TRUE(rig.Extension()->deviceInitialized) << "the driver saw the close under the wait";
    EXPECT_EQ(rig.Open(), STATUS_UNSUCCESSFUL) << "a second handle while the first one's wait runs";
    rig.module.SignalAcquisitionEnd();
    waiter.join();
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(word & KMoWaitTimedOut, 0u);
    EXPECT_FALSE(rig.Extension()->deviceInitialized);
    EXPECT_EQ(rig.Extension()->openCount, 0);
    EXPECT_EQ(rig.Open(), STATUS_SUCCESS);
}

// The interrupt comes as the wait's time runs out: its routine claims it
// while its deferred procedure waits on a busy processor, and the wait
// reports the end. The event that procedure sets once the processor is free
// belongs to that end: the next wait, whose interrupt never comes, runs to
// its time-out.
TEST_F(KMoInterrupt, AnEndClaimedAsTheWaitTimesOutDoesNotEndTheNextWait)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    controller.HoldDpcs(true);
    std::thread board([this, &controller] {
        rig.clock.WaitForTimedWaiters(1);
        rig.module.SignalAcquisitionEnd();
        controller.WaitIdle();
        rig.clock.Advance(std::chrono::milliseconds(20));
    });
    uint32_t word = 0;
    EXPECT_EQ(Wait(IOCTL_ACQEND_WAITFOR, 20, word), STATUS_SUCCESS);
    board.join();
    EXPECT_EQ(word, 0u) << "the interrupt came";

    ExpectTheNextWaitToRunOut();
}

// The interrupt routine has found the cause armed and pending and taken it
// off the board when the wait's time runs out, and is held before it hands
// the end over. The wait disarms only once the routine is through: it reports
// the end the routine took, not a time-out that loses it, and the event the
// routine's deferred procedure sets does not end the next wait.
TEST_F(KMoInterrupt, AnEndTakenWhileTheWaitDisarmsIsReportedAndDoesNotEndTheNextWait)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    controller.HoldDpcs(true);
    controller.HoldDpcRequests(true);
    auto first = std::async(std::launch::async, [this] {
        uint32_t word = 0;
        EXPECT_EQ(Wait(IOCTL_ACQEND_WAITFOR, 20, word), STATUS_SUCCESS);
        return word;
    });
    rig.clock.WaitForTimedWaiters(1);
    rig.module.SignalAcquisitionEnd();
    controller.WaitForHeldDpcRequest();
    rig.clock.Advance(std::chrono::milliseconds(20));
    while (first.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           controller.SynchronizeWaiters() == 0) {
        std::this_thread::yield();
    }
    controller.HoldDpcRequests(false);
    EXPECT_EQ(first.get(), 0u) << "the interrupt routine took the end";

    ExpectTheNextWaitToRunOut();
}

namespace {

// Holds the interrupt's lock from a thread of its own, so that the service
// routine cannot run until the test lets it go.
class InterruptHold
{
public:
    explicit InterruptHold(PKINTERRUPT interrupt)
        : m_thread([this, interrupt] { KeSynchronizeExecution(interrupt, &InterruptHold::Hold, this); })
    {
        while (!m_holding) {
            std::this_thread::yield();
        }
    }
    ~InterruptHold() { Release(); }

    void Release()
    {
        m_release = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    static BOOLEAN Hold(PVOID context)
    {
        auto* self = static_cast<InterruptHold*>(context);
        self->m_holding = true;
        while (!self->m_release) {
            std::this_thread::yield();
        }
        return TRUE;
    }

    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

// The board wait and the DMA read both end while the kernel clock stands
// still; should either not, the clock lets both go so that the test ends.
void ExpectBothToEndOnTheirInterrupts(KMoTestRig& rig, std::future<uint32_t>& wait,
                                      std::future<NTSTATUS>& read)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const bool waitEnded = wait.wait_until(deadline) == std::future_status::ready;
    const bool readEnded = read.wait_until(deadline) == std::future_status::ready;
    EXPECT_TRUE(waitEnded) << "the end was not served";
    EXPECT_TRUE(readEnded) << "the transfer was not served";
    if (!waitEnded || !readEnded) {
        rig.clock.Advance(std::chrono::milliseconds(0x7FFFFFFF));
    }
    EXPECT_EQ(wait.get(), 0u) << "the interrupt came: no time-out bit";
    EXPECT_EQ(read.get(), STATUS_SUCCESS);
}

} // namespace

// The device has one deferred procedure: an acquisition end and a finished
// transfer claimed while the procedure of the other still waits for a
// processor are both served when it runs, so neither the board wait nor the
// DMA read waits for its time-out (the clock does not move).
TEST_F(KMoInterrupt, AnEndAndATransferClaimedBeforeTheProcedureRunsBothEndTheirWaits)
{
    for (const bool transferFirst : {true, false}) {
        SCOPED_TRACE(transferFirst ? "the transfer first" : "the end first");
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        auto& controller = wdm::InterruptController::Instance();
        auto wait = std::async(std::launch::async, [this] {
            uint32_t word = 0;
            EXPECT_EQ(Wait(IOCTL_ACQEND_WAITFOR, 0x7FFFFFFF, word), STATUS_SUCCESS);
            return word;
        });
        rig.clock.WaitForTimedWaiters(1);
        controller.HoldDpcs(true);
        if (!transferFirst) {
            rig.module.SignalAcquisitionEnd();
            controller.WaitIdle();
        }
        std::vector<uint8_t> buffer(64);
        auto read = std::async(std::launch::async, [this, &buffer] {
            return rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort}), buffer.data(), 64);
        });
        rig.clock.WaitForTimedWaiters(2);
        controller.WaitIdle();
        if (transferFirst) {
            rig.module.SignalAcquisitionEnd();
            controller.WaitIdle();
        }
        controller.HoldDpcs(false);
        ExpectBothToEndOnTheirInterrupts(rig, wait, read);
    }
}

// A latched interrupt tells of a finished transfer and an acquisition end
// that came together with one edge: the routine serves both in its one call,
// so the board wait ends without running its time-out (the clock does not
// move).
TEST(KMoInterruptLatched, ATransferAndAnEndThatComeTogetherAreBothServed)
{
    wdm::PciBusDevice::Setup setup;
    setup.latched = true;
    KMoTestRig rig(KMoTestRig::Plx9054, setup);
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    auto wait = std::async(std::launch::async, [&rig] {
        std::vector<uint8_t> reply;
        EXPECT_EQ(rig.Call(IOCTL_ACQEND_WAITFOR, Words({0x7FFFFFFF}), 4, &reply), STATUS_SUCCESS);
        return reply.size() == 4 ? WordAt(reply, 0) : 0xDEADBEEF;
    });
    rig.clock.WaitForTimedWaiters(1);
    InterruptHold hold(rig.Extension()->intrptObject);
    std::vector<uint8_t> buffer(64);
    auto read = std::async(std::launch::async, [&rig, &buffer] {
        return rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort}), buffer.data(), 64);
    });
    rig.clock.WaitForTimedWaiters(2);
    rig.module.SignalAcquisitionEnd();
    hold.Release();
    ExpectBothToEndOnTheirInterrupts(rig, wait, read);
}

// A program may wait for a module's acquisition end on one thread and for
// its processing end on another: the wait armed second keeps the first one's
// cause armed, and each wait ends on its own end, also when both come
// together and one call of the routine finds them both (the clock does not
// move).
TEST_F(KMoInterrupt, AnAcquisitionWaitAndAProcessingWaitOnTwoThreadsEachEndOnTheirEnd)
{
    const struct
    {
        bool processingArmedFirst;
        bool endsTogether;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.processingArmedFirst ? "processing" : "acquisition")
                                        << " armed first, ends " << (c.endsTogether ? "together" : "apart"));
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        auto startWait = [this](uint32_t code) {
            return std::async(std::launch::async, [this, code] {
                uint32_t word = 0;
                EXPECT_EQ(Wait(code, 0x7FFFFFFF, word), STATUS_SUCCESS);
                return word;
            });
        };
        auto ended = [this](std::future<uint32_t>& wait) {
            if (wait.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
                return true;
            }
            rig.clock.Advance(std::chrono::milliseconds(0x7FFFFFFF));
            return false;
        };
        std::future<uint32_t> acquisition;
        std::future<uint32_t> processing;
        (c.processingArmedFirst ? processing : acquisition) =
            startWait(c.processingArmedFirst ? IOCTL_PROCESS_WAITFOR : IOCTL_ACQEND_WAITFOR);
        rig.clock.WaitForTimedWaiters(1);
        (c.processingArmedFirst ? acquisition : processing) =
            startWait(c.processingArmedFirst ? IOCTL_ACQEND_WAITFOR : IOCTL_PROCESS_WAITFOR);
        rig.clock.WaitForTimedWaiters(2);
        if (c.endsTogether) {
            InterruptHold hold(rig.Extension()->intrptObject);
            rig.module.SignalAcquisitionEnd();
            rig.module.SignalProcessingEnd();
        } else {
            rig.module.SignalAcquisitionEnd();
            EXPECT_TRUE(ended(acquisition)) << "the acquisition end was not served";
            rig.module.SignalProcessingEnd();
        }
        EXPECT_TRUE(ended(acquisition)) << "the acquisition end was not served";
        EXPECT_TRUE(ended(processing)) << "the processing end was not served";
        EXPECT_EQ(acquisition.get(), 0u) << "the acquisition end came and was acknowledged";
        EXPECT_EQ(processing.get(), 0u) << "the processing end came and was acknowledged";
        EXPECT_EQ(rig.Extension()->armedIntrpt, 0u);
        EXPECT_EQ(rig.module.BoardInterruptEnable(), 0u);
        wdm::InterruptController::Instance().WaitIdle();
    }
}

// A status read on another thread while a wait runs, as a temperature search
// reads the threshold chip's outputs, leaves the end that wait armed to the
// interrupt routine: read as the end comes, before the routine can take it,
// it does not take it off the board, and the wait still ends on it (the clock
// does not move).
TEST_F(KMoInterrupt, AStatusReadAsTheEndComesLeavesTheEndToItsWait)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    auto wait = std::async(std::launch::async, [this] {
        uint32_t word = 0;
        EXPECT_EQ(Wait(IOCTL_ACQEND_WAITFOR, 0x7FFFFFFF, word), STATUS_SUCCESS);
        return word;
    });
    rig.clock.WaitForTimedWaiters(1);
    std::future<std::vector<uint8_t>> status;
    {
        InterruptHold hold(rig.Extension()->intrptObject);
        rig.module.SignalAcquisitionEnd();
        status = std::async(std::launch::async, [this] {
            std::vector<uint8_t> reply;
            EXPECT_EQ(rig.Call(IOCTL_INTRPT_STATUS, {}, 4, &reply), STATUS_SUCCESS);
            return reply;
        });
        while (status.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               wdm::InterruptController::Instance().SynchronizeWaiters() == 0) {
            std::this_thread::yield();
        }
    }
    if (wait.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the end was taken from its wait";
        rig.clock.Advance(std::chrono::milliseconds(0x7FFFFFFF));
    }
    EXPECT_EQ(wait.get(), 0u) << "the interrupt came: no time-out bit";
    EXPECT_EQ(status.get().size(), 4u);
}

// The device leaves D0 while a wait runs, as the system sleeps without a
// query or the client powers the module down on another thread: the board
// lost the cause the wait armed, and in D3 its word reads all ones. The wait
// ends with its time-out as the requests after it are refused, instead of
// answering as success a word whose end bits the module never set.
TEST(KMoInterruptPower, AWaitDuringWhichTheDeviceLeftD0EndsAsTheLaterRequests)
{
    const struct
    {
        const char* name;
        bool backInD0;
    } cases[] = {{"still in D3", false}, {"back in D0, needing INIT", true}};
    for (const auto& c : cases) {
        KMoTestRig rig;
        ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        std::vector<uint8_t> reply;
        NTSTATUS status = STATUS_PENDING;
        std::thread waiter([&] { status = rig.Call(IOCTL_ACQEND_WAITFOR, Words({1000}), 4, &reply); });
        rig.clock.WaitForTimedWaiters(1);
        EXPECT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS) << c.name;
        if (c.backInD0) {
            EXPECT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD0), STATUS_SUCCESS) << c.name;
        }
        rig.clock.Advance(std::chrono::milliseconds(1000));
        waiter.join();
        EXPECT_EQ(status, STATUS_DEVICE_NOT_READY) << c.name;
        EXPECT_TRUE(reply.empty()) << c.name;
        EXPECT_EQ(rig.Extension()->armedIntrpt, 0u) << c.name;
    }
}

// A client initialises the board block again on another thread while a wait
// runs, as a reset of the instrument does once the waiting call has let go
// of the instrument's lock: the initialisation clears and disables every
// cause, so the wait's end can no longer come. The wait runs out and
// answers its time-out, not an end that never came.
TEST_F(KMoInterrupt, AWaitWhoseCauseANewInitClearedAnswersItsTimeOut)
{
    for (const BoardWait& wait : BoardWaits) {
        SCOPED_TRACE(testing::Message() << std::hex << wait.code);
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        uint32_t word = 0;
        NTSTATUS status = STATUS_PENDING;
        std::thread waiter([&] { status = Wait(wait.code, 20, word); });
        rig.clock.WaitForTimedWaiters(1);
        EXPECT_EQ(rig.Init(), STATUS_SUCCESS);
        rig.clock.Advance(std::chrono::milliseconds(20));
        waiter.join();
        EXPECT_EQ(status, STATUS_SUCCESS);
        EXPECT_EQ(word, KMoWaitTimedOut) << "no end came";
        EXPECT_EQ(rig.Extension()->armedIntrpt, 0u);
        // The next wait arms its cause again and ends on its end.
        std::thread board = SignalWhenArmed(wait.cause, wait.signal);
        EXPECT_EQ(Wait(wait.code, 5000, word), STATUS_SUCCESS);
        board.join();
        EXPECT_EQ(word, 0u);
    }
}

// A reset of the instrument sends IOCTL_INIT while the board's interrupt may
// come on another processor: the routine then reads the board block and the
// armed causes the initialisation sets, and the two must not overlap.
TEST_F(KMoInterrupt, AnInitSentAsTheInterruptComesDoesNotOverlapTheRoutine)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    const ULONG vector = rig.bus.Configuration().vector;
    std::atomic<bool> done{false};
    const uint64_t claimed = controller.Claimed(vector);
    // The board's cause enabled under the interrupt's lock, as a wait arms
    // it, so that the routine goes on to read the board block and the armed
    // causes.
    KMoDeviceExtension* ext = rig.Extension();
    const auto enable = [](PVOID context) -> BOOLEAN {
        auto* device = static_cast<KMoDeviceExtension*>(context);
        WRITE_REGISTER_ULONG(KMoDirectRegister(device, KMoTestRig::BoardBlock), KMoCauseAcqEnd);
        return TRUE;
    };
    std::thread board([&] {
        while (!done.load()) {
            KeSynchronizeExecution(ext->intrptObject, enable, ext);
            rig.module.SignalAcquisitionEnd();
            controller.WaitIdle();
        }
    });
    // An init that lands between the enable and the signal leaves the
    // routine nothing to claim; on a slow or instrumented build that can
    // happen every time in a fixed number of rounds, so the inits go on
    // until the routine has claimed at least once while they were running.
    for (int round = 0; round < 500 || (controller.Claimed(vector) == claimed && round < 200000); ++round) {
        EXPECT_EQ(rig.Init(), STATUS_SUCCESS);
    }
    done.store(true);
    board.join();
    controller.WaitIdle();
    EXPECT_GT(controller.Claimed(vector), claimed) << "the routine never examined the board";
    EXPECT_EQ(rig.Extension()->armedIntrpt, 0u);
}

// A reset of the instrument sends IOCTL_INIT again while another thread of
// the client reads the interrupt status, as a temperature search does, or
// waits for an end: those requests ask whether the board block is named
// while the initialisation names it again under the interrupt's lock
// (ThreadSanitizer sees both sides), and each is served on the block.
TEST_F(KMoInterrupt, RequestsOnAnotherThreadMeetAnInitNamingTheBoardBlockAgain)
{
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    std::atomic<bool> done{false};
    std::thread reset([&] {
        while (!done.load()) {
            EXPECT_EQ(rig.Init(), STATUS_SUCCESS);
        }
    });
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> reply;
        EXPECT_EQ(rig.Call(IOCTL_INTRPT_STATUS, {}, 4, &reply), STATUS_SUCCESS);
        for (const BoardWait& wait : BoardWaits) {
            uint32_t word = 0;
            EXPECT_EQ(Wait(wait.code, 0, word), STATUS_SUCCESS) << std::hex << wait.code;
        }
    }
    done.store(true);
    reset.join();
}

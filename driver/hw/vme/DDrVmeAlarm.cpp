#include "DDrVmeAlarm.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

// Tells the handler a signal of a wait's timer from any other SIGALRM.
constexpr int AlarmTag = 0x564D4541;

std::atomic<DDrVmeAlarm::Shaper> g_shaper{nullptr};
std::mutex g_handlerMutex;
int g_waits = 0;
struct sigaction g_previous
{
};

// Set when the host's one-shot handler (SA_RESETHAND) has run during the
// waits: its action is then the default one, as without a wait. Set by a
// handler in any thread and read by the last wait's end in another: a
// lock-free atomic, safe in a handler.
std::atomic<bool> g_previousSpent{false};
static_assert(std::atomic<bool>::is_always_lock_free);

thread_local volatile sig_atomic_t t_expired = 0;

// The threads whose waits let SIGALRM through while their host holds it
// back there (a thread left to sigwait, or whose signals another thread
// serves): the wait's timer must reach such a thread, or the wait never
// ends. A host's own alarm that reaches it meanwhile is not the thread's to
// serve: it is kept, by how it was sent, and sent again as the host sent it
// once the thread holds the signal back again. Slots of the thread's
// identifier, not thread-local state: the host's alarms reach any thread,
// and the handler tells the threads apart with async-signal-safe calls
// alone.
constexpr int KeptForProcess = 1;
constexpr int KeptForThread = 2;
struct LetThrough
{
    std::atomic<pid_t> thread{0};
    std::atomic<int> kept{0};
    // A kept alarm has interrupted the thread since its wait last asked.
    std::atomic<bool> interrupted{false};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
constexpr int LetThroughSlots = 64;
LetThrough g_letThrough[LetThroughSlots];
std::atomic<int> g_lettingThrough{0};

LetThrough* LetThroughOf(pid_t thread)
{
    if (g_lettingThrough.load() == 0) {
        return nullptr;
    }
    for (LetThrough& slot : g_letThrough) {
        if (slot.thread.load() == thread) {
            return &slot;
        }
    }
    return nullptr;
}

void OnAlarm(int signal, siginfo_t* info, void* context)
{
    if (info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_int == AlarmTag) {
        t_expired = 1;
        return;
    }
    if (LetThrough* const letThrough = LetThroughOf(gettid())) {
        letThrough->kept.fetch_or(info != nullptr && info->si_code == SI_TKILL ? KeptForThread
                                                                               : KeptForProcess);
        letThrough->interrupted.store(true);
        return;
    }
    // Not a wait's timer: the host's own alarm, which its handler must see
    // as if no wait were running, or it is lost. An ignored or default
    // disposition is told by the handler field whatever the flags say (both
    // forms share it), and the host's handler runs with the signals its
    // action blocks.
    if (g_previousSpent.load() || g_previous.sa_handler == SIG_DFL || g_previous.sa_handler == SIG_IGN) {
        return;
    }
    if ((g_previous.sa_flags & SA_RESETHAND) != 0) {
        g_previousSpent.store(true);
    }
    sigset_t kept;
    pthread_sigmask(SIG_BLOCK, &g_previous.sa_mask, &kept);
    if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
        g_previous.sa_sigaction(signal, info, context);
    } else {
        g_previous.sa_handler(signal);
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

bool IsWaitsHandler(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &OnAlarm;
}

void InstallHandler()
{
    const std::lock_guard lock(g_handlerMutex);
    ++g_waits;
    // The waits' handler is never taken for the action it serves: in place,
    // it is an earlier wait's, or one the host put back as it found it while
    // a wait ran, once the waits had ended; the action found with it stays
    // the one served and put back. Any other action is the host's, found
    // before the first wait or installed while the waits ran, which took
    // the signal from them (this wait's timer would reach the host's handler
    // and never end the wait): it becomes the one served and put back.
    struct sigaction current
    {
    };
    sigaction(SIGALRM, nullptr, &current);
    if (IsWaitsHandler(current)) {
        return;
    }
    struct sigaction action
    {
    };
    action.sa_sigaction = &OnAlarm;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    g_previous = current;
    g_previousSpent.store(false);
    sigaction(SIGALRM, &action, nullptr);
}

void RemoveHandler()
{
    const std::lock_guard lock(g_handlerMutex);
    if (--g_waits != 0) {
        return;
    }
    // An action the host installed while the waits ran is its own to keep:
    // the one found is put back only over the waits' handler.
    struct sigaction current
    {
    };
    sigaction(SIGALRM, nullptr, &current);
    if (!IsWaitsHandler(current)) {
        return;
    }
    if (g_previousSpent.load()) {
        struct sigaction spent
        {
        };
        spent.sa_handler = SIG_DFL;
        sigemptyset(&spent.sa_mask);
        sigaction(SIGALRM, &spent, nullptr);
        return;
    }
    sigaction(SIGALRM, &g_previous, nullptr);
}

sigset_t AlarmSet()
{
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    return alarm;
}

// When the calling thread holds SIGALRM back, lets it through and answers
// the thread's slot (-1 when every slot is taken: the host's alarms that
// reach the thread are then served there, as in any other thread).
bool LetAlarmThrough(int& slot)
{
    slot = -1;
    sigset_t current;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0 || sigismember(&current, SIGALRM) != 1) {
        return false;
    }
    for (int index = 0; index < LetThroughSlots; ++index) {
        LetThrough& candidate = g_letThrough[index];
        pid_t free = 0;
        if (candidate.thread.load() == 0 && candidate.thread.compare_exchange_strong(free, -1)) {
            candidate.kept.store(0);
            candidate.interrupted.store(false);
            candidate.thread.store(gettid());
            g_lettingThrough.fetch_add(1);
            slot = index;
            break;
        }
    }
    const sigset_t alarm = AlarmSet();
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    return true;
}

// Holds SIGALRM back again; the host's alarms kept meanwhile.
int HoldAlarmBackAgain(int slot)
{
    const sigset_t alarm = AlarmSet();
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    if (slot < 0) {
        return 0;
    }
    LetThrough& letThrough = g_letThrough[slot];
    const int kept = letThrough.kept.exchange(0);
    g_lettingThrough.fetch_sub(1);
    letThrough.thread.store(0);
    return kept;
}

void SendKeptAgain(int kept)
{
    if ((kept & KeptForThread) != 0) {
        pthread_kill(pthread_self(), SIGALRM);
    }
    if ((kept & KeptForProcess) != 0) {
        kill(getpid(), SIGALRM);
    }
}

int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

} // namespace

void DDrVmeAlarm::SetShaper(Shaper shaper)
{
    g_shaper.store(shaper);
}

DDrVmeAlarm::DDrVmeAlarm(Interval interval)
{
    const Shaper shaper = g_shaper.load();
    if (interval.seconds == 0 && interval.microseconds == 0) {
        return;
    }
    if (shaper != nullptr) {
        interval = shaper(interval);
    }
    InstallHandler();
    t_expired = 0;
    // After the handler is in place: an alarm already pending for the host
    // reaches it, and is kept.
    m_letThrough = LetAlarmThrough(m_slot);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event.sigev_value.sival_int = AlarmTag;
    // The C library names no field for the thread a signal is aimed at.
    event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0) {
        End();
        m_failed = true;
        return;
    }
    const timespec time{static_cast<time_t>(interval.seconds + interval.microseconds / 1000000),
                        static_cast<long>(interval.microseconds % 1000000 * 1000)};
    const itimerspec setting{time, time};
    m_deadline = MonotonicNanoseconds() + int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
    timer_settime(m_timer, 0, &setting, nullptr);
    m_armed = true;
}

DDrVmeAlarm::~DDrVmeAlarm()
{
    if (m_armed) {
        timer_delete(m_timer);
        End();
    }
}

// A signal of the timer deleted has been handled by now: it is aimed at this
// thread, which lets it through, and is delivered as the deletion returns.
void DDrVmeAlarm::End()
{
    const int kept = m_letThrough ? HoldAlarmBackAgain(m_slot) : 0;
    RemoveHandler();
    SendKeptAgain(kept);
}

bool DDrVmeAlarm::Expired() const
{
    return m_armed && t_expired != 0;
}

// The clock tells too: a handler the host installs while the wait runs
// takes the timer's signals, and the wait must still end at its time.
bool DDrVmeAlarm::TimeIsUp() const
{
    return Expired() || (m_armed && MonotonicNanoseconds() >= m_deadline);
}

bool DDrVmeAlarm::TakeKeptInterruption() const
{
    return m_slot >= 0 && g_letThrough[m_slot].interrupted.exchange(false);
}

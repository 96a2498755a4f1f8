#include "DDrVmeAlarm.h"

#include <atomic>
#include <csignal>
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

void OnAlarm(int signal, siginfo_t* info, void* context)
{
    if (info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_int == AlarmTag) {
        t_expired = 1;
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
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event.sigev_value.sival_int = AlarmTag;
    // The C library names no field for the thread a signal is aimed at.
    event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0) {
        RemoveHandler();
        m_failed = true;
        return;
    }
    const timespec time{static_cast<time_t>(interval.seconds + interval.microseconds / 1000000),
                        static_cast<long>(interval.microseconds % 1000000 * 1000)};
    const itimerspec setting{time, time};
    timer_settime(m_timer, 0, &setting, nullptr);
    m_armed = true;
}

DDrVmeAlarm::~DDrVmeAlarm()
{
    if (m_armed) {
        timer_delete(m_timer);
        RemoveHandler();
    }
}

bool DDrVmeAlarm::Expired() const
{
    return m_armed && t_expired != 0;
}

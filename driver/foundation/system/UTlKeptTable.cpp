#include "UTlKeptTable.h"

#include <atomic>
#include <cstdlib>

namespace {

struct Kept
{
    void (*deleter)(void*);
    void* object;
    Kept* next;
};

// Constant-initialised: a table made while the statics are initialised is
// kept whatever the order.
std::atomic<Kept*> s_kept{nullptr};
std::atomic<bool> s_unloading{false};
std::atomic<bool> s_processEnded{false};

// An unload runs the finalisers before it destroys the static objects. So
// does the end of the process for a library the host was linked with (its
// objects go with the finalisers), while one the host loaded has its objects
// destroyed before: only the handler the library enters at its first use
// tells the end of the process from an unload.
[[gnu::destructor]] void MarkUnloading()
{
    s_unloading.store(true);
}

// Made before any other static object of the library, so destroyed after
// all of them; it deletes the tables only when the library is unloaded, not
// when the process ends.
struct Deleter
{
    Deleter() {}
    Deleter(const Deleter&) = delete;
    Deleter& operator=(const Deleter&) = delete;
    ~Deleter()
    {
        if (!s_unloading.load() || s_processEnded.load()) {
            return;
        }
        Kept* kept = s_kept.exchange(nullptr);
        while (kept != nullptr) {
            Kept* const next = kept->next;
            kept->deleter(kept->object);
            delete kept;
            kept = next;
        }
    }
};

[[gnu::init_priority(101)]] Deleter s_deleter;

} // namespace

void UTlKeptTable::ProcessEnds()
{
    // An unload runs the handler too, after the finalisers: it stays one.
    if (!s_unloading.load()) {
        s_processEnded.store(true);
    }
}

void UTlKeptTable::Own(void (*deleter)(void*), void* object)
{
    // Every library that carries this code tells the process's end apart,
    // not only the one whose own handler does: a handler entered with the
    // first table made in the host's run runs at the process's end before
    // the library's finalisers (and at an unload after them, where it
    // changes nothing).
    [[maybe_unused]] static const bool entered = std::atexit(&ProcessEnds) == 0;
    auto* const kept = new Kept{deleter, object, s_kept.load()};
    while (!s_kept.compare_exchange_weak(kept->next, kept)) {
    }
}

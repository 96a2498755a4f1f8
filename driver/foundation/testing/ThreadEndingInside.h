#pragma once

#include <initializer_list>

#include <pthread.h>

// Runs each body on a thread of its own, which the body ends from inside a
// call of the library (pthread_exit, or a cancellation it serves there):
// whether every thread was made, joined, and ended so rather than by its
// body's return.
class ThreadEndingInside
{
public:
    using Body = void* (*)(void*);
    // What a body returns when the thread got out of the call alive.
    static void* Returned() { return &s_returned; }

    static bool EachEnds(std::initializer_list<Body> bodies)
    {
        for (const Body body : bodies) {
            pthread_t thread{};
            void* result = Returned();
            if (pthread_create(&thread, nullptr, body, nullptr) != 0 || pthread_join(thread, &result) != 0 ||
                (result != nullptr && result != PTHREAD_CANCELED)) {
                return false;
            }
        }
        return true;
    }

private:
    static inline int s_returned = 0;
};

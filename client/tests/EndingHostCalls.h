#pragma once

/* What the C99 hosts share whose worker thread is inside a call of a client
 * library while the main thread ends the process with exit. Exit destroys
 * the static objects of the process; what the call uses must stay for it.
 * The host's own handler, entered before the libraries' constructors ran
 * and so run after every object exit destroys, waits for the thread to make
 * two more calls. */
#include <pthread.h>
#include <stdlib.h>

/* One call of the library, made again and again. */
typedef void (*EndingHostCall)(void);

static pthread_mutex_t endingHostGuard = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t endingHostCalled = PTHREAD_COND_INITIALIZER;
static long endingHostCalls = 0;
static EndingHostCall endingHostCall = NULL;
static int endingHostWaits = 0;

static void* MakeTheCalls(void* argument)
{
    (void)argument;
    for (;;) {
        endingHostCall();
        pthread_mutex_lock(&endingHostGuard);
        ++endingHostCalls;
        pthread_cond_broadcast(&endingHostCalled);
        pthread_mutex_unlock(&endingHostGuard);
    }
    return NULL;
}

static void WaitForCalls(long count)
{
    pthread_mutex_lock(&endingHostGuard);
    while (endingHostCalls < count) {
        pthread_cond_wait(&endingHostCalled, &endingHostGuard);
    }
    pthread_mutex_unlock(&endingHostGuard);
}

extern int __cxa_atexit(void (*function)(void*), void* argument, void* dso);

static void CallsAfterTheStaticObjects(void* argument)
{
    long seen = 0;
    (void)argument;
    if (!endingHostWaits) {
        return;
    }
    pthread_mutex_lock(&endingHostGuard);
    seen = endingHostCalls;
    pthread_mutex_unlock(&endingHostGuard);
    WaitForCalls(seen + 2);
}

static void EnterTheLastHandler(void)
{
    __cxa_atexit(&CallsAfterTheStaticObjects, NULL, NULL);
}

__attribute__((section(".preinit_array"),
               used)) static void (*const enterTheLastHandler)(void) = &EnterTheLastHandler;

/* Starts the thread that makes the call, waits for its first call and ends
 * the process: it returns (1) only when the thread does not start. */
static int EndWhileCalling(EndingHostCall call)
{
    pthread_t worker;
    endingHostCall = call;
    if (pthread_create(&worker, NULL, &MakeTheCalls, NULL) != 0) {
        return 1;
    }
    WaitForCalls(1);
    endingHostWaits = 1;
    exit(0);
}

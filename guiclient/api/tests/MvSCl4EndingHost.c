/* A C99 host of the GUI client library, on the in-process server with its
 * simulated instruments, whose worker thread is inside a call of the library
 * (a save of the configuration, which keeps the folder it saved in) while
 * the main thread ends the process with exit. Exit destroys the static objects
 * of the process; the state the call uses must stay for it. The host's own
 * handler, entered before the libraries' constructors ran and so run after
 * every object exit destroys, waits for the thread to make two more calls.
 * The argument is the base folder. */
#include "MvSCl4.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t called = PTHREAD_COND_INITIALIZER;
static long calls = 0;
static const char* folder = NULL;
static char path[4096];

static void* SetFolders(void* argument)
{
    (void)argument;
    for (;;) {
        MvSC_SaveConfigurationToFile(path);
        pthread_mutex_lock(&guard);
        ++calls;
        pthread_cond_broadcast(&called);
        pthread_mutex_unlock(&guard);
    }
    return NULL;
}

static void WaitForCalls(long count)
{
    pthread_mutex_lock(&guard);
    while (calls < count) {
        pthread_cond_wait(&called, &guard);
    }
    pthread_mutex_unlock(&guard);
}

extern int __cxa_atexit(void (*function)(void*), void* argument, void* dso);

static int waitAtTheEnd = 0;

static void CallsAfterTheStaticObjects(void* argument)
{
    long seen = 0;
    (void)argument;
    if (!waitAtTheEnd) {
        return;
    }
    pthread_mutex_lock(&guard);
    seen = calls;
    pthread_mutex_unlock(&guard);
    WaitForCalls(seen + 2);
}

static void EnterTheLastHandler(void)
{
    __cxa_atexit(&CallsAfterTheStaticObjects, NULL, NULL);
}

__attribute__((section(".preinit_array"),
               used)) static void (*const enterTheLastHandler)(void) = &EnterTheLastHandler;

int main(int argc, char** argv)
{
    pthread_t worker;
    if (argc != 2) {
        fprintf(stderr, "usage: MvSCl4EndingHost folder\n");
        return 2;
    }
    folder = argv[1];
    snprintf(path, sizeof path, "%s/ending.MvConfig", folder);
    if (MvSC_SetStringOptions(6, "MvUnloadingHost") != MVSC_SUCCESS ||
        MvSC_Initialize(folder) != MVSC_SUCCESS || MvSC_SetOptions(3, 1) != MVSC_SUCCESS ||
        MvSC_StartLocalServer("[o=[simulation=1]]") != MVSC_SUCCESS ||
        MvSC_SaveConfigurationToFile(path) != MVSC_SUCCESS ||
        pthread_create(&worker, NULL, &SetFolders, NULL) != 0) {
        fprintf(stderr, "Cannot start the GUI client library\n");
        return 1;
    }
    WaitForCalls(1);
    waitAtTheEnd = 1;
    exit(0);
}

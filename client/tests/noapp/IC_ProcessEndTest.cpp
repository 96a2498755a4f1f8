#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <unistd.h>

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);

// A host linked with the driver library, as the client library's hosts are,
// whose thread is inside a call of the library while the process ends: the
// library's static objects go with the libraries' finalisers then, and the
// tables it keeps to the process's end must stay for the call. The host's
// last handler, entered before the libraries were started and so run after
// every finaliser, waits for the thread to make two more calls.
namespace {

std::atomic<bool> waitAtTheEnd{false};
std::atomic<int32_t> calls{0};

void CallsAfterTheFinalisers(void*)
{
    if (!waitAtTheEnd.load()) {
        return;
    }
    const int32_t seen = calls.load();
    while (calls.load() < seen + 2) {
        std::this_thread::yield();
    }
}

// Run before the libraries' constructors: the handler comes before the
// finalisers in the list and runs after them.
void EnterTheLastHandler()
{
    __cxa_atexit(&CallsAfterTheFinalisers, nullptr, nullptr);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const enterTheLastHandler)() = &EnterTheLastHandler;

} // namespace

TEST(IC_ProcessEndTest, AThreadReadingAnOpenInstrumentGoesOnWhileTheHostEnds)
{
    const auto scenario = [] {
        alarm(60);
        // The host looks for its modules first, as the server's detection
        // does, and opens a simulated one.
        ViInt32 found = 0;
        Morvn_getNbrInstruments(&found);
        ViSession session = 0;
        if (Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,Cal=0,NoSleep=1", &session) <
            0) {
            std::_Exit(2);
        }
        std::thread([session] {
            for (;;) {
                ViReal64 fullScale = 0.0;
                ViReal64 offset = 0.0;
                ViInt32 coupling = 0;
                ViInt32 bandwidth = 0;
                MorvnD1_getVertical(session, 1, &fullScale, &offset, &coupling, &bandwidth);
                ++calls;
            }
        }).detach();
        while (calls.load() == 0) {
            std::this_thread::yield();
        }
        waitAtTheEnd = true;
        std::exit(0);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

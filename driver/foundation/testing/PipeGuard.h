#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

// A test's guard against an open that a pipe with no writer holds for
// ever: the call runs in the caller's thread (objects of a thread's own stay
// there), and after a generous wait a writer comes to the path and goes at
// once, which lets such an open go. waited tells whether it had to come.
// Its thread shares nothing with the call but the path it opens, so a test
// file using it is no file of threads for the thread checker to see.
template <typename Call> auto UnderPipeGuard(const std::string& path, Call call, bool& waited)
{
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    std::future<bool> released = std::async(std::launch::async, [&done, &path] {
        if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
            return false;
        }
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
                return true;
            }
        }
        return false;
    });
    // The writer's thread ends also when the call throws: the future's
    // destructor would otherwise wait for it for ever.
    struct End
    {
        std::promise<void>& ended;
        ~End() { ended.set_value(); }
    };
    auto result = [&] {
        const End end{ended};
        return call();
    }();
    waited = released.get();
    return result;
}

#pragma once

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

// Runs an action while no file of this process may grow past the given
// size: a write beyond it fails as on a full disk (EFBIG instead of the
// signal), which lets a test fail a save on an ordinary file. The action's
// result comes back once the limit is lifted, so that the check of it can
// still reach a report file.
template <typename Action> auto UnderFileSizeLimit(rlim_t bytes, Action action)
{
    rlimit former{};
    ::getrlimit(RLIMIT_FSIZE, &former);
    rlimit limited = former;
    limited.rlim_cur = bytes;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0) << "the action runs without a limit";
    const auto result = action();
    ::setrlimit(RLIMIT_FSIZE, &former);
    std::signal(SIGXFSZ, handler);
    return result;
}

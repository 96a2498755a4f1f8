#include "MakeMeanwhile.h"

#include <cstring>
#include <mutex>
#include <utility>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

std::mutex armedMutex;
QByteArray armedPath;
std::function<void()> armedMeanwhile;
bool ran = false;

} // namespace

void BeforeNextMake(const QByteArray& path, std::function<void()> meanwhile)
{
    const std::lock_guard lock(armedMutex);
    armedPath = path;
    armedMeanwhile = std::move(meanwhile);
    ran = false;
}

bool MadeMeanwhile()
{
    const std::lock_guard lock(armedMutex);
    return ran;
}

// Weak: a test executable with a stand-in of mkdir of its own keeps that one.
extern "C" __attribute__((weak, visibility("default"))) int mkdir(const char* path, mode_t mode) noexcept
{
    using Make = int (*)(const char*, mode_t);
    static const auto next = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "mkdir"));
    std::function<void()> meanwhile;
    {
        const std::lock_guard lock(armedMutex);
        if (armedMeanwhile && armedPath == path) {
            // Disarmed first: the other program's own make comes here too.
            meanwhile = std::exchange(armedMeanwhile, nullptr);
            ran = true;
        }
    }
    if (meanwhile) {
        meanwhile();
    }
    return next(path, mode);
}

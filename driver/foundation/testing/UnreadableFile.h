#pragma once

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

// Replaces open64 of the test executable whose one source includes this
// header (a second source including it fails to link): while an
// UnreadableFile lives, the opens for reading of its one path fail as in a
// process out of file descriptors (EMFILE); its opens for writing, and every
// other open, Qt's included, go on to the open that would have served them,
// as they do once another thread has given a descriptor back.
namespace unreadable_file {

inline std::atomic<const char*> path{nullptr};

// The path, in the native encoding, is the caller's and must outlive it.
class UnreadableFile
{
public:
    explicit UnreadableFile(const char* native) { path = native; }
    ~UnreadableFile() { path = nullptr; }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;
};

} // namespace unreadable_file

extern "C" __attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const char* unreadable = unreadable_file::path.load();
    if (unreadable != nullptr && (flags & O_ACCMODE) == O_RDONLY && std::strcmp(path, unreadable) == 0) {
        errno = EMFILE;
        return -1;
    }
    return next(path, flags, mode);
}

#include "MVP_HomeFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr size_t FallbackEntrySize = 16384;
// No entry of the database is near this large: a module that answers
// ERANGE to every buffer is not asked for ever.
constexpr size_t LargestEntrySize = size_t{1} << 20;

QString HomeOfUser()
{
    // The size the C library suggests is only a start: an entry larger than
    // it (a long comment field, a directory service's entry) is answered
    // with ERANGE, and asked for again with a larger buffer.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    const size_t first = suggested > 0 ? static_cast<size_t>(suggested) : FallbackEntrySize;
    for (size_t size = std::min(first, LargestEntrySize); size <= LargestEntrySize; size *= 2) {
        std::vector<char> buffer(size);
        struct passwd entry
        {
        };
        struct passwd* found = nullptr;
        const int status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (status == ERANGE) {
            continue;
        }
        if (status != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
            return QString();
        }
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    }
    return QString();
}

} // namespace

QString MVP_HomeFolder::Path()
{
    // Qt takes the root folder for an unset or empty HOME, as a service or a
    // job started with a bare environment has it: the data folder and the
    // logs were then made in the root folder, which is no one's home.
    if (!qEnvironmentVariableIsEmpty("HOME")) {
        return QDir::homePath();
    }
    const QString home = HomeOfUser();
    return home.isEmpty() ? QDir::homePath() : home;
}

#include "MVP_HomeFolder.h"

#include <QDir>
#include <QFile>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr size_t FallbackEntrySize = 16384;

QString HomeOfUser()
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : FallbackEntrySize);
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return QString();
    }
    return QDir::cleanPath(QFile::decodeName(found->pw_dir));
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

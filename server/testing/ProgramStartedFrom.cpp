#include "ProgramStartedFrom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

ProgramStartedFrom::ProgramStartedFrom(const QString& folder)
    : m_name(program_invocation_name), m_workingFolder(QDir::currentPath())
{
    // The run-time linker reads the program's name from the very text of
    // argv[0], which this is: a shorter name fits in its place.
    const char* const slash = std::strrchr(program_invocation_name, '/');
    if (slash != nullptr) {
        std::memmove(program_invocation_name, slash + 1, std::strlen(slash + 1) + 1);
    }
    QDir::setCurrent(folder);
}

ProgramStartedFrom::~ProgramStartedFrom()
{
    QDir::setCurrent(m_workingFolder);
    std::memcpy(program_invocation_name, m_name.c_str(), m_name.size() + 1);
}

bool ProgramStartedFrom::MapsFileOf(const QString& folder)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    const QByteArray prefix = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.contains(prefix)) {
            return true;
        }
    }
    return false;
}

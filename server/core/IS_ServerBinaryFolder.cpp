#include "IS_ServerBinaryFolder.h"

#include "IS_ServerBinaryName.h"

#include <QFile>
#include <QFileInfo>

QString IS_ServerBinaryFolder()
{
    const char* const name = IS_ServerBinaryName();
    if (name == nullptr) {
        return QString();
    }
    // For the program itself the run-time linker names the file by the name
    // the program was started with (argv[0]): a bare name when it was found
    // on the path, which would make the working folder the one searched, or
    // any text its starter chose. The kernel knows the program's own file.
    if (name[0] == '\0') {
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
    }
    // A library opened by a relative name was found from the working folder
    // of that moment, which may have changed since.
    const QFileInfo library(QFile::decodeName(name));
    return library.isAbsolute() ? library.absolutePath() : QString();
}

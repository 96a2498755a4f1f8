#include "MV_PropertyFile.h"

#include "DDrStatus.h"
#include "UTlAtomicFile.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder refused the new file its place: a sticky folder lets no one
// but the owner of a file (or of the folder) put another file in its place.
bool ReplacementRefused(int errorNumber)
{
    return errorNumber == EPERM || errorNumber == EACCES;
}

// The write of a file that cannot be replaced has no copy to fall back on:
// a write that does not reach the disk whole (a full disk) puts the former
// content back, as far as the file takes it, rather than leave the state
// cut short.
bool WriteWhole(QFile& file, const QByteArray& bytes)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

bool WriteInPlace(const QString& path, const std::string& bytes)
{
    QFile file(path);
    QByteArray former;
    bool kept = false;
    if (file.open(QIODevice::ReadOnly)) {
        former = file.readAll();
        kept = file.error() == QFileDevice::NoError;
        file.close();
    }
    QByteArray text(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (WriteWhole(file, text)) {
        return true;
    }
    if (kept) {
        QFile restore(path);
        static_cast<void>(WriteWhole(restore, former));
    }
    return false;
}

// The new file stays the former one's owner's and group's, as the file
// written in place would: a superuser's save would otherwise hand a user's
// file to the superuser, and refuse that user's next save. A user keeps the
// group where it is one of theirs. Where the file was opened in place, or
// this process may not give it away, nothing changes.
void KeepOwner(const QSaveFile& file, const struct stat& former)
{
    struct stat written
    {
    };
    if (::fstat(file.handle(), &written) != 0 ||
        (written.st_uid == former.st_uid && written.st_gid == former.st_gid)) {
        return;
    }
    if (::fchown(file.handle(), former.st_uid, former.st_gid) != 0) {
        static_cast<void>(::fchown(file.handle(), static_cast<uid_t>(-1), former.st_gid));
    }
}

// A name the file system takes may leave no room for the suffix of the
// temporary file that the save writes beside it: the save keeps a shorter
// temporary name there, and is whole or fails as the save of any other name.
bool SaveUnderShorterTemporaryName(const QString& path, const std::string& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    return UTlAtomicFile::Save(std::string(native.constData(), static_cast<size_t>(native.size())),
                               bytes.data(), bytes.size(), false, false)
               .GetCode() == 0;
}

// The property-tree text has no escape for a name: one holding an equals
// sign or a bracket, or beginning or ending in a blank, reads back as other
// names or not at all, and takes the entries written after it along (a
// window named "Gain=2" lost the state of every window saved beside it).
// Only the names and the nesting are compared: a text value may come back
// in the other of its two quoted forms, which mean the same.
bool SameNames(const Z_Property* written, const Z_Property* read)
{
    for (; written != nullptr && read != nullptr; written = written->Next(), read = read->Next()) {
        const bool meta = written->Type() == Z_Property::Z_PropertyType::Meta;
        if (!(written->Name() == read->Name()) ||
            meta != (read->Type() == Z_Property::Z_PropertyType::Meta) ||
            (meta && !SameNames(written->Children(), read->Children()))) {
            return false;
        }
    }
    return written == nullptr && read == nullptr;
}

bool ReadsBackUnderItsNames(const Z_Property& children, const std::string& text)
{
    std::istringstream in(text);
    try {
        const Z_Property back(in);
        return SameNames(&children, &back);
    } catch (const Z_Exception&) {
        return false;
    }
}

} // namespace

Z_Property* MV_ReadPropertyFile(const QString& path)
{
    // Only a regular file holds a tree: a folder of the name opens for
    // reading here and its first read throws the stream library's
    // exception, a device such as /dev/zero is read without end and a pipe
    // holds the open until a writer comes. Each is a file that cannot be
    // opened.
    const std::string name = QDir::toNativeSeparators(path).toLocal8Bit().toStdString();
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) {
        return nullptr;
    }
    std::ifstream in(name);
    if (!in.is_open()) {
        return nullptr;
    }
    auto tree = std::make_unique<Z_Property>(in);
    // A file cut short just after a bracket leaves lists open, which the
    // reader closes at the end: the entries before the cut would be taken
    // for the whole state. It is refused as a file cut inside a value is,
    // once it gave a tree (a file without any property holds no list).
    if (tree->Type() != Z_Property::Z_PropertyType::Invalid) {
        in.clear();
        if (in.seekg(0)) {
            Z_Property::RefuseListsLeftOpen(
                std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        }
    }
    return tree.release();
}

bool MV_WritePropertyFile(Z_Property& tree, const QString& path)
{
    const Z_Property* children = tree.Children();
    if (tree.Type() != Z_Property::Z_PropertyType::Meta || children == nullptr) {
        return false;
    }
    std::ostringstream text;
    text << *children << '\n';
    const std::string bytes = text.str();
    if (!ReadsBackUnderItsNames(*children, bytes)) {
        return false;
    }
    const QString native = QDir::toNativeSeparators(path);
    QSaveFile file(native);
    struct stat former
    {
    };
    const bool exists = ::stat(QFile::encodeName(native).constData(), &former) == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const int cause = errno;
        if (cause == ENAMETOOLONG) {
            return SaveUnderShorterTemporaryName(native, bytes);
        }
        // A file the user may write, in a folder where no new file can be
        // made, is written where it is, as a plain write would: only the
        // replacement of the whole file needs the folder.
        return exists && S_ISREG(former.st_mode) && ReplacementRefused(cause) && WriteInPlace(native, bytes);
    }
    if (exists) {
        KeepOwner(file, former);
    }
    // The commit sees no failure of the last buffered write (a full disk),
    // so the buffer goes out here.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        file.cancelWriting();
        return false;
    }
    if (file.commit()) {
        return true;
    }
    // Taken before anything else may set it.
    const int cause = errno;
    if (cause == ENAMETOOLONG) {
        return SaveUnderShorterTemporaryName(native, bytes);
    }
    if (file.error() == QFileDevice::RenameError && ReplacementRefused(cause) && QFileInfo(native).isFile()) {
        return WriteInPlace(native, bytes);
    }
    return false;
}

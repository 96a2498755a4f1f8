#include "UTlAtomicFile.h"

#include "DDrStatus.h"
#include "UTlFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t FormerContentPiece = 1u << 16;
// Only a file left behind by a dead process can hold a temporary name; a
// few further names get past it.
constexpr int TemporaryNameAttempts = 16;
// Those of a file the C library's fopen makes, before the process's
// file-creation mask.
constexpr uint32_t NewFilePermissions = 0666;
// The links the system follows in one path before it gives up (ELOOP).
constexpr int SymbolicLinkHops = 40;

std::atomic<uint32_t> s_temporaryNumber{0};

// A program killed in the middle of a save leaves its temporary file
// behind, and a later one may run under the same process number (a
// container starts its programs under the same numbers every time) and
// count its saves as the killed one did: the names also take a part drawn
// at random, which no such program drew before.
uint32_t DrawnPart()
{
    uint32_t drawn = 0;
    if (::getrandom(&drawn, sizeof drawn, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof drawn)) {
        return drawn;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec);
}

std::string TemporaryName(const std::string& target)
{
    char drawn[9];
    std::snprintf(drawn, sizeof drawn, "%08x", DrawnPart());
    const std::string suffix = "." + std::to_string(::getpid()) + "." +
                               std::to_string(s_temporaryNumber.fetch_add(1)) + "." + drawn + ".tmp";
    // A name the file system takes may leave no room for the suffix within
    // its limit for one name, nor a path within the system's limit for a
    // whole path (a deep folder); the temporary only has to be unique in the
    // folder, so it keeps a shorter stem, cut before a whole UTF-8 letter.
    const size_t separator = target.rfind('/');
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const size_t pathRoom = PATH_MAX - 1 - suffix.size();
    const size_t room =
        std::min<size_t>(NAME_MAX - suffix.size(), pathRoom > nameStart ? pathRoom - nameStart : 0);
    if (target.size() - nameStart <= room) {
        return target + suffix;
    }
    size_t cut = nameStart + room;
    while (cut > nameStart && (static_cast<unsigned char>(target[cut]) & 0xC0u) == 0x80u) {
        --cut;
    }
    return target.substr(0, cut) + suffix;
}

// A link in a folder that every user may write in and only owners may
// rename in (the temporary folder) may be another user's, placed there
// beforehand at the name of a file to save so that the save goes into a
// file of ours. It is followed only when it is ours or the folder owner's,
// as the system follows one there where it protects such folders: the links
// followed here by hand would go round that protection, and where it is off
// the open would follow them.
bool MayFollow(const std::filesystem::path& link)
{
    const std::filesystem::path folder = link.has_parent_path() ? link.parent_path() : ".";
    struct stat linkEntry
    {
    };
    struct stat folderEntry
    {
    };
    if (::lstat(link.c_str(), &linkEntry) != 0 || ::stat(folder.c_str(), &folderEntry) != 0) {
        return true;
    }
    const bool shared = (folderEntry.st_mode & S_ISVTX) != 0 && (folderEntry.st_mode & S_IWOTH) != 0;
    return !shared || linkEntry.st_uid == ::geteuid() || linkEntry.st_uid == folderEntry.st_uid;
}

// The file a symbolic link names, so that the link survives the rename. A
// link to a file still to be made names it too, as the open for writing of
// the file itself would make it there: the links are followed one by one
// (as far as the system follows a chain), and the folders of the last one
// resolved. None when a link of the chain may not be followed.
std::optional<std::string> ResolvedTarget(const std::string& path)
{
    std::error_code error;
    std::filesystem::path link = path;
    for (int hop = 0; hop < SymbolicLinkHops; ++hop) {
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link, error))) {
            if (hop == 0) {
                return path;
            }
            const std::filesystem::path resolved = std::filesystem::canonical(path, error);
            if (!error) {
                return resolved.string();
            }
            const std::filesystem::path missing = std::filesystem::weakly_canonical(link, error);
            return error ? link.string() : missing.string();
        }
        if (!MayFollow(link)) {
            return std::nullopt;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(link, error);
        if (error) {
            return path;
        }
        link = next.is_absolute() ? next : link.parent_path() / next;
    }
    return path;
}

// Saves into one folder, in this process and in others, take turns: an
// appending one copies the former content and puts its file in place before
// the next one looks, so that none puts back a copy that misses what the
// other just added (two programs ending together, each saving its log to
// the same file), nor one that undoes a replacement saved meanwhile. The
// lock is the folder's, which the rename of the file leaves in place; where
// the folder cannot be locked the save goes on without a turn.
class FolderTurn
{
public:
    explicit FolderTurn(const std::string& target)
    {
        const size_t separator = target.rfind('/');
        const std::string folder = separator == std::string::npos ? std::string(".")
                                   : separator == 0               ? std::string("/")
                                                                  : target.substr(0, separator);
        m_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Given back before the close: a child forked meanwhile holds the same
    // descriptor, and with it the lock, for as long as it lives.
    ~FolderTurn()
    {
        if (m_descriptor >= 0) {
            ::flock(m_descriptor, LOCK_UN);
            ::close(m_descriptor);
        }
    }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    int m_descriptor = -1;
};

DDrStatus WriteInPlace(const std::string& target, const void* content, uint64_t size, bool keepFormerContent,
                       bool recordErrors)
{
    UTlFile file(recordErrors);
    if (!file.fopen(target, keepFormerContent ? "a" : "w") || !file.WriteAll(content, size) ||
        file.fflush() != 0 || file.fclose() != 0) {
        return file.GetFailureAsMorvaneError();
    }
    return DDrStatus();
}

// Puts the former content back into a file cut by a write in place that
// failed. It has no other copy, and the put-back takes no memory: run out
// there, it left the file cut and the former content lost. As an open for
// writing would, it cuts the file and makes it where it went missing.
void PutBack(const std::string& target, const std::vector<unsigned char>& former)
{
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                  static_cast<mode_t>(NewFilePermissions));
    if (descriptor < 0) {
        return;
    }
    for (size_t written = 0; written < former.size();) {
        const ssize_t piece = ::write(descriptor, former.data() + written, former.size() - written);
        if (piece > 0) {
            written += static_cast<size_t>(piece);
        } else if (piece == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(descriptor);
}

// The write in place of a regular file that could not be replaced: it has
// no copy to fall back on, so a write that fails there (a full disk, a size
// limit) puts the former content back, as far as the file takes it, rather
// than leave the file cut short or half appended to. A former content this
// process cannot read is not kept.
DDrStatus WriteInPlaceKeepingFormer(const std::string& target, const void* content, uint64_t size,
                                    bool keepFormerContent, bool recordErrors)
{
    std::error_code error;
    const std::uintmax_t formerSize = std::filesystem::file_size(target, error);
    const bool sized = !error;
    std::vector<unsigned char> former;
    bool kept = false;
    if (!keepFormerContent && sized && formerSize <= UINT32_MAX) {
        UTlFile source(false);
        if (source.fopen(target, "rb")) {
            former.resize(static_cast<size_t>(formerSize));
            kept = source.fread(former.data(), 1, static_cast<uint32_t>(former.size())) == former.size();
            source.fclose();
        }
    }
    const DDrStatus status = WriteInPlace(target, content, size, keepFormerContent, recordErrors);
    if (status.GetSeverity() < 2) {
        return status;
    }
    if (keepFormerContent && sized) {
        static_cast<void>(::truncate(target.c_str(), static_cast<off_t>(formerSize)));
    } else if (kept) {
        PutBack(target, former);
    }
    return status;
}

// The rename needs only a writable folder, where writing the file in place
// needs the file itself to take writes: one the user protected from writing
// (a calibration to keep) is refused as the write in place would be.
bool MayReplace(UTlFile& file, const std::string& target)
{
    // Appending opens for writing without changing the content.
    if (!file.fopen(target, "a")) {
        return false;
    }
    file.fclose();
    return true;
}

// A folder that lets no new file be made in it, or (with the sticky bit)
// lets no one but its owner rename over another user's file, still lets a
// file that takes writes be written where it is, as the user's rights
// allow; so does a file that takes writes but gives no reads, whose former
// content an appending save cannot copy. Only its replacement cannot be
// whole there.
bool IsRefusal(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM;
}

// The temporary file is made with no permission the former file lacks: it
// holds the new content before it takes the former one's place, and a file
// kept from other users (settings, a log of what they did) must not be open
// to them meanwhile, nor after a save ended there. It gets the former mode
// whole after the writes.
bool OpenTemporary(UTlFile& file, const std::string& target, uint32_t permissions, std::string& temporary)
{
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        temporary = TemporaryName(target);
        // Never write into a file that is already there.
        if (file.CreateNew(temporary, permissions)) {
            return true;
        }
        if (file.GetLastErrorNumber() != EEXIST) {
            return false;
        }
    }
    return false;
}

DDrStatus CopyFormerContent(const std::string& target, UTlFile& destination, bool& unreadable)
{
    // Reading to the end is no failure to record.
    UTlFile source(false);
    if (!source.fopen(target, "rb")) {
        unreadable = IsRefusal(source.GetLastErrorNumber());
        return source.GetLastErrorNumber() == ENOENT ? DDrStatus() : source.GetFailureAsMorvaneError();
    }
    std::vector<unsigned char> piece(FormerContentPiece);
    for (;;) {
        const uint32_t read = source.fread(piece.data(), 1, FormerContentPiece);
        if (!destination.WriteAll(piece.data(), read)) {
            return destination.GetFailureAsMorvaneError();
        }
        if (read < FormerContentPiece) {
            return source.feof_() != 0 ? DDrStatus() : source.GetFailureAsMorvaneError();
        }
    }
}

// Where this process may not give the file away, nothing changes.
void KeepOwner(const std::string& temporary, const std::string& target)
{
    struct stat formerFile
    {
    };
    if (::stat(target.c_str(), &formerFile) != 0) {
        return;
    }
    if (::chown(temporary.c_str(), formerFile.st_uid, formerFile.st_gid) != 0) {
        static_cast<void>(::chown(temporary.c_str(), static_cast<uid_t>(-1), formerFile.st_gid));
    }
}

DDrStatus WriteTemporary(UTlFile& file, const std::string& target, const void* content, uint64_t size,
                         bool keepFormerContent, bool& formerUnreadable)
{
    if (keepFormerContent) {
        const DDrStatus status = CopyFormerContent(target, file, formerUnreadable);
        if (status.GetSeverity() >= 2) {
            return status;
        }
    }
    if (!file.WriteAll(content, size) || file.fsync() != 0 || file.fclose() != 0) {
        return file.GetFailureAsMorvaneError();
    }
    return DDrStatus();
}

// Writes the temporary file and puts it in the target's place, or removes
// it where the save fails.
template <typename WriteInPlace>
DDrStatus PutInPlace(UTlFile& file, const std::string& target, const std::string& temporary,
                     const std::filesystem::file_status& former, bool exists, const void* content,
                     uint64_t size, bool keepFormerContent, const WriteInPlace& writeInPlace)
{
    std::error_code error;
    bool formerUnreadable = false;
    DDrStatus status = WriteTemporary(file, target, content, size, keepFormerContent, formerUnreadable);
    if (formerUnreadable) {
        file.fclose();
        std::remove(temporary.c_str());
        return writeInPlace();
    }
    if (status.GetSeverity() < 2 && exists) {
        // The new file stays the former one's owner's and group's, as the
        // file written in place would: a superuser's save would otherwise
        // hand another user's file to the superuser, and refuse that user's
        // next save. A user keeps the group where it is one of theirs. The
        // owner goes first, as a change of owner clears the set-id bits of
        // the mode.
        KeepOwner(temporary, target);
        // The new file takes the former one's mode; where that cannot be set
        // it keeps the one it was made with, the former less the process's
        // file-creation mask.
        std::filesystem::permissions(temporary, former.permissions(), error);
    }
    if (status.GetSeverity() < 2 && !file.rename(temporary, target)) {
        if (exists && IsRefusal(file.GetLastErrorNumber())) {
            std::remove(temporary.c_str());
            return writeInPlace();
        }
        status = file.GetFailureAsMorvaneError();
    }
    if (status.GetSeverity() >= 2) {
        file.fclose();
        std::remove(temporary.c_str());
    }
    return status;
}

} // namespace

std::optional<std::string> UTlAtomicFile::ReplacedFile(const std::string& path)
{
    return ResolvedTarget(path);
}

DDrStatus UTlAtomicFile::Save(const std::string& path, const void* content, uint64_t size,
                              bool keepFormerContent, bool recordErrors)
{
    const std::optional<std::string> resolved = ResolvedTarget(path);
    if (!resolved) {
        // Refused as the open through the link would be: recorded as its
        // failure would be.
        if (recordErrors) {
            UTlFile::RestoreLastFailure({EACCES, path});
        }
        return UTlFile::ErrorNumberAsMorvaneError(EACCES);
    }
    const std::string& target = *resolved;
    // Before the former file is looked at: whether it exists is part of it.
    std::optional<FolderTurn> turn(std::in_place, target);
    std::error_code error;
    const std::filesystem::file_status former = std::filesystem::status(target, error);
    const bool exists = std::filesystem::exists(former);
    if (std::filesystem::path(target).filename().empty() ||
        (exists && !std::filesystem::is_regular_file(former))) {
        // Nothing is copied or put in place here, and the open of a pipe
        // waits for its reader as long as none comes: the other saves into
        // the folder do not wait with it.
        turn.reset();
        return WriteInPlace(target, content, size, keepFormerContent, recordErrors);
    }
    UTlFile file(recordErrors);
    // Where the file is then written in place, the failures met on the way
    // failed nothing.
    const UTlFile::LastFailure recordBefore = UTlFile::GetLastFailure();
    const auto writeInPlace = [&] {
        if (recordErrors) {
            UTlFile::RestoreLastFailure(recordBefore);
        }
        return WriteInPlaceKeepingFormer(target, content, size, keepFormerContent, recordErrors);
    };
    std::string temporary;
    const uint32_t permissions =
        exists ? static_cast<uint32_t>(former.permissions() & std::filesystem::perms::all)
               : NewFilePermissions;
    if (exists && !MayReplace(file, target)) {
        return file.GetFailureAsMorvaneError();
    }
    if (!OpenTemporary(file, target, permissions, temporary)) {
        if (exists && IsRefusal(file.GetLastErrorNumber())) {
            return writeInPlace();
        }
        // The caller never named the temporary file: the failure to make
        // it (a missing folder, a full disk) is the target's.
        if (recordErrors) {
            UTlFile::RestoreLastFailure({file.GetLastErrorNumber(), target});
        }
        return file.GetFailureAsMorvaneError();
    }
    try {
        return PutInPlace(file, target, temporary, former, exists, content, size, keepFormerContent,
                          writeInPlace);
    } catch (...) {
        // Out of memory part way: the temporary file is nobody's, and each
        // such save would leave one more beside the target.
        file.fclose();
        std::remove(temporary.c_str());
        throw;
    }
}

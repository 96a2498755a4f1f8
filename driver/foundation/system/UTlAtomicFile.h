#pragma once

#include <cstdint>
#include <optional>
#include <string>

class DDrStatus;

// Saves a whole file so that a failed save (a full disk, a write error)
// never costs the file it replaces: the content goes to a temporary file
// beside the target, is flushed to the disk, and only then renamed over the
// target; on failure the temporary file is removed and the target is left as
// it was. A file that does not take writes is refused, never replaced. The
// saved file keeps the former one's permissions, and a symbolic
// link keeps pointing at the file it names. A target that exists and is no
// regular file (a device, a pipe) cannot be replaced and is written in
// place, as is a name without a file part.
class UTlAtomicFile
{
public:
    // With keepFormerContent the content goes behind that of the former
    // file, as an append would put it; saves into one folder take turns, in
    // other processes too, so that two appends at once keep both contents
    // and an append never undoes a replacement saved meanwhile. Failures are recorded process-wide (UTlFile)
    // only with recordErrors; the status names this save's own failure either way.
    static DDrStatus Save(const std::string& path, const void* content, uint64_t size, bool keepFormerContent,
                          bool recordErrors);
    // The file a save to the path replaces: the one a symbolic link at the
    // path names (or would make), the path itself where there is no link;
    // none where a link of the chain may not be followed.
    static std::optional<std::string> ReplacedFile(const std::string& path);
};

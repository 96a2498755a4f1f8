#pragma once

#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// A folder every user may write in and only owners may rename in (the
// temporary folder) may hold a link that another user placed there at the
// name of a file to save: a superuser's save follows it only where the
// link is the superuser's or the folder owner's, as the system does where
// it protects such folders.
struct SharedFolderLink
{
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;

    std::string Description() const
    {
        return "folder of " + std::to_string(folderOwner) + ", link of " + std::to_string(linkOwner);
    }

    // Makes the shared folder and, in it, the link name to target, each
    // owned as this case has them.
    bool Make(const std::string& folder, const std::string& name, const std::string& target) const
    {
        const std::string link = folder + "/" + name;
        return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 01777) == 0 &&
               ::chown(folder.c_str(), folderOwner, static_cast<gid_t>(-1)) == 0 &&
               ::symlink(target.c_str(), link.c_str()) == 0 &&
               ::lchown(link.c_str(), linkOwner, static_cast<gid_t>(-1)) == 0;
    }
};

inline constexpr uid_t SharedFolderOtherUser = 65534;
inline constexpr uid_t SharedFolderThirdUser = 65533;

inline constexpr SharedFolderLink SharedFolderLinks[] = {
    {0, SharedFolderOtherUser, false},
    {SharedFolderOtherUser, SharedFolderThirdUser, false},
    {0, 0, true},
    {SharedFolderOtherUser, SharedFolderOtherUser, true},
    {SharedFolderOtherUser, 0, true},
};

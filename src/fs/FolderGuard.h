// Tells whether a folder is one that must never be emptied: the root, a
// folder directly under it, the home folder or one of its ancestors, an
// XDG user folder itself, or anything in a hidden folder of the home
// folder, another account's home or a system tree (/etc, /usr, /var but
// /var/tmp, ...). Folders are compared by identity (device and inode), so
// no spelling of a path and no link leads past the check.
#pragma once

#include <string>

namespace lorvant {

// Why the open folder `folder_fd` must not be emptied, as the end of a
// sentence ("the root or home folder", "a folder directly under the root",
// "an ancestor of the home folder", "the user's Documents folder", "in the
// home folder's hidden folder "~/.ssh"", "in another account's home folder
// "/home/b"", "in the system folder "/etc""); "" when it may be.
std::string ProtectedFolderReason(int folder_fd);

// The same for a path, resolved as the kernel resolves it. A folder not
// there yet is judged as the one it would be made in (the nearest that is
// there) and the name it would get: "" unless that lies in a refused tree.
std::string ProtectedFolderReason(const std::string& path);

}  // namespace lorvant

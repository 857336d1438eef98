#include "fs/FolderGuard.h"

#include <cerrno>
#include <vector>

#include "fs/AppFolders.h"
#include "os/Env.h"

namespace lorvant {
namespace {

// The folder a path leads to, following every link; exists false when none.
FileInfo FolderAt(const std::string& path) {
  FileInfo info = Env::Default()->StatAt(kCurrentFolder, path, true);
  if (!info.is_dir) info.exists = false;
  return info;
}

std::string TitleCase(const std::string& key) {
  if (key == "PUBLICSHARE") return "Public";
  std::string out = key.substr(0, 1);
  for (size_t i = 1; i < key.size(); ++i) out += static_cast<char>(key[i] - 'A' + 'a');
  return out;
}

// Trees whose files belong to the system: nothing in them is a user's
// output folder. /var/tmp is the one place under /var that is everyone's.
constexpr const char* kSystemTrees[] = {
    "/etc",   "/usr",   "/var",    "/boot", "/opt", "/srv", "/bin", "/sbin", "/lib",
    "/lib32", "/lib64", "/libx32", "/proc", "/sys", "/dev", "/run", "/snap", "/lost+found"};

struct Tree {
  std::string path;
  FileInfo info;
};

// The name under which `child` (a folder's identity) sits in folder_fd;
// only names starting with a dot are looked at, which is all that matters
// here. "" when none.
std::string HiddenNameOf(int folder_fd, const FileInfo& child) {
  Env* env = Env::Default();
  std::vector<DirEntry> entries;
  if (!env->ListFolder(folder_fd, &entries)) return "";
  for (const DirEntry& e : entries) {
    if (e.name.size() < 2 || e.name[0] != '.' || e.name == "..") continue;
    if (SameFile(env->StatAt(folder_fd, e.name, false), child)) return e.name;
  }
  return "";
}

// Why a folder at the open folder `folder_fd` (child empty), or to be made
// as `child` in it, would lie in a tree that is never an output folder: a
// hidden folder of the home folder, another account's home, a system
// tree. Walks up through ".." as the kernel sees it, comparing identities.
std::string ForbiddenTreeReason(int folder_fd, const std::string& child) {
  Env* env = Env::Default();
  std::vector<Tree> trees, others, own;
  for (const char* path : kSystemTrees) {
    if (FileInfo info = FolderAt(path); info.exists) trees.push_back({path, info});
  }
  const FileInfo root = FolderAt("/");
  const FileInfo var_tmp = FolderAt("/var/tmp");
  const FileInfo tmp = FolderAt("/tmp");
  for (const std::string& home : {GetHomePath(), env->AccountHome()}) {
    if (FileInfo info = home.empty() ? FileInfo() : FolderAt(home); info.exists) {
      own.push_back({home, info});
    }
  }
  auto is_own = [&own](const FileInfo& info) {
    for (const Tree& t : own) {
      if (SameFile(t.info, info)) return true;
    }
    return false;
  };
  for (const std::string& home : env->OtherAccountHomes()) {
    const FileInfo info = FolderAt(home);
    // An account "at home" in the root or a shared temporary folder owns
    // none of it.
    if (!info.exists || is_own(info) || SameFile(info, root) || SameFile(info, tmp) ||
        SameFile(info, var_tmp)) {
      continue;
    }
    others.push_back({home, info});
  }

  std::string reason;
  FileInfo below;  // the folder just below the one visited, on the way up
  bool in_var_tmp = false;
  VisitFolderAndAncestors(folder_fd, [&](int here, const FileInfo& info) {
    if (SameFile(info, var_tmp)) in_var_tmp = true;
    for (const Tree& t : trees) {
      if (SameFile(info, t.info) && !(in_var_tmp && t.path == "/var")) {
        reason = "in the system folder \"" + t.path + "\"";
        return false;
      }
    }
    for (const Tree& t : others) {
      if (SameFile(info, t.info)) {
        reason = "in another account's home folder \"" + t.path + "\"";
        return false;
      }
    }
    if (is_own(info)) {
      const std::string hidden = !below.exists ? (child.size() > 1 && child[0] == '.' ? child : "")
                                               : HiddenNameOf(here, below);
      if (!hidden.empty()) reason = "in the home folder's hidden folder \"~/" + hidden + "\"";
      // Else the user's own files, wherever the home lies (a service
      // account's may be under /var/lib).
      return false;
    }
    below = info;
    return true;
  });
  return reason;
}

}  // namespace

std::string ProtectedFolderReason(int folder_fd) {
  Env* env = Env::Default();
  const FileInfo folder = env->StatFd(folder_fd);
  if (!folder.exists) return "";
  const FileInfo root = FolderAt("/");
  const std::string home = GetHomePath();
  const FileInfo home_info = home.empty() ? FileInfo() : FolderAt(home);
  if (SameFile(folder, root) || SameFile(folder, home_info)) return "the root or home folder";
  // ".." of the open folder is its parent as the kernel sees it.
  if (SameFile(env->StatAt(folder_fd, "..", true), root)) return "a folder directly under the root";
  std::string real_home;
  if (!home.empty() && env->RealPath(home, &real_home)) {
    for (size_t slash = real_home.find('/', 1); slash != std::string::npos;
         slash = real_home.find('/', slash + 1)) {
      if (SameFile(folder, FolderAt(real_home.substr(0, slash)))) {
        return "an ancestor of the home folder";
      }
    }
  }
  for (const auto& [key, path] : GetUserFolders()) {
    if (SameFile(folder, FolderAt(path))) return "the user's " + TitleCase(key) + " folder";
  }
  return ForbiddenTreeReason(folder_fd, "");
}

std::string ProtectedFolderReason(const std::string& path) {
  if (path.empty()) return "";
  Env* env = Env::Default();
  UniqueFd fd;
  if (env->OpenFolder(kCurrentFolder, path, true, &fd)) return ProtectedFolderReason(fd.get());
  // A folder still to be made: judged by the nearest folder above it that
  // is there, and the name made in it. Only names the kernel would have to
  // make are taken off; "." or ".." after a missing folder cannot resolve.
  std::string rest = path, child;
  for (int depth = 0; depth < 4096; ++depth) {
    while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
    const size_t slash = rest.rfind('/');
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    child = name;
    rest = slash == std::string::npos ? "." : slash == 0 ? "/" : rest.substr(0, slash);
    const Outcome opened = env->OpenFolder(kCurrentFolder, rest, true, &fd);
    if (opened) return ForbiddenTreeReason(fd.get(), child);
    if (opened.error_number() != ENOENT) return "";
  }
  return "";
}

}  // namespace lorvant

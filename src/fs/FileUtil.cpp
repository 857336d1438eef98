/*
 * Wraps the Env layer with path text helpers, existence checks, counting, folder emptying and
 * creation, and size formatting. Splitting a path works on its last '/' and its last '.', and
 * ExtensionPos decides whether a dot belongs to the file name. Counting and clearing walk open
 * folder descriptors. Each subfolder is reopened from its parent without following links, and
 * ClearDirectory and ClearEntry call each other, passing down the keep list and stop flag.
 * ExpandFileName and ForceFolder split on '/' alike, dropping empty pieces. The size and time
 * helpers let Env's exceptions through, while counting and clearing swallow failures.
 */
#include "fs/FileUtil.h"

#include <fnmatch.h>

#include <cerrno>
#include <cstdio>

#include "base/Exception.h"
#include "fs/AtomicFile.h"

namespace lorvant {
namespace {

// folder + "/" + name without doubling a separator the folder already has.
std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder yields the name alone, so a relative name stays relative. Both "a/" + "b" and
  // "a" + "b" give "a/b".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Position of the extension's '.' in path, or npos.
size_t ExtensionPos(const std::string& path) {
  // Searching for either character finds whichever comes last. A '/' found last means any dot sits
  // in a folder name: "a.d/f" gives npos and "a/f.txt" gives 3. A hidden name like ".rc" gives 0,
  // so all of it counts as the extension.
  size_t pos = path.find_last_of("./");
  if (pos == std::string::npos || path[pos] != '.') return std::string::npos;
  return pos;
}

// A file-name mask where only '*' and '?' are wildcards, as fnmatch needs it.
std::string EscapeMask(const std::string& mask) {
  // fnmatch with flags 0 lets wildcards match a leading dot, so "*" already covers hidden names,
  // and widening "*.*" to it counts dotless names too. Brackets and backslashes are escaped so
  // they match literally.
  if (mask == "*.*") return "*";
  std::string out;
  for (char c : mask) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A folder that cannot be listed, or a subfolder that cannot be opened, adds zero rather than
// failing the count.
int CountMatches(int folder, const std::string& pattern, bool recursive) {
  Env* env = Env::Default();
  std::vector<DirEntry> entries;
  if (!env->ListFolder(folder, &entries)) return 0;
  int count = 0;
  for (const DirEntry& e : entries) {
    if (e.is_dir) {
      UniqueFd sub;
      if (recursive && env->OpenFolder(folder, e.name, false, &sub)) {
        count += CountMatches(sub.get(), pattern, true);
      }
    } else if (::fnmatch(pattern.c_str(), e.name.c_str(), 0) == 0) {
      ++count;
    }
  }
  return count;
}

// Identity is device plus inode, so a hard link of a kept file is kept as well. Keep entries for
// files that do not exist never match.
bool IsKept(const FileInfo& info, const std::vector<FileInfo>& keep) {
  for (const FileInfo& k : keep) {
    if (k.exists && k.device == info.device && k.inode == info.inode) return true;
  }
  return false;
}

}  // namespace

// Any std::exception from creating, writing or closing is turned into its message text. If a later
// step fails, the file may already exist.
std::string TryCreateFile(const std::string& file_name) {
  try {
    auto file = Env::Default()->CreateFileAt(kCurrentFolder, file_name, false, 0644, file_name);
    file->Append("\r\n", 2);
    file->Close();
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

void WriteTextFile(const std::string& text, const std::string& file_name) {
  if (file_name.empty()) return;
  // The CR LF is added before the atomic replace, so a reader sees either the old file or the
  // whole new text.
  WriteFileAtomically(file_name, text + "\r\n");
}

uint64_t GetFileSize(const std::string& file_name) {
  // Opens the file rather than statting the name, so a file that cannot be opened for reading
  // throws instead of yielding a size.
  auto file = Env::Default()->OpenForRead(file_name);
  return static_cast<uint64_t>(file->Info().size);
}

int64_t GetFileModifiedTimeNs(const std::string& file_name) {
  auto file = Env::Default()->OpenForRead(file_name);
  return file->Info().mtime_ns;
}

DateTime GetFileModifiedTime(const std::string& file_name) {
  return LocalFromNanoseconds(GetFileModifiedTimeNs(file_name));
}

std::string ExtractFileName(const std::string& path) {
  // Only '/' separates. "d/s/f.txt" gives "f.txt" here and "d/s/" from ExtractFilePath, while a
  // path ending in '/' gives "" and itself.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  size_t dot = ExtensionPos(path);
  return dot == std::string::npos ? "" : path.substr(dot);
}

std::string RemoveFileExt(const std::string& name) {
  // Only the last extension goes: "a.tar.gz" becomes "a.tar", and ".rc" becomes "".
  size_t dot = ExtensionPos(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetFileBaseName(const std::string& path) {
  return RemoveFileExt(ExtractFileName(path));
}

std::string ExpandFileName(const std::string& name) {
  if (name.empty()) return name;
  Env* env = Env::Default();
  std::string full = name;
  if (name[0] != '/') {
    const std::string cwd = env->CurrentFolder();
    // When the current folder cannot be read, the relative name comes back unchanged.
    if (cwd.empty()) return name;
    full = cwd + "/" + name;
  }
  std::vector<std::string> parts;
  // Empty pieces are dropped, so "//a///b" yields "a" and "b". The bound includes size, so the
  // last piece is taken too.
  for (size_t start = 0; start <= full.size();) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    if (end > start) parts.push_back(full.substr(start, end - start));
    start = end + 1;
  }
  // The kernel resolves the longest leading part that exists, links and
  // ".." included; a last name that is a link stays that name. Only the
  // rest, which names nothing yet and so holds no link, is folded as text.
  const size_t last_kept = !parts.empty() && parts.back() != "." && parts.back() != ".." ? 1 : 0;
  std::string out = "/";
  size_t resolved = 0;
  // The longest prefix is tried first, then one piece fewer each time. For "/x/y/z" with only "/x"
  // existing, "/x/y" fails and "/x" succeeds, so resolved becomes 1.
  for (size_t k = parts.size() - last_kept; k > 0; --k) {
    std::string prefix;
    for (size_t i = 0; i < k; ++i) prefix += "/" + parts[i];
    if (env->RealPath(prefix, &out)) {
      resolved = k;
      break;
    }
  }
  std::vector<std::string> rest;
  for (size_t i = resolved; i < parts.size(); ++i) {
    // A ".." with nothing left in rest is dropped, so the result never climbs above the resolved
    // prefix. "/x/new/../.." with only "/x" existing gives x's real path.
    if (parts[i] == "..") {
      if (!rest.empty()) rest.pop_back();
    } else if (parts[i] != ".") {
      rest.push_back(parts[i]);
    }
  }
  // With no prefix resolved, every piece is folded as text onto "/".
  if (resolved == 0) out = "/";
  for (const std::string& p : rest) out = JoinPath(out, p);
  if (name.back() == '/' && out.back() != '/') out += '/';
  return out;
}

bool FileExists(const std::string& name) {
  FileInfo info = Env::Default()->Stat(name);
  return info.exists && !info.is_dir;
}

bool DirectoryExists(const std::string& name) {
  FileInfo info = Env::Default()->Stat(name);
  return info.exists && info.is_dir;
}

bool IsDirectoryEmpty(const std::string& folder) {
  Env* env = Env::Default();
  std::vector<DirEntry> entries;
  UniqueFd fd;
  // A missing or unlistable folder reports false, not empty.
  return env->OpenFolder(kCurrentFolder, folder, true, &fd) &&
         env->ListFolder(fd.get(), &entries) && entries.empty();
}

int CountFiles(const std::string& folder, const std::string& mask, bool recursive) {
  UniqueFd fd;
  if (!Env::Default()->OpenFolder(kCurrentFolder, folder, true, &fd)) return 0;
  return CountMatches(fd.get(), EscapeMask(mask), recursive);
}

void ClearEntry(int folder, const std::string& name, const std::vector<FileInfo>& keep,
                const std::atomic<bool>* stop) {
  Env* env = Env::Default();
  // Looked at again without following links: the entry may have changed
  // since the listing. A folder is entered only through a descriptor
  // opened without following a link, so whatever replaces it meanwhile
  // leads nowhere outside.
  FileInfo info = env->StatAt(folder, name, false);
  if (!info.exists) return;
  // The stat did not follow links, so a link is not a folder here and is removed like a file
  // unless kept. A real folder is emptied but stays.
  if (info.is_dir) {
    UniqueFd sub;
    if (env->OpenFolder(folder, name, false, &sub)) ClearDirectory(sub.get(), keep, stop);
  } else if (!IsKept(info, keep)) {
    (void)env->RemoveAt(folder, name, false);
  }
}

void ClearDirectory(int folder, const std::vector<FileInfo>& keep, const std::atomic<bool>* stop) {
  std::vector<DirEntry> entries;
  if (!Env::Default()->ListFolder(folder, &entries)) return;
  for (const DirEntry& e : entries) {
    // The flag is also passed into each subfolder, so a set flag stops every level of the walk at
    // its next entry.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    ClearEntry(folder, e.name, keep, stop);
  }
}

void ClearDirectory(const std::string& folder, const std::vector<FileInfo>& keep) {
  UniqueFd fd;
  // Links to the folder itself are followed. An unopenable folder is left alone, and no stop flag
  // applies.
  if (Env::Default()->OpenFolder(kCurrentFolder, folder, true, &fd)) {
    ClearDirectory(fd.get(), keep);
  }
}

Outcome ForceFolder(const std::string& path) {
  Env* env = Env::Default();
  if (path.empty()) return Outcome::FromErrno(ENOENT);
  // Every level is made in the one before it, opened as the kernel
  // resolves it, so the walk never re-reads a spelled-out prefix.
  UniqueFd at;
  int dir = kCurrentFolder;
  // A relative path starts at kCurrentFolder, and an absolute one at an opened "/".
  if (path[0] == '/') {
    if (Outcome root = env->OpenFolder(kCurrentFolder, "/", true, &at); !root) return root;
    dir = at.get();
  }
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // EEXIST counts as made, so an existing level is just opened. If that name is a file, the
    // following open fails and its error is returned.
    if (Outcome made = env->CreateFolderAt(dir, part); !made && made.error_number() != EEXIST) {
      return made;
    }
    UniqueFd next;
    if (Outcome opened = env->OpenFolder(dir, part, true, &next); !opened) return opened;
    // The previous level closes only after the next one is open from it.
    at = std::move(next);
    dir = at.get();
  }
  return Outcome();
}

std::string FormatFileSize(const std::string& file_name) {
  const uint64_t size = GetFileSize(file_name);
  const double kKB = 1024.0, kMB = 1048576.0, kGB = 1073741824.0;
  char buf[64];
  // snprintf takes the decimal separator from the current locale.
  if (size < 1024) {
    std::snprintf(buf, sizeof(buf), "%llu Bytes", static_cast<unsigned long long>(size));
  } else if (size < 1048576) {
    // 1536 bytes land here: 1536 / 1024 prints "1.500 KB".
    std::snprintf(buf, sizeof(buf), "%3.3f KB", static_cast<double>(size) / kKB);
  } else if (size < 1073741824) {
    std::snprintf(buf, sizeof(buf), "%3.3f MB", static_cast<double>(size) / kMB);
  } else {
    // The width of 8 right-aligns this unit only: 2 GiB prints "   2.000 GB".
    std::snprintf(buf, sizeof(buf), "%8.3f GB", static_cast<double>(size) / kGB);
  }
  return buf;
}

}  // namespace lorvant

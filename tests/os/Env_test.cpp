/*
 * Tests the Env layer: page-cache residency queries, kernel-side copying into a created file,
 * drop-behind reading, and whether EnvWrapper forwards each call. The first three tests use the
 * real Env::Default() against temporary files and check the results with test helpers that read
 * bytes and page residency. They skip themselves where the kernel or file system cannot show the
 * effect. RecordingEnv stands in as a wrapper's target: it logs each call with its arguments as
 * one text line and answers with 42-valued or otherwise distinctive results. That lets the last
 * test tell a forwarded call from one answered by Env's defaults.
 */
#include "os/Env.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace lorvant {
namespace {

// One mebibyte, 1048576 bytes. Offsets built from it are widened to int64_t at each use.
constexpr int64_t kMiB = 1 << 20;

// Asking whether a page is in memory tells the truth and leaves it as it
// was. A hole in a sparse file is in no file system's memory until read.
TEST(EnvTest, InMemoryAsksWithoutReading) {
  const std::string name = test::MakeTempDir("ask") + "/source.txt";
  test::WriteBytes(name, std::string(kMiB, 'x'));
  // Only the first 1 MiB holds written data. Extending the file to 4 MiB leaves 1 MiB to 4 MiB as
  // a hole.
  std::filesystem::resize_file(name, 4 * kMiB);
  auto file = Env::Default()->OpenForRead(name);
  EXPECT_TRUE(file->InMemory(0));  // just written
  // Each query runs twice, so a query that paged the range in would be caught on the second round.
  for (int asked = 0; asked < 2; ++asked) {
    EXPECT_FALSE(file->InMemory(2 * kMiB)) << asked;
    EXPECT_FALSE(file->InMemory(4 * kMiB - 1)) << asked;
  }
  // The helper checks residency on its own, so a query that lied and read the page would still
  // show here.
  EXPECT_FALSE(test::Resident(name, 2 * kMiB));
}

// A kernel copy appends the source's range exactly, at unaligned offsets
// and across the source's end, and later appends follow it; a local disk
// makes no server-side copies.
TEST(EnvTest, KernelCopiesAppendTheRangeAsked) {
  const std::string dir = test::MakeTempDir("copy");
  std::string text;
  // Numbered lines are added until the text reaches 3 MiB, so the 2 MiB copy starting at offset 7
  // lies wholly inside the source.
  for (int i = 0; text.size() < 3 * kMiB; ++i) text += "line " + std::to_string(i) + "\r\n";
  test::WriteBytes(dir + "/source.txt", text);
  auto source = Env::Default()->OpenForRead(dir + "/source.txt");
  EXPECT_FALSE(source->ServerSideCopies());
  auto piece =
      Env::Default()->CreateFileAt(kCurrentFolder, dir + "/piece.txt", true, 0644, "piece.txt");
  piece->Append("head\n", 5);
  size_t copied = 0;
  // CopyFrom may copy less than asked, so the loop resumes at 7 + copied for the rest. For
  // example, 1 MiB copied first means the next call asks for 1 MiB at offset 7 + 1 MiB. n starts
  // at 1 only to enter the loop, and a zero return ends it.
  for (size_t n = 1; n != 0 && copied < 2 * kMiB; copied += n) {
    n = piece->CopyFrom(*source, static_cast<int64_t>(7 + copied), 2 * kMiB - copied);
  }
  // Asking for 100 bytes from 3 bytes before the source's end gets only the 3 that exist.
  const size_t tail = piece->CopyFrom(*source, static_cast<int64_t>(text.size()) - 3, 100);
  piece->Append("end", 3);
  piece->Close();
  // The skip comes after Close so the file is closed either way.
  if (copied == 0) GTEST_SKIP() << "the kernel copies nothing between these files";
  EXPECT_EQ(tail, 3u);
  EXPECT_EQ(test::ReadBytes(dir + "/piece.txt"),
            "head\n" + text.substr(7, 2 * kMiB) + text.substr(text.size() - 3) + "end");
}

// Removes a folder and what it holds when it goes.
struct RemovedAtEnd {
  std::string dir;
  ~RemovedAtEnd() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

// A file read with DropBehind leaves the page cache behind the reader and
// keeps what it read last; without it, everything read stays. Seen only
// where pages can leave the cache: not on tmpfs, whose pages are its
// storage, so the file goes beside the tests when the test root is there.
TEST(EnvTest, DropBehindLeavesOnlyTheLastBytesCached) {
  const int64_t size = 24 * kMiB;
  // The folder under the working directory is removed at the end of the test, even after a skip or
  // a failed assertion.
  RemovedAtEnd beside{(std::filesystem::current_path() / "drop-behind-test").string()};
  std::string name;
  // The temp folder is tried first. The first folder where the file can be pushed out of the cache
  // is kept, and any other has its file removed and the name cleared.
  for (const std::string& dir : {test::MakeTempDir("drop"), beside.dir}) {
    std::filesystem::create_directories(dir);
    name = dir + "/source.txt";
    test::WriteBytes(name, std::string(static_cast<size_t>(size), 'x'));
    // The source starts out of memory, as a file read from storage does.
    if (test::DropFromCache(name)) break;
    std::filesystem::remove(name);
    name.clear();
  }
  if (name.empty()) GTEST_SKIP() << "no file system here lets pages leave the cache";
  std::string buf(kMiB, '\0');
  // The same file is read twice, first with a 4 MiB drop-behind window and then without one.
  for (bool drop : {true, false}) {
    auto file = Env::Default()->OpenForRead(name);
    if (drop) file->DropBehind(4 * kMiB);
    int64_t total = 0;
    while (size_t n = file->Read(buf.data(), buf.size())) total += static_cast<int64_t>(n);
    ASSERT_EQ(total, size);
    // Offsets 0 and 16 MiB are more than 4 MiB behind the 24 MiB end, so they are cached only when
    // no window was set.
    EXPECT_EQ(test::Resident(name, 0), !drop) << drop;
    EXPECT_EQ(test::Resident(name, 16 * kMiB), !drop) << drop;
    // The last byte lies inside the window, so it stays cached in both runs.
    EXPECT_TRUE(test::Resident(name, size - 1)) << drop;
  }
}

// Records each call with its arguments and answers with values no default
// would give, so a call that stops short of it shows.
class RecordingEnv : public Env {
 public:
  // One entry is added per call, in arrival order, with the arguments formatted into the text.
  std::vector<std::string> calls;

  struct Written : WritableFile {
    void Append(const char*, size_t) override {}
    void Sync() override {}
    void Close() override {}
  };
  struct Opened : SequentialFile {
    size_t Read(char*, size_t) override { return 0; }
    FileInfo Info() override { return FileInfo(); }
  };
  // Reports an existing file of size 42, which a default FileInfo never does, so a test can see
  // the target answered.
  static FileInfo Found() {
    FileInfo info;
    info.exists = true;
    info.size = 42;
    return info;
  }

  std::unique_ptr<SequentialFile> OpenForRead(const std::string& n) override {
    calls.push_back("OpenForRead " + n);
    return std::make_unique<Opened>();
  }
  std::unique_ptr<SequentialFile> OpenStreamForRead(const std::string& n) override {
    calls.push_back("OpenStreamForRead " + n);
    return std::make_unique<Opened>();
  }
  std::unique_ptr<WritableFile> OpenForAppend(const std::string& n) override {
    calls.push_back("OpenForAppend " + n);
    return std::make_unique<Written>();
  }
  FileInfo Stat(const std::string& n) override {
    calls.push_back("Stat " + n);
    return Found();
  }
  int64_t MonotonicMs() override {
    calls.push_back("MonotonicMs");
    return 42;
  }
  int64_t WallClockNs() override {
    calls.push_back("WallClockNs");
    return 42;
  }
  Outcome OpenFolder(int d, const std::string& n, bool f, UniqueFd*) override {
    calls.push_back("OpenFolder " + std::to_string(d) + " " + n + " " + std::to_string(f));
    return Outcome::FromErrno(42);
  }
  FileInfo StatAt(int d, const std::string& n, bool f) override {
    calls.push_back("StatAt " + std::to_string(d) + " " + n + " " + std::to_string(f));
    return Found();
  }
  FileInfo StatFd(int fd) override {
    calls.push_back("StatFd " + std::to_string(fd));
    return Found();
  }
  Outcome ListFolder(int d, std::vector<DirEntry>* e) override {
    calls.push_back("ListFolder " + std::to_string(d));
    // Fills the caller's vector with one entry, so the test can see the output parameter came from
    // the target.
    e->push_back({"entry", false});
    return Outcome::FromErrno(42);
  }
  Outcome RemoveAt(int d, const std::string& n, bool folder) override {
    calls.push_back("RemoveAt " + std::to_string(d) + " " + n + " " + std::to_string(folder));
    return Outcome::FromErrno(42);
  }
  Outcome CreateFolderAt(int d, const std::string& n) override {
    calls.push_back("CreateFolderAt " + std::to_string(d) + " " + n);
    return Outcome::FromErrno(42);
  }
  std::unique_ptr<WritableFile> CreateFileAt(int d, const std::string& n, bool exclusive,
                                             unsigned mode, const std::string& shown) override {
    calls.push_back("CreateFileAt " + std::to_string(d) + " " + n + " " +
                    std::to_string(exclusive) + " " + std::to_string(mode) + " " + shown);
    return std::make_unique<Written>();
  }
  std::unique_ptr<SequentialFile> OpenForReadAt(int d, const std::string& n,
                                                const std::string& shown) override {
    calls.push_back("OpenForReadAt " + std::to_string(d) + " " + n + " " + shown);
    return std::make_unique<Opened>();
  }
  std::unique_ptr<WritableFile> AppendFileAt(int d, const std::string& n, bool create,
                                             unsigned mode, const std::string& shown) override {
    calls.push_back("AppendFileAt " + std::to_string(d) + " " + n + " " + std::to_string(create) +
                    " " + std::to_string(mode) + " " + shown);
    return std::make_unique<Written>();
  }
  std::unique_ptr<WritableFile> ReuseFileAt(int d, const std::string& n, const std::string& as,
                                            unsigned mode, const std::vector<FileInfo>& keep,
                                            const std::string& shown) override {
    calls.push_back("ReuseFileAt " + std::to_string(d) + " " + n + " " + as + " " +
                    std::to_string(mode) + " " + std::to_string(keep.size()) + " " + shown);
    return std::make_unique<Written>();
  }
  Outcome RenameAt(int fd, const std::string& f, int td, const std::string& t) override {
    calls.push_back("RenameAt " + std::to_string(fd) + " " + f + " " + std::to_string(td) + " " +
                    t);
    return Outcome::FromErrno(42);
  }
  Outcome ChangeModeAt(int d, const std::string& n, unsigned mode) override {
    calls.push_back("ChangeModeAt " + std::to_string(d) + " " + n + " " + std::to_string(mode));
    return Outcome::FromErrno(42);
  }
  Outcome SyncFolder(int d) override {
    calls.push_back("SyncFolder " + std::to_string(d));
    return Outcome::FromErrno(42);
  }
  Outcome LockFile(const std::string& n, UniqueFd*) override {
    calls.push_back("LockFile " + n);
    return Outcome::FromErrno(42);
  }
  Outcome RealPath(const std::string& n, std::string* r) override {
    calls.push_back("RealPath " + n);
    *r = "/real";
    return Outcome::FromErrno(42);
  }
  std::string CurrentFolder() override {
    calls.push_back("CurrentFolder");
    return "/here";
  }
  std::string GetVar(const std::string& n) override {
    calls.push_back("GetVar " + n);
    return "value";
  }
  std::string AccountHome() override {
    calls.push_back("AccountHome");
    return "/home";
  }
  std::string AccountName() override {
    calls.push_back("AccountName");
    return "al";
  }
  std::vector<std::string> OtherAccountHomes() override {
    calls.push_back("OtherAccountHomes");
    return {"/home/b"};
  }
  unsigned EffectiveUserId() override {
    calls.push_back("EffectiveUserId");
    return 42;
  }
  std::string ExecutablePath() override {
    calls.push_back("ExecutablePath");
    return "/exe";
  }
  bool KernelInfo(std::string* s, std::string*, std::string*) override {
    calls.push_back("KernelInfo");
    *s = "kernel";
    return true;
  }
  void RandomBytes(void* buf, size_t n) override {
    calls.push_back("RandomBytes " + std::to_string(n));
    // Writes only the first byte, so the test passes a single byte.
    static_cast<char*>(buf)[0] = 42;
  }
};

// A wrapper that overrides nothing is its target: each call arrives there
// with its arguments in order, and its answer comes back. A capability the
// wrapper forgot would answer with Env's default instead (reusing no old
// file, say) without reaching the target.
TEST(EnvTest, AWrapperPassesEveryCallToItsTarget) {
  struct Case {
    std::string call;                // as the target records it
    // Runs one call on the env it is given and reports whether the target's distinctive answer
    // came back.
    std::function<bool(Env&)> make;  // true when the target's answer came back
  } cases[] = {
      {"OpenForRead a", [](Env& e) { return e.OpenForRead("a") != nullptr; }},
      {"OpenStreamForRead a", [](Env& e) { return e.OpenStreamForRead("a") != nullptr; }},
      {"OpenForAppend a", [](Env& e) { return e.OpenForAppend("a") != nullptr; }},
      {"Stat a", [](Env& e) { return e.Stat("a").size == 42; }},
      {"MonotonicMs", [](Env& e) { return e.MonotonicMs() == 42; }},
      {"WallClockNs", [](Env& e) { return e.WallClockNs() == 42; }},
      {"OpenFolder 3 a 1",
       [](Env& e) {
         UniqueFd fd;
         return e.OpenFolder(3, "a", true, &fd).error_number() == 42;
       }},
      {"StatAt 3 a 0", [](Env& e) { return e.StatAt(3, "a", false).size == 42; }},
      {"StatFd 3", [](Env& e) { return e.StatFd(3).size == 42; }},
      {"ListFolder 3",
       [](Env& e) {
         std::vector<DirEntry> entries;
         return e.ListFolder(3, &entries).error_number() == 42 && entries.size() == 1;
       }},
      {"RemoveAt 3 a 1", [](Env& e) { return e.RemoveAt(3, "a", true).error_number() == 42; }},
      {"CreateFolderAt 3 a", [](Env& e) { return e.CreateFolderAt(3, "a").error_number() == 42; }},
      {"CreateFileAt 3 a 1 384 shown",
       [](Env& e) { return e.CreateFileAt(3, "a", true, 0600, "shown") != nullptr; }},
      {"OpenForReadAt 3 a shown",
       [](Env& e) { return e.OpenForReadAt(3, "a", "shown") != nullptr; }},
      {"AppendFileAt 3 a 0 384 shown",
       [](Env& e) { return e.AppendFileAt(3, "a", false, 0600, "shown") != nullptr; }},
      {"ReuseFileAt 3 a b 384 2 shown",
       [](Env& e) {
         return e.ReuseFileAt(3, "a", "b", 0600, {FileInfo(), FileInfo()}, "shown") != nullptr;
       }},
      {"RenameAt 3 a 4 b", [](Env& e) { return e.RenameAt(3, "a", 4, "b").error_number() == 42; }},
      {"ChangeModeAt 3 a 384",
       [](Env& e) { return e.ChangeModeAt(3, "a", 0600).error_number() == 42; }},
      {"SyncFolder 3", [](Env& e) { return e.SyncFolder(3).error_number() == 42; }},
      {"LockFile a",
       [](Env& e) {
         UniqueFd lock;
         return e.LockFile("a", &lock).error_number() == 42;
       }},
      {"RealPath a",
       [](Env& e) {
         std::string real;
         return e.RealPath("a", &real).error_number() == 42 && real == "/real";
       }},
      {"CurrentFolder", [](Env& e) { return e.CurrentFolder() == "/here"; }},
      {"GetVar A", [](Env& e) { return e.GetVar("A") == "value"; }},
      {"AccountHome", [](Env& e) { return e.AccountHome() == "/home"; }},
      {"AccountName", [](Env& e) { return e.AccountName() == "al"; }},
      {"OtherAccountHomes",
       [](Env& e) { return e.OtherAccountHomes() == std::vector<std::string>{"/home/b"}; }},
      {"EffectiveUserId", [](Env& e) { return e.EffectiveUserId() == 42; }},
      {"ExecutablePath", [](Env& e) { return e.ExecutablePath() == "/exe"; }},
      {"KernelInfo",
       [](Env& e) {
         std::string s, r, m;
         return e.KernelInfo(&s, &r, &m) && s == "kernel";
       }},
      {"RandomBytes 1",
       [](Env& e) {
         char byte = 0;
         e.RandomBytes(&byte, 1);
         return byte == 42;
       }},
  };
  for (const Case& c : cases) {
    // A fresh target and wrapper for each case keep the call log to this one call.
    RecordingEnv target;
    EnvWrapper wrapper(&target);
    EXPECT_TRUE(c.make(wrapper)) << c.call;
    // Exactly one recorded call means the wrapper reached the target's matching method once and
    // made no extra call on it.
    EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
  }
}

}  // namespace
}  // namespace lorvant

#include "schedcore/ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "base/Exception.h"
#include "base/TextUtil.h"
#include "os/Env.h"
#include "schedcore/SchedulerErrors.h"

extern char** environ;

namespace lorvant {
namespace {

int64_t MonotonicMs() { return Env::Default()->MonotonicMs(); }

// A pipe whose ends close on exec; false (errno set) when there is none.
bool Pipe(UniqueFd* read_end, UniqueFd* write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  *read_end = UniqueFd(fds[0]);
  *write_end = UniqueFd(fds[1]);
  return true;
}

// How long a stopped process group has to end before SIGKILL.
constexpr int64_t kGraceMs = 2000;

void SleepMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  ::nanosleep(&ts, nullptr);
}

// Everything the child needs, built before fork so the child only calls
// async-signal-safe functions.
struct ChildPlan {
  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;
  std::string folder;
  int in_fd = -1, out_fd = -1, err_fd = -1;
  bool new_group = true;
  uid_t uid = static_cast<uid_t>(-1);  // -1 keeps the current account
  gid_t gid = static_cast<gid_t>(-1);
  std::vector<gid_t> groups;
};

[[noreturn]] void ExecChild(ChildPlan& p, int report_fd) {
  if (p.new_group) ::setpgid(0, 0);
  if (p.in_fd >= 0) ::dup2(p.in_fd, 0);
  if (p.out_fd >= 0) ::dup2(p.out_fd, 1);
  if (p.err_fd >= 0) ::dup2(p.err_fd, 2);
  int err = 0;
  if (p.uid != static_cast<uid_t>(-1) && (::setgroups(p.groups.size(), p.groups.data()) != 0 ||
                                          ::setgid(p.gid) != 0 || ::setuid(p.uid) != 0)) {
    err = errno;
  } else if (!p.folder.empty() && ::chdir(p.folder.c_str()) != 0) {
    err = errno;
  } else {
    ::execvpe(p.argv[0], p.argv.data(), p.envp.data());
    err = errno;
  }
  ssize_t ignored = ::write(report_fd, &err, sizeof(err));
  (void)ignored;
  ::_exit(127);
}

void FillPlan(ChildPlan* p, const std::vector<std::string>& argv,
              const std::vector<std::string>& extra_env) {
  p->args = argv;
  for (std::string& a : p->args) p->argv.push_back(a.data());
  p->argv.push_back(nullptr);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra_env) {
      if (x.substr(0, x.find('=')) == name) replaced = true;
    }
    if (!replaced) p->env.push_back(entry);
  }
  for (const std::string& x : extra_env) {
    if (x.find('=') != std::string::npos) p->env.push_back(x);
  }
  for (std::string& e : p->env) p->envp.push_back(e.data());
  p->envp.push_back(nullptr);
}

bool GroupGone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

// SIGTERM to the group, then SIGKILL after grace_ms when hard_kill. When
// `child` is ours it is reaped here (into *status), else the group's
// leader would linger as a zombie of the group.
void EndGroup(pid_t group, int64_t grace_ms, bool hard_kill, pid_t child, int* status) {
  ::kill(-group, SIGTERM);
  bool reaped = child <= 0;
  int64_t deadline = MonotonicMs() + grace_ms;
  while (true) {
    if (!reaped && ::waitpid(child, status, WNOHANG) == child) reaped = true;
    if (reaped && GroupGone(group)) return;
    if (MonotonicMs() >= deadline) break;
    SleepMs(20);
  }
  if (hard_kill) ::kill(-group, SIGKILL);
  if (!reaped) ::waitpid(child, status, 0);
}

// The parent's ends of a child's standard streams, and the pipe on which
// the child reports a failed exec.
struct ChildStreams {
  UniqueFd in_read, in_write, out_read, out_write, err_read, err_write, log, report_read,
      report_write;
};

// Opens the pipes spec asks for and, without captured output, the log the
// output goes to; false with errno set when a pipe cannot be made.
bool OpenStreams(const ProcessSpec& spec, ChildStreams* s) {
  bool piped = Pipe(&s->in_read, &s->in_write) &&
               (!spec.capture_output || Pipe(&s->out_read, &s->out_write)) &&
               (!spec.capture_output || !spec.separate_errors || Pipe(&s->err_read, &s->err_write));
  if (!piped || !Pipe(&s->report_read, &s->report_write)) return false;
  if (!spec.capture_output) {
    const char* target = spec.log_file.empty() ? "/dev/null" : spec.log_file.c_str();
    s->log = UniqueFd(::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!s->log.valid()) s->log = UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  }
  return true;
}

// The errno the child sent before its exec failed, or 0 once it runs the
// program (the report pipe closes on exec).
int ExecError(const UniqueFd& report_read) {
  int child_err = 0;
  ssize_t n;
  do {
    n = ::read(report_read.get(), &child_err, sizeof(child_err));
  } while (n < 0 && errno == EINTR);
  return n == sizeof(child_err) ? child_err : 0;
}

// Feeds spec.input and gathers the output without either side blocking,
// until the child exits or its time limit stops its group; the wait status.
int PumpUntilExit(const ProcessSpec& spec, pid_t pid, ChildStreams* s, ProcessResult* result) {
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (spec.input.empty()) s->in_write.Reset();
  int64_t deadline = spec.time_limit_ms > 0 ? MonotonicMs() + spec.time_limit_ms : 0;
  int status = 0;
  for (;;) {
    struct pollfd p[3];
    int count = 0;
    if (s->in_write.valid()) p[count++] = {s->in_write.get(), POLLOUT, 0};
    if (s->out_read.valid()) p[count++] = {s->out_read.get(), POLLIN, 0};
    if (s->err_read.valid()) p[count++] = {s->err_read.get(), POLLIN, 0};
    ::poll(p, count, count > 0 ? 200 : 0);
    for (int i = 0; i < count; ++i) {
      if (p[i].revents == 0) continue;
      if (p[i].fd == s->in_write.get()) {
        ssize_t w =
            ::write(s->in_write.get(), spec.input.data() + written, spec.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == spec.input.size()) s->in_write.Reset();
      } else {
        bool is_out = p[i].fd == s->out_read.get();
        UniqueFd& from = is_out ? s->out_read : s->err_read;
        char buf[4096];
        ssize_t r = ::read(from.get(), buf, sizeof(buf));
        if (r > 0) {
          (is_out ? result->output : result->errors).append(buf, static_cast<size_t>(r));
        } else if (r == 0 || errno != EINTR) {
          from.Reset();
        }
      }
    }
    if ((!s->out_read.valid() && !s->err_read.valid()) || count == 0) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;
      if (count == 0) SleepMs(20);
    }
    if (deadline != 0 && MonotonicMs() > deadline) {
      result->timed_out = true;
      EndGroup(pid, kGraceMs, spec.hard_kill, pid, &status);
      return status;
    }
  }
}

void RequireProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) throw ESchedulerError("Cannot run a process: no program was given.");
}

[[noreturn]] void CannotRun(const std::vector<std::string>& argv, int error_number) {
  throw ESchedulerError("Cannot run \"" + argv[0] + "\": " + SystemErrorText(error_number),
                        error_number);
}

}  // namespace

ProcessResult RunChild(const ProcessSpec& spec) {
  ProcessResult result;
  RequireProgram(spec.argv);
  ChildPlan plan;
  FillPlan(&plan, spec.argv, spec.extra_env);
  plan.folder = spec.working_folder;
  ChildStreams s;
  if (!OpenStreams(spec, &s)) CannotRun(spec.argv, errno);
  plan.in_fd = s.in_read.get();
  plan.out_fd = spec.capture_output ? s.out_write.get() : s.log.get();
  plan.err_fd = s.err_write.valid() ? s.err_write.get() : plan.out_fd;
  pid_t pid = ::fork();
  if (pid < 0) CannotRun(spec.argv, errno);
  if (pid == 0) ExecChild(plan, s.report_write.get());
  ::setpgid(pid, pid);
  const bool stop_now = spec.on_start && spec.on_start(pid);
  s.in_read.Reset();
  s.out_write.Reset();
  s.err_write.Reset();
  s.report_write.Reset();
  if (int child_err = ExecError(s.report_read)) {
    int status;
    ::waitpid(pid, &status, 0);
    CannotRun(spec.argv, child_err);
  }
  int status = 0;
  if (stop_now) {
    EndGroup(pid, kGraceMs, spec.hard_kill, pid, &status);
  } else {
    status = PumpUntilExit(spec, pid, &s, &result);
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void StartDetachedChild(const std::vector<std::string>& argv, const UserAccount& run_as,
                        int64_t* pid_out) {
  RequireProgram(argv);
  ChildPlan plan;
  std::vector<std::string> env;
  if (run_as.uid >= 0) {
    plan.uid = static_cast<uid_t>(run_as.uid);
    plan.gid = static_cast<gid_t>(run_as.gid);
    plan.groups = AccountGroups(run_as);
    // The runner finds the account's own folders, not the caller's.
    env = {"HOME=" + run_as.home, "USER=" + run_as.name, "LOGNAME=" + run_as.name,
           "XDG_CONFIG_HOME",     "XDG_DATA_HOME",       "XDG_CACHE_HOME",
           "XDG_STATE_HOME",      "XDG_RUNTIME_DIR",     "DBUS_SESSION_BUS_ADDRESS"};
  }
  FillPlan(&plan, argv, env);
  UniqueFd report_read, report_write, pid_read, pid_write;
  if (!Pipe(&report_read, &report_write) || !Pipe(&pid_read, &pid_write)) {
    CannotRun(argv, errno);
  }
  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  plan.in_fd = plan.out_fd = plan.err_fd = null_fd.get();
  pid_t pid = ::fork();
  if (pid < 0) CannotRun(argv, errno);
  if (pid == 0) {
    // A grandchild, so nobody has to wait for it.
    ::setsid();
    pid_t inner = ::fork();
    if (inner != 0) {
      const int64_t inner_pid = inner;
      if (inner > 0) (void)!::write(pid_write.get(), &inner_pid, sizeof(inner_pid));
      ::_exit(inner < 0 ? 127 : 0);
    }
    plan.new_group = false;
    ExecChild(plan, report_write.get());
  }
  report_write.Reset();
  pid_write.Reset();
  int status;
  ::waitpid(pid, &status, 0);
  int64_t started = 0;
  if (::read(pid_read.get(), &started, sizeof(started)) != sizeof(started)) started = 0;
  if (pid_out != nullptr) *pid_out = started;
  int child_err = 0;
  if (::read(report_read.get(), &child_err, sizeof(child_err)) == sizeof(child_err)) {
    CannotRun(argv, child_err);
  }
}

bool ProcessRuns(int64_t pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

void StopProcessGroup(int64_t group, int64_t grace_ms, bool hard_kill) {
  // 0 and 1 would reach our own group or every process.
  if (group <= 1) return;
  EndGroup(static_cast<pid_t>(group), grace_ms, hard_kill, 0, nullptr);
}

void SleepWholeSeconds(int64_t seconds) {
  struct timespec ts = {static_cast<time_t>(seconds), 0};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace lorvant

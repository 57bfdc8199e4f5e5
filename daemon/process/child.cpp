/*
 * Starts a child process with posix_spawn, wiring its stdio and environment, and reaps it on its
 * own thread. A Child owns a Shared block that it shares with that reaper thread. The reaper
 * records the outcome under the mutex, wakes the waiters and then runs any exit callback outside
 * the lock. kill checks the outcome under the same mutex, so it never signals a pid that has
 * already been reaped. Destroying a Child, or move-assigning over it, kills the process if it is
 * still running and joins the reaper; detach instead leaves both the process and the reaper
 * running untracked.
 */
#include "daemon/process/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/files.hpp"

extern char** environ;

namespace quavermix::daemon {

std::string ExitStatus::text() const {
  // A nonzero signal means the child was killed by that signal, e.g. {0, 9} gives "signal: 9";
  // otherwise the exit code is shown.
  return signal != 0 ? fmt::format("signal: {}", signal) : fmt::format("exit status: {}", code);
}

// `outcome` stays empty until the reaper fills it, and `on_exit` is taken out and run at most
// once. The reaper thread holds its own pointer to this block, so the block outlives a detached
// Child.
struct Child::Shared {
  pid_t pid = -1;
  std::mutex mu;
  std::condition_variable cv;
  std::optional<WaitResult> outcome;
  std::function<void()> on_exit;
  std::thread reaper;
};

namespace {

// Waits for this one pid. The zombie is only looked at first (WNOWAIT), then reaped under the
// lock, so a kill under the same lock can never hit a reused pid.
void reap(const std::shared_ptr<Child::Shared>& s) {
  siginfo_t info{};
  int rc;
  do {
    // WNOWAIT leaves the zombie in place, so the pid stays reserved until the reap below.
    rc = ::waitid(P_PID, static_cast<id_t>(s->pid), &info, WEXITED | WNOWAIT);
  } while (rc != 0 && errno == EINTR);
  int wait_errno = rc != 0 ? errno : 0;

  std::function<void()> f;
  {
    std::lock_guard lock(s->mu);
    if (wait_errno != 0) {
      s->outcome.emplace(Error{"wait: " + errno_text(wait_errno)});
    } else {
      int status = 0;
      pid_t r;
      do {
        // The real reap is done under `mu`, so no kill can slip in after the pid is freed.
        r = ::waitpid(s->pid, &status, 0);
      } while (r < 0 && errno == EINTR);
      if (r < 0) {
        s->outcome.emplace(Error{"wait: " + errno_text(errno)});
      } else if (WIFSIGNALED(status)) {
        s->outcome.emplace(ExitStatus{0, WTERMSIG(status)});
      } else {
        s->outcome.emplace(ExitStatus{WEXITSTATUS(status), 0});
      }
    }
    // The callback is moved out under the lock but run after notify and unlock, so it can call
    // wait or try_wait without deadlocking on `mu`.
    f = std::move(s->on_exit);
  }
  s->cv.notify_all();
  if (f) f();
}

// Frees the spawn file actions on every early return from spawn.
struct FileActions {
  posix_spawn_file_actions_t a;
  FileActions() { posix_spawn_file_actions_init(&a); }
  ~FileActions() { posix_spawn_file_actions_destroy(&a); }
};

struct SpawnAttr {
  posix_spawnattr_t a;
  SpawnAttr() { posix_spawnattr_init(&a); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a); }
};

// Copies the current environment without the keys that `extra` overrides, then appends `extra`.
// With PATH=/bin in the environment and {PATH, /x} in extra, the child sees only PATH=/x, placed
// last. A key given twice in extra appears twice.
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view key = entry.substr(0, eq);
    bool replaced = false;
    for (const auto& [k, v] : extra)
      if (k == key) replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

// Null-terminated array of pointers into `strings`, which must outlive it and not be resized while
// it is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

Result<Child> Child::spawn(const SpawnOptions& o) {
  FileActions actions;
  UniqueFd out_read, err_read, out_write, err_write;

  // Returns 0 or an errno value. A pipe is allowed only for stdout and stderr, and the parent
  // keeps its read end. Both pipe ends are O_CLOEXEC: dup2 clears that flag on the child's copy at
  // `target`, and the other copies close on exec.
  auto plan = [&](const Stdio& s, int target, UniqueFd& read_end, UniqueFd& write_end) -> int {
    switch (s.kind()) {
      case Stdio::Kind::Inherit:
        return 0;
      case Stdio::Kind::Null:
        // Stdin opens /dev/null read-only, while stdout and stderr open it write-only.
        return posix_spawn_file_actions_addopen(&actions.a, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY,
                                                0);
      case Stdio::Kind::Fd:
        return posix_spawn_file_actions_adddup2(&actions.a, s.borrowed_fd(), target);
      case Stdio::Kind::Pipe: {
        if (target == 0) return EINVAL;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
        return posix_spawn_file_actions_adddup2(&actions.a, fds[1], target);
      }
    }
    return EINVAL;
  };
  UniqueFd unused_read, unused_write;
  // Stdin has no pipe, so its ends are never used.
  if (int e = plan(o.in, 0, unused_read, unused_write)) return Error{errno_text(e)};
  if (int e = plan(o.out, 1, out_read, out_write)) return Error{errno_text(e)};
  if (int e = plan(o.err, 2, err_read, err_write)) return Error{errno_text(e)};
  // Whatever the daemon has open (sockets, logs) stays out of the child.
  if (int e = posix_spawn_file_actions_addclosefrom_np(&actions.a, 3)) return Error{errno_text(e)};

  SpawnAttr attr;
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  // These three are reset to the default action in the child, and the mask set below unblocks all
  // signals.
  sigaddset(&defaults, SIGPIPE);
  // The daemon keeps these blocked and unhandled, so an ignored one it inherited would pass on.
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr.a, &empty);
  posix_spawnattr_setsigdefault(&attr.a, &defaults);
  posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_s;
  argv_s.push_back(o.program);
  argv_s.insert(argv_s.end(), o.args.begin(), o.args.end());
  std::vector<std::string> env_s = merged_environment(o.env);
  auto argv = pointers(argv_s);
  auto envp = pointers(env_s);

  pid_t pid = -1;
  // A name without "/" is looked up in PATH by posix_spawnp; a name with one is used as a path.
  bool search = o.program.find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, o.program.c_str(), &actions.a, &attr.a, argv.data(), envp.data())
                  : posix_spawn(&pid, o.program.c_str(), &actions.a, &attr.a, argv.data(), envp.data());
  if (rc != 0) return Error{errno_text(rc)};

  Child child;
  child.shared_ = std::make_shared<Shared>();
  child.shared_->pid = pid;
  child.out_ = std::move(out_read);
  child.err_ = std::move(err_read);
  try {
    // The thread holds its own pointer to the shared block, so reaping goes on even if the Child
    // is moved.
    child.shared_->reaper = std::thread([s = child.shared_] { reap(s); });
  } catch (const std::system_error& e) {
    // No reaper: end it here rather than leave a process nobody waits for.
    ::kill(pid, SIGKILL);
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    child.shared_.reset();
    return Error{e.what()};
  }
  return child;
}

Child::Child(Child&&) noexcept = default;

// Finishes this object's own child (a kill, then a join) before taking over the other's.
Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    finish();
    shared_ = std::move(o.shared_);
    out_ = std::move(o.out_);
    err_ = std::move(o.err_);
  }
  return *this;
}

Child::~Child() { finish(); }

// Kills the child if it is still running and joins the reaper, so a destructor blocks until the
// child is reaped.
void Child::finish() {
  if (!shared_) return;
  (void)kill();
  if (shared_->reaper.joinable()) shared_->reaper.join();
  shared_.reset();
}

pid_t Child::pid() const { return shared_ ? shared_->pid : -1; }

// Empty while the child runs; an error when this Child holds no process.
std::optional<WaitResult> Child::try_wait() const {
  if (!shared_) return WaitResult(Error{"no child"});
  std::lock_guard lock(shared_->mu);
  return shared_->outcome;
}

WaitResult Child::wait() const {
  if (!shared_) return Error{"no child"};
  std::unique_lock lock(shared_->mu);
  shared_->cv.wait(lock, [&] { return shared_->outcome.has_value(); });
  return *shared_->outcome;
}

std::optional<WaitResult> Child::wait_for(std::chrono::steady_clock::duration limit) const {
  if (!shared_) return WaitResult(Error{"no child"});
  std::unique_lock lock(shared_->mu);
  if (!shared_->cv.wait_for(lock, limit, [&] { return shared_->outcome.has_value(); })) return std::nullopt;
  return *shared_->outcome;
}

// Does nothing once an outcome exists, because then the pid may already be reaped.
Status Child::kill() const {
  if (!shared_) return ok_status();
  std::lock_guard lock(shared_->mu);
  if (shared_->outcome) return ok_status();
  if (::kill(shared_->pid, SIGKILL) != 0) return Error{errno_text(errno)};
  return ok_status();
}

// Stored if the child is still running, replacing any earlier callback, to be run later on the
// reaper thread. If the child has already exited, or there is no child, it runs at once on the
// caller's thread.
void Child::on_exit(std::function<void()> f) {
  if (shared_) {
    std::lock_guard lock(shared_->mu);
    if (!shared_->outcome) {
      shared_->on_exit = std::move(f);
      return;
    }
  }
  if (f) f();
}

// The process is not killed and the reaper keeps running on its own. The parent's pipe read ends
// are closed.
void Child::detach() {
  if (!shared_) return;
  shared_->reaper.detach();
  shared_.reset();
  out_.reset();
  err_.reset();
}

}  // namespace quavermix::daemon

// A child process the daemon owns. Started with posix_spawn: an empty signal mask, default
// SIGPIPE and nothing inherited beyond its three standard streams. One reaper thread per child
// waits for exactly that pid (never waitpid(-1), so SIGCHLD needs no handler and is never
// ignored); a kill is only sent while the pid is still ours. Dropping the Child kills it with
// SIGKILL and reaps it, unless it was detached.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_fd.hpp"
#include "common/result.hpp"

namespace quavermix::daemon {

struct ExitStatus {
  int code = 0;    // meaningful when signal is 0
  int signal = 0;  // the signal that ended it, 0 for a normal exit

  bool success() const { return signal == 0 && code == 0; }
  // "exit status: 1" or "signal: 9".
  std::string text() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// What the waiter learns: the exit, or why the wait itself failed.
using WaitResult = Result<ExitStatus>;

// Where one standard stream of the child goes.
class Stdio {
 public:
  enum class Kind { Inherit, Null, Fd, Pipe };
  static Stdio inherit() { return Stdio(Kind::Inherit); }
  static Stdio null() { return Stdio(Kind::Null); }
  // A descriptor the caller keeps; the child gets its own copy.
  static Stdio fd(int fd) { return Stdio(Kind::Fd, fd); }
  // A pipe whose other end the Child hands out (standard output and error only).
  static Stdio pipe() { return Stdio(Kind::Pipe); }

  Kind kind() const { return kind_; }
  int borrowed_fd() const { return fd_; }

 private:
  explicit Stdio(Kind k, int fd = -1) : kind_(k), fd_(fd) {}
  Kind kind_;
  int fd_;
};

struct SpawnOptions {
  SpawnOptions() = default;
  SpawnOptions(std::string program_, std::vector<std::string> args_ = {})
      : program(std::move(program_)), args(std::move(args_)) {}

  std::string program;  // looked up on PATH unless it holds a '/'
  std::vector<std::string> args;  // after the program name
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the daemon's own
  Stdio in = Stdio::null();
  Stdio out = Stdio::inherit();
  Stdio err = Stdio::inherit();
};

class Child {
 public:
  // The error text is the operating system's ("No such file or directory").
  static Result<Child> spawn(const SpawnOptions& options);

  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  pid_t pid() const;
  // Read ends of Stdio::pipe() streams (empty otherwise).
  UniqueFd& stdout_pipe() { return out_; }
  UniqueFd& stderr_pipe() { return err_; }

  // Without waiting: the outcome once the child has ended.
  std::optional<WaitResult> try_wait() const;
  WaitResult wait() const;
  std::optional<WaitResult> wait_for(std::chrono::steady_clock::duration limit) const;
  // SIGKILL, unless it has already been reaped. The error text when kill(2) fails.
  Status kill() const;
  // `f` runs once when the child has ended, on the reaper thread, or at once when it already
  // has. Keep it short; it must not destroy this Child. An empty `f` takes a waiting one back.
  void on_exit(std::function<void()> f);
  // Leaves the child running: it is neither killed nor waited for by anyone but its reaper.
  void detach();

  struct Shared;  // what the reaper thread shares with the owner

 private:
  Child() = default;
  void finish();

  std::shared_ptr<Shared> shared_;
  UniqueFd out_, err_;
};

}  // namespace quavermix::daemon

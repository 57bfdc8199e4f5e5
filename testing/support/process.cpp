/*
 * Starts test programs with fork and execv, with stdout and stderr sent to files in a log folder
 * of their own under the temp directory. wait reaps the child and caches its status, so later
 * waits, running() and the destructor never reap twice. Also holds the per-test temporary folder
 * and small file helpers shared by the test support code.
 */
#include "testing/support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/files.hpp"

namespace quavermix::testing {
namespace fs = std::filesystem;

Process::Process(std::vector<std::string> argv, fs::path cwd, std::vector<std::string> env) {
  static int counter = 0;
  // The pid plus a per-process counter gives each Process its own log folder: proc-4321-1, then
  // proc-4321-2.
  fs::path logs = fs::temp_directory_path() / ("proc-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  fs::create_directories(logs);
  out_ = logs / "stdout";
  err_ = logs / "stderr";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Opened only in the child, so the parent holds no descriptors; stdin reads /dev/null so the
    // program never waits on the test's input.
    int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int n = ::open("/dev/null", O_RDONLY);
    ::dup2(n, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // The signal mask survives fork and exec; clearing it lets signals sent by signal() take
    // effect even if the test had blocked them.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);  // as a program started by the console would have it
    // 126 marks a working folder that could not be entered and 127 a failed execv, both before the
    // program runs.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    // putenv keeps the pointer, not a copy; env is this constructor's own copy and lives until
    // execv replaces the process.
    for (auto& kv : env) ::putenv(kv.data());
    std::vector<char*> args;
    // execv does not search PATH, so argv[0] must be a path.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

Process::~Process() {
  // Only a child not yet reaped is killed and waited for, so no zombie outlives the test.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
}

void Process::signal(int sig) const { ::kill(pid_, sig); }

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A program ended by signal 9 reports 128 + 9 = 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    // The deadline is checked after waitpid, so a zero timeout still polls once, which running()
    // relies on.
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Process::running() { return !wait(std::chrono::milliseconds(0)).has_value(); }

std::string Process::stdout_text() const { return read_file(out_); }
std::string Process::stderr_text() const { return read_file(err_); }

bool Process::wait_for_stderr(const std::string& text, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (stderr_text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TempDir::TempDir() {
  std::random_device rd;
  // The random number keeps folders of the same process apart.
  path_ = fs::temp_directory_path() / ("qmx-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

bool in_sandbox() { return ::getenv("QUAVERMIX_SANDBOX") != nullptr; }

fs::path build_dir() { return QUAVERMIX_TEST_BUILD_DIR; }
fs::path source_dir() { return QUAVERMIX_TEST_SOURCE_DIR; }

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_file(const fs::path& p) {
  auto r = quavermix::read_file(p);
  // A file that cannot be read gives an empty string, the same as an empty file.
  return r ? std::move(*r) : std::string();
}

}  // namespace quavermix::testing

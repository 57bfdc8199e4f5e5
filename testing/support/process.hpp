// A program started by a system test: its output captured to files, signalled and reaped by
// the test, killed if the test forgets.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quavermix::testing {

class Process {
 public:
  // Starts `argv` (argv[0] a path) in `cwd` with the extra environment `env` ("K=V").
  Process(std::vector<std::string> argv, std::filesystem::path cwd = {}, std::vector<std::string> env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) const;
  // The exit status (or 128+signal), or nullopt when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool running();

  std::string stdout_text() const;
  std::string stderr_text() const;
  // Waits until standard error holds `text`.
  bool wait_for_stderr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_, err_;
};

// A unique folder for one test, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool in_sandbox();
std::filesystem::path build_dir();
std::filesystem::path source_dir();
void write_file(const std::filesystem::path& p, const std::string& text);
std::string read_file(const std::filesystem::path& p);

}  // namespace quavermix::testing

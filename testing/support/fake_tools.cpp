/*
 * Sets up fake console tools for a test: a bin folder of symlinks to the one shared fake-tool
 * program, one per requested name, and a control folder that the test fills and reads back. Each
 * setter writes a single file named after the tool and the setting (name.out, name.exit,
 * name.hang, name.touch), and calls() reads the shared calls log from the same folder.
 */
#include "testing/support/fake_tools.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/support/process.hpp"

namespace quavermix::testing {

namespace fs = std::filesystem;

FakeTools::FakeTools(const fs::path& dir, const std::vector<std::string>& names)
    : bin_(dir / "bin"), control_(dir / "fake-control") {
  fs::create_directories(bin_);
  fs::create_directories(control_);
  // create_symlink throws when the link already exists, so each name may appear only once and bin_
  // must not already hold it.
  for (const auto& n : names) fs::create_symlink(source_dir() / "testing" / "fake-tools" / "fake-tool", bin_ / n);
}

void FakeTools::put_first_on_path() const {
  const char* old = std::getenv("PATH");
  // bin_ goes first so its names shadow real tools; when PATH is unset, /usr/bin:/bin is kept so
  // other programs still resolve.
  std::string path = bin_.string() + ":" + (old ? old : "/usr/bin:/bin");
  ::setenv("PATH", path.c_str(), 1);
}

void FakeTools::set_output(const std::string& name, const std::string& text) const {
  // write_file creates control_ if needed and truncates, so the last setting for a tool wins.
  write_file(control_ / (name + ".out"), text);
}
void FakeTools::set_exit(const std::string& name, int code) const {
  write_file(control_ / (name + ".exit"), std::to_string(code));
}
void FakeTools::set_hang(const std::string& name, double seconds) const {
  write_file(control_ / (name + ".hang"), std::to_string(seconds));
}
void FakeTools::set_touch(const std::string& name, const fs::path& path) const {
  write_file(control_ / (name + ".touch"), path.string());
}

std::vector<std::string> FakeTools::calls() const {
  // Before any call has been logged the file is missing, the stream fails at once and the result
  // is empty.
  std::ifstream in(control_ / "calls");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace quavermix::testing

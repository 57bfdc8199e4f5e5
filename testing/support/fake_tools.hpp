// Fake console tools for tests: testing/fake-tools/fake-tool linked under each tool's name in
// <dir>/bin, steered by small files and recording every call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quavermix::testing {

class FakeTools {
 public:
  FakeTools(const std::filesystem::path& dir, const std::vector<std::string>& names);

  const std::filesystem::path& bin() const { return bin_; }
  std::filesystem::path tool(const std::string& name) const { return bin_ / name; }
  // Puts bin() in front of PATH for this process and the children it starts. Call it before
  // any thread is started.
  void put_first_on_path() const;

  void set_output(const std::string& name, const std::string& text) const;
  void set_exit(const std::string& name, int code) const;
  void set_hang(const std::string& name, double seconds) const;
  void set_touch(const std::string& name, const std::filesystem::path& path) const;

  // Every call so far, one "name arg ..." line each.
  std::vector<std::string> calls() const;

 private:
  std::filesystem::path bin_, control_;
};

}  // namespace quavermix::testing

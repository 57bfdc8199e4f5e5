#include "ui/app/search_history.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ipc/utf8.hpp"

namespace quavermix::ui {

std::vector<std::string> parse_search_history(std::string_view text) {
  std::vector<std::string> out;
  // One invalid byte anywhere discards the whole file, giving an empty history rather than a
  // partial one.
  if (!ipc::is_valid_utf8(text)) return out;
  while (!text.empty() && out.size() < kSearchHistoryMax) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A CR is stripped only when a newline follows, so "a\r\nb" gives "a" and "b", while a final
    // unterminated line keeps its "\r".
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::vector<std::string> load_search_history(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only a hard read error counts as failure; reaching the end of the file is the normal stop.
  if (in.bad()) return {};
  return parse_search_history(text);
}

void push_search_history(std::vector<std::string>& history, const std::string& query) {
  // Every earlier copy is removed, e.g. ["b","a"] pushed with "a" gives ["a","b"].
  std::erase(history, query);
  history.insert(history.begin(), query);
  if (history.size() > kSearchHistoryMax) history.resize(kSearchHistoryMax);
}

namespace {

Error errno_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

// Owns the temporary file's descriptor and, unless keep() was called, unlinks the path on
// destruction, so each early return in save_search_history removes the partial file.
class TempFile {
 public:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool open() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }
  bool write_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      // EINTR retries the same write; a zero-byte write is a failure, which keeps the loop from
      // spinning.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool close() {
    // fd_ is cleared before closing, so the destructor never closes the descriptor a second time,
    // even if close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

Status save_search_history(const std::filesystem::path& file, const std::vector<std::string>& history) {
  if (file.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);  // a failure shows at open
  }
  std::string text;
  for (std::size_t i = 0; i < history.size(); ++i) {
    // No trailing newline is written; the parser accepts a last line without one.
    if (i > 0) text.push_back('\n');
    text += history[i];
  }
  auto tmp_path = file;
  tmp_path += ".tmp";
  TempFile tmp(tmp_path);
  if (!tmp.open()) return errno_error("cannot create " + tmp_path.string());
  if (!tmp.write_all(text)) return errno_error("cannot write " + tmp_path.string());
  if (!tmp.close()) return errno_error("cannot write " + tmp_path.string());
  if (::rename(tmp_path.c_str(), file.c_str()) != 0) return errno_error("cannot replace " + file.string());
  // After the rename the temporary name is gone, so keep() only stops the destructor from
  // unlinking it.
  tmp.keep();
  return ok_status();
}

}  // namespace quavermix::ui
